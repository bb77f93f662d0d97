/*
 * Gives each note of a part its sounding length and articulation. Gaps, neighbours and intervals
 * are read from the written notes in the reference, while results go to the performed note at the
 * same index, so both lists must still be in the same order. Strings, winds and brass get a new
 * length first; the articulation is then chosen from the seconds that length lasts, and under the
 * automatic setting the neighbouring notes can change it.
 */
#include "orchestration/performance/PerformanceStages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
int32_t lengthOf (int64_t ticks)
{
    return (int32_t) std::clamp<int64_t> (ticks, 1, std::numeric_limits<int32_t>::max());
}

// Some reference note starting within ppq / 16 of the tick has the pitch.
bool pitchStartsNear (const NoteList& reference, int64_t tick, int32_t pitch, int32_t ppq)
{
    const int64_t near = ppq / 16;
    // The binary search needs the reference sorted by start. Both edges of the window count: at
    // 480 ppq, 30 ticks either side.
    auto it = std::lower_bound (reference.begin(), reference.end(), tick - near,
                                [] (const Note& n, int64_t t) { return n.start < t; });
    for (; it != reference.end() && it->start <= tick + near; ++it)
        if (it->pitch == pitch)
            return true;
    return false;
}
} // namespace

int articulationForDuration (double seconds, int setting)
{
    // Settings 1 to 7 are articulation codes used as they are; other values leave the choice to
    // the duration. A limit belongs to the longer class, so 0.24 s is normal.
    if (setting >= 1 && setting <= 7)
        return setting;
    seconds = std::max (seconds, 0.0);
    if (seconds < 0.11)
        return articulationStaccato;
    if (seconds < 0.24)
        return articulationMarcato;
    if (seconds < 0.7)
        return articulationNormal;
    return articulationLegato;
}

void shapeLengthAndArticulation (const PerformanceContext& c, const PartPerformance& p, NoteList& notes, size_t i)
{
    const int32_t ppq = c.ppq;
    const auto& r = p.reference[i];
    auto& n = notes[i];
    const int64_t e = noteEnd (r);
    const auto nextIndex = p.nextOnset[i];
    const Note* next = nextIndex >= 0 ? &p.reference[(size_t) nextIndex] : nullptr;
    // Overlapping notes count as connected, as do gaps of up to 60 ticks at 480 ppq.
    const bool connected = next != nullptr && e + ppq / 8 >= next->start;
    const double level = c.dynamicLevelAt (r.start);
    const bool held = r.length >= ppq / 2;

    if (p.performance == classStrings)
    {
        // Strings shorter than ppq / 2 keep their length. A detached note of 480 ticks becomes
        // 422; a connected one grows by 65 ms at level 1 and by 105 ms at level 0, except near a
        // section end.
        if (!connected && held)
            n.length = lengthOf (std::max<int64_t> (ppq / 8, (int64_t) std::floor (0.88 * r.length)));
        else if (connected && held && !c.nearSectionEnd (e))
            n.length = lengthOf (r.length + c.msToTicks (std::lround (65.0 + 40.0 * (1.0 - level)), r.start));
    }
    else if (p.performance == classWinds || p.performance == classBrass)
    {
        const bool brass = p.performance == classBrass;
        const bool isolated = next == nullptr || next->start > e + ppq / 2;
        const bool phraseEnd = c.atPhraseOrSectionEnd (e);
        // The cut at a phrase end stops at 0.6 of the written length, which matters at fast
        // tempos, where its milliseconds make many ticks.
        if (connected && !phraseEnd && held)
            n.length = lengthOf (r.length + c.msToTicks ((brass ? 50 : 40) + (level < 0.3 ? 20 : 0), r.start));
        else if (phraseEnd && !isolated && held)
            n.length = lengthOf (std::max<int64_t> ((int64_t) std::floor (0.6 * r.length),
                                                    r.length - c.msToTicks (brass ? 115 : 125, r.start)));
        else
            n.length = lengthOf (std::max<int64_t> (60, (int64_t) std::floor ((isolated ? 0.92 : 0.88) * r.length)));
    }

    int code = articulationForDuration (c.noteSeconds (n.start, n.length), p.setting);
    if (p.setting == 0 && next != nullptr)
    {
        if (isShortArticulation (code))
        {
            const auto step = std::abs (next->pitch - r.pitch);
            const int64_t gap = next->start - e;
            // Onsets 240 ticks apart at 480 ppq allow a gap of 48 here. Such a gap also counts as
            // connected, so below only the repeated-pitch test can make the note short again.
            if ((step == 1 || step == 2) && gap <= std::min<int64_t> ((next->start - r.start) / 5, ppq / 8))
                code = articulationNormal;
        }
        const bool struck = p.performance == classPercussion || p.performance == classTimpani;
        if (!isShortArticulation (code) && !struck)
        {
            // The repeat may be in any voice near the next onset, not just the note that next
            // points at.
            const bool repeated = pitchStartsNear (p.reference, next->start, r.pitch, ppq);
            const double w = c.noteSeconds (r);
            if ((w < 0.4 && repeated && (int64_t) next->start - r.start <= ppq / 2) ||
                (!connected && r.length <= ppq && w < 0.5))
                code = w < 0.11 ? articulationStaccato : articulationMarcato;
        }
    }
    n.articulation = (uint8_t) code;
}
