#include "form/SectionRoles.h"
#include "harmony/StyleFamily.h"
#include "model/libbase/PartCatalogue.h"
#include "orchestration/writer/PartWriterStages.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>

namespace
{
constexpr std::array<int, 3> candidateParts = { 13, 12, 4 };
constexpr std::array<int, 5> lowParts = { 3, 7, 14, 15, 17 };

int64_t endOf (const Note& n)
{
    return (int64_t) n.start + n.length;
}

std::vector<int> tonesOf (const Chord& c)
{
    std::vector<int> tones = { chordRootPitchClass (c), chordThirdPitchClass (c),
                               pitchClassOf (chordRootPitchClass (c) + c.fifthInterval) };
    if (c.seventh)
        tones.push_back (chordSeventhPitchClass (c));
    return tones;
}

bool has (const std::vector<int>& tones, int p)
{
    return std::find (tones.begin(), tones.end(), pitchClassOf (p)) != tones.end();
}

bool isLowPart (int part)
{
    return std::find (lowParts.begin(), lowParts.end(), part) != lowParts.end();
}

// Where the notes of one part start and end, kept up to date as the pass
// rewrites it, so that each chord looks only at the notes near it instead of
// the whole piece. A note the pass removes stays in its place, marked, until
// the pass ends: the indices the pass holds keep naming the same notes, and
// the list keeps its order.
class PartIndex
{
public:
    explicit PartIndex (const NoteList& notes) : endChanged (notes.size(), 0), removed (notes.size(), 0)
    {
        startsOf.reserve (notes.size());
        endsOf.reserve (notes.size());
        for (size_t i = 0; i < notes.size(); ++i)
        {
            startsOf.emplace_back (notes[i].start, i);
            endsOf.emplace_back (endOf (notes[i]), i);
            longest = std::max<int64_t> (longest, notes[i].length);
        }
        // (tick, index) pairs are unique: the order is the multimap's, equal
        // ticks by index.
        if (!std::is_sorted (startsOf.begin(), startsOf.end()))
            std::sort (startsOf.begin(), startsOf.end());
        if (!std::is_sorted (endsOf.begin(), endsOf.end()))
            std::sort (endsOf.begin(), endsOf.end());
    }

    // A note the pass adds; the pass adds only a few, so they sit in small
    // maps beside the sorted lists of the notes it started with.
    void add (const NoteList& notes, size_t i)
    {
        const Note& n = notes[i];
        addedStarts.emplace (n.start, i);
        addedEnds.emplace (endOf (n), i);
        longest = std::max<int64_t> (longest, n.length);
        removed.resize (std::max (removed.size(), i + 1), 0);
        endChanged.resize (std::max (endChanged.size(), i + 1), 1);
    }

    void setLength (NoteList& notes, size_t i, int32_t length)
    {
        if (endChanged[i] == 0)
            endChanged[i] = 1;
        else
        {
            const auto range = addedEnds.equal_range (endOf (notes[i]));
            for (auto it = range.first; it != range.second; ++it)
                if (it->second == i)
                {
                    addedEnds.erase (it);
                    break;
                }
        }
        notes[i].length = length;
        addedEnds.emplace (endOf (notes[i]), i);
        longest = std::max<int64_t> (longest, length);
    }

    void remove (size_t i) { removed[i] = 1; }
    bool isRemoved (size_t i) const { return removed[i] != 0; }

    // The first note in list order starting on the tick; -1 when none.
    int firstStartingAt (int64_t tick) const
    {
        size_t best = SIZE_MAX;
        for (auto it = firstAtOrAfter (startsOf, tick); it != startsOf.end() && it->first == tick; ++it)
            if (!isRemoved (it->second))
                best = std::min (best, it->second);
        const auto range = addedStarts.equal_range (tick);
        for (auto it = range.first; it != range.second; ++it)
            if (!isRemoved (it->second))
                best = std::min (best, it->second);
        return best == SIZE_MAX ? -1 : (int) best;
    }

    // Calls f with the index of every note starting before `to` and ending
    // after `from`, in no fixed order.
    template <typename F> void forEachOverlapping (const NoteList& notes, int64_t from, int64_t to, F&& f) const
    {
        for (auto it = firstAtOrAfter (startsOf, from - longest); it != startsOf.end() && it->first < to; ++it)
            if (!isRemoved (it->second) && endOf (notes[it->second]) > from)
                f (it->second);
        for (auto it = addedStarts.lower_bound (from - longest); it != addedStarts.end() && it->first < to; ++it)
            if (!isRemoved (it->second) && endOf (notes[it->second]) > from)
                f (it->second);
    }

