/*
 * Writes the accompaniment of guitar, electric bass, saxophones and flugelhorn for certain styles
 * into the existing part lists. writeBandComping works in stages: the bass copy, a pattern for
 * each chord, then harmony and doublings taken from the melody or another part. The notes mostly
 * pass through add, which drops those for a part the score lacks and appends without sorting. For
 * that reason the lists written that way are sorted once at the end.
 */
#include "orchestration/writer/BandComping.h"

#include "harmony/ChordVoicing.h"
#include "model/libbase/PartCatalogue.h"
#include "orchestration/writer/PartsBarsSections.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace
{
// Positions in the parts vector, also stored in the part field of each note.
constexpr int altoSax = 36, tenorSax = 37, baritoneSax = 38, guitar = 39, electricBass = 40, flugelhorn = 43;

int64_t endOf (const Note& n)
{
    return (int64_t) n.start + n.length;
}

void add (std::vector<NoteList>& parts, int part, int pitch, int64_t start, int64_t length, int velocity)
{
    // The cast turns a negative index into a huge one, so this test covers both ends. Callers may
    // therefore write for a part that is not there, or with a length that came out as zero or
    // less.
    if ((size_t) part >= parts.size() || length <= 0)
        return;
    Note n;
    n.pitch = std::clamp (pitch, 0, 127);
    n.start = (int32_t) start;
    n.length = (int32_t) std::max<int64_t> (1, length);
    n.velocity = std::clamp (velocity, 1, 127);
    n.part = part;
    n.articulation = 0;
    parts[(size_t) part].push_back (n);
}

// The saxophone harmony's windows reach past the tenor's and the alto's own
// ranges; what they cannot play moves by octaves into them.
int intoSaxophone (int part, int pitch, int low, int high)
{
    // The window comes first and the part's own range second, so where the two disagree the
    // playable range wins. A part without catalogue data keeps the window's result.
    pitch = foldIntoRange (pitch, low, high);
    if (const auto* info = partInfo (part))
        pitch = foldIntoRange (pitch, info->lowNote, info->highNote);
    return pitch;
}

const NoteList& partOrEmpty (const std::vector<NoteList>& parts, int part)
{
    // Static, so the returned reference stays valid when the part does not exist.
    static const NoteList none;
    return (size_t) part < parts.size() ? parts[(size_t) part] : none;
}

// The two guitar voices of the chord before, carried by the caller from one chord to the next;
// known stays false until a chord has been voiced.
struct ShellPair
{
    bool known = false;
    int a = 0, b = 0;
};

// Guitar strokes on the beat with third, seventh or fifth, and root, the first two led smoothly
// from the chord before, plus the root on the baritone.
void jazzChord (std::vector<NoteList>& parts, const Chord& chord, const ChordTones& t, int64_t w, int64_t e, int beat,
                ShellPair& previous)
{
    // A planned chord that is not dominant starts a fresh voicing around pitch 58.
    if (chord.planned && !chord.dominant)
        previous.known = false;
    const int third = t.third;
    // A chord without a seventh uses its fifth as the second voice.
    const int other = t.hasSeventh ? t.seventh : t.fifth;
    int a = nearestPitchOfClass (third, 58, 52, 66);
    int b = nearestPitchOfClass (other, 58, 52, 66);
    if (previous.known)
    {
        // p and q keep each voice on its role, x and y swap the roles, and the smaller total
        // movement wins. From Dm7 with 53 and 60 to G7, keeping the roles gives 59 and 65, 11
        // semitones in all; swapping gives 53 and 59, just 1. Equal p and q would merge the
        // voices, so that also selects the swap.
        const int p = nearestPitchOfClass (third, previous.a, 52, 66);
        const int q = nearestPitchOfClass (other, previous.b, 52, 66);
        const int x = nearestPitchOfClass (third, previous.b, 52, 66);
        const int y = nearestPitchOfClass (other, previous.a, 52, 66);
        if (std::abs (x - previous.b) + std::abs (y - previous.a) <
                std::abs (q - previous.b) + std::abs (p - previous.a) ||
            p == q)
        {
            // Crossed: the voice on a takes the other class, the voice on b the third.
            if (x != y)
            {
                a = y;
                b = x;
            }
        }
        else
        {
            a = p;
            b = q;
        }
    }
    // Stored after the choice, since the comparison above needs the pitches of the chord before.
    previous = { true, a, b };
    const int root = nearestPitchOfClass (t.root, 58, 52, 66);
    for (int64_t at = w; at < e; at += beat)
    {
        // Four fifths of a beat leaves a gap between strokes: 384 ticks of 480. The last stroke is
        // cut at the chord's end.
        const int64_t length = std::min<int64_t> (e - at, beat * 4 / 5);
        const int velocity = at == w ? 70 : 62;
        add (parts, guitar, a, at, length, velocity);
        add (parts, guitar, b, at, length, velocity);
        add (parts, guitar, root, at, length, velocity);
    }
    for (int64_t at = w; at < e; at += 2LL * beat)
    {
        // Ends 20 ticks early to separate repeated roots; a remainder of 20 ticks or less gives no
        // note.
        const int64_t length = std::min<int64_t> (e - at, 2LL * beat) - 20;
        if (length > 0)
            add (parts, baritoneSax, nearestPitchOfClass (t.root, 45, 36, 55), at, length, 74);
    }
}

void strum (std::vector<NoteList>& parts, const BarMap& barMap, const ChordTones& t, int64_t w, int64_t e, int beat,
            int half, Style style)
{
    for (int64_t x = w; x < e; x += half)
    {
        const int bar = barIndexAtTick (barMap, (int32_t) x);
        const int64_t barStart = barMap.barStarts.empty() ? 0 : barStartTick (barMap, bar);
        // Strong strokes fall on the bar's start and on whole beats counted from the chord's
        // start, so a chord entering off the beat carries its own pulse.
        const bool strong = x < 1 || x == barStart || (x - w) % beat == 0;
        // Style 19 leaves the weak strokes out of the first half of the bar.
        if (style == 19 && !strong && x - barStart < barLengthAtTick (barMap, x) / 2)
            continue;
        const int64_t length = std::min<int64_t> (e - x, half);
        if (strong)
        {
            int previous = nearestPitchOfClass (t.root, 44, 41, 52);
            add (parts, guitar, previous, x, length, 78);
            for (int cls : { t.fifth, t.root, t.third, t.fifth })
            {
                // Each note is sought above the one before and within an octave of it, so the
                // strum climbs without repeating a pitch. A C major chord gives 48, 55, 60, 64 and
                // 67.
                previous = nearestPitchOfClass (cls, previous + 4, previous + 1, previous + 12);
                add (parts, guitar, previous, x, length, 78);
            }
        }
        else
            for (int cls : { t.fifth, t.root, t.third })
                add (parts, guitar, nearestPitchOfClass (cls, 64, 57, 72), x, length, 62);
    }
}

const Chord& chordAt (const ChordList& chords, int64_t tick)
{
    // Takes the last chord listed that starts at or before the tick, or the first chord when none
    // does. The list must not be empty, which writeBandComping ensures by returning early.
    const Chord* found = &chords.front();
    for (const auto& c : chords)
        if (c.start <= tick)
            found = &c;
    return *found;
}

bool hasClass (int p, std::initializer_list<int> classes)
{
    for (int c : classes)
        if (pitchClassOf (p) == c)
            return true;
    return false;
}

// Saxophone harmony under the melody: jazz voices from the alto's lead, the
// Latin alto a third to a sixth under the melody.
void saxophoneHarmony (std::vector<NoteList>& parts, const ChordList& chords, const BarMap& barMap, Style style,
                       int beat, const std::vector<int>& barLevels)
{
    const int target = style == 17 ? tenorSax : altoSax;
    std::map<int32_t, std::pair<int, int>> lead; // start -> pitch, velocity of the alto
    // emplace keeps the first alto note at a tick, so a second one starting there is ignored.
    if (style == 17)
        for (const auto& n : partOrEmpty (parts, altoSax))
            lead.emplace (n.start, std::make_pair (n.pitch, n.velocity));
    NoteList baritone;
    const NoteList melody = partOrEmpty (parts, melodyGuidePart);
    for (const auto& m : melody)
    {
        const Chord& chord = chordAt (chords, m.start);
        const int r = chordRootPitchClass (chord), t = chordThirdPitchClass (chord);
        const int f = pitchClassOf (r + chord.fifthInterval), s = chordSeventhPitchClass (chord);
        const auto found = lead.find (m.start);
        // The harmony hangs from the alto where it starts together with the melody note, otherwise
        // from the melody itself.
        const int y = found != lead.end() ? found->second.first : m.pitch;
        const int bar = barIndexAtTick (barMap, m.start);
        // A bar without an entry in barLevels is treated as level 1.
        const int level = bar >= 0 && bar < (int) barLevels.size() ? barLevels[(size_t) bar] : 1;
        const bool long_ = m.length >= beat;
        bool done = false;
        // One tenor note 9 to 16 semitones below the lead, third or seventh first, root or fifth
        // only if neither fits. Under 72 on C7 the first match is 14 below, pitch 58.
        if (style == 17 && long_ && level == 1)
        {
            const int v = found != lead.end() ? found->second.second : m.velocity;
            int pitch = -1;
            for (int d = 9; d <= 16 && pitch < 0; ++d)
                if (pitchClassOf (y - d) == t || (chord.seventh && pitchClassOf (y - d) == s))
                    pitch = y - d;
            for (int d = 9; d <= 16 && pitch < 0; ++d)
                if (hasClass (y - d, { r, f }))
                    pitch = y - d;
            if (pitch >= 0)
                add (parts, tenorSax, foldIntoRange (pitch, 44, 76), m.start, m.length,
                     std::min (127, std::max (30, v - 14)));
            // Set whether or not a pitch was found, so the plain rule below does not run for this
            // note.
            done = true;
        }
        else if (style == 17 && long_)
        {
            // Collects up to three chord tones within 11 semitones below the lead, skipping one
            // directly a semitone under the last pick. Under 72 on C7 these are 70, 67 and 64.
            std::vector<int> picks;
            for (int d = 1; d <= 11 && picks.size() < 3; ++d)
            {
                const int p = y - d;
                const bool tone = hasClass (p, { r, t, f }) || (chord.seventh && pitchClassOf (p) == s);
                if (pitchClassOf (p) != pitchClassOf (y) && tone && (picks.empty() || picks.back() - 1 != p))
                    picks.push_back (p);
            }
            // With two picks the octave below the lead completes the voicing: 67, 64 and 60 under
            // 72 on a C triad. With fewer, the note falls through to the plain rule.
            if (picks.size() < 3)
                picks.push_back (y - 12);
            if (picks.size() >= 3)
            {
                const int v = m.velocity;
                // The lower voices sit 10 below the melody's velocity, or at 38 when it is soft:
                // 80 gives 70, 45 gives 38.
                const int lower = v - 8 > 40 ? v - 10 : 38;
                add (parts, tenorSax, intoSaxophone (tenorSax, picks[1], 44, 80), m.start, m.length,
                     std::min (127, std::max (40, v - 8)));
                add (parts, tenorSax, intoSaxophone (tenorSax, picks[2], 44, 80), m.start, m.length, lower);
                // The top pick goes an octave down to the baritone, but only within 36 to 62. It
                // is gathered apart because the baritone's comping is thinned out around these
                // notes after the loop.
                const int low = picks[0] - 12;
                if (low >= 36 && low <= 62)
                {
                    Note n;
                    n.pitch = low;
                    n.start = m.start;
                    n.length = m.length;
                    n.velocity = std::clamp (lower, 1, 127);
                    n.part = baritoneSax;
                    baritone.push_back (n);
                }
                done = true;
            }
        }
        if (done)
            continue;
        if (style == 17 && level == 1 && !long_)
            continue; // a short note at level 1 gets no harmony
        // The plain rule takes the nearest chord tone 3 to 8 semitones below, and 9 only as a last
        // resort: under 76 on a C chord it is 72. If none fits, no note is added.
        int pitch = -1;
        for (int d = 3; d <= 8 && pitch < 0; ++d)
            if (hasClass (y - d, { r, t, f }))
                pitch = y - d;
        if (pitch < 0 && hasClass (y - 9, { r, t, f }))
            pitch = y - 9;
        if (pitch >= 0)
            add (parts, target, intoSaxophone (target, pitch, 44, 80), m.start, m.length,
                 std::min (127, std::max (40, m.velocity - 8)));
    }
    if (!baritone.empty() && (size_t) baritoneSax < parts.size())
    {
        auto& part = parts[(size_t) baritoneSax];
        // Comping notes that overlap the new baritone notes give way to them; notes that only
        // touch end to start remain.
        part.erase (std::remove_if (part.begin(), part.end(),
                                    [&] (const Note& x)
                                    {
                                        for (const auto& b : baritone)
                                            if (x.start < endOf (b) && b.start < endOf (x))
                                                return true;
                                        return false;
                                    }),
                    part.end());
        part.insert (part.end(), baritone.begin(), baritone.end());
    }
}

// Copies of a part's notes into another, moved by octaves into a window.
void doubleInto (std::vector<NoteList>& parts, int from, int to, int shift, int low, int high, int velocityDrop)
{
    // A copy, so the loop stays valid even if from and to name the same part.
    const NoteList source = partOrEmpty (parts, from);
    for (const auto& n : source)
        add (parts, to, foldIntoRange (n.pitch + shift, low, high), n.start, n.length,
             std::min (127, std::max (40, n.velocity - velocityDrop)));
}
} // namespace

