#pragma once

// What one call of the part writer builds and hands to its writers and
// passes. Nothing of it outlives the call.

#include "form/BarMap.h"
#include "form/FormPlan.h"
#include "form/Style.h"
#include "harmony/Chord.h"
#include "harmony/ChordVoicing.h"
#include "model/Melody.h"
#include "model/Note.h"
#include "model/PercussionMap.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

using PartRange = std::pair<int32_t, int32_t>; // lowest, highest

// The chorale's previous chord and its four voices (-1 before the first).
struct ChoraleMemory
{
    Chord previousChord = initChord();
    int32_t soprano = -1;
    int32_t alto = -1;
    int32_t tenor = -1;
    int32_t bass = -1;
};

// The last horn pedal of the Viennese style.
struct HornPedalMemory
{
    int32_t pitchClass = -1;
    int32_t endTick = 0;
    int32_t firstNoteIndex = -1; // in part 4
};

// One suspension written by the suspension pass, read by the pass that keeps
// other parts off its resolution note.
struct SuspensionRecord
{
    int32_t changeTick = 0;
    int32_t resolutionTick = 0;
    int32_t part = 0;
    int32_t resolutionPitch = 0;
    bool rootDoubled = false;
};

struct PartWriterState
{
    Melody melody;
    ChordList chords;
    Style style = 0;
    int32_t key = 0;
    FormPlan plan; // the working plan: every step reads sections, levels and seed from here
    std::vector<PartRange> ranges;
    PercussionMap percussion; // repaired
    int32_t ppq = 480;
    BarMap barMap;
    std::vector<int> tonics; // per chord, classical styles and the fugue only
    std::vector<Voicing> voicings;
    std::array<int, 4> timpani{};

    ChoraleMemory chorale;
    HornPedalMemory hornPedal;
    std::array<int32_t, 3> passingToneChord{ -9, -9, -9 }; // voices 12, 13, 14
    std::vector<SuspensionRecord> suspensions;

    // The scale degree the film style's string ostinato stands on, carried
    // from chord to chord.
    int32_t ostinatoDegree = 0;

    // Per part, the notes written before the current chord: the clipping
    // leaves them alone, so a writer that raises a count keeps its notes.
    std::vector<size_t> chordNoteCounts;

    std::vector<NoteList> parts;

    // The frame's stage hook, for the passes that run steps of their own.
    std::function<void (const char* stage, const PartWriterState& state)> afterStage;
};

// Everything a writer needs to know about the chord it writes under.
struct ChordContext
{
    size_t index = 0;
    Chord chord;
    ChordTones tones;
    Voicing voicing;
    int32_t start = 0;
    int32_t length = 0;
    int32_t end = 0;
    int32_t bar = 0;
    int32_t section = 0;
    int32_t level = 1;
    bool loud = false;
    bool edge = false;
    bool barStart = false;
    int32_t lowPc = 0; // pitch class of the voicing's bass
};

// Appends a new note to the part: articulation 0, the list's part index.
void writeNote (PartWriterState& state, int part, int pitch, int start, int length, int velocity);
