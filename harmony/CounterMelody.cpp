/*
 * Writes a counter-melody against a melody and its chords inside one window of ticks. The chords
 * in the window are first described by the melody over them, their usable pitches and a target
 * height, then a dynamic-programming search picks one pitch per chord at the lowest total cost.
 * That line becomes notes, some split by a passing or neighbour note, and a few chord changes are
 * finally turned into suspensions. An index of melody and chords in start order serves all these
 * stages, and the stages must run in this order because each reads what the one before it filled
 * in.
 */
#include "form/BarMap.h"
#include "harmony/CounterLines.h"
#include "harmony/HarmonicHelpers.h"
#include "harmony/ScaleSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>

namespace
{
int signOf (int x)
{
    return (x > 0) - (x < 0);
}

int64_t endOf (const Note& n)
{
    return (int64_t) n.start + n.length;
}

// Calls f with the list index of every melody note overlapping [from, to),
// in start order.
template <typename F> void forEachOverlapping (const CounterMelodySource& m, int64_t from, int64_t to, F&& f)
{
    // A note starting before from − longest has ended by from, so the scan can begin there: with
    // longest 960 and from 1920 it starts at tick 960. The end test drops shorter notes that are
    // already over.
    auto k = (size_t) (std::lower_bound (m.melodyStarts.begin(), m.melodyStarts.end(), from - m.longest) -
                       m.melodyStarts.begin());
    for (; k < m.melodyStarts.size() && m.melodyStarts[k] < to; ++k)
        if (endOf (m.melody[m.melodyOrder[k]]) > from)
            f (m.melodyOrder[k]);
}

// The first melody note (list order) sounding at a tick, −1 when none.
int melodyPitchAt (const CounterMelodySource& m, int64_t tick)
{
    // Notes arrive in start order, so the smallest list index has to be sought; the list's size
    // stands for no note.
    size_t first = m.melody.size();
    forEachOverlapping (m, tick, tick + 1, [&first] (size_t i) { first = std::min (first, i); });
    return first < m.melody.size() ? m.melody[first].pitch : -1;
}

// The melody notes' start-order positions starting exactly at the tick.
std::pair<size_t, size_t> melodyStartingAt (const CounterMelodySource& m, int64_t tick)
{
    // The pair indexes melodyOrder and melodyStarts, not the melody list itself, and is empty when
    // no note starts at the tick.
    const auto range = std::equal_range (m.melodyStarts.begin(), m.melodyStarts.end(), tick);
    return { (size_t) (range.first - m.melodyStarts.begin()), (size_t) (range.second - m.melodyStarts.begin()) };
}

bool melodyStartsAt (const CounterMelodySource& m, int64_t tick)
{
    const auto [first, last] = melodyStartingAt (m, tick);
    return first < last;
}

// Suspended dissonances over the bass: seconds, fourths, sevenths.
bool isSuspensionInterval (int semitones)
{
    const int i = pc12 (semitones);
    return i == 1 || i == 2 || i == 5 || i == 10 || i == 11;
}

// Per window chord, what the costs and the writer read more than once.
struct WindowChord
{
    // Both pointers refer to the caller's lists, which must stay unchanged while the window is
    // used. voicing is null for a chord without one.
    const Chord* chord = nullptr;
    const Voicing* voicing = nullptr;
    // False marks a break in the chord list; the search then charges no move into this chord.
    bool followsPrevious = false;
    int melody = -1;
    // Set when a melody note starting with the chord lies a semitone from the note before it in
    // the list.
    bool stepIn = false;
    bool nearPeak = false;
    double target = 0.0;
    // Ascending chord tones within the job's range, or one fallback pitch; the search needs at
    // least one entry.
    std::vector<int> candidates;
    std::vector<int> overlapping; // melody pitches overlapping at least half a beat
    std::vector<int> sounding;    // every melody pitch overlapping the chord
};

// Holds the job by reference, so the job must outlive it. beat is in ticks and is used as a
// divisor, so it must not be zero.
struct LineContext
{
    const CounterLineJob& job;
    int centre = 0;
    int beat = 1;
};

// A positive d means the line has crossed to the wrong side of the melody. For a line below a
// melody of 72, pitches 73 to 83 clash, as do 71, 70, 59 and 47, while 72, 60 and 69 do not.
bool clashesWith (const CounterLineJob& job, int x, int m)
{
    const int d = job.above ? m - x : x - m;
    const int ad = std::abs (d);
    if (ad % 12 == 0)
        return false;
    return (d >= 1 && d <= 11) || ad <= 2 || (ad % 12 == 1 && ad <= 25);
}

bool clashesWithAny (const CounterLineJob& job, int x, const std::vector<int>& pitches)
{
    return std::any_of (pitches.begin(), pitches.end(), [&] (int m) { return clashesWith (job, x, m); });
}

// The cost of one pitch taken alone: distance from the target height, then closeness to and
// doubling of the melody, then collisions with the accompaniment. Moves between pitches are priced
// in moveCost.
double nodeCost (const LineContext& ctx, const WindowChord& w, int o)
{
    const int c = ctx.centre;
    double cost = 0.2 * std::abs (o - w.target);
    // Keeps the line low where the melody peaks: with centre 65 a pitch of 67 adds 0.6 × 5 = 3.0,
    // and 62 or lower adds nothing.
    if (w.nearPeak && o > c - 3)
        cost += 0.6 * (o - c + 3);
    const int m = w.melody;
    if (m >= 0)
    {
        if (!ctx.job.above)
        {
            if (o >= m - 2)
                cost += 20.0;
        }
        else
        {
            // Above the melody the line should stay clear but near: 14 semitones up adds 6, and a
            // fifth or its compounds, such as 7 or 19, add 3 more.
            const int up = o - m;
            if (o <= m + 2)
                cost += 20.0;
            if (up > 12)
                cost += up - 8;
            if (up >= 7 && (up - 7) % 12 == 0)
                cost += 3.0;
        }
        if (pc12 (o) == pc12 (m))
            cost += 8.0;
    }
    for (const int mp : w.overlapping)
    {
        const int d = std::abs (mp - o);
        if (d % 12 != 0 && (d <= 2 || (d % 12 == 1 && d <= 25)))
        {
            // Charged once however many notes clash, hence the break.
            cost += 15.0;
            break;
        }
    }
    if (w.voicing != nullptr)
    {
        // Sharing the exact pitch of an inner or top voice costs far more than doubling it in
        // another octave.
        for (const int v : { w.voicing->middle, w.voicing->top })
        {
            if (v == o)
                cost += 10.0;
            else if (pc12 (v) == pc12 (o))
                cost += 1.5;
        }
        if (o > w.voicing->middle && o < w.voicing->top)
            cost += 4.0;
    }
    return cost;
}

// The price of going from s to o between adjoining chords. Steps are free, holding costs 1.5 and
// leaps grow dearer. Rewards can make the result negative, so the search must not assume that
// totals only rise.
double moveCost (const WindowChord& before, const WindowChord& now, int s, int o)
{
    const int d = std::abs (o - s);
    double cost = d == 0 ? 1.5 : d <= 2 ? 0.0 : d <= 4 ? 0.5 : d <= 7 ? 2.0 : 6.0;
    const int m1 = before.melody, m2 = now.melody;
    const bool bothMelody = m1 >= 0 && m2 >= 0;
    if (bothMelody && m1 != m2 && o != s)
    {
        // Contrary motion earns what similar motion costs: while the melody goes 72 to 74, a line
        // going 60 to 59 gains 1.0 and one going 60 to 62 pays 1.0.
        const double size = std::abs (m2 - m1) <= 2 ? 1.0 : 1.5;
        cost += signOf (o - s) != signOf (m2 - m1) ? -size : size;
    }
    const int bass1 = before.voicing != nullptr ? before.voicing->bass : -1;
    const int bass2 = now.voicing != nullptr ? now.voicing->bass : -1;
    // Rewards a fall that holdSuspensions may later delay: 65 to 64 over a C major chord with bass
    // 48 leaves a fourth, since 17 reduces to 5.
    if ((s - o == 1 || s - o == 2) && bass2 >= 0 && !chordContainsPitch (*now.chord, s) &&
        isSuspensionInterval (s - bass2))
        cost -= 1.6;
    // Two leaps in the same direction cost 8; only if that does not apply is a semitone step in
    // the line charged against a semitone step in the melody.
    if (bothMelody && std::abs (m2 - m1) > 2 && d > 2 && signOf (o - s) == signOf (m2 - m1))
        cost += 8.0;
    else if (d == 1 && now.stepIn)
        cost += 3.0;
    // Missing melody or bass is passed as −1, which never counts as parallel. At 60 each,
    // parallels outweigh the other single charges.
    if (hasParallelPerfects (s, o, m1, m2))
        cost += 60.0;
    if (hasParallelPerfects (s, o, bass1, bass2))
        cost += 60.0;
    return cost;
}

// The arch of the line over one 4-bar group: where the melody peaks (L) and
// the bar centre where the line may rise instead (N).
struct GroupArch
{
    // peak and crest are measured in bars from the group's first bar, so 2.5 is the middle of the
    // third bar.
    double peak = 0.0;
    double crest = 0.5;
    int firstBarStart = 0;
};

// Only the groups asked for, each from the melody notes starting in it.
std::map<int, GroupArch> groupArches (const CounterMelodySource& m, const std::vector<int>& groups,
                                      const BarMap& barMap, bool above, double barTicks)
{
    const auto groupOf = [&barMap] (int64_t start) { return barIndexAtTick (barMap, (int32_t) start) / 4; };
    std::map<int, GroupArch> arches;
    for (const int group : groups)
    {
        // The binary search relies on bar numbers never falling as the sorted starts grow.
        const auto first = (size_t) (std::partition_point (m.melodyStarts.begin(), m.melodyStarts.end(),
                                                           [&] (int64_t t) { return groupOf (t) < group; }) -
                                     m.melodyStarts.begin());
        // The highest note, the first in list order among equals.
        size_t peakNote = m.melody.size();
        for (size_t k = first; k < m.melodyStarts.size() && groupOf (m.melodyStarts[k]) == group; ++k)
        {
            const size_t i = m.melodyOrder[k];
            if (peakNote == m.melody.size() || m.melody[i].pitch > m.melody[peakNote].pitch ||
                (m.melody[i].pitch == m.melody[peakNote].pitch && i < peakNote))
                peakNote = i;
        }
        // A group in which no melody note starts gets no arch, and describeWindow then aims at the
        // plain centre.
        if (peakNote == m.melody.size())
            continue;
        GroupArch a;
        a.firstBarStart = barStartTick (barMap, 4 * group);
        a.peak = (m.melody[peakNote].start - a.firstBarStart) / barTicks;
        double bestScore = 0.0;
        bool found = false;
        for (int k = 0; k < 4; ++k)
        {
            const double centre = k + 0.5;
            // Bars centred less than one bar from the peak are passed over: a peak at 1.2 rules
            // out 0.5 and 1.5 and leaves 2.5 and 3.5.
            if (std::abs (centre - a.peak) < 1.0)
                continue;
            const int bar = 4 * group + k;
            const int64_t from = barStartTick (barMap, bar);
            const int64_t to = from + barLengthAt (barMap, bar);
            int lowest = -1;
            forEachOverlapping (m, from, to,
                                [&] (size_t i)
                                {
                                    if (lowest < 0 || m.melody[i].pitch < lowest)
                                        lowest = m.melody[i].pitch;
                                });
            double v;
            // For a line below, a bar whose lowest melody note is high scores best, as it leaves
            // room underneath; for a line above the sign is reversed. Distance from the peak adds
            // only half a point per bar, and a tie keeps the earlier bar.
            if (above)
                v = lowest < 0 ? -127.0 : -(double) std::min (lowest, 127);
            else
                v = lowest < 0 ? 60.0 : (double) lowest;
            const double score = 0.5 * std::abs (centre - a.peak) + v;
            if (!found || score > bestScore)
            {
                found = true;
                bestScore = score;
                a.crest = centre;
            }
        }
        arches[group] = a;
    }
    return arches;
}

// The sections' keys as keyAtTick finds them, each section's worked out once.
class SectionKeys
{
public:
    // ends holds the bar just past each section, a section without bars counting as one: lengths 4
    // and 8 give 4 and 12. The plan and bar map are kept by reference and must outlive the object.
    SectionKeys (const FormPlan& p, const BarMap& map, int pieceTonic, int pieceScale) :
        plan (p), barMap (map), tonic (pieceTonic), scaleType (pieceScale)
    {
        int64_t firstBar = 0;
        for (const auto& section : plan.sections)
            ends.push_back (firstBar += std::max (1, section.bars));
    }

