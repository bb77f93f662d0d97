# Prints the tracks, notes and controller counts of a MIDI file as read by
# mido, with note times in seconds through the file's own tempo map; with a
# second argument "ticks", note times in ticks and the time signatures too;
# with "controls" after it, every text event and controller of each track.
# Other checkers import its tempo and metre readers.
import sys

import mido


def events_of(mid, kind):
    """(tick, message) of every message of that type in the file, in tick order."""
    found = []
    for track in mid.tracks:
        tick = 0
        for msg in track:
            tick += msg.time
            if msg.type == kind:
                found.append((tick, msg))
    found.sort(key=lambda entry: entry[0])
    return found


def tempo_map(mid):
    return [(tick, msg.tempo) for tick, msg in events_of(mid, "set_tempo")]


def metre_map(mid):
    return [(tick, msg.numerator, msg.denominator) for tick, msg in events_of(mid, "time_signature")]


def seconds_at(mid, tempos, tick):
    total, last, tempo = 0.0, 0, 500000
    for at, value in tempos:
        if at > tick:
            break
        total += mido.tick2second(at - last, mid.ticks_per_beat, tempo)
        last, tempo = at, value
    return total + mido.tick2second(tick - last, mid.ticks_per_beat, tempo)


def onsets_by_track(mid):
    """{track name: [(tick, key)]} of every sounding note-on after the tempo track."""
    onsets = {}
    for track in mid.tracks[1:]:
        # The writer may store a name as UTF-8 or as Latin-1 bytes.
        try:
            name = track.name.encode("latin-1").decode("utf-8")
        except UnicodeError:
            name = track.name
        tick = 0
        for msg in track:
            tick += msg.time
            if msg.type == "note_on" and msg.velocity > 0:
                onsets.setdefault(name, []).append((tick, msg.note))
    return onsets


def track_contents(track):
    """The notes (start, end, channel, key, velocity) in the order they end,
    the controllers (tick, number, value), the pitch-bend count and the
    number of notes left sounding."""
    tick = 0
    sounding, notes, controls, bends = {}, [], [], 0
    for msg in track:
        tick += msg.time
        if msg.type == "note_on" and msg.velocity > 0:
            sounding.setdefault((msg.channel, msg.note), []).append((tick, msg.velocity))
        elif msg.type in ("note_on", "note_off"):
            start, velocity = sounding[(msg.channel, msg.note)].pop(0)
            notes.append((start, tick, msg.channel, msg.note, velocity))
        elif msg.type == "control_change":
            controls.append((tick, msg.control, msg.value))
        elif msg.type == "pitchwheel":
            bends += 1
    return notes, controls, bends, sum(len(v) for v in sounding.values())


def track_texts(track):
    """(tick, text) of every text event of the track."""
    tick, texts = 0, []
    for msg in track:
        tick += msg.time
        if msg.type == "text":
            texts.append((tick, msg.text))
    return texts


def main(argv):
    mid = mido.MidiFile(argv[1])
    in_ticks = len(argv) > 2 and argv[2] == "ticks"
    with_controls = in_ticks and len(argv) > 3 and argv[3] == "controls"
    tempos = tempo_map(mid)

    def when(tick):
        return str(tick) if in_ticks else "%.9f" % seconds_at(mid, tempos, tick)

    print("file", mid.type, mid.ticks_per_beat, len(mid.tracks))
    if in_ticks:
        for tick, numerator, denominator in metre_map(mid):
            print("metre", tick, numerator, denominator)
    for index, track in enumerate(mid.tracks[1:], 1):
        print("track", index, track.name.encode("latin-1").hex())
        notes, controls, bends, left = track_contents(track)
        for start, end, channel, key, velocity in notes:
            print("note", index, channel, key, when(start), when(end), velocity)
        if with_controls:
            for tick, text in track_texts(track):
                print("text", index, tick, text.encode("latin-1").hex())
            for tick, number, value in controls:
                print("control", index, tick, number, value)
        print("counts", index, len(controls), bends, left)


if __name__ == "__main__":
    main(sys.argv)
