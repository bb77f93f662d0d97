#pragma once

#include "model/Note.h"

#include <cstdint>
#include <vector>

// Per part, one flag per bar: the part doubles the melody guide there.
using ForegroundBits = std::vector<std::vector<bool>>;

// What the masking analysis found for one track in one bar.
struct ForegroundMeasurement
{
    bool measured = false;
    double maskedShare = 0.0; // 0..1; below 0.5 the bar is left alone
    double deficit = 0.0;     // dB the track lacks against its masker
    int maskingTrack = -1;    // variant * 45 + part, -1 none

    bool operator== (const ForegroundMeasurement&) const = default;
};

// Per track (variant * 45 + part) one value in dB per measured bar.
using ForegroundCorrections = std::vector<std::vector<double>>;

// Marks the bars where a part plays at least 60 % of the melody's notes
// (same pitch class, onset within an eighth of a beat).
ForegroundBits foregroundWindows (const std::vector<NoteList>& parts, const std::vector<int32_t>& barStarts, int ppq);
// Whether the note starts in a bar where its part doubles the melody.
bool inForegroundWindow (const Note& note, int part, const ForegroundBits& bits, const std::vector<int32_t>& barStarts);
// The orchestra without its melody: the guide emptied and every part's
// notes in the bars where it doubles the melody left out.
std::vector<NoteList> withoutMelodyDoublings (const std::vector<NoteList>& parts, const std::vector<int32_t>& barStarts,
                                              int ppq);
// Raises a masked track where its part doubles the melody, up to cap dB, and
// lowers the track masking it by what the raise could not make up (up to
// cap too) where that one's own part does not double the melody.
ForegroundCorrections foregroundCorrections (const ForegroundBits& bits,
                                             const std::vector<std::vector<ForegroundMeasurement>>& measurements,
                                             double cap);
