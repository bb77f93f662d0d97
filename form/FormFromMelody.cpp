/*
 * Turns a melody into a form plan by listening for repetition. The notes are drawn as one
 * monophonic line, which is cut into phrases at bar lines by a best-path search and grouped by
 * likeness on a sixteenth grid. Phrases are gathered into drafts of sections, and these are
 * labelled, given key areas, checked against the scale, merged with like neighbours and finally
 * named. The order matters: key areas need the labels, and merging and naming need the settled
 * keys. Bars are counted from the start of the melody, and bar ranges exclude their end bar.
 */
#include "form/FormFromMelody.h"

#include "form/KeyDetection.h"
#include "form/Metre.h"
#include "model/MusicArithmetic.h"
#include "model/NoteLine.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

namespace
{
// Marks a bar count to which no chain of phrases has led yet. It lies far below any sum of phrase
// costs, so the first real value replaces it.
constexpr double unreached = -1.0e18;

int32_t quarterTicks (const Melody& melody)
{
    // A zero or negative resolution is read as one tick per quarter, so the lengths derived from
    // it start from a positive number.
    return std::max (1, melody.ppq);
}

int32_t sixteenthTicks (const Melody& melody)
{
    // With fewer than 4 ticks per quarter the division gives 0, and the floor of 1 keeps the slot
    // usable as a divisor.
    return std::max (1, quarterTicks (melody) / 4);
}

// Bars of the melody counted as the bar map counts the piece's bars.
int32_t barLength (const Melody& melody)
{
    return metreBarTicks (pieceMetre (melody.timeNum, melody.timeDen), quarterTicks (melody));
}

int32_t tickOfBar (int32_t bar, int32_t length)
{
    // The product is taken in 64 bits and then held within 32, so a very late bar stops at the
    // largest tick instead of wrapping to a negative one.
    return (int32_t) std::clamp<int64_t> ((int64_t) bar * length, INT32_MIN, INT32_MAX);
}

// A line in start order whose notes also end in order and last a tick or
// more (as monophonicLine leaves a melody) is cut to a window by halving, so
// that walking a long melody phrase by phrase costs its length once; any
// other line is read whole.
struct LineWindow
{
    // Half-open and borrowed: both pointers lead into the list's own storage, so the list must
    // outlive the window and must not grow while it is in use.
    const Note* first = nullptr;
    const Note* last = nullptr;
};

bool isOrderedLine (const NoteList& line)
{
    // Both orders are needed because windowOf halves by note end for its first bound and by note
    // start for its second. An empty line counts as ordered.
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i].length < 1 ||
            (i > 0 && (line[i].start < line[i - 1].start ||
                       (int64_t) line[i].start + line[i].length < (int64_t) line[i - 1].start + line[i - 1].length)))
            return false;
    return true;
}

// Holds every note ending after `from` and starting before `to`, in list order.
LineWindow windowOf (const NoteList& line, bool ordered, int64_t from, int64_t to)
{
    const Note* begin = line.data();
    const Note* end = line.data() + line.size();
    // Without the order the halving would miss notes, so the whole line is returned and the caller
    // has to test each note against its range again.
    if (!ordered)
        return { begin, end };
    // The first note that ends after `from`, so one held over from before the range is included
    // and one ending exactly at `from` is not.
    const Note* first =
        std::upper_bound (begin, end, from, [] (int64_t t, const Note& n) { return t < (int64_t) n.start + n.length; });
    const Note* last =
        std::lower_bound (first, end, to, [] (const Note& n, int64_t t) { return (int64_t) n.start < t; });
    return { first, std::max (first, last) };
}

// Lays the notes on slots of equal length: a pitch for each slot that sounds, -1 for silence, and
// a separate mark where a note begins. Where notes share a slot, the later one in the list
// overwrites the pitch.
PhraseGrid sampleGrid (LineWindow notes, int32_t fromTick, int32_t toTick, int32_t slotTicks)
{
    const int64_t slot = std::max (1, slotTicks);
    const int64_t from = fromTick;
    const int64_t to = toTick;
    // Rounds up, so a range that is not a whole number of slots keeps its last partial one. A
    // reversed range gives an empty grid.
    const auto count = std::max<int64_t> (0, (to - from + slot - 1) / slot);
    PhraseGrid grid;
    grid.pitches.assign ((size_t) count, -1);
    grid.onsets.assign ((size_t) count, 0);
    for (const Note* it = notes.first; it != notes.last; ++it)
    {
        const Note& n = *it;
        const int64_t start = n.start;
        const int64_t end = start + n.length;
        if (end <= from || start >= to)
            continue;
        // Start and end go to the nearest slot, which absorbs small timing errors. With slots of
        // 120 ticks, a note from 70 to 200 gives p = 130 / 120 = 1 and q = 260 / 120 = 2, so it
        // fills slot 1 alone.
        auto p = (start - from + slot / 2) / slot;
        auto q = (end - from + slot / 2) / slot;
        p = std::max<int64_t> (p, 0);
        // A very short note still takes one slot. One that starts in the last half slot rounds to
        // p == count and leaves no trace in this range.
        q = std::min (std::max (q, p + 1), count);
        for (auto k = p; k < q; ++k)
            grid.pitches[(size_t) k] = n.pitch;
        // A note held over from before the range colours its pitches but is not an onset here, so
        // a tied note does not pass for a new attack.
        if (start >= from && p < count)
            grid.onsets[(size_t) p] = 1;
    }
    return grid;
}

