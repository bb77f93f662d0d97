#!/usr/bin/python3
"""Writes the tune fixtures (one melody track each) with Debian's python3-mido.

Each tune is a list of (pitch, quarters); a pitch of None is a rest.
"""
import mido

PPQ = 480


def write(name, tune, lead_bars=0, key=None, num=4, den=4, tempo=500000):
    f = mido.MidiFile(type=1, ticks_per_beat=PPQ)
    conductor = mido.MidiTrack()
    conductor.append(mido.MetaMessage('set_tempo', tempo=tempo, time=0))
    conductor.append(mido.MetaMessage('time_signature', numerator=num, denominator=den, time=0))
    if key is not None:
        conductor.append(mido.MetaMessage('key_signature', key=key, time=0))
    f.tracks.append(conductor)
    melody = mido.MidiTrack()
    melody.append(mido.MetaMessage('track_name', name='Melodía', time=0))
    wait = lead_bars * num * PPQ * 4 // den
    for pitch, quarters in tune:
        ticks = int(quarters * PPQ)
        if pitch is None:
            wait += ticks
            continue
        melody.append(mido.Message('note_on', note=pitch, velocity=90, time=wait))
        melody.append(mido.Message('note_off', note=pitch, velocity=64, time=ticks))
        wait = 0
    f.tracks.append(melody)
    f.save(name)


# A folk tune in G major, 8 bars.
folk = [(67, 1), (67, 1), (69, 1), (71, 1), (72, 2), (71, 1), (69, 1),
        (67, 1), (69, 1), (71, 1), (67, 1), (62, 2), (None, 2),
        (67, 1), (67, 1), (69, 1), (71, 1), (72, 1), (74, 1), (76, 2),
        (74, 1), (72, 1), (71, 1), (69, 1), (67, 4)]
write('tarde_4.mid', folk, lead_bars=4)
write('tarde_12.mid', folk, lead_bars=12)

# A low tune in E minor: its lowest note is E2 (40).
low = [(40, 1), (43, 1), (45, 1), (47, 1), (48, 2), (47, 2),
       (45, 1), (43, 1), (42, 1), (40, 1), (47, 4),
       (52, 1), (50, 1), (48, 1), (47, 1), (45, 2), (43, 2),
       (42, 1), (43, 1), (45, 1), (42, 1), (40, 4)]
write('grave.mid', low)

# A short hymn tune in half notes, as a chorale melody.
chorale = [(72, 2), (71, 2), (69, 2), (67, 2), (69, 2), (71, 2), (72, 4),
           (74, 2), (76, 2), (74, 2), (72, 2), (71, 2), (69, 2), (67, 4),
           (72, 2), (74, 2), (76, 2), (77, 2), (76, 2), (74, 2), (72, 4),
           (71, 2), (72, 2), (74, 2), (71, 2), (69, 2), (71, 2), (72, 4)]
write('coral.mid', chorale)

# A children's song in F with the key signature of F: only F, G, A and C,
# starting and ending on F.
F, G, A, C = 65, 67, 69, 72
song = [(F, 1), (A, 1), (C, 2), (F, 1), (A, 1), (C, 2),
        (A, 1), (G, 1), (F, 1), (G, 1), (A, 4),
        (A, 1), (A, 1), (G, 1), (G, 1), (A, 1), (A, 1), (C, 2),
        (A, 1), (G, 1), (A, 1), (G, 1), (F, 4)]
write('fa_mayor.mid', song, key='F')

# A tune in E-flat major with its key signature.
eb = [(63, 1), (65, 1), (67, 1), (68, 1), (70, 2), (67, 2),
      (68, 1), (72, 1), (70, 1), (68, 1), (67, 4),
      (65, 1), (67, 1), (68, 1), (65, 1), (63, 1), (67, 1), (70, 2),
      (68, 1), (67, 1), (65, 1), (62, 1), (63, 4)]
write('mi_bemol.mid', eb, key='Eb')

# An A-dorian tune (F sharp, G natural), no key signature.
dorian = [(69, 1), (72, 1), (74, 1), (76, 1), (78, 2), (76, 2),
          (74, 1), (72, 1), (71, 1), (67, 1), (69, 4),
          (76, 1), (78, 1), (79, 1), (78, 1), (76, 1), (74, 1), (72, 2),
          (71, 1), (67, 1), (71, 1), (66, 1), (69, 4)]
write('la_dorico.mid', dorian)
