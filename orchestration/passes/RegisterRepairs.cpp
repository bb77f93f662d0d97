// Register and spacing repairs once the texture stands: trombone fifths and
// trumpet harmony in loud spans, a bass line doubled above, flutes over
// oboes, horns out of their weak registers, brass under the horns, low
// basses lifted under minor chords and the harp's and piccolo's limits.

#include "form/Style.h"
#include "model/libbase/PartCatalogue.h"
#include "orchestration/passes/NoteEdits.h"
#include "orchestration/passes/NotesByTime.h"
#include "orchestration/passes/RefinementPasses.h"
#include "orchestration/writer/ChordQueries.h"
#include "orchestration/writer/PartsBarsSections.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>
#include <numeric>

namespace
{
// The two horn pairs sit apart at 4 and 44, so a pass that means all horns has to name both.
constexpr int flutes = 0, oboes = 1, bassoons = 3, horns = 4, trumpets = 5, trombones = 6, harp = 9, violas = 13,
              cellos = 14, doubleBasses = 15, piccolo = 19, horns34 = 44;

int64_t endOf (const Note& n)
{
    // Widened before adding, so a late start plus a long length cannot overflow 32 bits.
    return (int64_t) n.start + n.length;
}

// Positions of the notes in start order, list order kept among equal starts.
std::vector<size_t> startOrder (const NoteList& notes)
{
    // Sorting positions leaves the list itself as it is. Starts of 480, 0 and 480 give the order
    // 1, 0, 2.
    std::vector<size_t> order (notes.size());
    std::iota (order.begin(), order.end(), size_t{ 0 });
    std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return notes[a].start < notes[b].start; });
    return order;
}

int levelAtTick (const RefinementState& r, int32_t tick)
{
    // The level is looked up by bar, so a note in the middle of a bar takes the level of that
    // bar's section.
    return sectionLevelAtBar (r.w.plan, barIndexAtTick (r.w.barMap, tick));
}

int lowerByOctavesTo (int pitch, int ceiling)
{
    // Whole octaves keep the pitch class: 98 with a ceiling of 91 becomes 86, and a pitch at or
    // under the ceiling stays.
    while (pitch > ceiling)
        pitch -= 12;
    return pitch;
}

// A cello, viola or bassoon note sounding at the note's start plays its class
// one or two octaves up.
bool bassDoubledAbove (const NotesByTime& above, const Note& note)
{
    // The window is one tick wide, so a note that enters later under a held bass does not count.
    // Of the distances 12 to 24, the pitch class test leaves just 12 and 24.
    return above.anyOverlapping (note.start, (int64_t) note.start + 1,
                                 [&] (const Note& n)
                                 {
                                     const int d = n.pitch - note.pitch;
                                     return d >= 12 && d <= 24 && pitchClassOf (d) == 0;
                                 });
}

bool isExcludedFromDoubling (int part, bool brass)
{
    // For the brass question only horns, trumpets and trombones count as cover. Otherwise part 8,
    // the melody guide and percussion are passed over, and the rest count.
    if (brass)
        return !(part == 4 || part == 5 || part == 6 || part == 44);
    return part == 8 || part == melodyGuidePart || isPercussionPart (part);
}

// Another part already covers the note for half its length, with its class
// up to an octave above (the brass: its exact pitch).
bool doubledByOtherPart (const std::vector<NotesByTime>& byPart, int ownPart, const Note& note, bool brass)
{
    for (int p = 0; p < (int) byPart.size(); ++p)
    {
        if (p == ownPart || isExcludedFromDoubling (p, brass))
            continue;
        const bool covered = byPart[(size_t) p].anyOverlapping (
            note.start, endOf (note),
            [&] (const Note& n)
            {
                // One note must cover half the length alone; shorter ones are not added up. For a
                // note from 0 to 480, another from 240 to 720 overlaps by 240 and is just enough.
                const int64_t overlap = std::min (endOf (n), endOf (note)) - std::max (n.start, note.start);
                const int d = n.pitch - note.pitch;
                const bool placed = brass ? d == 0 : d >= 0 && d <= 12 && pitchClassOf (d) == 0;
                return placed && overlap * 2 >= note.length;
            });
        if (covered)
            return true;
    }
    return false;
}
} // namespace