int32_t barLengthAtTick (const BarMap& barMap, int64_t tick)
{
    if (barMap.barStarts.empty())
        return 1920;
    // Clamped before narrowing so a tick beyond 32 bits cannot wrap. The index is then held to the
    // map, so ticks outside it use the first or last bar's length; a map without bars gives 1920.
    const int32_t bar = barIndexAtTick (barMap, (int32_t) std::clamp<int64_t> (tick, INT32_MIN, INT32_MAX));
    return barLengthAt (barMap, std::clamp (bar, 0, (int32_t) barMap.barStarts.size() - 1));
}

// The stages depend on their order: saxophoneHarmony removes baritone notes that jazzChord wrote,
// so the chord patterns must come before it. The melody must be in the parts beforehand, and for
// style 17 any alto lead too.
void writeBandComping (std::vector<NoteList>& parts, const ChordList& chords, const BarMap& barMap, Style style,
                       int division, const std::vector<int>& barLevels)
{
    if (chords.empty())
        return;
    // The floors at 1 keep the loops advancing, since a step of zero would never end them.
    const int beat = std::max (1, division);
    const int half = std::max (1, division / 2);
    const int sixteenth = std::max (1, division / 4);

    // 1. The electric bass doubles the double basses.
    if ((style == 15 || style == 16 || style == 18 || style == 20 || style == 21) &&
        (size_t) electricBass < parts.size())
    {
        auto& bass = parts[(size_t) electricBass];
        // Cleared first, so this part is replaced while the others are added to. It keeps the
        // order of its source and is not sorted below.
        bass.clear();
        for (auto n : partOrEmpty (parts, 15))
        {
            n.pitch = foldIntoRange (n.pitch, 28, 55);
            n.part = electricBass;
            bass.push_back (n);
        }
    }

    // 2. Per chord.
    ShellPair shells;
    for (const auto& chord : chords)
    {
        const int64_t w = chord.start;
        const int64_t e = w + chord.length;
        const auto t = chordTones (chord);
        switch (style)
        {
        case 17:
            // The shells link each chord to the one before, so the chords have to be visited in
            // order.
            jazzChord (parts, chord, t, w, e, beat, shells);
            break;
        case 18:
            for (int64_t at = w, j = 0; at < e; at += beat, ++j)
            {
                const int64_t length = std::min<int64_t> (e - at, beat * 3 / 4);
                const int x = nearestPitchOfClass (t.root, 45, 40, 52);
                add (parts, guitar, x, at, length, 76);
                // The upper note alternates between 7 and 9 semitones above the root, beginning
                // with 7 at each chord. On root 45 that is 52, then 54.
                add (parts, guitar, x + (j % 2 == 0 ? 7 : 9), at, length, 72);
            }
            break;
        case 20:
        {
            for (int bar = barIndexAtTick (barMap, (int32_t) w); bar < (int) barMap.barStarts.size(); ++bar)
            {
                const int64_t barStart = barStartTick (barMap, bar);
                if (barStart >= e)
                    break;
                const int64_t barEnd = barStart + barLengthAt (barMap, bar);
                // Steps of a quarter beat counted from the bar, not the chord. With a beat of 480
                // they fall at 0, 360, 720, 960, 1320 and 1680.
                for (int k : { 0, 3, 6, 8, 11, 14 })
                {
                    const int64_t at = barStart + (int64_t) k * sixteenth;
                    // A chord entering mid-bar takes only the stabs from its start on, and a bar
                    // of 1440 ticks loses the one at 1680.
                    if (at < w || at >= e || at >= barEnd)
                        continue;
                    const int velocity = k == 0 ? 84 : 70;
                    // A stab never shorter than a tick, whatever the division.
                    const int64_t length = std::max (1, sixteenth / 2);
                    for (int cls : { t.third, t.hasSeventh ? t.seventh : t.fifth, t.root })
                        add (parts, guitar, nearestPitchOfClass (cls, 66, 60, 74), at, length, velocity);
                }
            }
            break;
        }
        case 22:
            // Starts one beat in and moves by two, so a chord of 1920 ticks with a beat of 480 is
            // answered at 480 and 1440. A chord no longer than one beat gets only the held
            // flugelhorn note.
            for (int64_t at = w + beat; at < e; at += 2LL * beat)
            {
                const int64_t length = std::min<int64_t> (e - at, beat / 2);
                add (parts, altoSax, nearestPitchOfClass (t.third, 66, 58, 74), at, length, 76);
                add (parts, tenorSax, nearestPitchOfClass (t.fifth, 58, 50, 64), at, length, 74);
            }
            add (parts, flugelhorn, nearestPitchOfClass (t.third, 63, 55, 70), w, e - w, 64);
            break;
        case 16:
        case 19:
            strum (parts, barMap, t, w, e, beat, half, style);
            break;
        default:
            break;
        }
    }

    // 3. Saxophone harmony under the melody.
    if (style == 17 || style == 21)
        saxophoneHarmony (parts, chords, barMap, style, beat, barLevels);
    // 4. The tenor an octave under the melody.
    if (style == 20 || style == 21)
        doubleInto (parts, melodyGuidePart, tenorSax, -12, 44, 76, 6);
    // 5. The baritone an octave over the tuba.
    if (style == 22)
        doubleInto (parts, 7, baritoneSax, 12, 36, 62, 8);

    // The stages append one after another, so a list may be out of start order until this point.
    for (int part : { guitar, altoSax, tenorSax, baritoneSax, flugelhorn })
        if ((size_t) part < parts.size())
            sortByStart (parts[(size_t) part]);
}
