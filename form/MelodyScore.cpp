/*
 * Rates a melody by fixed rules and measures how far two melodies differ. scoreMelody derives the
 * intervals between neighbouring notes, fills one partial score after another from them and from
 * the note times, and ends with a weighted sum; motifScore supplies the part about repetition.
 * melodicContrast stands apart and compares onset positions, density, first pitch and overall
 * direction.
 */
#include "form/MelodyScore.h"

#include "form/Metre.h"
#include "model/MusicArithmetic.h"
#include "model/NoteLine.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

namespace
{
int32_t barLengthOf (const BaseMelodySettings& settings, int32_t ppq)
{
    // At least one tick, since the bar length is used as a divisor.
    const int64_t ticks = melodyBarTicks (settings.meterNum, ppq, pieceMeterDenominator (settings.meterDen));
    return (int32_t) std::clamp<int64_t> (ticks, 1, INT32_MAX);
}

int sign (int64_t x)
{
    return x > 0 ? 1 : (x < 0 ? -1 : 0);
}

int64_t noteEnd (const Note& n)
{
    return (int64_t) n.start + n.length;
}

double motifScore (const NoteList& notes, int32_t bar, Style style)
{
    int64_t barsUsed = 0;
    for (const auto& n : notes)
        barsUsed = std::max<int64_t> (barsUsed, n.start / bar + 1);
    // From four bars up, bar one is compared with bar three; a shorter tune compares the halves of
    // its first bar. With 1920 ticks to the bar that is 0..1919 against 3840..5759, or 0..959
    // against 960..1919.
    int64_t segment = bar, offset = 2 * (int64_t) bar;
    if (barsUsed < 4)
        segment = offset = bar / 2;

    std::vector<const Note*> a, b, later;
    for (const auto& n : notes)
    {
        if (n.start < segment)
            a.push_back (&n);
        if (n.start >= offset && n.start < offset + segment)
            b.push_back (&n);
        if (n.start >= 4 * (int64_t) bar && n.start < 4 * (int64_t) bar + segment)
            later.push_back (&n);
    }

    double motif = 0.0;
    if (a.size() >= 2 && b.size() >= 2)
    {
        std::set<int64_t> bOnsets;
        for (const auto* n : b)
            bOnsets.insert (n->start - offset);
        int shared = 0;
        for (const auto* n : a)
            shared += bOnsets.count (n->start) > 0 ? 1 : 0;
        // Dividing by the larger count makes extra notes cost: 3 shared onsets between 4 and 3
        // notes give 0.75.
        const double rhythm = (double) shared / (double) std::max (a.size(), b.size());

        const size_t common = std::min (a.size(), b.size());
        int same = 0;
        for (size_t i = 1; i < common; ++i)
            same += sign ((int64_t) a[i]->pitch - a[i - 1]->pitch) == sign ((int64_t) b[i]->pitch - b[i - 1]->pitch);
        const double contour = common >= 2 ? (double) same / (double) (common - 1) : 0.0;

        const auto samePitches = [] (const std::vector<const Note*>& x, const std::vector<const Note*>& y)
        {
            if (x.size() != y.size())
                return false;
            for (size_t i = 0; i < x.size(); ++i)
                if (x[i]->pitch != y[i]->pitch)
                    return false;
            return true;
        };

        // An exact copy scores less than a varied one: full contour and rhythm give 1.0, but 0.6
        // when the pitches match too.
        double repetition = 0.4 * contour + 0.6 * rhythm;
        if (samePitches (a, b))
            repetition *= 0.6;
        // When bar five restates bar one, contrast in bar three is rewarded instead: no likeness
        // gives 1.0, an exact copy 1 - 0.8 * 0.6 = 0.52.
        if (barsUsed >= 8 && later.size() >= 2 && samePitches (a, later))
            motif = 1.0 - 0.8 * repetition;
        else
            motif = repetition;
        motif = std::clamp (motif, 0.0, 1.0);
    }
    if (style == 0 || style == 5)
        motif = std::clamp (motif + 0.12, 0.0, 1.0);
    return motif;
}
} // namespace

