/*
 * Classifies the sections of a form by normalized name, position and style, and reduces melody
 * notes to a span's main pitch class or a bar's onsets. Both slotMainPitchClass overloads feed one
 * weighting routine; they differ in whether it sees the whole note list or the notes an index
 * selects. For many spans over one melody, build the index once and pass it to each call.
 */
#include "harmony/HarmonicHelpers.h"

#include "form/ScaleType.h"
#include "form/SectionRoles.h"
#include "harmony/StyleFamily.h"
#include "model/Hash.h"

#include <algorithm>
#include <array>
#include <cctype>

bool isMinorHeptatonic (int32_t scale)
{
    const auto iv = scaleIntervals (scale);
    return iv.size() == 7 && iv[2] == 3;
}

namespace
{
bool validSection (const FormPlan& plan, int32_t i)
{
    return i >= 0 && i < (int32_t) plan.sections.size();
}

std::string keyOf (const FormPlan& plan, int32_t i)
{
    return normalizedSectionName (plan.sections[(size_t) i].name);
}

bool contains (const std::string& s, const char* part)
{
    return s.find (part) != std::string::npos;
}
} // namespace

bool isClosingSection (const FormPlan& plan, int32_t index, int32_t style)
{
    if (!validSection (plan, index))
        return false;
    const auto& s = plan.sections[(size_t) index];
    // Explicit phrase lengths, a family above 1 and styles 0 and 5 rule out a closing, whatever
    // the name says.
    if (!s.phraseLengths.empty() || harmonicFamily (style) > 1 || style == 0 || style == 5)
        return false;
    return startsWithAnyOf (keyOf (plan, index), { "cierre", "closing", "coda" });
}

bool isReturnSection (const FormPlan& plan, int32_t index)
{
    if (index <= 0 || index >= (int32_t) plan.sections.size())
        return false;
    const auto n = keyOf (plan, index);
    // Closings and transitions drop out before names are compared, so a second transition is not
    // taken for a return because its name repeats.
    if (startsWithAnyOf (n, { "cierre", "closing", "codetta", "transic", "transit", "retransic", "retransit" }))
        return false;
    if (contains (n, "recap") || contains (n, "reexpos"))
        return true;
    for (int32_t j = 0; j < index; ++j)
        if (keyOf (plan, j) == n)
            return true;
    return false;
}

bool isDevelopmentSection (const Section& section)
{
    return isDevelopmentName (normalizedSectionName (section.name));
}

int32_t phraseExpansionGroups (const FormPlan& plan, int32_t index, int32_t style)
{
    const auto count = (int32_t) plan.sections.size();
    if (index <= 0 || index >= count - 1 || plan.literal)
        return -1;
    const auto& s = plan.sections[(size_t) index];
    if (!s.phraseLengths.empty() || s.bars < 8 || s.bars % 4 != 0 || harmonicFamily (style) > 1 || style == 0 ||
        style == 5 || isClosingSection (plan, index, style))
        return -1;
    if (plan.name.rfind ("Tema y variaciones", 0) == 0)
        return -1;
    const auto n = keyOf (plan, index);
    if (n.size() >= 2 && n[0] == 'v' && std::isdigit ((unsigned char) n[1]))
        return -1;
    // The hash takes in the index and the plan's seed, so the same plan repeats its choice. Values
    // 0 to 14 of 100 pass: 16 bars then give 16 / 4 - 2 = 2. Eight bars give 0, a real result that
    // callers must tell apart from -1.
    const uint32_t e = (uint32_t) index * 40503u + (uint32_t) plan.seed * 0x9E3779B1u + 977u;
    return hashMix32 (e) % 100 < 15 ? s.bars / 4 - 2 : -1;
}

int32_t lastLongNonClosingSection (const FormPlan& plan, int32_t style)
{
    for (int32_t i = (int32_t) plan.sections.size() - 1; i >= 0; --i)
        if (plan.sections[(size_t) i].bars > 7 && !isClosingSection (plan, i, style))
            return i;
    return -1;
}