void writeTromboneFifthsAndTrumpetSupport (RefinementState& r)
{
    const NotesByTime melody (r.melody());
    const bool march = r.w.style == 8;
    for (const auto& span : r.spans)
    {
        const TickWindow window = spanWindow (r, span);
        if (span.level != 2 || window.empty())
            continue;
        NoteList& bones = r.part (trombones);
        NoteList fifths;
        for (const auto& n : bones)
        {
            // Only pitches 45 to 65 qualify, so the added fifth lies between 52 and 72.
            if (n.start < window.from || n.start >= window.to || n.pitch < 45 || n.pitch + 7 > 72)
                continue;
            // A different pitch at the same start already makes a chord, and a fifth on top would
            // thicken it. The new fifths wait in their own list because growing the trombone list
            // here would invalidate the loop and disturb this test.
            const bool chord = std::any_of (bones.begin(), bones.end(),
                                            [&] (const Note& o) { return o.start == n.start && o.pitch != n.pitch; });
            if (chord)
                continue;
            Note fifth = n;
            fifth.pitch = n.pitch + 7;
            fifths.push_back (fifth);
        }
        bones.insert (bones.end(), fifths.begin(), fifths.end());

        NoteList& trumpetNotes = r.part (trumpets);
        NoteList support;
        for (auto& n : trumpetNotes)
        {
            if (n.start < window.from || n.start >= window.to)
                continue;
            // A trumpet note off the melody's pitch class, or with no melody sounding, gets no
            // support. In the march it drops an octave if it stays above 51: 64 becomes 52, while
            // 63 stays.
            const int m = melodyPitchAt (melody, n.start);
            if (m < 0 || pitchClassOf (m) != pitchClassOf (n.pitch))
            {
                if (march && n.pitch - 12 > 51)
                    n.pitch -= 12;
                continue;
            }
            const Chord* chord = chordAtOrFirst (r.w.chords, n.start);
            if (n.pitch <= 66 || chord == nullptr)
                continue;
            const ChordTones tones = chordTones (*chord);
            // Searches downwards from a minor third, so the nearest chord tone wins. Under 72 with
            // chord tones 0, 4 and 7, distances 3 and 4 fail and distance 5 gives 67. Nothing at
            // 59 or lower is taken, so a note may end up without support.
            for (int d = 3; d <= 9; ++d)
            {
                const int q = n.pitch - d, pc = pitchClassOf (q);
                if (q > 59 && (pc == tones.root || pc == tones.third || pc == tones.fifth))
                {
                    Note below = n;
                    below.pitch = q;
                    below.velocity = std::max (30, n.velocity - 6);
                    support.push_back (below);
                    break;
                }
            }
        }
        trumpetNotes.insert (trumpetNotes.end(), support.begin(), support.end());

        if (march)
            for (int p : { 24, 27 })
                for (auto& n : r.part (p))
                    if (n.start >= window.from && n.start < window.to)
                        n.velocity = std::min (127, n.velocity + 6);
    }
    // The additions were appended at the end of each list, so start order is restored once after
    // the last span.
    sortByStart (r.part (trombones));
    sortByStart (r.part (trumpets));
}

void reinforceBass (RefinementState& r)
{
    // The three upper lists stay unchanged until the loop ends, so each bass note is judged
    // against the same texture. A bass note is dropped, kept as it is, or kept with a new doubling
    // above it.
    const NotesByTime above ({ &r.part (cellos), &r.part (violas), &r.part (bassoons) });
    NoteList kept, forViolas, forBassoons;
    for (const auto& n : r.part (doubleBasses))
    {
        const SectionSpan* span = nullptr;
        for (const auto& s : r.spans)
            if (n.start >= s.start && n.start < s.end)
            {
                span = &s;
                break;
            }
        const bool doubled = bassDoubledAbove (above, n);
        const int32_t bar = barIndexAtTick (r.w.barMap, n.start);
        // A quiet section loses a bass note only if an upper part already doubles it and
        // chordHasBassAt finds no bass for the chord. The last two bars keep theirs: a section of
        // 8 bars from bar 8 can lose notes in bars 8 to 13. Notes outside every span are kept.
        if (span != nullptr && span->level == 0 && doubled && bar < span->firstBar + span->bars - 2 &&
            !chordHasBassAt (r.w.chords, n.start))
            continue;
        kept.push_back (n);
        if (doubled)
            continue;
        const bool quiet = span != nullptr && span->level == 0;
        // One octave up is preferred, two if that lies too low. Bass pitch 28 becomes 52 for
        // violas in a quiet section, since 40 is under 48, but 40 for bassoons elsewhere. A result
        // above 67 or 62 gives no doubling.
        int p = n.pitch + 12;
        if (p < (quiet ? 48 : 36))
            p = n.pitch + 24;
        if (p > (quiet ? 67 : 62))
            continue;
        Note doubling = n;
        doubling.pitch = p;
        doubling.velocity = std::max (35, n.velocity - 10);
        doubling.part = quiet ? violas : bassoons;
        (quiet ? forViolas : forBassoons).push_back (doubling);
    }
    r.part (doubleBasses) = std::move (kept);

    NoteList& violaNotes = r.part (violas);
    const NotesByTime added (forViolas);
    // Viola notes that overlap a new doubling are removed whole. This must come before the
    // insertion, or the doublings would match themselves and vanish too. Bassoons keep their own
    // notes.
    std::erase_if (violaNotes, [&] (const Note& v)
                   { return added.anyOverlapping (v.start, endOf (v), [] (const Note&) { return true; }); });
    violaNotes.insert (violaNotes.end(), forViolas.begin(), forViolas.end());
    r.part (bassoons).insert (r.part (bassoons).end(), forBassoons.begin(), forBassoons.end());
    sortByStart (violaNotes);
    sortByStart (r.part (bassoons));
}

