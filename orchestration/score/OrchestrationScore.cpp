/*
 * Rates a set of parts against a form plan and gives a score whose criteria combine into one
 * weighted total. scoreOrchestration first builds a bar map, the section bars and a TimeIndex, a
 * sorted copy of the notes that the measuring helpers share. One pass over that index gathers the
 * counts behind most criteria; measureMelody then corrects claridad, while rhythmLayers and
 * measureStereo add findings that stay outside the total. The total comes last because it reads
 * the finished fields.
 */
#include "orchestration/score/OrchestrationScore.h"

#include "export/libdsp/PartFamilies.h"
#include "export/libdsp/StagePlacement.h"
#include "form/BarMap.h"
#include "model/libbase/PartCatalogue.h"
#include "orchestration/score/SectionBars.h"
#include "orchestration/writer/PartsBarsSections.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace
{
// A half-open span of ticks: to is the first tick no longer covered.
struct Interval
{
    int64_t from = 0;
    int64_t to = 0;
};

// Sorted, merged where they overlap or touch, summed.
int64_t unionLength (std::vector<Interval>& intervals)
{
    // The single pass below only compares a span with the current run, so the spans must come in
    // order of their start. The caller's vector is reordered.
    std::sort (intervals.begin(), intervals.end(),
               [] (const Interval& a, const Interval& b) { return a.from < b.from; });
    int64_t total = 0;
    bool open = false;
    Interval run;
    for (const auto& i : intervals)
    {
        // Spans 0-100, 50-150, 150-200 and 300-400 form the runs 0-200 and 300-400, which sum to
        // 300.
        if (open && i.from <= run.to)
        {
            run.to = std::max (run.to, i.to);
            continue;
        }
        if (open)
            total += run.to - run.from;
        run = i;
        open = true;
    }
    // The last run has no successor to close it, so it is added here; an empty list leaves 0.
    if (open)
        total += run.to - run.from;
    return total;
}

double clamp01 (double x)
{
    return std::clamp (x, 0.0, 1.0);
}

// Expected number of different onset and pitch class pairs per bar, outside the melody guide;
// scoreOrchestration measures the distance from it.
double polifoniaTarget (Style style)
{
    return style == 10 ? 12.7 : (style == 8 ? 37.0 : 22.1);
}

// Expected notes per bar and part list, silent lists included in the average.
double densidadTarget (Style style)
{
    return style == 10 ? 0.45 : (style == 8 ? 1.05 : 0.75);
}

// The parts compared with the melody: neither the melody guide itself nor percussion.
bool isAccompaniment (size_t part)
{
    return part != (size_t) melodyGuidePart && !isPercussionPart ((int) part);
}

// Every part's notes in start order, with the longest note of each, so that
// the notes sounding in a span are found by binary search.
struct TimeIndex
{
    std::vector<NoteList> notes;
    std::vector<int64_t> longest;

    // Holds its own copy, so sorting leaves the caller's parts as they were. The constructor must
    // sort before any lookup, as both searches below halve the lists.
    explicit TimeIndex (const std::vector<NoteList>& parts) : notes (parts), longest (parts.size(), 0)
    {
        for (size_t p = 0; p < notes.size(); ++p)
        {
            if (!std::is_sorted (notes[p].begin(), notes[p].end(),
                                 [] (const Note& a, const Note& b) { return a.start < b.start; }))
                sortByStart (notes[p]);
            for (const auto& n : notes[p])
                longest[p] = std::max<int64_t> (longest[p], n.length);
        }
    }

    // The first note of the part that may still sound at the tick.
    NoteList::const_iterator firstSoundingFrom (size_t part, int64_t tick) const
    {
        // A note that starts earlier than the tick minus the longest length cannot reach the tick.
        // With a longest note of 960 and tick 1920 the search begins at 960. Notes found this way
        // may have ended already, so the caller still has to check the overlap.
        const auto& list = notes[part];
        return std::lower_bound (list.begin(), list.end(), tick - longest[part],
                                 [] (const Note& n, int64_t t) { return (int64_t) n.start < t; });
    }

    // The notes of the part that start in [from, to).
    std::pair<NoteList::const_iterator, NoteList::const_iterator> startingIn (size_t part, int64_t from,
                                                                              int64_t to) const
    {
        const auto& list = notes[part];
        const auto less = [] (const Note& n, int64_t t) { return (int64_t) n.start < t; };
        // Two equal iterators mean that nothing starts in the span; notes held into it from before
        // are not included.
        return { std::lower_bound (list.begin(), list.end(), from, less),
                 std::lower_bound (list.begin(), list.end(), to, less) };
    }
};

// How many different keys were added: a hash set that only counts.
class DistinctCounter
{
public:
    void add (int64_t key)
    {
        // Growing before the table is more than half full guarantees a free slot, without which
        // the probe in insert could run forever. The first key creates 64 slots; with 32 keys
        // stored, the next call doubles them to 128.
        if (2 * (used + 1) > slots.size())
            grow();
        insert (key);
    }
    size_t count() const { return used; }

private:
    // Marks a free slot and so cannot be counted as a key. Note lengths and onset keys stay far
    // from this value.
    static constexpr int64_t emptySlot = INT64_MIN;

    void insert (int64_t key)
    {
        // Works as a modulus only because the size is a power of two: 64 at first, then doubled.
        const size_t mask = slots.size() - 1;
        for (size_t i = (size_t) (((uint64_t) key * 0x9E3779B97F4A7C15ull) >> 20) & mask;; i = (i + 1) & mask)
        {
            if (slots[i] == key)
                return;
            if (slots[i] == emptySlot)
            {
                slots[i] = key;
                ++used;
                return;
            }
        }
    }

    void grow()
    {
        // After the swap old holds the former table and slots the larger empty one. Each key is
        // inserted again because its place depends on the table size, which also counts used up
        // afresh from zero.
        std::vector<int64_t> old (std::max<size_t> (64, slots.size() * 2), emptySlot);
        old.swap (slots);
        used = 0;
        for (auto key : old)
            if (key != emptySlot)
                insert (key);
    }

    std::vector<int64_t> slots;
    size_t used = 0;
};

bool onStrongBeat (const BarMap& map, int32_t tick)
{
    const auto bar = barIndexAtTick (map, tick);
    const int64_t start = barStartTick (map, bar);
    const int64_t length = barLengthAt (map, bar);
    // Strong means the bar's start or its exact middle: ticks 0 and 960 in a bar of 1920. An odd
    // length has no middle tick.
    return tick == start || (length % 2 == 0 && tick == start + length / 2);
}

// Compares each melody note with the accompaniment sounding during it and stores clash time and
// covered time as shares of the melody's length. Needs the melody guide's list to exist, which the
// caller checks.
void measureMelody (const TimeIndex& index, const BarMap& map, int32_t ppq, OrchestrationScore& score)
{
    // Half a quarter note, 240 ticks at ppq 480: shorter overlaps count neither as a clash nor as
    // covering.
    const int64_t h = std::max (1, ppq / 2);
    const size_t partLists = index.notes.size();
    std::vector<int64_t> partAbove (partLists, 0);
    std::vector<Interval> clashes, above;
    int64_t melodyTime = 0;
    double clashTime = 0.0;
    int64_t aboveTime = 0;

    for (const auto& m : index.notes[(size_t) melodyGuidePart])
    {
        if (m.length <= 0)
            continue;
        const int64_t s = m.start;
        const int64_t e = s + m.length;
        clashes.clear();
        above.clear();
        bool strong = false;
        for (size_t p = 0; p < partLists; ++p)
        {
            if (!isAccompaniment (p))
                continue;
            const auto& list = index.notes[p];
            for (auto it = index.firstSoundingFrom (p, s); it != list.end() && (int64_t) it->start < e; ++it)
            {
                const int64_t from = std::max (s, (int64_t) it->start);
                const int64_t to = std::min (e, (int64_t) it->start + it->length);
                const int d = it->pitch - m.pitch;
                const int ad = std::abs (d);
                // Drops notes that ended before the melody note began, and unisons and octaves,
                // which only double the melody.
                if (to <= from || ad % 12 == 0)
                    continue;
                const int64_t overlap = to - from;
                // Clashing distances are 1, 2, 13 and 25 semitones; a distance of 14 passes.
                if ((ad < 3 || (ad % 12 == 1 && ad <= 25)) && overlap >= h)
                {
                    clashes.push_back ({ from, to });
                    // Only a clash attacked during the melody note on a strong beat counts, not
                    // one held over from before. One such attack raises the weight of the whole
                    // note.
                    if ((int64_t) it->start >= s && onStrongBeat (map, it->start))
                        strong = true;
                }
                // Covering means lying 1 to 11 semitones above the melody. The part's own tally
                // adds overlaps one by one, so two such notes together count twice there, while
                // the union below counts the time once.
                if (d >= 1 && d <= 11 && it->length >= h && overlap >= h)
                {
                    above.push_back ({ from, to });
                    partAbove[p] += overlap;
                }
            }
        }
        melodyTime += m.length;
        // For a melody note of 960, clashes covering 480 ticks count as 720 when strong. The cap
        // at the note's length stops 800 from becoming 1200, so the share cannot pass 1.
        clashTime += std::min ((double) unionLength (clashes) * (strong ? 1.5 : 1.0), (double) m.length);
        aboveTime += unionLength (above);
    }

    // At least 1, so a guide holding only notes without length gives shares of 0 and no division
    // by zero.
    const double whole = (double) std::max<int64_t> (1, melodyTime);
    score.melodyClash = clashTime / whole;
    score.aboveMelody = (double) aboveTime / whole;

    std::vector<int> covering;
    // A part is named only if its overlaps come to at least 2% of the melody's time.
    for (size_t p = 0; p < partLists; ++p)
        if (partAbove[p] > 0 && (double) partAbove[p] >= 0.02 * (double) melodyTime)
            covering.push_back ((int) p);
    // Longest covering first, and the stable sort keeps equal ones in part order; the three worst
    // remain.
    std::stable_sort (covering.begin(), covering.end(),
                      [&] (int a, int b) { return partAbove[(size_t) a] > partAbove[(size_t) b]; });
    if (covering.size() > 3)
        covering.resize (3);
    score.partsAboveMelody = std::move (covering);
}

// Distinct rhythms per bar of the calm sections, averaged.
double rhythmLayers (const TimeIndex& index, const FormPlan& plan, const std::vector<SectionBars>& bars,
                     const BarMap& map, int32_t ppq)
{
    // Onsets are compared on a grid of a quarter of a beat, 120 ticks at ppq 480, so small timing
    // differences do not make a new rhythm.
    const int64_t unit = std::max (1, ppq / 4);
    int64_t counted = 0, layers = 0;
    std::vector<std::vector<int64_t>> rhythms;
    for (size_t i = 0; i < plan.sections.size(); ++i)
    {
        if (plan.sections[i].level >= 1)
            continue;
        for (int32_t b = bars[i].firstBar; b < bars[i].endBar && (size_t) b < map.barStarts.size(); ++b)
        {
            const int64_t start = map.barStarts[(size_t) b];
            const int64_t length = map.barLengths.empty() ? 1920 : barLengthAt (map, b);
            rhythms.clear();
            for (size_t p = 0; p < index.notes.size(); ++p)
            {
                if (!isAccompaniment (p))
                    continue;
                const auto [from, to] = index.startingIn (p, start, start + length);
                if (from == to)
                    continue;
                std::vector<int64_t> positions;
                for (auto it = from; it != to; ++it)
                {
                    // Onsets 0, 5 and 480 ticks into the bar fall on grid steps 0, 0 and 4 and
                    // give the rhythm {0, 4}. Checking the last step is enough because the notes
                    // are in start order.
                    const int64_t position = ((int64_t) it->start - start) / unit;
                    if (positions.empty() || positions.back() != position)
                        positions.push_back (position);
                }
                rhythms.push_back (std::move (positions));
            }
            // Sorting brings equal rhythms together, as unique removes only neighbours. A silent
            // bar adds no layers but still counts in the average.
            std::sort (rhythms.begin(), rhythms.end());
            layers += std::unique (rhythms.begin(), rhythms.end()) - rhythms.begin();
            ++counted;
        }
    }
    return counted == 0 ? 0.0 : (double) layers / (double) counted;
}

void measureStereo (const TimeIndex& index, const FormPlan& plan, const std::vector<SectionBars>& bars,
                    const BarMap& map, OrchestrationScore& score)
{
    constexpr double quarterPi = 0.78539816339744830962;
    for (size_t i = 0; i < plan.sections.size(); ++i)
    {
        // A solo section is expected to lean to one side and is not measured.
        if (plan.sections[i].soloPart >= 0)
            continue;
        const int64_t start = barStartTick (map, bars[i].firstBar);
        const int64_t end = barStartTick (map, bars[i].endBar);
        double left = 0.0, right = 0.0;
        int sounding = 0;
        for (size_t p = 0; p < index.notes.size(); ++p)
        {
            if (!isOrchestralPart ((int) p))
                continue;
            double energy = 0.0;
            const auto [from, to] = index.startingIn (p, start, end);
            for (auto it = from; it != to; ++it)
            {
                // Energy is velocity squared times length: over 480 ticks, velocity 127 gives 480
                // and velocity 64 about 122.
                const double v = it->velocity / 127.0;
                energy += v * v * it->length;
            }
            if (!(energy > 0.0))
                continue;
            ++sounding;
            // Maps the stage position -1..1 to an angle from 0 to a quarter turn. Squared sine and
            // cosine add up to 1, so the energy is split without gain or loss; a centred part
            // gives half to each side.
            const double angle = (std::clamp (partStagePosition ((int) p).x, -1.0, 1.0) + 1.0) * quarterPi;
            right += std::sin (angle) * std::sin (angle) * energy;
            left += std::cos (angle) * std::cos (angle) * energy;
        }
        // Fewer than three sounding parts say little about balance, and a side without energy
        // would make the ratio or its logarithm meaningless.
        if (sounding <= 2 || !(right > 0.0) || !(left > 0.0))
            continue;
        // Positive means heavier on the right; twice the energy there is about 3 dB.
        const double imbalance = 10.0 * std::log10 (right / left);
        // Keeps the largest imbalance with its sign; on a tie the earlier section stays.
        if (std::abs (imbalance) > std::abs (score.stereoImbalanceDb))
        {
            score.stereoImbalanceDb = imbalance;
            score.stereoSection = (int) i;
        }
    }
}

double familias (const std::vector<NoteList>& parts, Style style)
{
    const int lists = (int) parts.size();
    const auto share = [&] (int a, int b)
    {
        int playing = 0;
        for (int p = a; p <= b && p < lists; ++p)
            if (!parts[(size_t) p].empty())
                ++playing;
        // Divides by the full width of the range, so lists that do not exist count as silent.
        return (double) playing / (double) std::max (1, b - a + 1);
    };
    const double strings = share (11, 15);
    // These two parts also belong to the strings range, so they weigh in both terms.
    const double lowStrings = share (14, 15);
    const double woodwinds = share (0, 3);
    const double brass = share (4, 7);
    double drums = lists >= 25 ? share (24, std::min (lists - 1, 35)) : 0.0;
    // Timpani with notes stand for the whole drum group, whatever the other percussion does.
    if (lists >= 9 && !parts[(size_t) timpaniPart].empty())
        drums = 1.0;
    const bool brassExpected = style == 2 || style == 4 || style == 8 || style == 9 || style == 11;
    const bool drumsExpected = style != 5 && style != 10;
    // The weights add up to 1. Where a family is not expected, its absence earns the full term and
    // its presence costs part of it: full brass then brings 0.07 of 0.14.
    return clamp01 (0.28 * strings + 0.22 * lowStrings + 0.14 * woodwinds +
                    0.14 * (brassExpected ? brass : 1.0 - 0.5 * brass) +
                    0.22 * (drumsExpected ? drums : 1.0 - 0.4 * drums));
}
} // namespace