// Expects the notes in playing order, since intervals and rests come from neighbours. Fewer than
// four notes return the default score.
MelodyScore scoreMelody (const NoteList& notes, const BaseMelodySettings& settings, int32_t ppq)
{
    MelodyScore score;
    if (notes.size() < 4)
        return score;

    const int32_t bar = barLengthOf (settings, ppq);
    std::vector<int32_t> d;
    d.reserve (notes.size() - 1);
    for (size_t i = 1; i < notes.size(); ++i)
        d.push_back (notes[i].pitch - notes[i - 1].pitch);
    const double m = (double) std::max<size_t> (1, notes.size() - 1);

    score.motif = motifScore (notes, bar, settings.style);

    int steps = 0;
    for (const auto x : d)
        steps += std::abs (x) <= 2 ? 1 : 0;
    size_t peak = 0;
    int32_t lowest = notes[0].pitch, highest = notes[0].pitch;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        if (notes[i].pitch > notes[peak].pitch)
            peak = i;
        lowest = std::min (lowest, notes[i].pitch);
        highest = std::max (highest, notes[i].pitch);
    }
    // Best at 68% steps, repeated notes included, with the first highest note 65% of the way
    // through. Ten intervals with 7 steps and the peak at index 6 give 0.6 * 0.96 + 0.4 * 0.9 =
    // 0.936.
    score.shape = std::clamp (0.6 * (1.0 - 2.0 * std::abs (steps / m - 0.68)) +
                                  0.4 * (1.0 - 2.0 * std::abs ((double) peak / m - 0.65)),
                              0.0, 1.0);

    // Best at 14 semitones, falling to 0 at 32.
    score.range = std::clamp (1.0 - std::abs ((double) (highest - lowest) - 14.0) / 18.0, 0.0, 1.0);

    std::set<int32_t> sizes;
    for (const auto x : d)
        if (x != 0)
            sizes.insert (std::abs (x));
    score.intervalVariety = std::min (1.0, (double) sizes.size() / 5.0);

    int run = 0, longestRun = 0, triples = 0;
    for (size_t i = 0; i < d.size(); ++i)
    {
        const bool second = std::abs (d[i]) == 1 || std::abs (d[i]) == 2;
        if (!second)
            run = 0;
        else if (run > 0 && sign (d[i]) == sign (d[i - 1]))
            ++run;
        else
            run = 1;
        longestRun = std::max (longestRun, run);
        if (i >= 2 && d[i] == d[i - 1] && d[i - 1] == d[i - 2])
            ++triples;
    }
    // Three seconds in one direction cost nothing, six cost 0.45. Four equal intervals in a row
    // hold two overlapping triples, another 0.24; repeated notes count there as well.
    score.monotony = std::min (1.0, 0.15 * std::max (0, longestRun - 3) + 0.12 * triples);

    const auto& last = notes.back();
    bool rest = false;
    // A gap anywhere in the tune counts, not just one near the end.
    for (size_t i = 1; i < notes.size(); ++i)
        rest = rest || notes[i].start > noteEnd (notes[i - 1]);
    const int32_t tonic = pc12 (settings.tonic);
    score.ending = std::clamp (
        (pc12 (last.pitch) == tonic ? 0.5 : 0.0) + (last.length >= ppq ? 0.25 : 0.0) + (rest ? 0.25 : 0.0), 0.0, 1.0);

    std::set<int32_t> lengths;
    int repeats = 0;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        lengths.insert (notes[i].length);
        if (i > 0 && notes[i].length == notes[i - 1].length)
            ++repeats;
    }
    // The second part is full while up to 40% of neighbours share a length and reaches 0 when they
    // all do.
    score.rhythmVariety = std::clamp (0.6 * std::min (1.0, (double) lengths.size() / 4.0) +
                                          0.4 * (1.0 - std::max (0.0, repeats / m - 0.4) / 0.6),
                                      0.0, 1.0);
    if (settings.style == 8 || settings.style == 9)
        score.rhythmVariety = std::clamp (score.rhythmVariety + 0.1, 0.0, 1.0);

    int crossings = 0;
    // The minus one keeps a note that ends on the bar line inside its bar: with a bar of 1920, a
    // start at 1440 with length 480 does not cross, with length 960 it does.
    for (const auto& n : notes)
        if (n.start % bar != 0 && (noteEnd (n) - 1) / bar > n.start / bar)
            ++crossings;
    int sevenths = 0, perfect = 0;
    for (const auto x : d)
    {
        const int size = std::abs (x);
        sevenths += size == 10 || size == 11 ? 1 : 0;
        perfect += size == 5 || size == 7 || size == 12 ? 1 : 0;
    }

    // The sum is not clamped; crossings beyond two and sevenths beyond three change nothing.
    score.total = 0.24 * score.motif + 0.18 * score.shape + 0.18 * score.ending + 0.14 * score.rhythmVariety +
                  0.14 * score.intervalVariety + 0.06 * score.range - 0.30 * score.monotony +
                  0.04 * std::min (2, crossings) - 0.06 * std::min (3, sevenths);
    if (effectiveContourMode (settings) == 2 && !d.empty())
        score.total += 0.10 * std::min (1.0, 4.0 * perfect / (double) d.size());
    return score;
}