    // Bar 4 with ends 4 and 12 is in section 1, because upper_bound skips an end equal to the bar.
    // Bars past the last end use the last section. The returned reference survives later calls,
    // since map entries do not move.
    const LocalKey& at (int tick)
    {
        const int bar = barIndexAtTick (barMap, tick);
        const auto after = std::upper_bound (ends.begin(), ends.end(), (int64_t) bar);
        const int index = after == ends.end() ? (int) ends.size() - 1 : (int) (after - ends.begin());
        auto it = keys.find (index);
        if (it == keys.end())
            it = keys.emplace (index, keyOfSection (plan, index, tonic, scaleType)).first;
        return it->second;
    }

private:
    const FormPlan& plan;
    const BarMap& barMap;
    int tonic = 0;
    int scaleType = 0;
    std::vector<int64_t> ends;
    std::map<int, LocalKey> keys;
};

// The passing or neighbour note between K and the next chord's K', or −1.
int secondNote (const LineContext& ctx, const WindowChord& w, const LocalKey& key, int k, int kNext)
{
    const CounterLineJob& job = ctx.job;
    const int step = nearestScaleStep (key, k).index;
    const int gap = std::abs (kNext - k);
    int n = -1;
    // A gap of a third takes the scale step between: 60 to 64 in C major gives 62. The step must
    // lie within a whole tone of both ends, which drops steps from scales with wider gaps.
    if (gap == 3 || gap == 4)
    {
        n = scaleStepPitch (key, step + signOf (kNext - k));
        if (std::abs (n - k) > 2 || std::abs (n - kNext) > 2)
            n = -1;
    }
    else if (gap == 0)
    {
        // A repeated pitch gets its upper neighbour, or the lower one if the upper leaves the
        // range or clashes with the melody.
        n = scaleStepPitch (key, step + 1);
        if (n > job.high || clashesWithAny (job, n, w.sounding))
            n = scaleStepPitch (key, step - 1);
        if (std::abs (n - k) > 2)
            n = -1;
    }
    else if (gap >= 5)
    {
        // A wider leap takes the lowest fitting chord tone between the ends, whichever way the
        // line moves: 60 to 67 over C major gives 64.
        for (int p = std::min (k, kNext) + 1; p < std::max (k, kNext); ++p)
            if (p != k && chordContainsPitch (*w.chord, p) && !clashesWithAny (job, p, w.sounding))
            {
                n = p;
                break;
            }
    }
    // Gaps of one or two semitones reach this point with no note. The other cases are all held to
    // the range and the melody here.
    if (n < 0 || n < job.low || n > job.high || clashesWithAny (job, n, w.sounding))
        return -1;
    return n;
}
} // namespace

