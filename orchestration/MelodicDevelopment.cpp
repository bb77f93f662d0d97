/*
 * Lays the melody out over the whole piece as one guide line. A literal plan copies the notes as
 * they are; otherwise each section cycles through the melody's bars, and the bar map gives the
 * tick where each target bar starts. Both ways end in the same sort and the same part stamp, and
 * an empty melody returns an empty list before either.
 */
#include "orchestration/MelodicDevelopment.h"

#include "model/PartCatalogue.h"

#include <algorithm>

// Until the development is written: a literal form keeps the melody where it
// stands; any other form restarts the melody in every section and repeats it
// bar by bar to fill the section, each note kept inside its target bar.
NoteList developMelody (const Melody& melody, const FormPlan& plan, const BarMap& barMap, int32_t, int32_t)
{
    NoteList out;
    if (melody.notes.empty())
        return out;
    const int32_t ppq = std::max (1, melody.ppq);
    const int32_t num = melody.timeNum > 0 ? melody.timeNum : 4;
    const int32_t den = (melody.timeDen == 2 || melody.timeDen == 8) ? melody.timeDen : 4;
    // Ticks in one melody bar: at 480 per quarter, 3/4 and 6/8 both give 1440.
    const int32_t melodyBar = std::max (1, ppq * num * 4 / den);
    int32_t melodyBars = melody.bars;
    if (melodyBars < 1)
    {
        int64_t end = 0;
        for (const auto& n : melody.notes)
            end = std::max (end, (int64_t) n.start + n.length);
        // Rounds up to whole bars: an end at 2000 with bars of 1920 gives 2.
        melodyBars = (int32_t) std::max<int64_t> (1, (end + melodyBar - 1) / melodyBar);
    }
    // An empty list of the same type lets the loop below bind to either one without copying the
    // sections.
    static const std::vector<Section> none;
    if (plan.literal)
        out = melody.notes;
    int32_t firstBar = 0;
    for (const auto& section : plan.literal ? none : plan.sections)
    {
        for (int32_t b = 0; b < section.bars; ++b)
        {
            // b restarts with each section: five bars over a four-bar melody use bars 0, 1, 2, 3,
            // 0.
            const int32_t source = b % melodyBars;
            const int64_t from = (int64_t) source * melodyBar;
            const int64_t to = from + melodyBar;
            const int64_t target = barStartTick (barMap, firstBar + b);
            const int64_t targetLength = barLengthAt (barMap, firstBar + b);
            const int64_t sectionEnd = barStartTick (barMap, firstBar + section.bars);
            for (const auto& n : melody.notes)
            {
                // Notes that start beyond a shorter target bar are dropped: at 480 per quarter,
                // beat four of a 4/4 melody (offset 1440) has no place in a 3/4 bar.
                if (n.start < from || n.start >= to || n.start - from >= targetLength)
                    continue;
                Note copy = n;
                const int64_t start = target + (n.start - from);
                copy.start = (int32_t) start;
                // A note may ring past its bar but is cut at the section's end, and keeps at least
                // one tick.
                copy.length = (int32_t) std::max<int64_t> (1, std::min<int64_t> (n.length, sectionEnd - start));
                out.push_back (copy);
            }
        }
        // A negative bar count adds nothing, matching the loop above, which then runs zero times.
        firstBar += std::max (0, section.bars);
    }
    // Stable, so notes on the same tick keep the order they were added in.
    std::stable_sort (out.begin(), out.end(), [] (const Note& a, const Note& b) { return a.start < b.start; });
    for (auto& n : out)
        n.part = melodyGuidePart;
    return out;
}