PhraseGrid gridOfBars (const NoteList& line, bool ordered, int32_t firstBar, int32_t endBar, int32_t length,
                       int32_t slot)
{
    const auto from = tickOfBar (firstBar, length), to = tickOfBar (endBar, length);
    return sampleGrid (windowOf (line, ordered, from, to), from, to, slot);
}

// What a phrase of this length costs in the search of phrasesOfLine; lower is preferred. Four bars
// are free and eight nearly so, while odd lengths cost more. Splitting 8 bars into 4 + 4 saves
// 0.1, so it pays once the gain at the middle bar line exceeds -0.1, that is, at a strength above
// 0.3.
double phraseCost (int32_t bars)
{
    switch (bars)
    {
    case 1:
        return 1.6;
    case 2:
        return 0.8;
    case 3:
        return 1.1;
    case 4:
        return 0.0;
    case 5:
        return 1.1;
    case 6:
        return 0.7;
    case 7:
        return 1.3;
    case 8:
        return 0.1;
    case 12:
        return 0.9;
    case 16:
        return 1.2;
    default:
        return 1.8;
    }
}

// Silence and held notes around each inner bar line, 0..1.
std::vector<double> boundaryStrengths (const NoteList& line, int32_t firstBar, int32_t barCount, int32_t length,
                                       int32_t beat)
{
    // Indexed by bars from firstBar. The two outer entries stay 0, as the ends of the melody are
    // not chosen.
    std::vector<double> strength ((size_t) barCount + 1, 0.0);
    const bool ordered = isOrderedLine (line);
    for (int32_t o = 1; o < barCount; ++o)
    {
        const int64_t t = (int64_t) length * (firstBar + o);
        // Silence is looked for mostly before the bar line, over half a bar, and for only half a
        // beat after it, so a rest that ends a phrase counts more than a late entry.
        const int64_t from = t - length / 2;
        const int64_t to = t + beat / 2;
        int64_t covered = 0;
        double held = 0.0;
        const int64_t barBefore = (int64_t) length * (firstBar + o - 1);
        const auto window = windowOf (line, ordered, std::min (barBefore, from), std::max (to, t));
        for (const Note* it = window.first; it != window.last; ++it)
        {
            const Note& n = *it;
            const int64_t start = n.start;
            const int64_t end = start + n.length;
            covered += std::max<int64_t> (0, std::min (end, to) - std::max (start, from));
            // A held note must start in the bar before, last at least one and a half beats and
            // reach to within half a beat of the bar line. Two beats or more give the full value
            // of 1.
            if (start >= barBefore && start < t && end >= t - beat / 2 && 2 * (int64_t) n.length >= 3 * (int64_t) beat)
                held = std::max (held, std::min (1.0, (double) n.length / (2.0 * beat)));
        }
        const auto silence = (double) std::max<int64_t> (0, (to - from) - covered);
        // A beat of silence is worth 0.6 and a full held note 0.5, capped at 1 together. A note of
        // one and a half beats ending on the bar line, with no rest, gives 0.5 * 0.75 = 0.375.
        strength[(size_t) o] = std::min (1.0, 0.6 * std::min (silence / beat, 1.0) + 0.5 * held);
    }
    return strength;
}

double lineRangeSimilarity (const NoteList& line, bool ordered, const Melody& melody, int32_t a0, int32_t a1,
                            int32_t b0, int32_t b1, int32_t& transposition)
{
    const auto length = barLength (melody);
    const auto slot = sixteenthTicks (melody);
    return phraseSimilarity (gridOfBars (line, ordered, a0, a1, length, slot),
                             gridOfBars (line, ordered, b0, b1, length, slot), transposition);
}

// A section in the making. It holds indices into the phrase list, and later passes fill in the
// rest: describeAndLabel the label, averages and first key offset, findKeyAreas the key and mode,
// nameSections the score.
struct Draft
{
    std::vector<size_t> phrases;
    int32_t firstBar = 0;
    int32_t endBar = 0;
    int32_t label = 0;
    bool variant = false;
    // Semitones from the piece's tonic, folded to at most a tritone either way.
    int32_t keyOffset = 0;
    bool empty = false;
    double meanPitch = 0.0;
    double density = 0.0;
    // 1 keeps the mode of the piece, 2 takes the opposite one.
    int32_t modeChange = 1;
    double score = 0.0;

    int32_t bars() const { return endBar - firstBar; }
};