double melodicContrast (const NoteList& a, const NoteList& b, int32_t barLength)
{
    if (a.empty() || b.empty())
        return 1.0;
    const int64_t bar = std::max (1, barLength);
    const int64_t cell = std::max<int64_t> (1, bar / 16);

    const auto onsets = [&] (const NoteList& notes)
    {
        std::set<int64_t> cells;
        // Folds onsets from all bars into one, in cells of 120 ticks for a bar of 1920. Adding bar
        // before the second modulo keeps negative starts in range.
        for (const auto& n : notes)
            cells.insert ((((int64_t) n.start % bar) + bar) % bar / cell);
        return cells;
    };
    const auto cellsA = onsets (a);
    const auto cellsB = onsets (b);
    size_t common = 0;
    for (const auto c : cellsA)
        common += cellsB.count (c);
    // Shared cells over cells used by either: two sets of 4 with 2 in common give 1 - 2/6, about
    // 0.67.
    const double rhythmDistance =
        1.0 - (double) common / (double) std::max<int64_t> (1, (int64_t) (cellsA.size() + cellsB.size() - common));

    const auto density = [&] (const NoteList& notes)
    {
        const int64_t latest = notesEnd (notes);
        const int64_t bars = latest > 0 ? (latest + bar - 1) / bar : 0;
        return (double) notes.size() / (double) std::max<int64_t> (1, bars);
    };
    const double da = density (a), db = density (b);
    const double densityDifference = std::abs (da - db) / std::max (1.0, std::max (da, db));

    const double firstPitch = pc12 (a.front().pitch) != pc12 (b.front().pitch) ? 1.0 : 0.0;

    const auto direction = [] (const NoteList& notes)
    {
        const int64_t rise = (int64_t) notes.back().pitch - notes.front().pitch;
        return rise >= 3 ? 1 : (rise <= -3 ? -1 : 0);
    };
    const double directionTerm = direction (a) != direction (b) ? 1.0 : 0.0;

    // The weights add up to 1, so the result stays in 0..1. Doubling the density term means 4
    // against 8 notes per bar already earns its full share.
    return 0.3 * std::min (1.0, 2.0 * densityDifference) + 0.4 * rhythmDistance + 0.15 * firstPitch +
           0.15 * directionTerm;
}
