#pragma once

#include "model/Note.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// The user's melodic habits, one record for the whole program: which
// interval follows each pitch class, and which note value follows which.
struct LearnedStyle
{
    static constexpr int pitchClasses = 12;
    static constexpr int intervalColumns = 15; // intervals -7..+7
    static constexpr int valueClasses = 5;

    // Written by its owner on the message thread without the lock.
    std::atomic<bool> enabled{ true };
    int64_t count = 0;
    double intervalCounts[pitchClasses][intervalColumns]{};
    double valueTransitions[valueClasses][valueClasses]{};
    double pitchClassTotals[pitchClasses]{};

    // Guards everything above except enabled; never held across calls.
    std::mutex mutex;
};

LearnedStyle& learnedStyle();

// Length class 0..4 of a tick value, scaled to 480 ticks per quarter.
int learnedValueClass (int ticks, int ppq);

void learnStyleFromNotes (const NoteList& notes, int ppq);
double intervalProbability (int pitch, int interval);
double durationTransitionProbability (int earlierTicks, int nextTicks, int ppq);
double learnedStyleWeight();
int64_t learnedStyleCount();
void resetLearnedStyle();
// "A1", enabled, count, 180 interval counts, 25 value transitions; written
// the same in every locale.
std::string saveLearnedStyle();
void loadLearnedStyle (const std::string& text);
