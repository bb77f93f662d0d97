#pragma once

#include "export/ExportSettings.h"
#include "harmony/Chord.h"
#include "model/Note.h"

#include <vector>

// The harmony as blocks of notes with the chord names as texts, for the
// chord track that ends the orchestra file.
struct ChordTrack
{
    NoteList notes;
    std::vector<TextEvent> texts;

    bool operator== (const ChordTrack&) const = default;
};

// Equal neighbouring chords merge into one block: bass, then the chord
// tones around middle C. The MIDI writer adds the track only when this
// yields notes.
ChordTrack chordTrackEvents (const ChordList& chords);
