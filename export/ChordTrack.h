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

// Empty until the chord-track stage is written; the MIDI writer adds the
// track only when this yields notes.
ChordTrack chordTrackEvents (const ChordList& chords);