// Brings a transposition into -6..6 by whole octaves. 7 gives 7 - 12 * (12 / 12) = -5, and 19
// gives 19 - 24 = -5. Both 6 and -6 stay as they are.
int32_t foldIntoTritone (int32_t t)
{
    if (t > 6)
        return t - 12 * ((t + 5) / 12);
    if (t < -6)
        return t + 12 * ((5 - t) / 12);
    return t;
}

std::vector<Draft> gatherDrafts (const std::vector<MelodyPhrase>& phrases, int32_t span)
{
    // Longer melodies get longer sections. Below 20 bars a section is full at 4, below 48 at 8,
    // and beyond that at 16; the length is tested before a phrase is added, so a long phrase can
    // carry a draft past it.
    const int32_t longest = span < 20 ? 4 : span < 48 ? 8 : 16;
    const int32_t shortest = span < 32 ? 4 : 8;
    std::vector<Draft> drafts;
    std::set<int32_t> openingGroups;
    std::set<int32_t> seenGroups;
    for (size_t i = 0; i < phrases.size(); ++i)
    {
        const auto& p = phrases[i];
        bool opens = drafts.empty();
        if (!opens)
        {
            const auto& d = drafts.back();
            const auto& lastPhrase = phrases[d.phrases.back()];
            const auto firstGroup = phrases[d.phrases.front()].group;
            // A change between silence and music opens a draft at any length, so a draft never
            // mixes the two and its first phrase can speak for all. Otherwise, past the shortest
            // length, a return to an opening phrase or wholly new material does. In a span of 64
            // bars, four-bar groups 0 1 0 1 break before the second 0.
            opens = p.empty != lastPhrase.empty || d.bars() >= longest ||
                    (d.bars() >= shortest &&
                     (p.group == firstGroup || openingGroups.count (p.group) > 0 || seenGroups.count (p.group) == 0));
        }
        if (opens)
        {
            drafts.emplace_back();
            drafts.back().firstBar = p.firstBar;
            openingGroups.insert (p.group);
        }
        drafts.back().phrases.push_back (i);
        drafts.back().endBar = p.endBar;
        seenGroups.insert (p.group);
    }
    return drafts;
}

// Sorts grids into buckets for keepIfNew, which still compares the full grids. Two different grids
// with the same hash therefore cost time but do not change the result.
uint64_t gridHash (const PhraseGrid& grid, int32_t group, bool empty)
{
    uint64_t h = 1469598103934665603ull;
    const auto mix = [&h] (uint64_t v)
    {
        h ^= v;
        h *= 1099511628211ull;
    };
    mix ((uint32_t) group);
    mix (empty ? 1u : 0u);
    mix (grid.pitches.size());
    // The pitch goes through 32 bits first so that the -1 of silence does not spread over the
    // upper half, and the shift leaves the lowest bit free for the onset.
    for (size_t k = 0; k < grid.pitches.size(); ++k)
        mix ((uint64_t) (uint32_t) grid.pitches[k] << 1 | grid.onsets[k]);
    return h;
}

// Measures each draft and gives it the label of the earlier draft it resembles most, or a new one.
// Only drafts whose first phrases share a group are compared, so the groups must have been set
// already.
void describeAndLabel (std::vector<Draft>& drafts, const std::vector<MelodyPhrase>& phrases, const NoteList& line,
                       const Melody& melody)
{
    const auto length = barLength (melody);
    const auto slot = sixteenthTicks (melody);
    const bool ordered = isOrderedLine (line);
    // An earlier draft whose grid, group and emptiness repeat a still earlier
    // one can never be the best match (the first of equals wins), so each
    // group keeps its distinct grids only and a long repetitive melody is
    // not compared with every repeat.
    std::vector<PhraseGrid> grids (drafts.size());
    std::map<std::pair<int32_t, bool>, std::vector<size_t>> distinct;
    std::unordered_map<uint64_t, std::vector<size_t>> byContent;
    const auto keepIfNew = [&] (size_t d)
    {
        const auto group = phrases[drafts[d].phrases.front()].group;
        const bool empty = drafts[d].empty;
        auto& same = byContent[gridHash (grids[d], group, empty)];
        for (const auto e : same)
            if (phrases[drafts[e].phrases.front()].group == group && drafts[e].empty == empty && grids[e] == grids[d])
                return;
        same.push_back (d);
        distinct[{ group, empty }].push_back (d);
    };
    int32_t labels = 0;
    for (size_t d = 0; d < drafts.size(); ++d)
    {
        auto& draft = drafts[d];
        draft.empty = phrases[draft.phrases.front()].empty;
        grids[d] = gridOfBars (line, ordered, draft.firstBar, draft.endBar, length, slot);
        const auto from = (int64_t) length * draft.firstBar;
        const auto to = (int64_t) length * draft.endBar;
        double weighted = 0.0, totalLength = 0.0;
        int32_t count = 0;
        const auto window = windowOf (line, ordered, from, to);
        for (const Note* it = window.first; it != window.last; ++it)
            if (const Note& n = *it; n.start >= from && n.start < to)
            {
                // Long notes weigh more in the mean pitch. A note belongs to the draft in which it
                // starts, so one held across a border is counted once.
                weighted += (double) n.pitch * n.length;
                totalLength += n.length;
                ++count;
            }
        draft.meanPitch = totalLength > 0.0 ? weighted / totalLength : 0.0;
        draft.density = (double) count / std::max (1, draft.bars());

        if (d == 0)
        {
            draft.label = labels++;
            keepIfNew (d);
            continue;
        }
        const auto group = phrases[draft.phrases.front()].group;
        double best = 0.0;
        int32_t bestTransposition = 0;
        int32_t match = -1;
        for (const auto e : distinct[{ group, draft.empty }])
        {
            int32_t transposition = 0;
            const auto sim = phraseSimilarity (grids[e], grids[d], transposition);
            // A strict comparison over ascending indices, so of equally good matches the earliest
            // draft wins. Dropping repeated grids relies on this.
            if (sim > best)
            {
                best = sim;
                bestTransposition = transposition;
                match = (int32_t) e;
            }
        }
        // Below 0.45 the draft is new material. From there to 0.8, or with another bar count, it
        // shares the label but is marked as a variant.
        if (match < 0 || best < 0.45)
        {
            draft.label = labels++;
            keepIfNew (d);
            continue;
        }
        const auto& m = drafts[(size_t) match];
        draft.label = m.label;
        draft.variant = best < 0.8 || draft.bars() != m.bars();
        // The transposition is measured against the match, so the match's own offset is added: 5
        // above a draft already at 5 is 10, which folds to -2. Below 0.6 the shift is too
        // uncertain to use.
        draft.keyOffset =
            bestTransposition == 0 || best < 0.6 ? m.keyOffset : foldIntoTritone (bestTransposition + m.keyOffset);
        keepIfNew (d);
    }
}