    template <typename F> void forEachSoundingAt (const NoteList& notes, int64_t tick, F&& f) const
    {
        forEachOverlapping (notes, tick, tick + 1, f);
    }

    // Calls f with the index of every note ending on the tick, in no fixed order.
    template <typename F> void forEachEndingAt (int64_t tick, F&& f) const
    {
        for (auto it = firstAtOrAfter (endsOf, tick); it != endsOf.end() && it->first == tick; ++it)
            if (endChanged[it->second] == 0 && !isRemoved (it->second))
                f (it->second);
        const auto range = addedEnds.equal_range (tick);
        for (auto it = range.first; it != range.second; ++it)
            if (!isRemoved (it->second))
                f (it->second);
    }

    // Drops the removed notes from the list, keeping the others' order.
    void compact (NoteList& notes) const
    {
        size_t k = 0;
        std::erase_if (notes, [&] (const Note&) { return isRemoved (k++); });
    }

private:
    using Entries = std::vector<std::pair<int64_t, size_t>>;

    static Entries::const_iterator firstAtOrAfter (const Entries& entries, int64_t tick)
    {
        return std::lower_bound (entries.begin(), entries.end(), tick,
                                 [] (const std::pair<int64_t, size_t>& e, int64_t t) { return e.first < t; });
    }

