#!/usr/bin/python3
"""Counts parallel fifths between neighbouring chorale voices of a MIDI file.

Reads the string tracks by name (violins I and II, violas, cellos), samples
every voice at each onset of any of them and, for each neighbouring pair,
counts the changes (one voice or both move while both sound) and the
parallel fifths among them: both voices move and stand a perfect fifth (or
a compound one) apart before and after. Prints "changes N fifths M".
"""
import sys

import mido

VOICES = ["Violines I", "Violines II", "Violas", "Violonchelos"]


def notes_of(track):
    """(start, end, pitch) of every note of a track, in ticks."""
    now, sounding, found = 0, {}, []
    for msg in track:
        now += msg.time
        if msg.type == 'note_on' and msg.velocity > 0:
            sounding.setdefault(msg.note, []).append(now)
        elif msg.type in ('note_off', 'note_on') and sounding.get(msg.note):
            found.append((sounding[msg.note].pop(0), now, msg.note))
    return found


def sounding_at(notes, tick):
    """The highest pitch sounding at a tick, or None."""
    pitches = [p for s, e, p in notes if s <= tick < e]
    return max(pitches) if pitches else None


mid = mido.MidiFile(sys.argv[1])
voices = {}
for track in mid.tracks:
    name = next((m.name for m in track if m.type == 'track_name'), '')
    if name in VOICES:
        voices[name] = notes_of(track)
if len(voices) < len(VOICES):
    print("missing voices", sorted(set(VOICES) - set(voices)))
    sys.exit(1)

onsets = sorted({s for notes in voices.values() for s, _, _ in notes})
changes = fifths = 0
for upper, lower in zip(VOICES, VOICES[1:]):
    before = None
    for tick in onsets:
        now = (sounding_at(voices[upper], tick), sounding_at(voices[lower], tick))
        if None in now:
            before = None
            continue
        if before is not None and now != before:
            changes += 1
            moved = now[0] != before[0] and now[1] != before[1]
            if moved and (before[0] - before[1]) % 12 == 7 and (now[0] - now[1]) % 12 == 7 \
                    and before[0] > before[1] and now[0] > now[1]:
                fifths += 1
                if len(sys.argv) > 2:
                    print(upper, lower, tick, before, now)
        before = now
print("changes", changes, "fifths", fifths)
