# Keeps the tempo track and the one track whose note starts on the given tick
# of "calibracion.mid": what a DAW plays on that track alone.
# Usage: cut_calibration_track.py IN OUT TICK
import sys

import mido

source = mido.MidiFile(sys.argv[1])
tick = int(sys.argv[3])
kept = mido.MidiFile(type=1, ticks_per_beat=source.ticks_per_beat)
kept.tracks.append(source.tracks[0])
for track in source.tracks[1:]:
    now = 0
    starts = set()
    for message in track:
        now += message.time
        if message.type == "note_on" and message.velocity > 0:
            starts.add(now)
    if tick in starts:
        kept.tracks.append(track)
        break
if len(kept.tracks) != 2:
    sys.exit("no track starts a note on tick %d" % tick)
kept.save(sys.argv[2])