namespace
{
// forEachNote calls its argument with the notes to weigh, in list order.
template <typename ForEachNote>
int32_t mainPitchClassOf (int32_t start, int32_t length, int32_t beat, ForEachNote&& forEachNote)
{
    std::array<double, 12> w{};
    double total = 0.0;
    const int64_t end = (int64_t) start + length;
    const int32_t b = std::max (1, beat);
    forEachNote (
        [&] (const Note& n)
        {
            const int64_t ne = (int64_t) n.start + n.length;
            const int64_t overlap = std::min (end, ne) - std::max ((int64_t) start, (int64_t) n.start);
            if (overlap <= 0)
                return;
            double v = (double) overlap;
            // The weight is the overlap in ticks, raised for a note that starts with the span and
            // less so for one on a later beat. With start 0 and beat 480, two 480-tick notes at 0
            // and 480 weigh 768 and 552.
            if (n.start == start)
                v *= 1.6;
            else if (n.start > start && (n.start - start) % b == 0)
                v *= 1.15;
            w[(size_t) pc12 (n.pitch)] += v;
            total += v;
        });
    if (total <= 0.0)
        return -1;
    // The strict comparison below gives a tie to the lower pitch class.
    int32_t best = 0;
    for (int32_t p = 1; p < 12; ++p)
        if (w[(size_t) p] > w[(size_t) best])
            best = p;
    return w[(size_t) best] >= 0.35 * total ? best : -1;
}
} // namespace

int32_t slotMainPitchClass (int32_t start, int32_t length, const NoteList& notes, int32_t beat)
{
    return mainPitchClassOf (start, length, beat,
                             [&notes] (auto&& weigh)
                             {
                                 for (const auto& n : notes)
                                     weigh (n);
                             });
}

NotesInStartOrder::NotesInStartOrder (const NoteList& list) : notes (list)
{
    order.resize (notes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort (order.begin(), order.end(),
                      [this] (size_t a, size_t b) { return notes[a].start < notes[b].start; });
    // starts[k] belongs to the note order[k]; candidates relies on the two lists staying in step.
    for (const size_t i : order)
    {
        starts.push_back (notes[i].start);
        longest = std::max<int64_t> (longest, notes[i].length);
    }
}

void NotesInStartOrder::candidates (int64_t from, int64_t to, std::vector<size_t>& out) const
{
    out.clear();
    // With from 1000 and longest 480 the scan begins at start 520, since a note at 519 ends by
    // 999.
    for (auto k = (size_t) (std::lower_bound (starts.begin(), starts.end(), from - longest) - starts.begin());
         k < starts.size() && starts[k] < to; ++k)
        out.push_back (order[k]);
    // Back in list order, the weights are added as doubles in the same sequence as in a full scan,
    // so rounding cannot make the two overloads differ.
    std::sort (out.begin(), out.end());
}

int32_t slotMainPitchClass (int32_t start, int32_t length, const NotesInStartOrder& notes, int32_t beat)
{
    // A note starting before start − longest ends before the span, one from
    // its end on starts after it: neither overlaps.
    std::vector<size_t> near;
    notes.candidates (start, (int64_t) start + length, near);
    return mainPitchClassOf (start, length, beat,
                             [&] (auto&& weigh)
                             {
                                 for (const size_t i : near)
                                     weigh (notes.notes[i]);
                             });
}

std::vector<std::pair<int32_t, int32_t>> barMelodyOnsets (const NoteList& notes, const BarMap& barMap, int32_t bar)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    if (bar < 0 || bar >= (int32_t) barMap.barStarts.size())
        return out;
    const int64_t s = barStartTick (barMap, bar);
    const int64_t e = s + barLengthAt (barMap, bar);
    // The bar is half-open: a note on the next barline belongs to the next bar, and one held over
    // from the bar before is not listed.
    for (const auto& n : notes)
        if (n.start >= s && n.start < e)
            out.emplace_back ((int32_t) (n.start - s), n.pitch);
    std::sort (out.begin(), out.end());
    return out;
}
