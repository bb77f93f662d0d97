# Prints the tracks, notes and controller counts of a MIDI file as read by
# mido, with note times in seconds through the file's own tempo map; with a
# second argument "ticks", note times in ticks and the time signatures too.
import sys

import mido

mid = mido.MidiFile(sys.argv[1])
in_ticks = len(sys.argv) > 2 and sys.argv[2] == "ticks"
tempos = []
for track in mid.tracks:
    tick = 0
    for msg in track:
        tick += msg.time
        if msg.type == "set_tempo":
            tempos.append((tick, msg.tempo))
tempos.sort(key=lambda entry: entry[0])


def seconds(tick):
    total, last, tempo = 0.0, 0, 500000
    for at, value in tempos:
        if at > tick:
            break
        total += mido.tick2second(at - last, mid.ticks_per_beat, tempo)
        last, tempo = at, value
    return total + mido.tick2second(tick - last, mid.ticks_per_beat, tempo)


def when(tick):
    return str(tick) if in_ticks else "%.9f" % seconds(tick)


print("file", mid.type, mid.ticks_per_beat, len(mid.tracks))
if in_ticks:
    for track in mid.tracks:
        tick = 0
        for msg in track:
            tick += msg.time
            if msg.type == "time_signature":
                print("metre", tick, msg.numerator, msg.denominator)
for index, track in enumerate(mid.tracks[1:], 1):
    print("track", index, track.name.encode("latin-1").hex())
    tick = 0
    sounding = {}
    controls = 0
    bends = 0
    for msg in track:
        tick += msg.time
        if msg.type == "note_on" and msg.velocity > 0:
            sounding.setdefault((msg.channel, msg.note), []).append((tick, msg.velocity))
        elif msg.type in ("note_on", "note_off"):
            start, velocity = sounding[(msg.channel, msg.note)].pop(0)
            print("note", index, msg.channel, msg.note, when(start), when(tick), velocity)
        elif msg.type == "control_change":
            controls += 1
        elif msg.type == "pitchwheel":
            bends += 1
    left = sum(len(v) for v in sounding.values())
    print("counts", index, controls, bends, left)
