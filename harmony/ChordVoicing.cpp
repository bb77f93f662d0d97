/*
 * Picks one voicing for each chord so that the progression as a whole costs least. Each chord
 * first gets its melody note and a list of candidate voicings with their own costs. A dynamic
 * program then adds the cost of moving from chord to chord, storing for each candidate the
 * cheapest way to reach it. The chosen voicings are read off backwards from the cheapest candidate
 * of the last chord.
 */
#include "harmony/ChordVoicing.h"
#include "harmony/VoicingMoves.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
// The melody in start order (ties in list order) with its longest note, so
// that each chord reads only the notes that can reach it.
struct MelodyByStart
{
    explicit MelodyByStart (const NoteList& melodyNotes) : notes (melodyNotes)
    {
        order.resize (notes.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort (order.begin(), order.end(),
                          [this] (size_t a, size_t b) { return notes[a].start < notes[b].start; });
        for (const auto& n : notes)
            longest = std::max<int64_t> (longest, n.length);
    }

    // The first position whose note starts at or after the tick.
    size_t firstFrom (int64_t tick) const
    {
        // The binary search relies on order being sorted by start.
        return (size_t) (std::partition_point (order.begin(), order.end(),
                                               [&] (size_t i) { return (int64_t) notes[i].start < tick; }) -
                         order.begin());
    }

    // Held by reference, so the list must outlive this object and keep its notes unchanged while
    // it is in use.
    const NoteList& notes;
    std::vector<size_t> order;
    int64_t longest = 0;
};

// The melody note heard at a chord: the first in the list sounding at its
// start, else the earliest that enters before it ends.
int melodyPitchAt (const Chord& chord, const MelodyByStart& melody)
{
    const NoteList& notes = melody.notes;
    const int64_t start = chord.start;
    size_t sounding = notes.size();
    // A note sounding at the chord's start cannot have begun earlier than the longest note's
    // length before it. With a start of 960 and a longest note of 480, the scan begins at 480.
    for (size_t k = melody.firstFrom (start - melody.longest); k < notes.size(); ++k)
    {
        const Note& n = notes[melody.order[k]];
        if (n.start > start)
            break;
        // The end is exclusive, so a note that stops exactly at the chord's start is not heard.
        // Taking the smallest index keeps the first in list order, not the earliest to start.
        if (start < (int64_t) n.start + n.length)
            sounding = std::min (sounding, melody.order[k]);
    }
    if (sounding < notes.size())
        return notes[sounding].pitch;
    // Notes starting on the chord's own tick were tested above, so the search goes on one tick
    // later.
    const size_t next = melody.firstFrom (start + 1);
    if (next < notes.size() && (int64_t) notes[melody.order[next]].start < start + chord.length)
        return notes[melody.order[next]].pitch;
    return -1;
}

// A chord without pedal a fifth below a planned cadential dominant.
bool precedesCadentialDominant (const ChordList& chords, size_t j)
{
    if (j + 1 >= chords.size())
        return false;
    const Chord& c = chords[j];
    const Chord& next = chords[j + 1];
    return next.planned && next.dominant && !next.applied && pitchClass (next.root - c.root) == 7 && c.pedal < 0;
}
} // namespace