void keepFlutesAboveOboes (RefinementState& r)
{
    const NotesByTime melody (r.melody());
    NoteList& oboeNotes = r.part (oboes);
    const auto order = startOrder (oboeNotes);
    for (auto& f : r.part (flutes))
    {
        // Melody notes stay with the instrument that has them, so neither a flute nor an oboe on
        // the melody's pitch class is swapped.
        if (sharesMelodyPitchClass (melody, f))
            continue;
        // The binary search needs the oboes by start, which order supplies. Swaps change pitches
        // but not starts, so order stays valid throughout.
        auto at = std::lower_bound (order.begin(), order.end(), f.start,
                                    [&] (size_t i, int32_t t) { return oboeNotes[i].start < t; });
        for (; at != order.end() && oboeNotes[*at].start == f.start; ++at)
        {
            Note& o = oboeNotes[*at];
            // With flute 70 under oboe 74, the two trade pitches. The limits apply to the pitch
            // each one receives: at most 96 for the flute, at least 58 for the oboe. One swap per
            // flute note is the limit.
            if (f.pitch < o.pitch && !sharesMelodyPitchClass (melody, o) && o.pitch <= 96 && f.pitch > 57)
            {
                std::swap (f.pitch, o.pitch);
                break;
            }
        }
    }
}

void repairHornRegister (RefinementState& r)
{
    const auto ensemble = styleEnsembleParts (r.w.style);
    const auto holds = [&] (int part) { return containsValue (ensemble, part); };
    std::vector<NotesByTime> byPart;
    byPart.reserve (r.w.parts.size());
    for (const auto& part : r.w.parts)
        byPart.emplace_back (part);
    NoteList toBassoons, toHorns, toHorns34, toTrumpets;
    for (int part : { horns, horns34 })
    {
        for (auto& n : r.part (part))
        {
            // High notes are a concern only in sections at level 2, low ones at any level.
            const bool high = n.pitch > 72 && levelAtTick (r, n.start) == 2;
            const bool low = n.pitch < 48;
            if (!high && !low)
                continue;
            // A note that is already covered needs no help. High notes ask the brass for the same
            // pitch; low notes ask the other parts for the pitch or its octave above.
            if (doubledByOtherPart (byPart, part, n, high))
                continue;
            Note copy = n;
            copy.velocity = std::max (30, n.velocity - 6);
            if (low)
            {
                // The horn keeps its low note if bassoons belong to the style's ensemble and are
                // silent for its whole length; they then get a softer copy. Otherwise the horn
                // itself moves up an octave.
                const bool bassoonFree =
                    !byPart[(size_t) bassoons].anyOverlapping (n.start, endOf (n), [] (const Note&) { return true; });
                if (holds (bassoons) && bassoonFree)
                {
                    // The low horns reach below the bassoons.
                    copy.part = bassoons;
                    if (const auto* info = partInfo (bassoons))
                        copy.pitch = foldIntoRange (copy.pitch, info->lowNote, info->highNote);
                    toBassoons.push_back (copy);
                }
                else
                    n.pitch += 12;
                continue;
            }
            // A high note is shared with the other horn pair, or else with the trumpets; with
            // neither in the ensemble it drops an octave, such as 75 to 63. Copies wait in
            // separate lists, so the second pair's loop does not take the first pair's copies for
            // its own notes.
            const int other = part == horns ? horns34 : horns;
            if (holds (other))
            {
                copy.part = other;
                (other == horns ? toHorns : toHorns34).push_back (copy);
            }
            else if (holds (trumpets))
            {
                copy.part = trumpets;
                toTrumpets.push_back (copy);
            }
            else
                n.pitch -= 12;
        }
        // The second pair asks about the first as it now stands.
        byPart[(size_t) part] = NotesByTime (r.part (part));
    }
    for (auto [part, notes] : { std::pair{ bassoons, &toBassoons }, std::pair{ horns, &toHorns },
                                std::pair{ horns34, &toHorns34 }, std::pair{ trumpets, &toTrumpets } })
    {
        r.part (part).insert (r.part (part).end(), notes->begin(), notes->end());
        sortByStart (r.part (part));
    }
}

