#!/usr/bin/python3
"""Writes the mido-made import fixtures; run with Debian's python3-mido."""
import mido


def track(*events):
    t = mido.MidiTrack()
    now = 0
    for at, msg in sorted(events, key=lambda e: e[0]):
        t.append(msg.copy(time=at - now))
        now = at
    return t


def on(at, note, vel=90, ch=0):
    return (at, mido.Message('note_on', note=note, velocity=vel, channel=ch))


def off(at, note, ch=0, zero_velocity=False):
    if zero_velocity:
        return (at, mido.Message('note_on', note=note, velocity=0, channel=ch))
    return (at, mido.Message('note_off', note=note, velocity=64, channel=ch))


def meta(at, kind, **kw):
    return (at, mido.MetaMessage(kind, **kw))


# Type 0: chords on two channels in one track; the melody keeps the top notes.
f = mido.MidiFile(type=0, ticks_per_beat=480)
ev = [meta(0, 'track_name', name='Piano'),
      meta(0, 'set_tempo', tempo=500000),
      meta(0, 'time_signature', numerator=4, denominator=4)]
for at, chord in [(0, [60, 64, 67]), (480, [62, 65, 69]), (960, [71]), (1440, [72])]:
    for n in chord:
        ev += [on(at, n), off(at + 480, n, zero_velocity=(n % 2 == 0))]
ev += [on(1440, 52, ch=1), off(1920, 52, ch=1)]
f.tracks.append(track(*ev))
f.save('acordes_tipo0.mid')

# Type 1 at 96 ticks per quarter: conductor, two 12-note tracks (the first
# wins), a drum track on channel 10 and a track with a name only.
f = mido.MidiFile(type=1, ticks_per_beat=96)
f.tracks.append(track(meta(0, 'track_name', name='Conductor'),
                      meta(0, 'set_tempo', tempo=428571),
                      meta(0, 'time_signature', numerator=3, denominator=4)))
violin = [meta(0, 'track_name', name='Violín')]
for i, n in enumerate([67, 69, 71, 72, 74, 72, 71, 69, 67, 66, 67, 69]):
    violin += [on(i * 96, n, 70 + i), off(i * 96 + 90, n)]
f.tracks.append(track(*violin))
viola = [meta(0, 'track_name', name='Viola')]
# Overlaps: legato over the next onset, and the same pitch struck again
# before its note-off.
viola += [on(0, 60), on(48, 60), off(96, 60), off(144, 60)]
viola += [on(192, 62), off(300, 62), on(288, 64), off(384, 64)]
for i in range(8):
    viola += [on(384 + i * 48, 55 + i), off(384 + i * 48 + 40, 55 + i)]
f.tracks.append(track(*viola))
drums = [meta(0, 'track_name', name='Batería')]
for i in range(8):
    drums += [on(i * 48, 36 if i % 2 == 0 else 42, 100, ch=9), off(i * 48 + 12, 36 if i % 2 == 0 else 42, ch=9)]
f.tracks.append(track(*drums))
f.tracks.append(track(meta(0, 'track_name', name='Vacía')))
f.save('pistas_bateria.mid')

# Tempo and metre but no note-on above velocity 0.
f = mido.MidiFile(type=1, ticks_per_beat=480)
f.tracks.append(track(meta(0, 'track_name', name='Sin notas'),
                      meta(0, 'set_tempo', tempo=600000),
                      meta(0, 'time_signature', numerator=5, denominator=4),
                      (480, mido.Message('note_on', note=60, velocity=0)),
                      (960, mido.Message('control_change', control=7, value=100))))
f.save('sin_notas.mid')

# A song file as General MIDI players write it: the drum kit on channel 10 is
# the busiest track, the tune has fewer notes, a bass runs under it.
tune = [72, 74, 76, 77, 79, 77, 76, 74, 72, 76, 79, 84, 83, 79, 76, 72]
f = mido.MidiFile(type=1, ticks_per_beat=480)
f.tracks.append(track(meta(0, 'track_name', name='Canción'),
                      meta(0, 'set_tempo', tempo=500000),
                      meta(0, 'time_signature', numerator=4, denominator=4)))
drums = [meta(0, 'track_name', name='Drums')]
for i in range(64):
    n = [36, 42, 38, 42][i % 4]
    drums += [on(i * 240, n, 100, ch=9), off(i * 240 + 60, n, ch=9)]
f.tracks.append(track(*drums))
voice = [meta(0, 'track_name', name='Voz')]
for i, n in enumerate(tune):
    voice += [on(i * 480, n, 90, ch=0), off(i * 480 + 450, n, ch=0)]
f.tracks.append(track(*voice))
bass = [meta(0, 'track_name', name='Bajo')]
for i, n in enumerate([36, 43, 41, 43]):
    bass += [on(i * 1920, n, 80, ch=1), off(i * 1920 + 1800, n, ch=1)]
f.tracks.append(track(*bass))
f.save('cancion_bateria.mid')

# Only the drum kit: it still becomes the melody.
f = mido.MidiFile(type=1, ticks_per_beat=480)
drums = [meta(0, 'track_name', name='Drums')]
for i in range(16):
    drums += [on(i * 480, 36 + i % 3, 100, ch=9), off(i * 480 + 100, 36 + i % 3, ch=9)]
f.tracks.append(track(*drums))
f.save('solo_bateria.mid')

# A tune played four times and a low layer of 29..67 in long notes that runs
# for 400 bars, longer than any planned piece.
f = mido.MidiFile(type=1, ticks_per_beat=480)
voice = [meta(0, 'track_name', name='Melodía'), meta(0, 'set_tempo', tempo=500000)]
for i, n in enumerate(tune * 4):
    voice += [on(i * 480, n, 90, ch=0), off(i * 480 + 450, n, ch=0)]
f.tracks.append(track(*voice))
layer = [meta(0, 'track_name', name='Contrafagot')]
for i in range(40):
    n = [29, 41, 55, 67][i % 4]
    layer += [on(i * 19200, n, 70, ch=2), off(i * 19200 + 15000, n, ch=2)]
f.tracks.append(track(*layer))
f.save('capas_largas.mid')

# An eight-bar tune with a rhythm of its own, for the development of a piece.
f = mido.MidiFile(type=1, ticks_per_beat=480)
voice = [meta(0, 'track_name', name='Tema'), meta(0, 'set_tempo', tempo=600000),
         meta(0, 'time_signature', numerator=4, denominator=4)]
at = 0
for n, length in [(67, 720), (69, 240), (71, 480), (72, 480), (74, 960), (72, 960),
                  (71, 480), (69, 480), (67, 480), (66, 480), (67, 1920),
                  (64, 720), (65, 240), (67, 480), (69, 480), (71, 960), (69, 960),
                  (67, 480), (65, 480), (64, 480), (62, 480), (60, 1920)]:
    voice += [on(at, n, 84, ch=0), off(at + length - 30, n, ch=0)]
    at += length
f.tracks.append(track(*voice))
f.save('tema_desarrollo.mid')