void findKeyAreas (std::vector<Draft>& drafts, const NoteList& line, const Melody& melody, int32_t tonic,
                   bool pieceMinor)
{
    const auto length = barLength (melody);
    const bool ordered = isOrderedLine (line);
    // emplace leaves an existing entry alone, so each label keeps the index of its first draft.
    std::map<int32_t, size_t> firstOfLabel;
    for (size_t d = 0; d < drafts.size(); ++d)
        firstOfLabel.emplace (drafts[d].label, d);
    for (size_t d = 0; d < drafts.size(); ++d)
    {
        auto& draft = drafts[d];
        if (draft.empty || draft.bars() < 4)
            continue;
        if (const auto first = firstOfLabel[draft.label]; first < d)
        {
            // The first draft of a label has a lower index and was handled earlier in this loop,
            // so its mode is already settled.
            draft.modeChange = drafts[first].modeChange;
            continue;
        }

        PitchClassHistogram histogram{};
        int32_t count = 0;
        const auto from = (int64_t) length * draft.firstBar;
        const auto to = (int64_t) length * draft.endBar;
        const auto window = windowOf (line, ordered, from, to);
        for (const Note* it = window.first; it != window.last; ++it)
            if (const Note& n = *it; n.start >= from && n.start < to)
            {
                // Pitch classes are weighted by sounding length, so passing notes count little.
                histogram[(size_t) pc12 (n.pitch)] += n.length;
                ++count;
            }
        // Fewer than 8 notes are too thin a basis for hearing a key, and the draft keeps what
        // labelling gave it.
        if (count < 8)
            continue;

        const auto base = melodyKeyCorrelation (pieceMinor ? minorKeyProfile() : majorKeyProfile(), histogram, tonic);
        double best = -2.0;
        int32_t localTonic = 0;
        bool localMinor = false;
        for (int32_t t = 0; t < 12; ++t)
            for (const bool minor : { false, true })
            {
                const auto r = melodyKeyCorrelation (minor ? minorKeyProfile() : majorKeyProfile(), histogram, t);
                if (r > best)
                {
                    best = r;
                    localTonic = t;
                    localMinor = minor;
                }
            }
        // The relative key has the same key signature, so a match there says little about a change
        // of key. It is 9 semitones above a major tonic and 3 above a minor one: for C major (0) A
        // minor (9), for A minor (9 + 3) % 12 = 0, C major.
        const auto relativeTonic = (tonic + (pieceMinor ? 3 : 9)) % 12;
        const bool relative = localMinor != pieceMinor && localTonic == relativeTonic;
        // Another key must beat the home key by a clear margin, or small differences in the
        // histogram would scatter key changes over the piece.
        if (best - base >= 0.12 && !relative)
        {
            // Takes the shorter way to the new tonic: a fifth up, 7, becomes -5, while 6 stays.
            auto offset = pc12 (localTonic - tonic);
            if (offset > 6)
                offset -= 12;
            draft.keyOffset = offset;
            draft.modeChange = localMinor == pieceMinor ? 1 : 2;
        }
    }
}

