# Checks a generated MIDI file against a JSON spec (second argument):
#   downbeat    tick of the last bar's start
#   tones       root, third and fifth pitch classes of the last chord
#   root_parts  track names that must sound the root there
#   skip        track names left out of the chord check (percussion, guide)
#   seconds     compare onsets in seconds (within tolerance) instead of ticks
#   guide, horns, choir, loud, last_loud  (optional) the guide's pitch
#               classes in the horns over each loud window [from, to) and in
#               the choir over the last one, on at least 70 % of its onsets
# Prints "ok" or one line per fault and exits 1 on any fault.
import json
import sys

import mido

import midi_notes

mid = mido.MidiFile(sys.argv[1])
with open(sys.argv[2], encoding="utf-8") as f:
    spec = json.load(f)

tempos = midi_notes.tempo_map(mid)


def seconds(tick):
    return midi_notes.seconds_at(mid, tempos, tick)


onsets = midi_notes.onsets_by_track(mid)

faults = []
downbeat = spec["downbeat"]
tones = set(spec["tones"])
root = spec["tones"][0]
tolerance = spec.get("tolerance", 0.08)


def on_downbeat(tick):
    if spec.get("seconds"):
        return abs(seconds(tick) - seconds(downbeat)) <= tolerance
    return tick == downbeat


checked = 0
for name, notes in onsets.items():
    for tick, note in notes:
        if not on_downbeat(tick):
            continue
        checked += 1
        if name in spec["skip"]:
            continue
        if note % 12 not in tones:
            faults.append("%s: %d at %d is no tone of the last chord" % (name, note, tick))
        elif name in spec["root_parts"] and note % 12 != root:
            faults.append("%s: %d at %d is not the root" % (name, note, tick))
if checked == 0:
    faults.append("no note starts on the last downbeat")


def share(part, window):
    guide = [(t, n) for t, n in onsets.get(spec["guide"], []) if window[0] <= t < window[1]]
    if not guide:
        return None
    played = {(t, n % 12) for t, n in onsets.get(part, [])}
    return sum(1 for t, n in guide if (t, n % 12) in played) / len(guide)


for window in spec.get("loud", []):
    got = share(spec["horns"], window)
    if got is not None and got < 0.7:
        faults.append("horns play %.0f %% of the guide in %s" % (got * 100, window))
if "last_loud" in spec:
    got = share(spec["choir"], spec["last_loud"])
    if got is None or got < 0.7:
        faults.append("choir sings %s of the guide in %s" % (got, spec["last_loud"]))

for fault in faults:
    print(fault)
if faults:
    sys.exit(1)
print("ok", checked)
