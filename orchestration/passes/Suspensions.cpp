#include "form/SectionRoles.h"
#include "harmony/StyleFamily.h"
#include "model/PartCatalogue.h"
#include "orchestration/writer/PartWriterStages.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>
#include <array>

namespace
{
constexpr std::array<int, 3> candidateParts = { 13, 12, 4 };
constexpr std::array<int, 5> lowParts = { 3, 7, 14, 15, 17 };

int64_t endOf (const Note& n)
{
    return (int64_t) n.start + n.length;
}

bool sounds (const Note& n, int64_t tick)
{
    return n.start <= tick && endOf (n) > tick;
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

int firstStartingAt (const NoteList& part, int64_t tick)
{
    for (size_t i = 0; i < part.size(); ++i)
        if (part[i].start == tick)
            return (int) i;
    return -1;
}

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

bool trySuspension (std::vector<NoteList>& parts, int part, const Chord& previous, const Chord& c, bool finalCadence,
                    Style style, int division, std::vector<SuspensionRecord>& records,
                    std::vector<HeldDissonance>& held)
{
    const int64_t j = c.start;
    if ((size_t) part >= parts.size())
        return false;
    auto& line = parts[(size_t) part];
    const int at = firstStartingAt (line, j);
    if (at < 0 || line[(size_t) at].length < division)
        return false;
    const Note n = line[(size_t) at];

    const int r = chordRootPitchClass (c);
    const int h = pitchClassOf (r + (c.minor ? 3 : 4));
    int bass = -1;
    for (int low : { 14, 15 })
        if ((size_t) low < parts.size())
            for (const auto& b : parts[(size_t) low])
                if (sounds (b, j) && (bass < 0 || b.pitch < bass))
                    bass = b.pitch;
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
    if ((size_t) melodyGuidePart < parts.size())
        for (const auto& m : parts[(size_t) melodyGuidePart])
            if (sounds (m, j) && pitchClassOf (m.pitch) == o)
                return false;

    int tie = -1;
    for (size_t k = 0; k < line.size() && tie < 0; ++k)
        if (endOf (line[k]) == j && line[k].pitch == s)
            tie = (int) k;

    std::vector<Move> moves;
    const bool doubled = o == r && bass >= 0 && pitchClassOf (bass) == r;
    if (!finalCadence)
    {
        // Parts sounding the resolution against the suspension move aside,
        // unless they are too many or cannot move.
        std::vector<std::pair<int, size_t>> clashes;
        for (int other = 0; other < (int) parts.size(); ++other)
        {
            if (other == part || other == timpaniPart || other == melodyGuidePart ||
                (other >= firstPercussionPart && other <= lastPercussionPart) || (doubled && isLowPart (other)))
                continue;
            const auto& notes = parts[(size_t) other];
            for (size_t k = 0; k < notes.size(); ++k)
            {
                const auto& x = notes[k];
                if (!sounds (x, j) || pitchClassOf (x.pitch) != o)
                    continue;
                if ((style == 2 || style == 4 || style == 8) && x.pitch <= n.pitch - 12)
                    continue;
                if (x.start < j || isLowPart (other))
                    return false;
                clashes.emplace_back (other, k);
            }
        }
        if ((int) clashes.size() > ((o == r && bassOnThird) ? 6 : 2))
            return false;

        if (tie < 0)
        {
            bool held = false;
            for (const auto& x : line)
                held = held || (x.pitch == s && x.start < j && endOf (x) > previous.start);
            if (!held)
            {
                for (size_t k = 0; k < line.size(); ++k)
                    if (endOf (line[k]) == j && line[k].start >= previous.start && std::abs (line[k].pitch - s) <= 2)
                        tie = (int) k;
                if (tie < 0)
                    return false;
                moves.push_back ({ part, (size_t) tie, s });
            }
        }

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
    }

    const int eighth = std::max (1, division / 2);
    const int half = std::max (eighth, n.length / 2 / eighth * eighth);
    if (n.length - half < eighth)
        return false;
    for (const auto& m : moves)
        parts[(size_t) m.part][m.index].pitch = m.pitch;

    Note resolution = n;
    resolution.start = (int32_t) (j + half);
    resolution.length = n.length - half;
    resolution.velocity = std::max (1, n.velocity - 10);
    if (tie >= 0)
    {
        line[(size_t) tie].length += half;
        held.push_back ({ part, line[(size_t) tie].start, s });
        line.erase (line.begin() + at);
    }
    else
    {
        auto& suspension = line[(size_t) at];
        suspension.pitch = s;
        suspension.length = half;
        suspension.velocity = std::min (127, n.velocity + 6);
        held.push_back ({ part, suspension.start, s });
    }
    line.push_back (resolution);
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
            if (trySuspension (parts, candidateParts[(size_t) ((t + written) % 3)], previous, c, finalCadence, style,
                               division, suspensions, held))
            {
                ++written;
                break;
            }
    }

    // Seventh chords get their seventh from the fifth in the horns or violas.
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
            const int at = firstStartingAt (parts[(size_t) part], c.start);
            const bool suspended =
                at >= 0 && std::any_of (held.begin(), held.end(),
                                        [&] (const HeldDissonance& h) {
                                            return h.part == part && h.start == c.start &&
                                                   h.pitch == parts[(size_t) part][(size_t) at].pitch;
                                        });
            if (at >= 0 && !suspended && pitchClassOf (parts[(size_t) part][(size_t) at].pitch) == fifth)
            {
                parts[(size_t) part][(size_t) at].pitch += raise;
                break;
            }
        }
    }
}
