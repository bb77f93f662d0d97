# Checks the part writer's result for a generated plan, written as a MIDI
# file (first argument), against a JSON spec (second argument):
#   harp, piccolo    track names: no harp onset holds more than 8 notes or a
#                    pitch above 91, no piccolo note lies above 96
#   tuba, basses     (optional) every tuba note lies an octave or more below
#                    a double-bass note starting with it on its pitch class
#   fugue            (optional) guide, start, theme, end (ticks) and entries
#                    (track names): entry k starts at start + k * theme and
#                    repeats the guide's onsets of [start, start + theme)
#                    exactly, shifted to the entry and cut at end
#   silent           (optional) from, to, guide, basses, percussion: onsets
#                    in [from, to) only in the guide, the percussion and one
#                    double-bass note
# Prints "ok" or one line per fault and exits 1 on any fault.
import json
import sys

import mido

import midi_notes

mid = mido.MidiFile(sys.argv[1])
with open(sys.argv[2], encoding="utf-8") as f:
    spec = json.load(f)

onsets = midi_notes.onsets_by_track(mid)

faults = []

by_tick = {}
for tick, note in onsets.get(spec["harp"], []):
    by_tick.setdefault(tick, []).append(note)
for tick, notes in sorted(by_tick.items()):
    if len(notes) > 8:
        faults.append("harp: %d notes at %d" % (len(notes), tick))
    if max(notes) > 91:
        faults.append("harp: %d at %d is above 91" % (max(notes), tick))
for tick, note in onsets.get(spec["piccolo"], []):
    if note > 96:
        faults.append("piccolo: %d at %d is above 96" % (note, tick))

if "tuba" in spec:
    basses = {}
    for tick, note in onsets.get(spec["basses"], []):
        basses.setdefault(tick, []).append(note)
    for tick, note in onsets.get(spec["tuba"], []):
        if not any(b % 12 == note % 12 and b - note >= 12 for b in basses.get(tick, [])):
            faults.append("tuba: %d at %d has no double bass an octave or more above" % (note, tick))

if "fugue" in spec:
    fugue = spec["fugue"]
    start, theme, end = fugue["start"], fugue["theme"], fugue["end"]
    subject = sorted({t for t, _ in onsets.get(fugue["guide"], []) if start <= t < start + theme})
    if not subject:
        faults.append("fugue: the guide plays nothing in its first theme length")
    for k, name in enumerate(fugue["entries"], start=1):
        entry = start + k * theme
        stop = min(entry + theme, end)
        if entry >= end:
            faults.append("fugue: entry %d of %s lies past the exposition" % (k, name))
            continue
        got = sorted({t for t, _ in onsets.get(name, []) if entry <= t < stop})
        want = [t - start + entry for t in subject if t - start + entry < stop]
        if got != want:
            faults.append("fugue: %s at %d plays onsets %s, the guide's are %s" % (name, entry, got[:12], want[:12]))

if "silent" in spec:
    silent = spec["silent"]
    allowed = set(silent["percussion"]) | {silent["guide"]}
    basses = 0
    for name, notes in onsets.items():
        for tick, note in notes:
            if not silent["from"] <= tick < silent["to"]:
                continue
            if name == silent["basses"]:
                basses += 1
            elif name not in allowed:
                faults.append("silent bar: %s plays %d at %d" % (name, note, tick))
    if basses != 1:
        faults.append("silent bar: %d double-bass notes" % basses)

if faults:
    print("\n".join(faults))
    sys.exit(1)
print("ok")