// Joins neighbours that agree in label, key and mode, up to 32 bars in all. Empty drafts stay
// apart, and a merged section keeps the variant mark of its first draft.
std::vector<Draft> mergeDrafts (const std::vector<Draft>& drafts)
{
    std::vector<Draft> merged;
    for (const auto& d : drafts)
    {
        if (!merged.empty())
        {
            auto& m = merged.back();
            if (m.label == d.label && m.keyOffset == d.keyOffset && m.modeChange == d.modeChange && !m.empty &&
                !d.empty && d.endBar - m.firstBar <= 32)
            {
                // Both lengths are read before endBar moves, as the averages are weighted by bars.
                // 8 bars at density 4 joined with 4 bars at density 1 give (32 + 4) / 12 = 3.
                const auto a = (double) m.bars();
                const auto b = (double) d.bars();
                const auto w = std::max (1.0, a + b);
                m.meanPitch = (m.meanPitch * a + d.meanPitch * b) / w;
                m.density = (m.density * a + d.density * b) / w;
                m.phrases.insert (m.phrases.end(), d.phrases.begin(), d.phrases.end());
                m.endBar = d.endBar;
                continue;
            }
        }
        merged.push_back (d);
    }
    return merged;
}

struct LabelStats
{
    int32_t count = 0;
    // Holds the sum of the scores until nameSections divides it by the count.
    double meanScore = 0.0;
};

std::string letterName (int32_t label)
{
    // Labels from 25 upwards all share the letter Z.
    return std::string (1, (char) ('A' + std::clamp (label, 0, 25)));
}

std::vector<Section> nameSections (std::vector<Draft>& merged, const std::vector<MelodyPhrase>& phrases, Style style,
                                   bool popular, double& low, double& high)
{
    // Scores.
    double meanDensity = 0.0, meanPitch = 0.0;
    int32_t filled = 0;
    for (const auto& m : merged)
        if (!m.empty)
        {
            meanDensity += m.density;
            meanPitch += m.meanPitch;
            ++filled;
        }
    if (filled > 0)
    {
        meanDensity /= filled;
        meanPitch /= filled;
    }
    // If every section is empty these bounds stay crossed, high - low is negative and no section
    // is shaped by score.
    low = 1.0e9;
    high = -1.0e9;
    for (auto& m : merged)
    {
        // How much a section stands out by notes per bar and by height. Against a mean density of
        // 4, a section at 6 that lies 3 semitones higher scores 2 * 0.5 / 4 + 3 / 6 = 0.75. The
        // floor of 0.5 keeps very sparse melodies from inflating the first part.
        m.score = m.empty
                      ? 0.0
                      : (m.density - meanDensity) * 0.5 / std::max (meanDensity, 0.5) + (m.meanPitch - meanPitch) / 6.0;
        if (!m.empty)
        {
            low = std::min (low, m.score);
            high = std::max (high, m.score);
        }
    }
    std::map<int32_t, LabelStats> stats;
    for (const auto& m : merged)
    {
        auto& s = stats[m.label];
        s.meanScore += m.score;
        ++s.count;
    }
    for (auto& [label, s] : stats)
        s.meanScore /= s.count;
    const auto usedOnce = [&] (int32_t label) { return stats[label].count == 1; };

    std::vector<Section> sections;
    const auto n = merged.size();
    if (popular && style != 17)
    {
        // The chorus is the repeated label with the highest mean score; with no repeats it stays
        // -1, which matches no label.
        int32_t chorus = -1;
        double bestMean = 0.0;
        for (const auto& [label, s] : stats)
            if (s.count > 1 && (chorus < 0 || s.meanScore > bestMean))
            {
                chorus = label;
                bestMean = s.meanScore;
            }
        // The verse is the first other label that returns. Failing that, the opening section takes
        // the part, unless it is the chorus itself.
        int32_t verse = -1;
        for (const auto& m : merged)
            if (!m.empty && m.label != chorus && !usedOnce (m.label))
            {
                verse = m.label;
                break;
            }
        if (verse < 0 && merged.front().label != chorus)
            verse = merged.front().label;
        int32_t preChorus = -1;
        for (const auto& [label, s] : stats)
        {
            if (label == chorus || label == verse || s.count <= 1)
                continue;
            // One occurrence that is last, or is followed by something else, is enough to rule the
            // label out.
            bool alwaysBeforeChorus = true;
            for (size_t i = 0; i < n; ++i)
                if (merged[i].label == label && (i + 1 >= n || merged[i + 1].label != chorus))
                    alwaysBeforeChorus = false;
            if (alwaysBeforeChorus)
            {
                preChorus = label;
                break;
            }
        }
        for (size_t i = 0; i < n; ++i)
        {
            const auto& m = merged[i];
            // What no test below claims keeps this name. The order of the tests decides: a last
            // section that is also the verse is named as the verse, not as an ending.
            std::string name = "Puente";
            int32_t level = 1;
            if (m.empty)
                name = "Interludio";
            else if (m.label == chorus)
            {
                name = "Estribillo";
                level = 2;
            }
            else if (m.label == verse)
                name = "Estrofa";
            else if (m.label == preChorus)
                name = "Pre-estribillo";
            else if (i + 1 == n && i > 0 && usedOnce (m.label))
                name = "Outro";
            sections.push_back (makeMelodySection (name, m.bars(), level));
        }
    }
    else
    {
        // Levels are spread only where the scores differ enough and there are at least three
        // sections; otherwise all stay at 1.
        const bool shaped = high - low >= 0.4 && n >= 3;
        // A fifth of the range at each end. With scores from -0.5 to 0.5 the band is 0.2, so level
        // 2 starts at 0.3 and level 0 reaches up to -0.3. The first section is kept from level 2
        // and the last from level 0.
        const auto band = 0.2 * (high - low);
        for (size_t i = 0; i < n; ++i)
        {
            const auto& m = merged[i];
            std::string name;
            if (m.empty)
                name = "Interludio";
            else if (i + 1 == n && i >= 2 && usedOnce (m.label) && m.bars() <= 8)
                name = "Coda";
            else
                name = letterName (m.label) + (m.variant ? "'" : "");
            int32_t level = 1;
            if (shaped && !m.empty)
            {
                if (i > 0 && m.score >= high - band)
                    level = 2;
                else if (i + 1 < n && m.score <= low + band)
                    level = 0;
            }
            sections.push_back (makeMelodySection (name, m.bars(), level));
        }
    }

    for (size_t i = 0; i < n; ++i)
    {
        auto& s = sections[i];
        s.keyOffset = merged[i].keyOffset;
        s.modeChange = merged[i].modeChange;
        for (const auto p : merged[i].phrases)
        {
            const auto bars = phrases[p].endBar - phrases[p].firstBar;
            // Long phrases are handed on in fours: 12 becomes 4 4 4. Those of up to 8 bars, or not
            // divisible by 4, keep their length.
            if (bars > 8 && bars % 4 == 0)
                s.phraseLengths.insert (s.phraseLengths.end(), (size_t) (bars / 4), 4);
            else
                s.phraseLengths.push_back (bars);
        }
    }
    return sections;
}