OrchestrationScore scoreOrchestration (const std::vector<NoteList>& parts, Style style, const FormPlan& plan,
                                       int32_t ppq, int32_t num, int32_t den)
{
    OrchestrationScore score;
    if (parts.empty() || plan.sections.empty())
        return score;

    const auto map = buildBarMap (plan, ppq, num, den);
    const auto bars = sectionBars (plan);

    const size_t lists = parts.size();
    const TimeIndex index (parts);
    std::vector<int64_t> sectionStarts;
    for (const auto& b : bars)
        sectionStarts.push_back (barStartTick (map, b.firstBar));

    int64_t notes = 0, playing = 0, low = 0, middle = 0, high = 0, longNotes = 0;
    DistinctCounter lengths, onsets;
    std::vector<int64_t> sectionNotes (plan.sections.size(), 0);
    for (size_t p = 0; p < lists; ++p)
    {
        const auto& list = index.notes[p];
        if (!list.empty())
            ++playing;
        // In start order the note's section only moves forward.
        size_t section = 0;
        for (const auto& n : list)
        {
            ++notes;
            // Three registers: up to 51, 52 to 75, and 76 upwards.
            if (n.pitch <= 51)
                ++low;
            else if (n.pitch <= 75)
                ++middle;
            else
                ++high;
            if (n.length >= ppq)
                ++longNotes;
            lengths.add (n.length);
            // Stops at the last section, so notes past the end of the form are counted there.
            while (section + 1 < sectionStarts.size() && sectionStarts[section + 1] <= (int64_t) n.start)
                ++section;
            ++sectionNotes[section];
            // Sixteen exceeds the twelve pitch classes, so each pair of start and class has its
            // own key: start 480 with class 7 gives 7687. Doublings at the octave on one tick
            // count once.
            if (p != (size_t) melodyGuidePart)
                onsets.add ((int64_t) n.start * 16 + pitchClassOf (n.pitch));
        }
    }
    const auto distinctLengths = lengths.count();
    const auto distinctOnsets = onsets.count();
    const double barCount = (double) std::max<size_t> (1, map.barStarts.size());

    // Falls evenly to zero 18 away from the target: 31.1 pairs per bar against 22.1 give 0.5.
    score.polifonia = clamp01 (1.0 - std::abs ((double) distinctOnsets / barCount - polifoniaTarget (style)) / 18.0);
    score.densidad = clamp01 (
        1.0 - std::abs ((double) notes / (barCount * (double) std::max<size_t> (1, lists)) - densidadTarget (style)));
    const int registers = (low > 0) + (middle > 0) + (high > 0);
    // One register gives 0.25, two give 0.5, and the bonus lifts three to 1.
    score.registerBalance = 0.25 * registers + (registers == 3 ? 0.25 : 0.0);
    score.cobertura = clamp01 ((double) playing / (double) std::max<size_t> (1, lists));
    score.familias = familias (parts, style);

    const bool hasGuide = lists > (size_t) melodyGuidePart;
    const double r =
        hasGuide ? (double) parts[(size_t) melodyGuidePart].size() / (double) std::max<int64_t> (1, notes) : 0.0;
    score.claridad = clamp01 ((r > 0.015 ? 0.25 : 0.0) + 0.55 - 2.0 * std::max (0.0, 0.18 - std::abs (r - 0.06)));

    if (hasGuide && !parts[(size_t) melodyGuidePart].empty())
    {
        measureMelody (index, map, ppq, score);
        // Clash removes up to 65% of the clarity, and covering costs only beyond a tenth of the
        // melody. A clash of 0.4 and covering of 0.3 leave 0.74 times 0.9, about 0.67 of it.
        score.claridad = clamp01 ((1.0 - 0.65 * score.melodyClash) * score.claridad *
                                  (1.0 - 0.5 * std::max (0.0, score.aboveMelody - 0.1)));
    }
    score.rhythmLayers = rhythmLayers (index, plan, bars, map, ppq);
    measureStereo (index, plan, bars, map, score);

    // Long notes bring up to 0.65 and few different lengths up to 0.35; from twelve lengths on the
    // second term is gone. Half the notes long with six lengths give 0.5.
    score.articulacion = clamp01 (0.65 * (double) longNotes / (double) std::max<int64_t> (1, notes) +
                                  0.35 * (1.0 - std::min ((double) distinctLengths / 12.0, 1.0)));

    if (plan.sections.size() >= 2)
    {
        const auto density = [&] (size_t i)
        { return (double) sectionNotes[i] / (double) std::max (1, plan.sections[i].bars); };
        double change = 0.0;
        // Each change is capped at one note per bar, so a single sharp contrast cannot stand for
        // the whole form.
        for (size_t i = 1; i < plan.sections.size(); ++i)
            change += std::min (std::abs (density (i) - density (i - 1)), 1.0);
        // Densities 10, 10.5 and 13 change by 0.5 and a capped 1, on average 0.75, which gives
        // about 0.84. A form without change keeps 0.35.
        score.desarrollo = clamp01 (change / (double) (plan.sections.size() - 1) * 0.65 + 0.35);
    }
    else
    {
        score.desarrollo = 0.5;
    }

    // The weights add up to 1 and each criterion lies in 0..1, so the total does too.
    score.total = 0.22 * score.claridad + 0.14 * score.densidad + 0.13 * score.registerBalance +
                  0.12 * score.cobertura + 0.08 * score.articulacion + 0.10 * score.desarrollo +
                  0.11 * score.polifonia + 0.10 * score.familias;
    return score;
}