// Compares pitch classes, so the octave is ignored. The seventh counts only if the chord has one,
// and a negative added tone or thirteenth means there is none.
bool chordContainsPitch (const Chord& chord, int pitch)
{
    const int r = pc12 (chord.root);
    const int q = pc12 (pitch);
    if (q == r || q == chordThirdPitchClass (chord) || q == pc12 (r + chord.fifthInterval))
        return true;
    if (chord.seventh && q == chordSeventhPitchClass (chord))
        return true;
    const int added = chordAddedTone (chord);
    if (added >= 0 && q == added)
        return true;
    const int thirteenth = chordThirteenthPitchClass (chord);
    return thirteenth >= 0 && q == thirteenth;
}

// The voicing's own test: with neither voice holding, both direction checks agree.
bool hasParallelPerfects (int a1, int a2, int b1, int b2)
{
    return isParallelPerfect (a1, a2, b1, b2);
}

CounterVoice counterMelodyVoice (int style)
{
    // The values follow the field order of CounterVoice: { 18, 55, 76, 66, true } is part 18
    // between 55 and 76 at velocity 66, with breathe set.
    switch (style)
    {
    case 2:
    case 3:
    case 4:
    case 8:
        return { 18, 55, 76, 66, true };
    case 10:
        return { 14, 48, 67, 64, false };
    case 12:
        return { 2, 52, 79, 68, true };
    case 13:
        return { 13, 50, 74, 72, false };
    case 22:
        return { 41, 46, 70, 74, true };
    default:
        return { -1, 55, 76, 66, false };
    }
}

