#pragma once

#include "model/Note.h"

#include <algorithm>
#include <cstdint>

// Sorts the notes by start and releases a note a little before a later
// note of the same pitch that starts while it still sounds, so the second
// attack is heard; two notes on the same tick are left alone. release(tick)
// gives the ticks left free before a later note starting at that tick; at
// most half the gap is taken.
template <typename Release> void trimSamePitchOverlapsBy (NoteList& notes, Release release)
{
    std::stable_sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return a.start < b.start; });
    for (size_t i = 0; i < notes.size(); ++i)
    {
        auto& a = notes[i];
        const int64_t end = (int64_t) a.start + a.length;
        for (size_t j = i + 1; j < notes.size() && notes[j].start < end; ++j)
        {
            const auto& b = notes[j];
            if (b.pitch != a.pitch || b.start <= a.start)
                continue;
            const int64_t gap = (int64_t) b.start - a.start;
            a.length = (int32_t) std::max<int64_t> (1, gap - std::min<int64_t> (gap / 2, release (b.start)));
            break;
        }
    }
}

// The release is a fortieth of a beat.
void trimSamePitchOverlaps (NoteList& notes, int division);