// The phrases of the melody's monophonic line, which the caller has already drawn.
std::vector<MelodyPhrase> phrasesOfLine (const NoteList& line, const Melody& melody)
{
    if (line.empty())
        return {};

    const auto length = barLength (melody);
    const auto beat = beatTicksFor (melody.ppq, melody.timeDen);
    const auto totalBars = melodyBarCount (melody);
    const int64_t firstStart = std::max (0, line.front().start);
    // A melody that enters in the second half of a bar is taken as a pickup, and the phrases begin
    // at the next bar. In bars of 1920 ticks, a start at 960 moves on and one at 959 does not. The
    // cap below leaves at least one bar.
    int64_t first = firstStart / length + (2 * (firstStart % length) >= length ? 1 : 0);
    first = std::min<int64_t> (first, totalBars - 1);
    const auto firstBar = (int32_t) first;
    const auto barCount = totalBars - firstBar;
    if (barCount < 1)
        return {};

    const auto strength = boundaryStrengths (line, firstBar, barCount, length, beat);
    // best[i] is the highest value of any division of the first i bars into phrases of 1 to 16
    // bars, and from[i] is where its last phrase begins. Shorter spans are solved first, so
    // best[s] is final when it is read.
    std::vector<double> best ((size_t) barCount + 1, unreached);
    std::vector<int32_t> from ((size_t) barCount + 1, 0);
    best[0] = 0.0;
    for (int32_t i = 1; i <= barCount; ++i)
        for (int32_t j = 1; j <= std::min (i, 16); ++j)
        {
            const auto s = i - j;
            if (best[(size_t) s] <= unreached)
                continue;
            // A cut at a bar line of strength above 0.35 earns something and a weaker one costs.
            // The start of the melody is not a cut, so it earns nothing.
            const auto gain = s == 0 ? 0.0 : 2.0 * (strength[(size_t) s] - 0.35);
            const auto value = best[(size_t) s] + gain - phraseCost (j);
            if (value > best[(size_t) i])
            {
                best[(size_t) i] = value;
                from[(size_t) i] = s;
            }
        }

    // Follows the chosen starts back from the end. Each one is smaller than the last, so the walk
    // ends at 0.
    std::vector<int32_t> bounds{ barCount };
    while (bounds.back() > 0)
        bounds.push_back (from[(size_t) bounds.back()]);
    std::reverse (bounds.begin(), bounds.end());

    const auto slot = sixteenthTicks (melody);
    const bool ordered = isOrderedLine (line);
    std::vector<MelodyPhrase> phrases;
    std::vector<PhraseGrid> grids;
    for (size_t k = 0; k + 1 < bounds.size(); ++k)
    {
        MelodyPhrase p;
        p.firstBar = firstBar + bounds[k];
        p.endBar = firstBar + bounds[k + 1];
        grids.push_back (gridOfBars (line, ordered, p.firstBar, p.endBar, length, slot));
        const auto& onsets = grids.back().onsets;
        // Empty means that no note begins here, so bars filled only by a held note count as empty
        // too.
        p.empty = std::find (onsets.begin(), onsets.end(), 1) == onsets.end();
        phrases.push_back (p);
    }

    // The first phrase of each group. Later ones are compared with these alone, so a group cannot
    // drift away step by step from what began it.
    std::vector<size_t> heads;
    for (size_t k = 0; k < phrases.size(); ++k)
    {
        auto& p = phrases[k];
        double bestSimilarity = 0.0;
        int32_t bestTransposition = 0;
        int32_t headIndex = -1;
        for (const auto h : heads)
        {
            if (phrases[h].empty != p.empty)
                continue;
            int32_t transposition = 0;
            const auto sim = phraseSimilarity (grids[h], grids[k], transposition);
            if (sim > bestSimilarity)
            {
                bestSimilarity = sim;
                bestTransposition = transposition;
                headIndex = (int32_t) h;
            }
        }
        // Exactly 0.5 is enough, so a 4-bar phrase that matches the first half of an 8-bar one
        // joins its group. The transposition is measured from the group's first phrase.
        if (headIndex >= 0 && bestSimilarity >= 0.5)
        {
            p.group = phrases[(size_t) headIndex].group;
            p.variant = bestSimilarity < 0.8;
            p.transposition = bestTransposition;
        }
        else
        {
            p.group = (int32_t) heads.size();
            heads.push_back (k);
        }
    }
    return phrases;
}
} // namespace