    // The notes the pass started with, by start and by end; an entry of
    // endsOf stands only while its note keeps its first length.
    Entries startsOf, endsOf;
    std::multimap<int64_t, size_t> addedStarts, addedEnds;
    std::vector<char> endChanged;
    std::vector<char> removed;
    int64_t longest = 0;
};

struct Move
{
    int part = 0;
    size_t index = 0;
    int pitch = 0;
};

// One try at a suspension in one part at chord c; true when written.
// The note sounding the dissonance over a change: the seventh step must not
// re-pitch it, or the record would describe a suspension that is gone.
struct HeldDissonance
{
    int part = 0;
    int32_t start = 0;
    int pitch = 0;
};

// The lowest pitch the two bass parts sound at the tick, -1 for none.
int lowestBassAt (const std::vector<NoteList>& parts, const std::vector<PartIndex>& index, int64_t j)
{
    int bass = -1;
    for (int low : { 14, 15 })
        if ((size_t) low < parts.size())
            index[(size_t) low].forEachSoundingAt (parts[(size_t) low], j,
                                                   [&] (size_t k)
                                                   {
                                                       const Note& b = parts[(size_t) low][k];
                                                       if (bass < 0 || b.pitch < bass)
                                                           bass = b.pitch;
                                                   });
    return bass;
}

bool melodySoundsPitchClass (const std::vector<NoteList>& parts, const std::vector<PartIndex>& index, int64_t j, int o)
{
    if ((size_t) melodyGuidePart >= parts.size())
        return false;
    const auto& guide = parts[(size_t) melodyGuidePart];
    bool doubledByTheMelody = false;
    index[(size_t) melodyGuidePart].forEachSoundingAt (
        guide, j, [&] (size_t k) { doubledByTheMelody = doubledByTheMelody || pitchClassOf (guide[k].pitch) == o; });
    return doubledByTheMelody;
}

// The parts sounding the resolution's pitch class against the suspension;
// false when one of them cannot move (it began before the change, or it is
// a low part).
bool resolutionClashes (const std::vector<NoteList>& parts, const std::vector<PartIndex>& index, int part, int64_t j,
                        int o, const Note& n, bool doubled, Style style, std::vector<std::pair<int, size_t>>& clashes)
{
    bool blocked = false;
    for (int other = 0; other < (int) parts.size() && !blocked; ++other)
    {
        if (other == part || other == timpaniPart || other == melodyGuidePart ||
            (other >= firstPercussionPart && other <= lastPercussionPart) || (doubled && isLowPart (other)))
            continue;
        const auto& notes = parts[(size_t) other];
        const size_t first = clashes.size();
        index[(size_t) other].forEachSoundingAt (notes, j,
                                                 [&] (size_t k)
                                                 {
                                                     const auto& x = notes[k];
                                                     if (blocked || pitchClassOf (x.pitch) != o)
                                                         return;
                                                     if ((style == 2 || style == 4 || style == 8) &&
                                                         x.pitch <= n.pitch - 12)
                                                         return;
                                                     if (x.start < j || isLowPart (other))
                                                         blocked = true;
                                                     else
                                                         clashes.emplace_back (other, k);
                                                 });
        std::sort (clashes.begin() + (std::ptrdiff_t) first, clashes.end());
    }
    return !blocked;
}

// Without a note to tie, the suspended pitch must sound since the previous
// chord, else the last nearby note ending on the change is re-pitched to
// it; false when there is none.
bool prepareSuspendedPitch (const NoteList& line, const PartIndex& lineIndex, const Chord& previous, int64_t j, int s,
                            int part, int& tie, std::vector<Move>& moves)
{
    bool sounding = false;
    lineIndex.forEachOverlapping (line, previous.start, j,
                                  [&] (size_t k) { sounding = sounding || line[k].pitch == s; });
    if (sounding)
        return true;
    // The last such note in list order.
    lineIndex.forEachEndingAt (j,
                               [&] (size_t k)
                               {
                                   if (line[k].start >= previous.start && std::abs (line[k].pitch - s) <= 2 &&
                                       (int) k > tie)
                                       tie = (int) k;
                               });
    if (tie < 0)
        return false;
    moves.push_back ({ part, (size_t) tie, s });
    return true;
}

// Each clashing note steps to the nearest tone of the new chord within its
// range; false when one finds none.
bool moveClashesAside (const std::vector<NoteList>& parts, const std::vector<std::pair<int, size_t>>& clashes,
                       const Chord& c, int o, std::vector<Move>& moves)
{
    const auto newTones = tonesOf (c);
    for (const auto& [other, k] : clashes)
    {
        const auto* info = partInfo (other);
        const int low = info != nullptr ? info->lowNote : 0;
        const int high = info != nullptr ? info->highNote : 127;
        const int from = parts[(size_t) other][k].pitch;
        int found = -1;
        for (int d = 1; d <= 5 && found < 0; ++d)
            for (int candidate : { from - d, from + d })
                if (found < 0 && pitchClassOf (candidate) != o && has (newTones, candidate) && candidate >= low &&
                    candidate <= high)
                    found = candidate;
        if (found < 0)
            return false;
        moves.push_back ({ other, k, found });
    }
    return true;
}

// Splits note at into the suspension (or lengthens the tied note over the
// change) and its resolution a step down at half the length.
void writeSuspensionAndResolution (NoteList& line, PartIndex& lineIndex, int part, const Note& n, int at, int tie,
                                   int s, int half, int64_t j, std::vector<HeldDissonance>& held, Note& resolution)
{
    resolution = n;
    resolution.start = (int32_t) (j + half);
    resolution.length = n.length - half;
    resolution.velocity = std::max (1, n.velocity - 10);
    if (tie >= 0)
    {
        lineIndex.setLength (line, (size_t) tie, line[(size_t) tie].length + half);
        held.push_back ({ part, line[(size_t) tie].start, s });
        lineIndex.remove ((size_t) at);
    }
    else
    {
        auto& suspension = line[(size_t) at];
        suspension.pitch = s;
        lineIndex.setLength (line, (size_t) at, half);
        suspension.velocity = std::min (127, n.velocity + 6);
        held.push_back ({ part, suspension.start, s });
    }
    line.push_back (resolution);
    lineIndex.add (line, line.size() - 1);
}

bool trySuspension (std::vector<NoteList>& parts, std::vector<PartIndex>& index, int part, const Chord& previous,
                    const Chord& c, bool finalCadence, Style style, int division,
                    std::vector<SuspensionRecord>& records, std::vector<HeldDissonance>& held)
{
    const int64_t j = c.start;
    if ((size_t) part >= parts.size())
        return false;
    auto& line = parts[(size_t) part];
    auto& lineIndex = index[(size_t) part];
    const int at = lineIndex.firstStartingAt (j);
    if (at < 0 || line[(size_t) at].length < division)
        return false;
    const Note n = line[(size_t) at];

    const int r = chordRootPitchClass (c);
    const int h = pitchClassOf (r + (c.minor ? 3 : 4));
    const int bass = lowestBassAt (parts, index, j);
    const bool bassOnThird = bass >= 0 && pitchClassOf (bass) == h;
    const auto previousTones = tonesOf (previous);
    const int o = pitchClassOf (n.pitch);
    int q = 0;
    if (o == h)
        q = (r - h + 17) % 12;
    else if (o == r)
        q = has (previousTones, r + 2) ? 2 : (bassOnThird && has (previousTones, r + 1) ? 1 : 0);
    if ((q != 1 && q != 2) || (finalCadence && o != h))
        return false;
    const int s = n.pitch + q;
    if (!has (previousTones, s))
        return false;
    if (melodySoundsPitchClass (parts, index, j, o))
        return false;

    // The first note in list order ending on the change with the suspended pitch.
    int tie = -1;
    lineIndex.forEachEndingAt (j,
                               [&] (size_t k)
                               {
                                   if (line[k].pitch == s && (tie < 0 || (int) k < tie))
                                       tie = (int) k;
                               });

    std::vector<Move> moves;
    const bool doubled = o == r && bass >= 0 && pitchClassOf (bass) == r;
    if (!finalCadence)
    {
        // Parts sounding the resolution against the suspension move aside,
        // unless they are too many or cannot move.
        std::vector<std::pair<int, size_t>> clashes;
        if (!resolutionClashes (parts, index, part, j, o, n, doubled, style, clashes))
            return false;
        if ((int) clashes.size() > ((o == r && bassOnThird) ? 6 : 2))
            return false;
        if (tie < 0 && !prepareSuspendedPitch (line, lineIndex, previous, j, s, part, tie, moves))
            return false;
        if (!moveClashesAside (parts, clashes, c, o, moves))
            return false;
    }

    const int eighth = std::max (1, division / 2);
    const int half = std::max (eighth, n.length / 2 / eighth * eighth);
    if (n.length - half < eighth)
        return false;
    for (const auto& m : moves)
        parts[(size_t) m.part][m.index].pitch = m.pitch;

    Note resolution;
    writeSuspensionAndResolution (line, lineIndex, part, n, at, tie, s, half, j, held, resolution);
    if (!finalCadence)
        records.push_back ({ (int32_t) j, resolution.start, part, resolution.pitch, doubled });
    return true;
}
} // namespace

