/*
 * Answers questions about positions in note lists, the bar map and the plan's sections. Section
 * lookups rest on sectionHolding, which adds up bar counts from the plan's start; its callers each
 * decide what a bar past the end means. sectionLevelsByBar avoids repeating that walk for every
 * bar when no section has a negative length. No state is kept between calls, and sortByStart alone
 * changes its argument.
 */
#include "orchestration/writer/PartsBarsSections.h"

#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>
#include <cstdint>

namespace
{
// The end tick is excluded: a note at 480 lasting 480 sounds at 959 but not at 960, so of two
// back-to-back notes only the later one sounds at the seam.
bool sounds (const Note& n, int tick)
{
    return n.start <= tick && (int64_t) tick < (int64_t) n.start + n.length;
}

// Section holding the bar and its first bar; section -1 past the end.
struct SectionAt
{
    int section = -1;
    int64_t firstBar = 0;
};

SectionAt sectionHolding (const FormPlan& plan, int bar)
{
    int64_t total = 0;
    for (size_t i = 0; i < plan.sections.size(); ++i)
    {
        const int64_t first = total;
        total += plan.sections[i].bars;
        // With sections of 4 and 8 bars, bar 3 falls in section 0, while bar 4 falls in section 1
        // with first bar 4. A section of 0 bars does not raise the total, so it holds no bar from
        // 0 up.
        if (total > bar)
            return { (int) i, first };
    }
    return { -1, total };
}
} // namespace

int pitchSoundingAt (const NoteList& part, int tick)
{
    for (auto it = part.rbegin(); it != part.rend(); ++it)
        if (sounds (*it, tick))
            return it->pitch;
    return -1;
}

int noteOfChord (const NoteList& part, const Chord& chord)
{
    for (size_t i = 0; i < part.size(); ++i)
        if (part[i].start == chord.start && part[i].length == chord.length)
            return (int) i;
    return -1;
}

bool isBarStart (const BarMap& barMap, int tick)
{
    if (tick < 1)
        return true;
    if (barMap.barStarts.empty())
        return false;
    return tick == barStartTick (barMap, barIndexAtTick (barMap, tick));
}

int sectionIndexOfBar (const FormPlan& plan, int bar)
{
    if (plan.sections.empty())
        return 0;
    const auto at = sectionHolding (plan, bar);
    return at.section >= 0 ? at.section : (int) plan.sections.size() - 1;
}

// The fallback differs from sectionIndexOfBar: a bar past the end takes its tonic from the last
// section but has level 1, not that section's level.
int sectionLevelAtBar (const FormPlan& plan, int bar)
{
    const auto at = sectionHolding (plan, bar);
    return at.section >= 0 ? plan.sections[(size_t) at.section].level : 1;
}

int sectionTonicAtBar (const FormPlan& plan, int key, int bar)
{
    const int offset = plan.sections.empty() ? 0 : plan.sections[(size_t) sectionIndexOfBar (plan, bar)].keyOffset;
    return pitchClassOf (key + offset);
}

std::vector<int> sectionLevelsByBar (const FormPlan& plan, const BarMap& barMap)
{
    std::vector<int> levels;
    levels.reserve (barMap.barStarts.size());
    const bool growing = std::all_of (plan.sections.begin(), plan.sections.end(),
                                      [] (const Section& section) { return section.bars >= 0; });
    if (!growing)
    {
        for (int bar = 0; bar < (int) barMap.barStarts.size(); ++bar)
            levels.push_back (sectionLevelAtBar (plan, bar));
        return levels;
    }
    // The section holding each bar moves forward with it: one walk over both.
    size_t section = 0;
    int64_t end = plan.sections.empty() ? 0 : plan.sections[0].bars;
    for (int bar = 0; bar < (int) barMap.barStarts.size(); ++bar)
    {
        // A loop is needed to step over sections of 0 bars: with lengths 2, 0 and 2, bar 2 moves
        // from section 0 straight to section 2. Once the sections run out, the index stays at the
        // end and the remaining bars get level 1.
        while (section < plan.sections.size() && end <= bar)
            if (++section < plan.sections.size())
                end += plan.sections[section].bars;
        levels.push_back (section < plan.sections.size() ? plan.sections[section].level : 1);
    }
    return levels;
}

Metre sectionMeterAtBar (const FormPlan& plan, const Melody& melody, int bar)
{
    Metre m{ melody.timeNum, melody.timeDen };
    if (plan.sections.empty())
        return m;
    const auto& s = plan.sections[(size_t) sectionIndexOfBar (plan, bar)];
    // Numerator and denominator are replaced separately, so a section that sets only a numerator
    // of 3 over a 4/4 melody gives 3/4.
    if (s.meterNum > 0)
        m.numerator = s.meterNum;
    if (s.meterDen > 0)
        m.denominator = s.meterDen;
    return m;
}

bool isSectionEdgeBar (bool loud, const FormPlan& plan, int bar)
{
    if (loud || plan.sections.empty())
        return true;
    const auto at = sectionHolding (plan, bar);
    if (at.section < 0)
        return true;
    const int64_t bars = plan.sections[(size_t) at.section].bars;
    // A section of 8 bars starting at bar 8 has its edges at bars 8, 14 and 15. Sections of three
    // bars or fewer consist of edges alone.
    return bar == at.firstBar || bar >= at.firstBar + bars - 2;
}

std::vector<std::pair<int, int>> barMotif (const NoteList& melody, const BarMap& barMap, int bar)
{
    const int64_t from = barStartTick (barMap, bar);
    const int64_t to = from + barLengthAt (barMap, bar);
    std::vector<std::pair<int, int>> motif;
    int firstPitch = 0;
    for (const auto& n : melody)
    {
        if (n.start < from || n.start >= to)
            continue;
        // The first note found in list order is the reference, so the first entry's interval is 0.
        // In a bar starting at 1920, pitches 60 at 1920 and 64 at 2400 give (0, 0) and (480, 4).
        if (motif.empty())
            firstPitch = n.pitch;
        motif.emplace_back ((int) (n.start - from), n.pitch - firstPitch);
    }
    return motif;
}

int firstInSet (const std::vector<int>& preference, const std::vector<int>& set)
{
    // The order of preference decides, not the order of the set: {7, 4} against {0, 4, 7} gives 7.
    for (int v : preference)
        if (std::find (set.begin(), set.end(), v) != set.end())
            return v;
    return -1;
}

void sortByStart (NoteList& notes)
{
    const auto byStart = [] (const Note& a, const Note& b) { return a.start < b.start; };
    // The passes sort after every edit; most lists are in order already.
    if (std::is_sorted (notes.begin(), notes.end(), byStart))
        return;
    // Notes with equal starts must keep their list order, because pitchSoundingAt lets the last
    // sounding note in the list win.
    std::stable_sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return a.start < b.start; });
}
