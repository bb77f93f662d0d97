/*
 * Rates triads by how many of a slot's notes they contain and returns the best as a root pitch
 * class and a minor flag. The candidates come from a table by style, except in minor scales, where
 * one fixed list serves every style. Fit counts first; the table weight and the step from the
 * previous root decide only between equal fits, and the earlier row wins what is still tied. No
 * state is kept, so the caller passes the previous root in each time.
 */
#include "harmony/StyleChordCandidates.h"

#include "form/ScaleType.h"
#include "harmony/HarmonicHelpers.h"

#include <algorithm>

namespace
{
constexpr bool M = false; // major
constexpr bool m = true;  // minor
} // namespace

std::vector<StyleChordCandidate> chordCandidatesForStyle (int32_t style)
{
    // Each row reads weight, quality, semitones above the key: { 2, m, 9 } in C is A minor with
    // weight 2. Reordering a row changes results, since its first entry wins ties.
    switch (style)
    {
    case 0:
        return { { 3, M, 0 }, { 3, M, 5 }, { 3, M, 7 }, { 2, m, 9 }, { 1, m, 2 }, { 1, m, 4 } };
    case 1:
        return { { 3, M, 0 }, { 3, M, 5 }, { 3, M, 7 }, { 1, m, 9 } };
    case 2:
        return { { 2, M, 0 }, { 2, M, 3 }, { 2, M, 5 }, { 2, M, 7 }, { 1, M, 8 }, { 1, M, 10 } };
    case 3:
        return { { 2, M, 0 }, { 2, M, 2 }, { 2, M, 5 }, { 1, M, 7 }, { 1, M, 10 } };
    case 4:
        return { { 3, m, 9 }, { 2, M, 5 }, { 2, M, 7 }, { 2, M, 0 }, { 1, M, 3 } };
    case 5:
        return { { 3, M, 0 }, { 3, M, 7 }, { 2, M, 5 }, { 2, m, 9 }, { 1, m, 2 } };
    case 6:
        return { { 3, M, 0 }, { 2, M, 7 }, { 2, M, 5 }, { 2, m, 2 }, { 1, m, 9 } };
    case 7:
        return { { 3, M, 0 }, { 2, m, 9 }, { 2, M, 5 }, { 1, M, 7 } };
    case 8:
        return { { 3, m, 9 }, { 3, M, 7 }, { 2, M, 5 }, { 2, M, 0 }, { 1, M, 3 } };
    case 9:
        return { { 3, M, 0 }, { 3, M, 5 }, { 3, M, 7 }, { 1, m, 4 } };
    case 10:
        return { { 2, M, 0 }, { 3, m, 9 }, { 2, M, 5 }, { 1, m, 2 } };
    case 11:
        return { { 3, M, 0 }, { 2, M, 7 }, { 2, m, 9 }, { 2, M, 5 } };
    case 12:
        return { { 3, M, 0 }, { 3, M, 5 }, { 3, M, 7 }, { 1, M, 4 }, { 1, m, 9 } };
    case 13:
        return { { 3, M, 0 }, { 3, M, 5 }, { 2, M, 7 }, { 2, m, 9 }, { 1, m, 2 } };
    case 14:
        return { { 3, M, 0 }, { 2, M, 5 }, { 2, M, 7 }, { 1, m, 9 } };
    case 15:
        return { { 3, M, 0 }, { 2, M, 5 }, { 2, M, 7 }, { 2, m, 9 }, { 1, m, 2 } };
    case 16:
        return { { 3, M, 0 }, { 2, m, 9 }, { 2, M, 5 }, { 2, M, 7 }, { 1, m, 2 } };
    case 17:
        return { { 3, M, 0 }, { 2, m, 2 }, { 2, M, 5 }, { 2, M, 7 }, { 2, m, 9 }, { 1, M, 4 } };
    case 18:
        return { { 3, M, 0 }, { 2, m, 0 }, { 2, M, 5 }, { 2, M, 7 }, { 1, m, 2 } };
    case 19:
        return { { 3, M, 0 }, { 3, M, 5 }, { 2, M, 7 }, { 1, m, 9 }, { 1, M, 4 } };
    case 20:
        return { { 3, M, 0 }, { 3, m, 9 }, { 2, M, 5 }, { 1, m, 2 } };
    case 21:
        return { { 3, M, 0 }, { 3, M, 5 }, { 2, M, 7 }, { 1, m, 9 }, { 1, m, 2 } };
    case 22:
        return { { 3, M, 0 }, { 3, M, 5 }, { 3, M, 7 }, { 2, m, 2 }, { 1, m, 9 } };
    default:
        return { { 3, M, 0 }, { 3, M, 5 }, { 3, M, 7 } };
    }
}

std::vector<StyleChordCandidate> getStyleChordCandidates (int32_t style)
{
    return chordCandidatesForStyle (style);
}

std::pair<int32_t, bool> chooseChordForSlot (const std::vector<int32_t>& pitchClasses, int32_t key, int32_t style,
                                             int32_t previousRoot, int32_t mode)
{
    const auto candidates = isMinorScale (mode)
                                ? std::vector<StyleChordCandidate>{ { 3, m, 0 }, { 2, M, 3 }, { 2, m, 5 },
                                                                    { 2, m, 7 }, { 2, M, 8 }, { 1, M, 10 } }
                                : chordCandidatesForStyle (style);
    if (candidates.empty())
        return { pc12 (key), false };
    const auto scale = scaleIntervals (mode);
    int32_t bestFit = -1, bestWeight = -1, bestMotion = -1;
    std::pair<int32_t, bool> best{ pc12 (key), false };
    for (const auto& c : candidates)
    {
        const int32_t root = pc12 ((int64_t) key + c.offset);
        const int32_t third = pc12 (root + (c.minor ? 3 : 4));
        const int32_t fifth = pc12 (root + 7);
        int32_t fit = 0;
        // A pitch class listed twice counts twice, so the caller can stress a tone by repeating
        // it.
        for (auto p : pitchClasses)
            if (p == root || p == third || p == fifth)
                ++fit;
        int32_t weight = c.weight;
        // A root outside the scale costs one fit point and one weight point, yet can still win: in
        // C major with style 2, the notes 3, 7, 10 give E flat 3 - 1 = 2 against 1 for C. Only the
        // root is tested, not the third or fifth.
        if (std::find (scale.begin(), scale.end(), pc12 (c.offset)) == scale.end())
        {
            --fit;
            --weight;
        }
        int32_t motion = 0;
        if (previousRoot >= 0)
        {
            // A move by a second, fourth or fifth, up or down, adds 2, as much as one weight step.
            // A negative previous root means no motion bonus.
            const int32_t step = pc12 (root - previousRoot);
            if (step == 2 || step == 5 || step == 7 || step == 10)
                motion = 2;
        }
        // With no notes in C major, style 0 and previous root 0, C scores 6, F 8 and G 8; F stays
        // because the comparison is strict.
        if (fit > bestFit || (fit == bestFit && 2 * weight + motion > 2 * bestWeight + bestMotion))
        {
            bestFit = fit;
            bestWeight = weight;
            bestMotion = motion;
            best = { root, c.minor };
        }
    }
    return best;
}
