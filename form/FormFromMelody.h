#pragma once

#include "form/FormPlan.h"
#include "form/Style.h"
#include "model/Melody.h"

#include <cstdint>
#include <vector>

struct MelodyPhrase
{
    int32_t firstBar = 0;
    int32_t endBar = 0; // the bar after the phrase's last
    int32_t group = 0;
    bool variant = false;
    int32_t transposition = 0; // semitones above the group's first phrase
    bool empty = false;        // no note starts inside

    bool operator== (const MelodyPhrase&) const = default;
};

// A window of a line sampled in fixed slots.
struct PhraseGrid
{
    std::vector<int32_t> pitches; // -1 for rest
    std::vector<uint8_t> onsets;

    bool operator== (const PhraseGrid&) const = default;
};

// The literal plan "De la melodia" read from the melody's own phrases.
FormPlan formFromMelody (const Melody& melody, Style style);
std::vector<MelodyPhrase> splitMelodyIntoPhrases (const Melody& melody);
// One note per onset, the highest where several start together, none overlapping.
NoteList monophonicLine (const Melody& melody);
PhraseGrid samplePhraseGrid (const NoteList& line, int32_t fromTick, int32_t toTick, int32_t slotTicks);
// Similarity 0..1 of a later phrase to an earlier one; transposition gets the
// semitones by which the later lies above the earlier.
double phraseSimilarity (const PhraseGrid& earlier, const PhraseGrid& later, int32_t& transposition);
double barRangeSimilarity (const Melody& melody, int32_t firstBarA, int32_t endBarA, int32_t firstBarB, int32_t endBarB,
                           int32_t& transposition);
Section makeMelodySection (const std::string& name, int32_t bars, int32_t level);
int32_t melodyBarCount (const Melody& melody);