void keepBrassUnderHorns (RefinementState& r)
{
    const NotesByTime hornNotes ({ &r.part (horns), &r.part (horns34) });
    const NotesByTime melody (r.melody());
    for (int part : { trumpets, trombones })
        for (auto& n : r.part (part))
        {
            if (levelAtTick (r, n.start) != 2)
                continue;
            // A negative value means there is no horn to compare with, and the note keeps its
            // velocity. Trumpets on the melody's pitch class are spared too, trombones are not.
            const int h = hornVelocityAt (hornNotes, n);
            if (h < 0 || (part == trumpets && sharesMelodyPitchClass (melody, n)))
                continue;
            // The lower of the two limits applies, with a floor of 30. With horns at 90, a note at
            // 100 becomes 84; with horns at 100, a note at 90 becomes 78, though it was already
            // softer.
            n.velocity = std::max (30, std::min (h - 6, n.velocity - 12));
        }
}

void liftDoubleBassUnderMinor (RefinementState& r)
{
    for (auto& n : r.part (doubleBasses))
    {
        if (n.pitch >= 36 || levelAtTick (r, n.start) != 0)
            continue;
        const Chord* chord = chordAtTick (r.w.chords, n.start);
        if (chord == nullptr || !chord->minor)
            continue;
        // Lifted notes end between 36 and 47, so 28 becomes 40.
        while (n.pitch < 36)
            n.pitch += 12;
    }
}

void limitHarpAndPiccolo (RefinementState& r)
{
    // Kept at 1 or more, so a very small ppq cannot cut notes to nothing.
    const int32_t eighth = std::max (1, r.w.ppq / 2);
    NoteList& harpNotes = r.part (harp);
    for (auto& n : harpNotes)
    {
        // The pitch is lowered before the length is judged: 98 becomes 86 and is shortened, while
        // 96 becomes 84 and keeps its length.
        n.pitch = lowerByOctavesTo (n.pitch, 91);
        if (n.pitch > 84)
            n.length = std::min (n.length, eighth);
    }

    const auto order = startOrder (harpNotes);
    // Notes are only flagged for now, because erasing them here would shift the positions stored
    // in order.
    std::vector<char> removed (harpNotes.size(), 0);
    for (size_t i = 0; i < order.size();)
    {
        size_t j = i;
        while (j < order.size() && harpNotes[order[j]].start == harpNotes[order[i]].start)
            ++j;
        if (j - i >= 2)
        {
            std::vector<size_t> group (order.begin() + (std::ptrdiff_t) i, order.begin() + (std::ptrdiff_t) j);
            std::stable_sort (group.begin(), group.end(),
                              [&] (size_t a, size_t b) { return harpNotes[a].pitch < harpNotes[b].pitch; });
            const size_t n = group.size();
            // Keeps the four lowest and four highest of a large chord. With ten notes, the fifth
            // and sixth go.
            if (n > 8)
                for (size_t k = 4; k + 4 < n; ++k)
                    removed[group[k]] = 1;
            std::vector<size_t> rest;
            for (size_t g : group)
                if (!removed[g])
                    rest.push_back (g);
            // Measured on what the first thinning left, which is at least two notes. A note goes
            // only if it is more than 16 semitones from both ends: between 40 and 80, that means
            // 57 to 63.
            const int lowest = harpNotes[rest.front()].pitch, highest = harpNotes[rest.back()].pitch;
            for (size_t g : rest)
                if (harpNotes[g].pitch - lowest > 16 && highest - harpNotes[g].pitch > 16)
                    removed[g] = 1;
        }
        i = j;
    }
    // The flags follow list order, so k has to advance once per note, including the notes that
    // stay.
    size_t k = 0;
    std::erase_if (harpNotes, [&] (const Note&) { return removed[k++] != 0; });

    for (auto& n : r.part (piccolo))
        n.pitch = lowerByOctavesTo (n.pitch, 96);
}
