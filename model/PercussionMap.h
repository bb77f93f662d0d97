#pragma once

#include "model/Note.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int percussionInstrumentCount = 12;
constexpr int percussionTechniqueCount = 5;

// Twelve percussion instruments (row i is part 24 + i) by five techniques,
// each a MIDI note or -1 when unset.
struct PercussionMap
{
    std::array<std::array<int32_t, percussionTechniqueCount>, percussionInstrumentCount> notes{};

    PercussionMap()
    {
        for (auto& row : notes)
            row.fill (-1);
    }

    bool operator== (const PercussionMap&) const = default;
};

// The map a new project starts with.
PercussionMap defaultPercussionMap();
// The notes the built-in sampler plays for each instrument and technique.
PercussionMap percussionSoundTable();
// The General MIDI drum keys the sampler plays instead from a General MIDI
// bank's kit.
PercussionMap generalMidiSoundTable();

// Stored key names; "Percusion" outside the table.
const char* percussionInstrumentName (int row);
const char* percussionTechniqueName (int technique);

// The entry, else the row's technique 0, else the default map's technique 0;
// 36 outside the table.
int percussionNote (const PercussionMap& map, int row, int technique);
// First technique whose resolved note is the note; -1 when none.
int percussionTechniqueOf (const PercussionMap& map, int row, int note);
// The built-in sampler's note for a percussion part's mapped note; other
// parts keep their note.
int percussionSoundNote (const PercussionMap& map, int part, int note);
// The same through another table of sound notes.
int percussionSoundNote (const PercussionMap& map, int part, int note, const PercussionMap& sounds);

bool percussionMapInRange (const PercussionMap& map);
// Out-of-range entries take the default; within a row, a later technique
// moves up (wrapping at 127) past notes taken by earlier ones.
PercussionMap repairPercussionMap (const PercussionMap& map);

// Moves the notes of the percussion parts of one set of part lists from
// their technique's note in oldMap to its note in newMap.
void remapPercussionNotes (std::vector<NoteList>& parts, const PercussionMap& oldMap, const PercussionMap& newMap);

// "Bass Drum/Golpe directo=36,..." in row-major order.
std::string percussionMapText (const PercussionMap& map);
// Accepts exactly 60 well-formed entries, placed by name over the default
// map, and repairs the result; false leaves out unchanged.
bool parsePercussionMapText (const juce::String& text, PercussionMap& out);
