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

bool sounds (const Note& n, int64_t tick)
{
    return n.start <= tick && tick < (int64_t) n.start + n.length;
}

// The first melody note (list order) sounding at a tick, −1 when none.
int melodyPitchAt (const NoteList& notes, int64_t tick)
{
    for (const auto& n : notes)
        if (sounds (n, tick))
            return n.pitch;
    return -1;
}

bool melodyStartsAt (const NoteList& notes, int64_t tick)
{
    return std::any_of (notes.begin(), notes.end(), [tick] (const Note& n) { return n.start == tick; });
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
    const Chord* chord = nullptr;
    const Voicing* voicing = nullptr;
    bool followsPrevious = false;
    int melody = -1;
    bool stepIn = false;
    bool nearPeak = false;
    double target = 0.0;
    std::vector<int> candidates;
    std::vector<int> overlapping; // melody pitches overlapping at least half a beat
    std::vector<int> sounding;    // every melody pitch overlapping the chord
};

struct LineContext
{
    const CounterLineJob& job;
    int centre = 0;
    int beat = 1;
};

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

double nodeCost (const LineContext& ctx, const WindowChord& w, int o)
{
    const int c = ctx.centre;
    double cost = 0.2 * std::abs (o - w.target);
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
            cost += 15.0;
            break;
        }
    }
    if (w.voicing != nullptr)
    {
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

double moveCost (const WindowChord& before, const WindowChord& now, int s, int o)
{
    const int d = std::abs (o - s);
    double cost = d == 0 ? 1.5 : d <= 2 ? 0.0 : d <= 4 ? 0.5 : d <= 7 ? 2.0 : 6.0;
    const int m1 = before.melody, m2 = now.melody;
    const bool bothMelody = m1 >= 0 && m2 >= 0;
    if (bothMelody && m1 != m2 && o != s)
    {
        const double size = std::abs (m2 - m1) <= 2 ? 1.0 : 1.5;
        cost += signOf (o - s) != signOf (m2 - m1) ? -size : size;
    }
    const int bass1 = before.voicing != nullptr ? before.voicing->bass : -1;
    const int bass2 = now.voicing != nullptr ? now.voicing->bass : -1;
    if ((s - o == 1 || s - o == 2) && bass2 >= 0 && !chordContainsPitch (*now.chord, s) &&
        isSuspensionInterval (s - bass2))
        cost -= 1.6;
    if (bothMelody && std::abs (m2 - m1) > 2 && d > 2 && signOf (o - s) == signOf (m2 - m1))
        cost += 8.0;
    else if (d == 1 && now.stepIn)
        cost += 3.0;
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
    double peak = 0.0;
    double crest = 0.5;
    int firstBarStart = 0;
};

std::map<int, GroupArch> groupArches (const NoteList& melody, const BarMap& barMap, bool above, double barTicks)
{
    std::map<int, std::pair<int, int>> peaks; // group → (pitch, start)
    for (const auto& n : melody)
    {
        const int group = barIndexAtTick (barMap, n.start) / 4;
        const auto it = peaks.find (group);
        if (it == peaks.end() || n.pitch > it->second.first)
            peaks[group] = { n.pitch, n.start };
    }
    // The bars are visited in piece order: one sweep over the melody in
    // start order finds the notes each one hears.
    auto byStart = melody;
    std::stable_sort (byStart.begin(), byStart.end(), [] (const Note& a, const Note& b) { return a.start < b.start; });
    std::vector<const Note*> sounding;
    size_t next = 0;
    const auto lowestOver = [&] (int64_t from, int64_t to)
    {
        for (; next < byStart.size() && byStart[next].start < from; ++next)
            sounding.push_back (&byStart[next]);
        sounding.erase (std::remove_if (sounding.begin(), sounding.end(),
                                        [from] (const Note* n) { return (int64_t) n->start + n->length <= from; }),
                        sounding.end());
        int lowest = -1;
        const auto hear = [&lowest] (const Note& n)
        {
            if (lowest < 0 || n.pitch < lowest)
                lowest = n.pitch;
        };
        for (const Note* n : sounding)
            if (n->start < to)
                hear (*n);
        for (size_t k = next; k < byStart.size() && byStart[k].start < to; ++k)
            if (from < (int64_t) byStart[k].start + byStart[k].length)
                hear (byStart[k]);
        return lowest;
    };
    std::map<int, GroupArch> arches;
    for (const auto& [group, peak] : peaks)
    {
        GroupArch a;
        a.firstBarStart = barStartTick (barMap, 4 * group);
        a.peak = (peak.second - a.firstBarStart) / barTicks;
        double bestScore = 0.0;
        bool found = false;
        for (int k = 0; k < 4; ++k)
        {
            const double centre = k + 0.5;
            if (std::abs (centre - a.peak) < 1.0)
                continue;
            const int bar = 4 * group + k;
            const int64_t from = barStartTick (barMap, bar);
            const int64_t to = from + barLengthAt (barMap, bar);
            const int lowest = lowestOver (from, to);
            double v;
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

// The passing or neighbour note between K and the next chord's K', or −1.
int secondNote (const LineContext& ctx, const WindowChord& w, const LocalKey& key, int k, int kNext)
{
    const CounterLineJob& job = ctx.job;
    const int step = nearestScaleStep (key, k).index;
    const int gap = std::abs (kNext - k);
    int n = -1;
    if (gap == 3 || gap == 4)
    {
        n = scaleStepPitch (key, step + signOf (kNext - k));
        if (std::abs (n - k) > 2 || std::abs (n - kNext) > 2)
            n = -1;
    }
    else if (gap == 0)
    {
        n = scaleStepPitch (key, step + 1);
        if (n > job.high || clashesWithAny (job, n, w.sounding))
            n = scaleStepPitch (key, step - 1);
        if (std::abs (n - k) > 2)
            n = -1;
    }
    else if (gap >= 5)
    {
        for (int p = std::min (k, kNext) + 1; p < std::max (k, kNext); ++p)
            if (p != k && chordContainsPitch (*w.chord, p) && !clashesWithAny (job, p, w.sounding))
            {
                n = p;
                break;
            }
    }
    if (n < 0 || n < job.low || n > job.high || clashesWithAny (job, n, w.sounding))
        return -1;
    return n;
}
} // namespace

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

NoteList writeCounterMelody (const NoteList& melody, const ChordList& chords, const std::vector<Voicing>& voicings,
                             const std::vector<Section>& sections, const BarMap& barMap, int tonic, int scaleType,
                             int ppq, int meterDen, const CounterLineJob& job)
{
    std::vector<WindowChord> window;
    for (size_t i = 0; i < chords.size(); ++i)
    {
        const Chord& chord = chords[i];
        if (chord.start < job.startTick || chord.start >= job.endTick)
            continue;
        WindowChord w;
        w.chord = &chord;
        w.voicing = i < voicings.size() ? &voicings[i] : nullptr;
        w.followsPrevious = !window.empty() && window.back().chord == &chords[i - 1];
        window.push_back (std::move (w));
    }
    if (window.empty() || job.high - job.low <= 6)
        return {};

    const int den = (meterDen == 2 || meterDen == 8) ? meterDen : 4;
    LineContext ctx{ job };
    ctx.beat = std::max (1, ppq * 4 / den);
    ctx.centre = (job.low + job.high) / 2;
    const int beat = ctx.beat;
    const int halfBeatOverlap = std::max (1, ppq / 2);

    const double barTicks = std::max (1, barStartTick (barMap, 1) - barStartTick (barMap, 0));
    const auto arches = groupArches (melody, barMap, job.above, barTicks);
    FormPlan plan;
    plan.sections = sections;

    for (auto& w : window)
    {
        const Chord& chord = *w.chord;
        const int64_t start = chord.start;
        const int64_t end = start + chord.length;
        w.melody = melodyPitchAt (melody, start);
        for (size_t i = 1; i < melody.size(); ++i)
            if (melody[i].start == start && std::abs (melody[i].pitch - melody[i - 1].pitch) == 1)
                w.stepIn = true;
        for (const auto& n : melody)
        {
            const int64_t noteEnd = (int64_t) n.start + n.length;
            if (n.start < end && start < noteEnd)
            {
                w.sounding.push_back (n.pitch);
                if (std::min (end, noteEnd) - std::max (start, (int64_t) n.start) >= halfBeatOverlap)
                    w.overlapping.push_back (n.pitch);
            }
        }
        for (int p = job.low; p <= job.high; ++p)
            if (chordContainsPitch (chord, p))
                w.candidates.push_back (p);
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
            w.target = ctx.centre - 2 + 4.0 * std::max (0.0, 1.0 - 0.5 * std::abs (p - arch->second.crest));
        }
    }

    // Cheapest line through the chord tones: one pitch per chord.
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
                cost[j][i] = own + previousMin;
                continue;
            }
            double best = 1e18;
            for (size_t s = 0; s < window[j - 1].candidates.size(); ++s)
            {
                const double total = cost[j - 1][s] + moveCost (window[j - 1], w, window[j - 1].candidates[s], o);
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
        if (j > 0)
            pick = link[j][(size_t) pick] >= 0 ? link[j][(size_t) pick] : cheapest (j - 1);
    }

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
        const int64_t span = std::min ((int64_t) job.endTick - start, (int64_t) chord.length);
        if (span <= 0)
            continue;
        const int64_t beats = span / beat;
        const bool nextFollows = j + 1 < n && window[j + 1].followsPrevious;
        const int k = line[j];
        const int kNext = nextFollows ? line[j + 1] : k;
        const bool cadence = chord.planned && !(nextFollows && window[j + 1].chord->planned);

        int64_t onsets = 0;
        for (const auto& note : melody)
            if (note.start >= start && note.start < start + span)
                ++onsets;
        if (onsets >= std::max<int64_t> (1, beats) || beats < 2 || chord.planned)
        {
            const int64_t length = (job.breathe && cadence && span > beat) ? span - beat : span;
            write (k, start, length, accent);
            continue;
        }

        const int second = secondNote (ctx, w, keyAtTick (plan, barMap, tonic, scaleType, chord.start), k, kNext);
        if (second < 0)
        {
            write (k, start, span, accent);
            continue;
        }
        int64_t splitBeat = (beats + 1) / 2;
        while (splitBeat <= beats - 1 && melodyStartsAt (melody, start + splitBeat * beat))
            ++splitBeat;
        if (splitBeat > beats - 1)
        {
            write (k, start, span, accent);
            continue;
        }
        const int64_t split = splitBeat * beat;
        const int ma = melodyPitchAt (melody, start);
        const int mb = melodyPitchAt (melody, start + split);
        const int mc = nextFollows ? melodyPitchAt (melody, window[j + 1].chord->start) : -1;
        if (hasParallelPerfects (k, second, ma, mb) || (nextFollows && hasParallelPerfects (second, kNext, mb, mc)))
        {
            write (k, start, span, accent);
            continue;
        }
        write (k, start, split, accent);
        write (second, start + split, span - split, job.velocity);
    }

    // A few chord changes become suspensions: the old note held a beat over.
    std::map<int, int> suspensionsPerGroup;
    for (size_t j = 0; j + 1 < n; ++j)
    {
        const auto& next = window[j + 1];
        const Chord& chord = *next.chord;
        if (!next.followsPrevious || chord.planned || chord.pedal >= 0)
            continue;
        const int group = barIndexAtTick (barMap, chord.start) / 4;
        if (suspensionsPerGroup[group] >= 2)
            continue;
        const auto found =
            std::find_if (out.begin(), out.end(), [&] (const Note& x) { return x.start == chord.start; });
        if (found == out.end() || found == out.begin())
            continue;
        Note& held = *(found - 1);
        Note& resolved = *found;
        const int h = held.pitch, m = resolved.pitch;
        if ((int64_t) held.start + held.length != chord.start || (h - m != 1 && h - m != 2))
            continue;
        if (held.length < beat || resolved.length <= beat || chordContainsPitch (chord, h))
            continue;
        const int bass = next.voicing != nullptr ? next.voicing->bass : chord.root;
        if (!isSuspensionInterval (h - bass))
            continue;
        const int atChange = melodyPitchAt (melody, chord.start);
        const int beatLater = melodyPitchAt (melody, (int64_t) chord.start + beat);
        if (atChange >= 0 && (h > atChange - 3 || pc12 (atChange - h) <= 2 || pc12 (atChange) == pc12 (m)))
            continue;
        if (beatLater >= 0 && pc12 (beatLater) == pc12 (m))
            continue;
        if (hasParallelPerfects (h, m, atChange, beatLater))
            continue;
        if (found + 1 != out.end() &&
            hasParallelPerfects (m, (found + 1)->pitch, beatLater, melodyPitchAt (melody, (found + 1)->start)))
            continue;
        held.length += beat;
        resolved.start += beat;
        resolved.length -= beat;
        ++suspensionsPerGroup[group];
    }

    std::stable_sort (out.begin(), out.end(), [] (const Note& a, const Note& b) { return a.start < b.start; });
    return out;
}
