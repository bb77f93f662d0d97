/*
 * Moves the onsets and scales the velocities of a part's notes, and supplies the gap for
 * separating repeats of one pitch. computeOnsetOffsets fills the offsets that
 * shapeOnsetAndVelocity adds, so it has to run first. Random numbers come from two generators, the
 * part's own and the one in the context that parts share, so handling notes or parts in another
 * order changes the result.
 */
#include "model/SamePitchOverlaps.h"
#include "model/Hash.h"
#include "orchestration/performance/PerformanceRandom.h"
#include "orchestration/performance/PerformanceStages.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace
{
// Milliseconds a part sits behind (positive) or ahead of the beat.
int32_t partTimingBias (int part)
{
    switch (part)
    {
    case 7:
        return -12;
    case 11:
        return -6;
    case 0:
    case 19:
        return -4;
    case 12:
    case 42:
    case 43:
        return 2;
    case 1:
    case 6:
    case 13:
        return 4;
    case 18:
    case 41:
        return 5;
    case 4:
    case 14:
    case 22:
    case 36:
    case 37:
    case 44:
        return 6;
    case 2:
        return 7;
    case 15:
    case 23:
    case 38:
        return 8;
    case 3:
    case 20:
        return 9;
    case 17:
        return 10;
    default:
        return 0;
    }
}

double dynamicMarkingScale (int32_t marking)
{
    constexpr double scales[] = { 1.0, 0.42, 0.58, 0.74, 0.9, 1.02, 1.1 };
    return marking >= 0 && marking <= 6 ? scales[marking] : 1.0;
}

// The performance class is the index and has to lie between 0 and 6.
int32_t velocitySpread (int performance)
{
    constexpr int32_t spreads[] = { 6, 7, 5, 12, 8, 5, 0 };
    return spreads[performance];
}

constexpr int harpPart = 9;
constexpr int pianoPart = 10;
} // namespace

void computeOnsetOffsets (PartPerformance& p)
{
    const auto& ref = p.reference;
    auto& offsets = p.onsetOffsetMs;
    if (p.performance == classWinds || p.performance == classBrass)
        for (size_t i = 0; i < ref.size();)
        {
            size_t end = i + 1;
            while (end < ref.size() && ref[end].start == ref[i].start)
                ++end;
            const auto k = end - i;
            if (k >= 2)
            {
                // The spread comes from a hash of start and part, so it takes no draw from the
                // timing generator.
                const double spread = 8.0 + 12.0 * hashNoise ((uint32_t) ref[i].start, 61u, (uint32_t) p.part);
                std::vector<uint32_t> order (k);
                std::iota (order.begin(), order.end(), 0u);
                // A shuffle from the back, so the order in which the chord speaks doesn't follow
                // the order of the list.
                for (size_t m = k - 1; m >= 1; --m)
                    std::swap (order[m], order[p.timing() % (uint32_t) (m + 1)]);
                // Three notes with a spread of 12 ms get 0, 6 and 12 ms, in shuffled order.
                for (size_t j = 0; j < k; ++j)
                    offsets[i + j] = (int32_t) std::lround (order[j] * spread / (double) (k - 1));
            }
            i = end;
        }
    // One more draw per note adds 0 to 8 ms on top of any chord offset.
    if (p.part == 6 || p.part == 7)
        for (auto& o : offsets)
            o += (int32_t) (p.timing() % 9u);
}

// Call it once per note in ascending index: harpRun carries over from the note before, and the
// velocity is read from the same field it is written to. The onset is always worked out from the
// written start.
void shapeOnsetAndVelocity (PerformanceContext& c, PartPerformance& p, NoteList& notes, size_t i)
{
    const auto& r = p.reference[i];
    auto& n = notes[i];
    const bool guide = p.performance == classGuide;
    const bool struck = p.performance == classPercussion || p.performance == classTimpani;

    int32_t v = n.velocity;
    if (!guide)
    {
        // A delay in milliseconds, negative for early. The fixed share of struck parts is 5 to 15
        // ms; low harp notes come later, pitch 38 by 6 ms.
        int64_t d = 0;
        if (struck)
            d = uniformInt (c.shared, 2) + p.part * 7 % 11 + 5;
        else if (p.part == harpPart)
            d = uniformInt (c.shared, 2) + std::max (0, 62 - r.pitch) / 4;
        else if (p.part == pianoPart)
            d = uniformInt (c.shared, 3) + (r.pitch < 60 ? 6 : 0);
        else
        {
            const auto next = p.nextOnset[i];
            // Short or closely followed notes get a narrower random shift, which limits how far it
            // can disturb a fast passage.
            const bool isShort = c.noteSeconds (r) < 0.3 ||
                                 (next >= 0 && (int64_t) p.reference[(size_t) next].start - r.start <= c.ppq / 2);
            const bool unbiased = isShort && (p.part == 14 || p.part == 15);
            d = (int64_t) p.onsetOffsetMs[i] + truncatedGaussian (p.timing, isShort ? 3.0 : 6.0, isShort ? 6.0 : 15.0) +
                (unbiased ? 0 : partTimingBias (p.part));
        }
        n.start =
            (int32_t) std::clamp<int64_t> (r.start + c.msToTicks (d, r.start), 0, std::numeric_limits<int32_t>::max());

        int32_t o = uniformInt (c.shared, velocitySpread (p.performance));
        if (p.part == harpPart)
        {
            const bool rising = i > 0 && p.reference[i - 1].pitch < r.pitch &&
                                (int64_t) r.start - p.reference[i - 1].start <= c.ppq / 2;
            // Each rising step within ppq / 2 of the note before lowers the velocity by 3 more, up
            // to 12; a repeated or falling pitch or a longer wait starts over.
            p.harpRun = rising ? std::min (p.harpRun + 1, 4) : 0;
            // This replaces the draw above, which still advances the shared generator; dropping
            // that one would shift the draws that follow.
            o = uniformInt (c.shared, 2) - 3 * p.harpRun;
        }
        v = std::clamp (n.velocity + o, 1, 127);
    }

    const auto marking = c.sectionDynamicsAt (r.start);
    // Without a marking the factor runs from 0.7 to 1.16 with the intensity. With marking 2 at the
    // top of a phrase it is 1.06 * 0.58, which takes velocity 80 to 49.
    double m = marking == 0 ? c.intensityAt (r.start) * 0.46 + 0.7
                            : (c.phraseArcAt (r.start) * 0.12 + 0.94) * dynamicMarkingScale (marking);
    // The guide follows the dynamics at half strength: a factor of 0.7 becomes 0.85.
    if (guide)
        m = (m - 1.0) * 0.5 + 1.0;
    else if (!struck && p.lead)
        m *= 1.05;
    n.velocity = (int32_t) std::clamp<int64_t> (roundHalfAway (v * m), 16, 127);
    if (p.part == harpPart)
        n.velocity = std::clamp (n.velocity, 30, 115);
}

void trimRepeatedPitches (NoteList& notes, const PerformanceContext& c)
{
    // The gap is 12 ms at the tempo of the given start: 12 ticks at 120 beats per minute and 480
    // ppq.
    trimSamePitchOverlapsBy (notes, [&c] (int32_t start) { return std::max<int64_t> (1, c.msToTicks (12, start)); });
}