Section makeMelodySection (const std::string& name, int32_t bars, int32_t level)
{
    auto s = makeSection (name, bars, level, 0);
    // 1 stands for the piece's own mode; callers that find another one overwrite it afterwards.
    s.modeChange = 1;
    return s;
}

int32_t melodyBarCount (const Melody& melody)
{
    if (melody.notes.empty())
        return 1;
    // A note may hang over the last bar line by a sixteenth without adding a bar. With 480 ticks
    // per quarter and bars of 1920, an end at 2040 counts as 1920 and gives 1 bar, while 2041
    // gives 2.
    const auto e = std::max<int64_t> (0, notesEnd (melody.notes) - sixteenthTicks (melody));
    const auto length = (int64_t) barLength (melody);
    return (int32_t) std::clamp<int64_t> ((e + length - 1) / length, 1, INT32_MAX);
}

NoteList monophonicLine (const Melody& melody)
{
    auto line = topNoteLine (melody.notes);
    // Cuts each note where the next begins. Notes that start together leave the earlier one with a
    // single tick, as isOrderedLine asks for at least that.
    for (size_t i = 0; i + 1 < line.size(); ++i)
        if ((int64_t) line[i].start + line[i].length > line[i + 1].start)
            line[i].length = std::max (1, line[i + 1].start - line[i].start);
    return line;
}

PhraseGrid samplePhraseGrid (const NoteList& line, int32_t fromTick, int32_t toTick, int32_t slotTicks)
{
    // A caller's line may be in any order, so it is passed as unordered and the grid picks out its
    // own notes.
    return sampleGrid (windowOf (line, false, fromTick, toTick), fromTick, toTick, slotTicks);
}

// Compares two grids from 0 to 1 over their common beginning, whatever the transposition. On
// return, transposition is how many semitones the later one lies above the earlier, or 0 when
// either has no onsets there.
double phraseSimilarity (const PhraseGrid& earlier, const PhraseGrid& later, int32_t& transposition)
{
    transposition = 0;
    const auto m = std::min (earlier.pitches.size(), later.pitches.size());
    int64_t a = 0, b = 0, c = 0, u = 0;
    for (size_t k = 0; k < m; ++k)
    {
        const bool onA = earlier.onsets[k] != 0;
        const bool onB = later.onsets[k] != 0;
        a += onA;
        b += onB;
        c += onA && onB;
        u += earlier.pitches[k] >= 0 || later.pitches[k] >= 0;
    }
    // Two stretches without onsets are fully alike, whatever their lengths, and one with onsets is
    // not at all like one without. This also keeps the divisor of the onset overlap above 0.
    if (a == 0)
        return b == 0 ? 1.0 : 0.0;
    if (b == 0)
        return 0.0;

    double best = 0.0;
    int32_t bestShift = 0;
    for (int32_t shift = -12; shift <= 12; ++shift)
    {
        int64_t matches = 0;
        for (size_t k = 0; k < m; ++k)
            if (earlier.pitches[k] >= 0 && later.pitches[k] >= 0 && later.pitches[k] + shift == earlier.pitches[k])
                ++matches;
        // The share of sounding slots that agree in pitch. The small bonus lets the untransposed
        // reading win near ties, as in repeated patterns that also fit at another shift.
        const auto score = (double) matches / (double) std::max<int64_t> (1, u) + (shift == 0 ? 0.02 : 0.0);
        if (score > best)
        {
            best = score;
            bestShift = shift;
        }
    }
    // The shift moved the later grid onto the earlier, so its sign is turned.
    transposition = -bestShift;
    const auto larger = (double) std::max (earlier.pitches.size(), later.pitches.size());
    const auto overlap = (double) c / (double) (a + b - c);
    // Pitch counts 0.6 and rhythm 0.4, scaled down by the difference in length. The same tune a
    // fourth higher gives 1 with transposition 5; against a grid twice as long it gives 0.5.
    return std::min (1.0, ((double) m / larger) * (0.6 * std::min (best, 1.0) + 0.4 * overlap));
}

