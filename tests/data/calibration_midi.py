# Prints what a calibration MIDI file holds as read by mido, in ticks: the
# file, the tempo, key and marker events, every track's name, notes and
# controllers, and the playing time in seconds.
import sys

import mido

from midi_notes import events_of, track_contents


def hex_of(text):
    return text.encode("latin-1").hex()


def main(argv):
    mid = mido.MidiFile(argv[1])
    print("file", mid.type, mid.ticks_per_beat, len(mid.tracks))
    for tick, msg in events_of(mid, "set_tempo"):
        print("tempo", tick, msg.tempo)
    for tick, msg in events_of(mid, "key_signature"):
        print("key", tick, msg.key)
    for tick, msg in events_of(mid, "marker"):
        print("marker", tick, hex_of(msg.text))
    for index, track in enumerate(mid.tracks[1:], 1):
        print("track", index, hex_of(track.name) or "-")
        notes, controls, bends, left = track_contents(track)
        for start, end, channel, key, velocity in notes:
            print("note", index, key, start, end, velocity)
        for tick, number, value in controls:
            print("control", index, tick, number, value)
        print("left", index, left)
    print("seconds", "%.6f" % mid.length)


if __name__ == "__main__":
    main(sys.argv)