std::vector<Voicing> voiceChords (const ChordList& chords, const NoteList& melodyNotes, bool inversions,
                                  bool lightInversions, const std::vector<int>& chordKeys, bool cadenceRules)
{
    const size_t n = chords.size();
    if (n == 0)
        return {};

    std::vector<int> melody (n), keys (n);
    std::vector<std::vector<VoicingCandidate>> candidates (n);
    const MelodyByStart melodyByStart (melodyNotes);
    for (size_t j = 0; j < n; ++j)
    {
        melody[j] = melodyPitchAt (chords[j], melodyByStart);
        // A key list shorter than the chords leaves the rest at -1.
        keys[j] = j < chordKeys.size() ? chordKeys[j] : -1;
        const bool edge = j == 0 || j + 1 == n;

        // A chord whose bass is already set is left as it is.
        const bool beforeCadence = cadenceRules && chords[j].bass < 0 && precedesCadentialDominant (chords, j);
        Chord working = chords[j];
        // Lets the chord before a planned cadential dominant take an inversion.
        if (beforeCadence && working.planned)
            working.planned = false;
        candidates[j] = voicingCandidates (working, melody[j], inversions, edge, lightInversions, keys[j]);

        if (inversions && beforeCadence)
        {
            const int third = chordThirdPitchClass (chords[j]);
            // The bonus makes the third in the bass the likely choice before the cadence, but a
            // costly move can still outweigh it.
            for (auto& c : candidates[j])
                if (pitchClass (c.voicing.bass) == third)
                    c.cost -= 4.0;
        }
    }

    const bool haveKeys = !chordKeys.empty();
    std::vector<std::vector<VoiceShape>> shapes (n);
    std::vector<VoicedChord> voiced (n);
    // Shapes are worked out once per candidate, since the search below compares them pair by pair.
    for (size_t j = 0; j < n; ++j)
    {
        voiced[j] = makeVoicedChord (chords[j]);
        shapes[j].reserve (candidates[j].size());
        for (const auto& c : candidates[j])
            shapes[j].push_back (makeVoiceShape (c.voicing, melody[j]));
    }

    // best holds the lowest cost of a path ending in a candidate, from the index of its
    // predecessor in the chord before; -1 means none.
    std::vector<std::vector<double>> best (n);
    std::vector<std::vector<int>> from (n);
    best[0].resize (candidates[0].size());
    from[0].assign (candidates[0].size(), -1);
    for (size_t c = 0; c < candidates[0].size(); ++c)
        best[0][c] = candidates[0][c].cost;

    // Predecessors are tried cheapest first. The distance the voices travel
    // rules most of them out before the full move is costed, and the scan
    // stops once no move could be cheap enough; the earliest predecessor
    // still wins ties, as in a plain scan.
    constexpr double margin = 1e-6;
    std::vector<int> order;
    for (size_t j = 1; j < n; ++j)
    {
        const ChordMove move = makeChordMove (voiced[j - 1], voiced[j], lightInversions, haveKeys, keys[j]);
        const auto& prevBest = best[j - 1];
        const auto& prevShapes = shapes[j - 1];
        order.resize (prevBest.size());
        for (size_t p = 0; p < order.size(); ++p)
            order[p] = (int) p;
        std::stable_sort (order.begin(), order.end(),
                          [&prevBest] (int x, int y) { return prevBest[(size_t) x] < prevBest[(size_t) y]; });

        best[j].assign (candidates[j].size(), 1e18);
        from[j].assign (candidates[j].size(), -1);
        for (size_t c = 0; c < candidates[j].size(); ++c)
        {
            const double own = candidates[j][c].cost;
            const VoiceShape& shape = shapes[j][c];
            // The most any predecessor could earn back. The pruning below holds only while this is
            // no smaller than moveReward and motionCost is no larger than voiceLeadingCost.
            const double mostReward = largestMoveReward (move, shape);
            double lowest = 1e18;
            int link = -1;
            for (const int p : order)
            {
                const double start = prevBest[(size_t) p] + own;
                // Ends the scan, since later predecessors start at least as high. With a lowest of
                // 10, a reward of at most 3 and a start of 13.5, the total cannot fall below 10.5.
                if (start - mostReward > lowest + margin)
                    break;
                const VoiceShape& before = prevShapes[(size_t) p];
                // Only skips this one: the distance differs between predecessors, so a later one
                // may still win. The margin keeps rounding from discarding an equal total.
                if (start + motionCost (before, shape) - mostReward > lowest + margin)
                    continue;
                const double reward = moveReward (move, before, shape);
                const double leading = voiceLeadingCost (before, shape);
                if (start + leading - reward > lowest + margin)
                    continue;
                const double total = start + (leading + harmonicMoveCost (move, before, shape));
                // The scan runs by cost, not by index, so a tie has to be settled for the lower
                // index here.
                if (total < lowest || (total == lowest && p < link))
                {
                    lowest = total;
                    link = p;
                }
            }
            best[j][c] = lowest;
            from[j][c] = link;
        }
    }

    std::vector<Voicing> result (n);
    int pick = 0;
    // The strict comparison leaves ties with the earlier candidate.
    for (size_t c = 1; c < best[n - 1].size(); ++c)
        if (best[n - 1][c] < best[n - 1][(size_t) pick])
            pick = (int) c;
    for (size_t j = n; j-- > 0;)
    {
        // A chord without candidates keeps a default voicing, and pick is left alone.
        if (candidates[j].empty())
            continue;
        // After such a gap no predecessor is linked, so the walk starts again from the first
        // candidate, which need not be the cheapest.
        if (pick < 0 || (size_t) pick >= candidates[j].size())
            pick = 0;
        result[j] = candidates[j][(size_t) pick].voicing;
        pick = from[j][(size_t) pick];
    }
    return result;
}
