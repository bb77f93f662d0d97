"""The performance of a generated "orquesta.mid" as read by mido.

  performance_check.py MIDI GUIDEHEX

Prints per track "track INDEX NAMEHEX", then "performance INDEX" with the
note-on velocity range and count, the range and count of CC1, CC11 and CC21,
of the pitch bends, and the last bend (0 without bends); then "lag INDEX
COUNT MEAN": how many onsets lie within 30 ms of an onset of the guide track
(named by the hex of its Latin-1 name) and how many milliseconds after it
they sit on average. Run with the system python3 (mido)."""
import bisect
import sys

import mido

from midi_notes import seconds_at, tempo_map


def span(values):
    return "%d %d %d" % (min(values), max(values), len(values)) if values else "0 0 0"


def main(argv):
    mid = mido.MidiFile(argv[1])
    guide_hex = argv[2]
    tempos = tempo_map(mid)

    def onsets_of(track):
        tick, found = 0, []
        for msg in track:
            tick += msg.time
            if msg.type == "note_on" and msg.velocity > 0:
                found.append(seconds_at(mid, tempos, tick))
        return found

    guide = []
    for track in mid.tracks[1:]:
        if track.name.encode("latin-1").hex() == guide_hex:
            guide = sorted(onsets_of(track))

    for index, track in enumerate(mid.tracks[1:], 1):
        print("track", index, track.name.encode("latin-1").hex())
        velocities, bends = [], []
        controllers = {1: [], 11: [], 21: []}
        for msg in track:
            if msg.type == "note_on" and msg.velocity > 0:
                velocities.append(msg.velocity)
            elif msg.type == "control_change" and msg.control in controllers:
                controllers[msg.control].append(msg.value)
            elif msg.type == "pitchwheel":
                bends.append(msg.pitch)
        print("performance", index, span(velocities), span(controllers[1]), span(controllers[11]),
              span(controllers[21]), span(bends), bends[-1] if bends else 0)
        lags = []
        if guide:
            for t in onsets_of(track):
                at = bisect.bisect_left(guide, t)
                nearest = min(guide[max(0, at - 1):at + 1], key=lambda g: abs(g - t))
                if abs(nearest - t) <= 0.030:
                    lags.append((t - nearest) * 1000.0)
        print("lag", index, len(lags), "%.6f" % (sum(lags) / len(lags) if lags else 0.0))


if __name__ == "__main__":
    main(sys.argv)