double barRangeSimilarity (const Melody& melody, int32_t firstBarA, int32_t endBarA, int32_t firstBarB, int32_t endBarB,
                           int32_t& transposition)
{
    // The line is drawn afresh on each call, which is costly in a loop over many ranges. Code that
    // already has it uses lineRangeSimilarity.
    const auto line = monophonicLine (melody);
    return lineRangeSimilarity (line, isOrderedLine (line), melody, firstBarA, endBarA, firstBarB, endBarB,
                                transposition);
}

std::vector<MelodyPhrase> splitMelodyIntoPhrases (const Melody& melody)
{
    return phrasesOfLine (monophonicLine (melody), melody);
}

FormPlan formFromMelody (const Melody& melody, Style style)
{
    FormPlan plan;
    plan.name = "De la melodia";
    plan.literal = true;
    const bool popular = isPopularStyle (style);

    const auto line = monophonicLine (melody);
    const auto phrases = phrasesOfLine (line, melody);
    // A melody without notes still gets one section, so the plan is not left without any.
    if (phrases.empty())
    {
        plan.sections.push_back (makeMelodySection ("A", melodyBarCount (melody), 1));
        return plan;
    }

    const auto span = phrases.back().endBar - phrases.front().firstBar;
    // Whole twelve-bar choruses from the first bar on need no analysis. A pickup bar or an odd
    // remainder sends the melody down the general path.
    if (style == 18 && phrases.front().firstBar == 0 && span >= 12 && span % 12 == 0)
    {
        plan.name = "Blues (de la melodia)";
        const auto choruses = span / 12;
        for (int32_t c = 0; c < choruses; ++c)
        {
            // The first two choruses and the last carry the theme. 60 bars give 5: Tema, Tema,
            // Chorus 1, Chorus 2, Tema, and as 60 / 24 = 2 their levels are 1 1 2 2 2.
            const auto name = c < 2 || c == choruses - 1 ? std::string ("Tema") : "Chorus " + std::to_string (c - 1);
            auto s = makeMelodySection (name, 12, c < span / 24 ? 1 : 2);
            s.phraseLengths = { 4, 4, 4 };
            plan.sections.push_back (s);
        }
        return plan;
    }

    auto drafts = gatherDrafts (phrases, span);
    describeAndLabel (drafts, phrases, line, melody);

    const auto tonic = melodyTonic (melody);
    const bool pieceMinor = isMinorScale (melody.scale);
    findKeyAreas (drafts, line, melody, tonic, pieceMinor);

    const auto length = barLength (melody);
    const bool ordered = isOrderedLine (line);
    for (auto& d : drafts)
    {
        if (d.keyOffset == 0 && d.modeChange == 1)
            continue;
        // The fit reads only the notes starting in the draft's bars.
        const auto window = windowOf (line, ordered, (int64_t) length * d.firstBar, (int64_t) length * d.endBar);
        const NoteList near (window.first, window.last);
        const auto fit = phraseScaleFit (melody, near, length, tonic, d.firstBar, d.endBar, d.keyOffset, d.modeChange);
        const auto plain = phraseScaleFit (melody, near, length, tonic, d.firstBar, d.endBar, 0, 1);
        // A key change found by transposition or histogram must also suit the notes: at least
        // 0.85, and 0.08 better than the home key. A fit of 0.90 against 0.85 is dropped. This has
        // to come before merging, which compares keys and modes.
        if (fit < plain + 0.08 || fit < 0.85)
        {
            d.keyOffset = 0;
            d.modeChange = 1;
        }
    }

    auto merged = mergeDrafts (drafts);
    double low = 0.0, high = 0.0;
    auto sections = nameSections (merged, phrases, style, popular, low, high);

    // The bars before the first phrase get a section of their own, so the sections together start
    // at bar 0.
    if (phrases.front().firstBar > 0)
        plan.sections.push_back (makeMelodySection (popular ? "Intro" : "Introduccion", phrases.front().firstBar, 0));
    plan.sections.insert (plan.sections.end(), sections.begin(), sections.end());

    double bestScore = -1.0e9;
    int32_t middle = 0;
    for (const auto& m : merged)
        if (m.score > bestScore)
        {
            bestScore = m.score;
            middle = m.firstBar + m.bars() / 2;
        }
    const auto end = phrases.back().endBar;
    // The middle of the highest-scoring section as a share of the whole, counted from bar 0. A
    // section over bars 16 to 24 of 32 gives 20 / 32 = 0.625. With fewer than three sections the
    // plan keeps its default.
    if (end > 0 && merged.size() >= 3)
        plan.climaxPosition = std::clamp ((double) middle / end, 0.1, 0.95);
    return plan;
}