CounterMelodySource::CounterMelodySource (const NoteList& melodyNotes, const ChordList& chordList) :
    melody (melodyNotes), chords (chordList)
{
    const auto startOrder = [] (const auto& list, std::vector<size_t>& order, std::vector<int64_t>& starts)
    {
        order.resize (list.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Only indices are sorted, and the stable sort keeps list order among equal starts, which
        // the lookups by list index depend on.
        std::stable_sort (order.begin(), order.end(),
                          [&list] (size_t a, size_t b) { return list[a].start < list[b].start; });
        starts.resize (order.size());
        for (size_t k = 0; k < order.size(); ++k)
            starts[k] = list[order[k]].start;
    };
    startOrder (melody, melodyOrder, melodyStarts);
    startOrder (chords, chordOrder, chordStarts);
    stepFromPrevious.assign (melody.size(), 0);
    for (size_t i = 0; i < melody.size(); ++i)
    {
        longest = std::max<int64_t> (longest, melody[i].length);
        // The neighbour compared is the one before in the list, not in start order, and the first
        // note has none.
        stepFromPrevious[i] = i > 0 && std::abs (melody[i].pitch - melody[i - 1].pitch) == 1 ? 1 : 0;
    }
}

NoteList writeCounterMelody (const NoteList& melody, const ChordList& chords, const std::vector<Voicing>& voicings,
                             const std::vector<Section>& sections, const BarMap& barMap, int tonic, int scaleType,
                             int ppq, int meterDen, const CounterLineJob& job)
{
    // Indexes the melody and chords anew on every call, so a caller with many windows does better
    // to build one CounterMelodySource and use the other overload.
    return writeCounterMelody (CounterMelodySource (melody, chords), voicings, sections, barMap, tonic, scaleType, ppq,
                               meterDen, job);
}

namespace
{
// The job's window of chords in list order, each knowing whether it follows
// the chord before it in the list.
std::vector<WindowChord> windowChords (const CounterMelodySource& source, const std::vector<Voicing>& voicings,
                                       const CounterLineJob& job)
{
    const ChordList& chords = source.chords;
    const auto firstChord =
        std::lower_bound (source.chordStarts.begin(), source.chordStarts.end(), (int64_t) job.startTick);
    // If endTick lies before startTick, the max gives an empty window instead of a reversed range.
    const auto endChord = std::max (
        firstChord, std::lower_bound (source.chordStarts.begin(), source.chordStarts.end(), (int64_t) job.endTick));
    std::vector<size_t> inWindow (source.chordOrder.begin() + (firstChord - source.chordStarts.begin()),
                                  source.chordOrder.begin() + (endChord - source.chordStarts.begin()));
    // Back to list order, so that the test for the preceding chord can compare neighbours. Each
    // later index exceeds an earlier one, so i - 1 cannot go below zero there.
    std::sort (inWindow.begin(), inWindow.end());
    std::vector<WindowChord> window;
    for (const size_t i : inWindow)
    {
        const Chord& chord = chords[i];
        WindowChord w;
        w.chord = &chord;
        w.voicing = i < voicings.size() ? &voicings[i] : nullptr;
        w.followsPrevious = !window.empty() && window.back().chord == &chords[i - 1];
        window.push_back (std::move (w));
    }
    return window;
}

// The arches of the 4-bar groups the window touches.
std::map<int, GroupArch> windowArches (const CounterMelodySource& source, const std::vector<WindowChord>& window,
                                       const BarMap& barMap, bool above, double barTicks)
{
    std::vector<int> groups;
    for (const auto& w : window)
        groups.push_back (barIndexAtTick (barMap, w.chord->start) / 4);
    // unique removes only adjacent repeats, so the groups must be sorted first.
    std::sort (groups.begin(), groups.end());
    groups.erase (std::unique (groups.begin(), groups.end()), groups.end());
    return groupArches (source, groups, barMap, above, barTicks);
}

// What the costs read of each chord: the melody at and over it, the chord
// tones in range and the height the arch aims at.
void describeWindow (std::vector<WindowChord>& window, const CounterMelodySource& source, const LineContext& ctx,
                     const BarMap& barMap, int ppq)
{
    const CounterLineJob& job = ctx.job;
    const int halfBeatOverlap = std::max (1, ppq / 2);
    // The first bar's length measures all positions in bars. It is a double so that later
    // divisions keep their fractions, and at least 1 so that they cannot divide by zero.
    const double barTicks = std::max (1, barStartTick (barMap, 1) - barStartTick (barMap, 0));
    const auto arches = windowArches (source, window, barMap, job.above, barTicks);
    std::vector<size_t> heard;
    for (auto& w : window)
    {
        const Chord& chord = *w.chord;
        const int64_t start = chord.start;
        const int64_t end = start + chord.length;
        w.melody = melodyPitchAt (source, start);
        const auto [firstAt, lastAt] = melodyStartingAt (source, start);
        for (size_t k = firstAt; k < lastAt; ++k)
            if (source.stepFromPrevious[source.melodyOrder[k]] != 0)
                w.stepIn = true;
        heard.clear();
        forEachOverlapping (source, start, end, [&heard] (size_t i) { heard.push_back (i); });
        std::sort (heard.begin(), heard.end());
        for (const size_t i : heard)
        {
            const Note& n = source.melody[i];
            const int64_t noteEnd = endOf (n);
            w.sounding.push_back (n.pitch);
            // The overlap is the earlier end minus the later start: a chord over 0 to 960 and a
            // note over 720 to 1440 share 240 ticks, just enough at ppq 480.
            if (std::min (end, noteEnd) - std::max (start, (int64_t) n.start) >= halfBeatOverlap)
                w.overlapping.push_back (n.pitch);
        }
        for (int p = job.low; p <= job.high; ++p)
            if (chordContainsPitch (chord, p))
                w.candidates.push_back (p);
        // Gives the search a pitch even when no chord tone lies in range: the root is raised by
        // octaves to low, then lowered until it is no higher than high.
        if (w.candidates.empty())
        {
            int p = pc12 (chord.root);
            while (p < job.low)
                p += 12;
            while (p > job.high)
                p -= 12;
            w.candidates.push_back (p);
        }

        const auto arch = arches.find (barIndexAtTick (barMap, chord.start) / 4);
        if (arch == arches.end())
            w.target = ctx.centre;
        else
        {
            const double p = (chord.start - arch->second.firstBarStart) / barTicks;
            w.nearPeak = std::abs (p - arch->second.peak) < 1.0;
            // The target is centre + 2 at the crest, the centre itself one bar away, and centre −
            // 2 from two bars away on.
            w.target = ctx.centre - 2 + 4.0 * std::max (0.0, 1.0 - 0.5 * std::abs (p - arch->second.crest));
        }
    }
}

// Cheapest line through the chord tones: one pitch per chord.
std::vector<int> cheapestLine (const std::vector<WindowChord>& window, const LineContext& ctx)
{
    // cost[j][i] is the cheapest total of a line ending on candidate i of chord j, and link[j][i]
    // the candidate before it on that line. The window must not be empty, because the last column
    // is read without a check.
    const size_t n = window.size();
    std::vector<std::vector<double>> cost (n);
    std::vector<std::vector<int>> link (n);
    double previousMin = 0.0;
    for (size_t j = 0; j < n; ++j)
    {
        const auto& w = window[j];
        cost[j].assign (w.candidates.size(), 1e18);
        link[j].assign (w.candidates.size(), -1);
        for (size_t i = 0; i < w.candidates.size(); ++i)
        {
            const int o = w.candidates[i];
            const double own = nodeCost (ctx, w, o);
            if (j == 0 || !w.followsPrevious)
            {
                // After a break every candidate starts from the cheapest total so far, and its
                // link stays −1.
                cost[j][i] = own + previousMin;
                continue;
            }
            double best = 1e18;
            for (size_t s = 0; s < window[j - 1].candidates.size(); ++s)
            {
                const double total = cost[j - 1][s] + moveCost (window[j - 1], w, window[j - 1].candidates[s], o);
                // The strict comparison lets the earlier, lower candidate win a tie.
                if (total < best)
                {
                    best = total;
                    link[j][i] = (int) s;
                }
            }
            cost[j][i] = own + best;
        }
        previousMin = *std::min_element (cost[j].begin(), cost[j].end());
    }

    const auto cheapest = [&cost] (size_t j)
    { return (int) (std::min_element (cost[j].begin(), cost[j].end()) - cost[j].begin()); };
    std::vector<int> line (n);
    int pick = cheapest (n - 1);
    for (size_t j = n; j-- > 0;)
    {
        line[j] = window[j].candidates[(size_t) pick];
        // Walks back along the links; a −1 marks a break, where the chord before is free to take
        // its own cheapest candidate.
        if (j > 0)
            pick = link[j][(size_t) pick] >= 0 ? link[j][(size_t) pick] : cheapest (j - 1);
    }
    return line;
}

// The line's notes: one per chord, or two where a passing or neighbour note
// fits between the melody's onsets without parallel perfects.
NoteList writeLineNotes (const std::vector<WindowChord>& window, const std::vector<int>& line,
                         const CounterMelodySource& source, const LineContext& ctx, SectionKeys& keys)
{
    const CounterLineJob& job = ctx.job;
    const int beat = ctx.beat;
    const size_t n = window.size();
    const auto accent = std::min (127, job.velocity + 4);
    NoteList out;
    const auto write = [&out, &job] (int pitch, int64_t start, int64_t length, int velocity)
    {
        Note note;
        note.pitch = pitch;
        note.start = (int) start;
        note.length = (int) length;
        note.velocity = velocity;
        note.part = job.part;
        note.articulation = 0;
        out.push_back (note);
    };

    for (size_t j = 0; j < n; ++j)
    {
        const auto& w = window[j];
        const Chord& chord = *w.chord;
        const int64_t start = chord.start;
        // A chord that runs past the window is cut at endTick.
        const int64_t span = std::min ((int64_t) job.endTick - start, (int64_t) chord.length);
        if (span <= 0)
            continue;
        const int64_t beats = span / beat;
        const bool nextFollows = j + 1 < n && window[j + 1].followsPrevious;
        const int k = line[j];
        // Without a following chord the pitch is treated as repeated, so secondNote looks for a
        // neighbour note.
        const int kNext = nextFollows ? line[j + 1] : k;
        // True for the last of a run of planned chords, the only place where breathe may shorten
        // the note.
        const bool cadence = chord.planned && !(nextFollows && window[j + 1].chord->planned);

        const auto onsets = std::lower_bound (source.melodyStarts.begin(), source.melodyStarts.end(), start + span) -
                            std::lower_bound (source.melodyStarts.begin(), source.melodyStarts.end(), start);
        // One note is enough when the melody already moves at least once a beat, the chord lasts
        // under two beats, or it is planned: four beats with four onsets stay whole, while with
        // three a split is tried.
        if (onsets >= std::max<int64_t> (1, beats) || beats < 2 || chord.planned)
        {
            const int64_t length = (job.breathe && cadence && span > beat) ? span - beat : span;
            write (k, start, length, accent);
            continue;
        }

        const int second = secondNote (ctx, w, keys.at (chord.start), k, kNext);
        if (second < 0)
        {
            write (k, start, span, accent);
            continue;
        }
        // The split begins at or just past the middle, beat 2 of 3 or 4 and beat 3 of 5, and moves
        // later while the melody starts a note there. If no beat is left, the chord keeps one
        // note.
        int64_t splitBeat = (beats + 1) / 2;
        while (splitBeat <= beats - 1 && melodyStartsAt (source, start + splitBeat * beat))
            ++splitBeat;
        if (splitBeat > beats - 1)
        {
            write (k, start, span, accent);
            continue;
        }
        const int64_t split = splitBeat * beat;
        const int ma = melodyPitchAt (source, start);
        const int mb = melodyPitchAt (source, start + split);
        const int mc = nextFollows ? melodyPitchAt (source, window[j + 1].chord->start) : -1;
        // The added note makes two moves that the search never priced, into it and out of it, so
        // both are checked against the melody.
        if (hasParallelPerfects (k, second, ma, mb) || (nextFollows && hasParallelPerfects (second, kNext, mb, mc)))
        {
            write (k, start, span, accent);
            continue;
        }
        write (k, start, split, accent);
        write (second, start + split, span - split, job.velocity);
    }
    return out;
}

// A few chord changes become suspensions: the old note held a beat over.
void holdSuspensions (NoteList& out, const std::vector<WindowChord>& window, const CounterMelodySource& source,
                      const BarMap& barMap, int beat)
{
    const size_t n = window.size();
    std::map<int, int> suspensionsPerGroup;
    // The written notes' positions by start, kept as suspensions move them,
    // so that each chord change finds its note at once.
    std::map<int, std::vector<size_t>> byStart;
    // Needs the notes in the order writeLineNotes wrote them, because the note to hold is taken as
    // the one just before in out.
    for (size_t p = 0; p < out.size(); ++p)
        byStart[out[p].start].push_back (p);
    for (size_t j = 0; j + 1 < n; ++j)
    {
        const auto& next = window[j + 1];
        const Chord& chord = *next.chord;
        if (!next.followsPrevious || chord.planned || chord.pedal >= 0)
            continue;
        const int group = barIndexAtTick (barMap, chord.start) / 4;
        // At most two suspensions in a 4-bar group; the map starts an unseen group at zero.
        if (suspensionsPerGroup[group] >= 2)
            continue;
        const auto at = byStart.find (chord.start);
        // Position 0 has no earlier note to hold over.
        if (at == byStart.end() || at->second.empty() || at->second.front() == 0)
            continue;
        const size_t found = at->second.front();
        Note& held = out[found - 1];
        Note& resolved = out[found];
        const int h = held.pitch, m = resolved.pitch;
        // The old note must end exactly at the change and lie one or two semitones above the new
        // one, so that it resolves downward by step.
        if ((int64_t) held.start + held.length != chord.start || (h - m != 1 && h - m != 2))
            continue;
        // The resolution must be longer than a beat, or nothing would remain of it once a beat is
        // taken away.
        if (held.length < beat || resolved.length <= beat || chordContainsPitch (chord, h))
            continue;
        const int bass = next.voicing != nullptr ? next.voicing->bass : chord.root;
        if (!isSuspensionInterval (h - bass))
            continue;
        const int atChange = melodyPitchAt (source, chord.start);
        const int beatLater = melodyPitchAt (source, (int64_t) chord.start + beat);
        // The held note must lie at least three semitones below the melody, and not a second or
        // unison below it in any octave: melody 74 over held 60 differs by 14, which reduces to 2
        // and is refused. The resolution must not double the melody either.
        if (atChange >= 0 && (h > atChange - 3 || pc12 (atChange - h) <= 2 || pc12 (atChange) == pc12 (m)))
            continue;
        if (beatLater >= 0 && pc12 (beatLater) == pc12 (m))
            continue;
        // The delay changes which melody notes the step meets, so parallels are tested again at
        // the new times, here and for the move to the next written note.
        if (hasParallelPerfects (h, m, atChange, beatLater))
            continue;
        if (found + 1 != out.size() &&
            hasParallelPerfects (m, out[found + 1].pitch, beatLater, melodyPitchAt (source, out[found + 1].start)))
            continue;
        // With a beat of 480, notes at 0 and 960 lasting 960 each become one of 1440 and one of
        // 480 starting at 1440; the total is unchanged.
        held.length += beat;
        resolved.start += beat;
        resolved.length -= beat;
        // The note is refiled under its new start, with positions kept ascending, so that a later
        // chord starting at that tick still finds the first one.
        at->second.erase (at->second.begin());
        auto& moved = byStart[resolved.start];
        moved.insert (std::lower_bound (moved.begin(), moved.end(), found), found);
        ++suspensionsPerGroup[group];
    }
}
} // namespace

NoteList writeCounterMelody (const CounterMelodySource& source, const std::vector<Voicing>& voicings,
                             const std::vector<Section>& sections, const BarMap& barMap, int tonic, int scaleType,
                             int ppq, int meterDen, const CounterLineJob& job)
{
    auto window = windowChords (source, voicings, job);
    // A range of six semitones or less, such as 55 to 61, gives no line. Returning on an empty
    // window also meets the need of cheapestLine.
    if (window.empty() || job.high - job.low <= 6)
        return {};

    // Denominators other than 2 and 8 are counted in quarters: at ppq 480 a beat is 960, 240 or
    // otherwise 480 ticks.
    const int den = (meterDen == 2 || meterDen == 8) ? meterDen : 4;
    LineContext ctx{ job };
    ctx.beat = std::max (1, ppq * 4 / den);
    ctx.centre = (job.low + job.high) / 2;
    // The sections are wrapped in a local plan because SectionKeys keeps a reference to it, so the
    // plan must be declared first.
    FormPlan plan;
    plan.sections = sections;
    SectionKeys keys (plan, barMap, tonic, scaleType);

    describeWindow (window, source, ctx, barMap, ppq);
    const auto line = cheapestLine (window, ctx);
    NoteList out = writeLineNotes (window, line, source, ctx, keys);
    holdSuspensions (out, window, source, barMap, ctx.beat);
    // Sorting comes last: notes follow the chord list, which may not be in time order, and
    // holdSuspensions relies on the written order.
    std::stable_sort (out.begin(), out.end(), [] (const Note& a, const Note& b) { return a.start < b.start; });
    return out;
}
