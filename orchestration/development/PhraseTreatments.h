#pragma once

// How one repetition of a section turns its source phrase into the phrase it
// plays. Treatments work on scale degrees above the key, so every variation
// stays in the section's mode.

#include "form/ScaleType.h"
#include "model/Note.h"

#include <cstdint>
#include <random>
#include <vector>

struct ScaleDegree
{
    int32_t degree = 0;
    int32_t chromatic = 0; // semitones above the degree's own pitch

    bool operator== (const ScaleDegree&) const = default;
};

// Kinds of variation of one repetition.
enum PhraseVariation : int32_t
{
    plainPhrase = 0,
    tailTurn = 1,
    intervalVariation = 2,
    stepShift = 3,
    fragmentSequence = 4,
    displacement = 5
};

struct PhraseTreatmentContext
{
    const NoteList* source = nullptr;
    bool half = false;
    int64_t sourceLength = 0;
    int32_t treatment = 0;
    int32_t repetition = 0;
    int32_t minimumLength = 1;
    int32_t barLength = 1920;
    std::mt19937* generator = nullptr;
    bool leadsBack = false;
    int32_t division = 480;
    int32_t key = 0;
    std::vector<int32_t> melodyScale;
    int32_t pivot = 0;
    double factor = 1.0;
    bool modeChanged = false;
    std::vector<int32_t> sectionScale;
};

// Floor division and a remainder that is never negative, for degrees and
// seeds below zero.
int64_t floorDiv (int64_t a, int64_t b);
int64_t floorMod (int64_t a, int64_t b);
// Rounded to the nearest integer, halves away from zero.
int64_t nearestInteger (double x);

ScaleDegree scaleDegreeOf (int32_t key, const std::vector<int32_t>& scale, int32_t pitch);
// Semitones of a degree above the key, octaves included.
int32_t degreePitch (const std::vector<int32_t>& scale, int64_t degree);
NoteList transposeBySteps (const NoteList& notes, int32_t key, const std::vector<int32_t>& scale, int32_t steps);
int32_t nearestDegreeOfClass (double mean, int32_t degreeClass);
std::vector<int32_t> phraseFingerprint (const NoteList& notes);

// Starts of the result are relative to the phrase start.
NoteList applyPhraseTreatment (const PhraseTreatmentContext& context, int32_t kind);
// The phrase laid into [start, end) bar by bar; a bar of another length than
// the nominal one is rescaled.
NoteList placePhraseInBars (const NoteList& phrase, int32_t division, int32_t nominalBar, int64_t start, int64_t end,
                            int32_t actualBar);

int32_t highestPitch (const NoteList& notes); // -1 when empty
int32_t lowestPitch (const NoteList& notes);  // 999 when empty
double meanPitch (const NoteList& notes);     // 0 when empty
std::vector<int32_t> sectionScaleIntervals (ScaleType type);