void writeSuspensions (std::vector<NoteList>& parts, const ChordList& chords, const BarMap& barMap,
                       const FormPlan& plan, Style style, int division, std::vector<SuspensionRecord>& suspensions)
{
    const int bars = (int) barMap.barStarts.size();
    if (style == 9 || (style >= 15 && style <= 22) || chords.size() < 2 || bars < 3)
        return;
    division = std::max (1, division);
    const int64_t limit = barStartTick (barMap, bars - 2);
    const auto intensity = formIntensityCurve (plan, style);
    const bool classical = isClassicalStyle (style);
    int written = 0;
    std::vector<HeldDissonance> held;
    std::vector<PartIndex> index;
    index.reserve (parts.size());
    for (const auto& part : parts)
        index.emplace_back (part);
    for (size_t i = 1; i < chords.size(); ++i)
    {
        const auto& c = chords[i];
        const auto& previous = chords[i - 1];
        const bool finalCadence = classical && i + 2 == chords.size() && c.dominant && !c.minor &&
                                  pitchClassOf (chordRootPitchClass (c) - chordRootPitchClass (chords.back())) == 7;
        if (c.start >= limit && !finalCadence)
            break;
        if (chordRootPitchClass (c) == chordRootPitchClass (previous) && c.minor == previous.minor)
            continue;
        if (!finalCadence)
        {
            const int bar = barIndexAtTick (barMap, c.start);
            const double x = bar >= 0 && bar < (int) intensity.size() ? intensity[(size_t) bar] : 0.5;
            const auto roll = (uint32_t) (((uint64_t) i * 2654435761ULL) >> 13) % 100;
            if ((int) roll >= (int) (x * 45 + 20))
                continue;
        }
        for (int t = 0; t < 3; ++t)
            if (trySuspension (parts, index, candidateParts[(size_t) ((t + written) % 3)], previous, c, finalCadence,
                               style, division, suspensions, held))
            {
                ++written;
                break;
            }
    }

    for (size_t p = 0; p < parts.size(); ++p)
        index[p].compact (parts[p]);

    // Seventh chords get their seventh from the fifth in the horns or violas;
    // only pitches change from here on.
    std::map<std::pair<int, int64_t>, int> firstAt; // (part, tick) → index
    for (int part : { 4, 13 })
        if ((size_t) part < parts.size())
            for (size_t k = parts[(size_t) part].size(); k-- > 0;)
                firstAt[{ part, parts[(size_t) part][k].start }] = (int) k;
    std::set<std::tuple<int, int32_t, int>> heldNotes;
    for (const auto& h : held)
        heldNotes.insert ({ h.part, h.start, h.pitch });
    for (const auto& c : chords)
    {
        if (!c.seventh || c.start >= limit)
            continue;
        const int fifth = pitchClassOf (chordRootPitchClass (c) + c.fifthInterval);
        const int raise = pitchClassOf (chordSeventhPitchClass (c) - fifth);
        for (int part : { 4, 13 })
        {
            if ((size_t) part >= parts.size())
                continue;
            const auto found = firstAt.find ({ part, c.start });
            const int at = found != firstAt.end() ? found->second : -1;
            const bool suspended =
                at >= 0 && heldNotes.count ({ part, c.start, parts[(size_t) part][(size_t) at].pitch }) != 0;
            if (at >= 0 && !suspended && pitchClassOf (parts[(size_t) part][(size_t) at].pitch) == fifth)
            {
                parts[(size_t) part][(size_t) at].pitch += raise;
                break;
            }
        }
    }
}
