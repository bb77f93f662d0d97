#include "orchestration/development/MelodicDevelopment.h"

#include "form/Metre.h"
#include "model/NoteLine.h"
#include "orchestration/writer/PartsBarsSections.h"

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
    const Metre metre = pieceMetre (melody.timeNum, melody.timeDen);
    const int32_t melodyBar = std::max (1, ppq * metre.numerator * 4 / metre.denominator);
    int32_t melodyBars = melody.bars;
    if (melodyBars < 1)
        melodyBars = (int32_t) std::max<int64_t> (1, (notesEnd (melody.notes) + melodyBar - 1) / melodyBar);
    static const std::vector<Section> none;
    if (plan.literal)
        out = melody.notes;
    int32_t firstBar = 0;
    for (const auto& section : plan.literal ? none : plan.sections)
    {
        for (int32_t b = 0; b < section.bars; ++b)
        {
            const int32_t source = b % melodyBars;
            const int64_t from = (int64_t) source * melodyBar;
            const int64_t to = from + melodyBar;
            const int64_t target = barStartTick (barMap, firstBar + b);
            const int64_t targetLength = barLengthAt (barMap, firstBar + b);
            const int64_t sectionEnd = barStartTick (barMap, firstBar + section.bars);
            for (const auto& n : melody.notes)
            {
                if (n.start < from || n.start >= to || n.start - from >= targetLength)
                    continue;
                Note copy = n;
                const int64_t start = target + (n.start - from);
                copy.start = (int32_t) start;
                copy.length = (int32_t) std::max<int64_t> (1, std::min<int64_t> (n.length, sectionEnd - start));
                out.push_back (copy);
            }
        }
        firstBar += std::max (0, section.bars);
    }
    sortByStart (out);
    return out;
}
