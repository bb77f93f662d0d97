// The four-part chorale of style 0: soprano in violins I, alto, tenor and bass
// in violins II, violas and cellos, the basses an octave under the cellos.

#include "form/FormFitting.h"
#include "form/ScaleType.h"
#include "model/libbase/PartCatalogue.h"
#include "orchestration/writer/PartWriterHelpers.h"
#include "orchestration/writer/PartWriterStages.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace
{
// Alto, tenor and bass must stay consecutive: the passing-tone memory is indexed by part minus
// alto. PassingCheck also relies on a larger number meaning a lower voice.
constexpr int soprano = 11, alto = 12, tenor = 13, bass = 14, doubleBass = 15;

// One pitch for each of the four voices, with -1 for a voice that has not been set.
struct Voices
{
    int soprano = -1, alto = -1, tenor = -1, bass = -1;
};

bool startsInside (const Note& n, int start, int end)
{
    return n.start > start && n.start < end;
}

// The earliest melody note starting inside the chord (after its first tick)
// that passes the test; nullptr when none.
template <typename Test> const Note* earliestInside (const NoteList& melody, int start, int end, Test test)
{
    const Note* best = nullptr;
    for (const auto& n : melody)
        if (startsInside (n, start, end) && test (n) && (best == nullptr || n.start < best->start))
            best = &n;
    return best;
}

// Picks the soprano pitch the other voices are fitted to: the note held at the chord's start, else
// the first one starting inside it, else 72. If that pitch is foreign to the chord, the first
// chord tone starting later in the chord replaces it; without one the foreign pitch stays.
int sopranoOf (const NoteList& melody, const ChordContext& c, const std::array<int, 4>& tones, int toneCount)
{
    int pitch = 72;
    const auto holding = std::find_if (
        melody.begin(), melody.end(),
        [&] (const Note& n) { return n.start <= c.start && (int64_t) c.start < (int64_t) n.start + n.length; });
    if (holding != melody.end())
        pitch = holding->pitch;
    else if (const Note* later = earliestInside (melody, c.start, c.end, [] (const Note&) { return true; }))
        pitch = later->pitch;
    if (!isInPitchClassSet (toneCount, tones, pitch))
        if (const Note* tone = earliestInside (
                melody, c.start, c.end, [&] (const Note& n) { return isInPitchClassSet (toneCount, tones, n.pitch); }))
            pitch = tone->pitch;
    return pitch;
}

// The shared length in ticks, zero or negative when the note and the chord do not overlap. The
// note's end is computed in 64 bits so that a late start plus a long length cannot overflow.
int64_t overlapWith (const Note& n, const ChordContext& c)
{
    return std::min<int64_t> (c.end, (int64_t) n.start + n.length) - std::max (c.start, n.start);
}

// Below the soprano and every melody note heard for half a beat, and no
// higher than D5.
int altoCeiling (const NoteList& melody, const ChordContext& c, int sopranoPitch, int ppq)
{
    int lowest = sopranoPitch;
    // Melody notes that share less than half a beat with the chord do not push the alto down, so a
    // short dip in the tune may pass below it.
    for (const auto& n : melody)
        if (overlapWith (n, c) >= ppq / 2)
            lowest = std::min (lowest, n.pitch);
    return std::min (lowest - 1, 74);
}

// The notes of the previous chord that call for a resolution, each pitch class with a flag telling
// whether it applies.
struct Tendencies
{
    bool leading = false, seventh = false;
    int leadingPc = 0, seventhPc = 0;
};

Tendencies tendenciesFrom (const Chord& previous, const Chord& chord)
{
    const int root = chordRootPitchClass (previous);
    Tendencies t;
    // The leading note counts only when a major dominant moves up a fourth. From G to C, root 7
    // plus 5 wraps to 0, the leading note is class 11 and the seventh, 7 + 10, is class 5.
    t.leading = previous.dominant && !previous.minor && chordRootPitchClass (chord) == pitchClassOf (root + 5);
    t.leadingPc = pitchClassOf (root + 4);
    t.seventh = previous.seventh;
    t.seventhPc = pitchClassOf (root + (previous.minor || previous.dominant ? 10 : 11));
    return t;
}

// Scores one combination of alto, tenor and bass under a fixed soprano. It holds the chord context
// by reference, so it must not outlive that context.
struct Search
{
    const ChordContext& c;
    Voices previous;
    int sopranoPitch;
    int toneCount;
    int requiredBass; // -1 when unset
    Tendencies tendencies;

    // Sums the semitones the three lower voices move and adds fixed charges for faults, so the
    // lowest total is the smoothest acceptable voicing. The charges are weighed against each other
    // and against movement: raising one changes which faults the search accepts in exchange.
    int cost (int a, int t, int b) const
    {
        const auto& tones = c.tones;
        const auto& p = previous;
        const int aMove = std::abs (a - p.alto), tMove = std::abs (t - p.tenor), bMove = std::abs (b - p.bass);
        int total = aMove + tMove + bMove;
        if (b < 40)
            total += 3;
        // Soprano to alto and alto to tenor may span an octave before they are charged; the
        // distance from tenor to bass is free.
        if (sopranoPitch - a > 12)
            total += 20;
        if (a - t > 12)
            total += 20;
        if (aMove > 5 || tMove > 5)
            total += 8;
        const auto isThird = [&] (int pitch) { return pitchClassOf (pitch) == tones.third; };
        if (isThird (a) && isThird (sopranoPitch))
            total += 6;
        // The comparisons add up as 0 or 1 each. A chord without its third costs 40, and so does a
        // major dominant with more than one, because its third is the leading note.
        const int thirds = isThird (sopranoPitch) + isThird (a) + isThird (t) + isThird (b);
        if (thirds == 0)
            total += 40;
        if (c.chord.dominant && !c.chord.minor && thirds > 1)
            total += 40;

        const int before[] = { p.soprano, p.alto, p.tenor, p.bass };
        const int after[] = { sopranoPitch, a, t, b };
        // Checks all six pairs of voices, the outer ones included. Each parallel pair costs 200,
        // the largest fixed charge written in this function, though a voicing with one can still
        // win when the others cost more.
        for (int x = 0; x < 4; ++x)
            for (int y = x + 1; y < 4; ++y)
                if (partwriter::isParallelPerfect (before[x], after[x], before[y], after[y]))
                    total += 200;

        // The soprano is left out because its pitch is given by the melody and the search cannot
        // change it.
        const auto& d = tendencies;
        total += tendencyPenalty (d.leading, d.leadingPc, d.seventh, d.seventhPc, p.alto, a);
        total += tendencyPenalty (d.leading, d.leadingPc, d.seventh, d.seventhPc, p.bass, b);
        total += tendencyPenalty (d.leading, d.leadingPc, d.seventh, d.seventhPc, p.tenor, t);

        const bool fifthInBass = pitchClassOf (b) == tones.fifth && tones.fifth != tones.root;
        // With a free bass, inversions are priced: a third reached by one or two semitones adds
        // nothing unless the third is doubled, other moves to it add 4, and a fifth adds 10 or,
        // from 3 semitones on, 40. With a prescribed bass only a fifth reached by more than 2
        // semitones is charged.
        if (requiredBass < 0)
        {
            if (isThird (b))
            {
                if (bMove != 1 && bMove != 2)
                    total += 4;
                if (thirds >= 2)
                    total += 8;
            }
            else if (fifthInBass)
                total += bMove < 3 ? 10 : 40;
        }
        else if (fifthInBass && bMove > 2)
            total += 40;
        return total;
    }
};

// Places the opening chord without a search, since there is nothing to lead from. The voices are
// set from the top down, because each one's upper limit is the voice above it minus one.
Voices firstVoices (int sopranoPitch, int ceiling, const ChordTones& t)
{
    Voices v;
    v.soprano = sopranoPitch;
    v.alto = altoPitchOfClass (t.third, std::min (ceiling, 67), ceiling);
    v.tenor = voicePitchOfClass (t.fifth, 60, 48, std::min (v.alto - 1, 67));
    v.bass = voicePitchOfClass (t.root, 50, 40, std::min (v.tenor - 1, 62));
    return v;
}

// Used when no candidate combination keeps the voices in order. It ignores the previous chord and
// sets third, fifth and root downwards as for an opening chord, but around slightly lower targets.
Voices fallbackVoices (int sopranoPitch, int ceiling, const ChordTones& t)
{
    Voices v;
    v.soprano = sopranoPitch;
    v.alto = altoPitchOfClass (t.third, 65, ceiling);
    v.tenor = voicePitchOfClass (t.fifth, 58, 48, std::min (v.alto - 1, 67));
    v.bass = voicePitchOfClass (t.root, 48, 40, std::min (v.tenor - 1, 62));
    return v;
}

// The primary pitch of every tone, then its octave towards the previous pitch.
template <typename Place>
std::vector<int> candidates (const std::vector<int>& classes, int previous, int low, int high, Place place)
{
    std::vector<int> list;
    for (int pc : classes)
    {
        const int p = place (pc);
        list.push_back (p);
        // The second choice lies on the previous pitch's side: 60 with 64 before offers 72. When
        // the voice can keep its pitch, the alternative is the octave below.
        addCandidatePitch (list, p < previous ? p + 12 : p - 12, low, high);
    }
    return list;
}

// Two neighbouring voices that both move and stand a fifth (or a compound
// fifth) apart before and after.
bool movesInFifths (int upper1, int upper2, int lower1, int lower2)
{
    // A pitch of -1 stands for an unknown voice, and a voice that holds its note cannot form
    // moving fifths.
    if (upper1 < 0 || lower1 < 0 || upper1 == upper2 || lower1 == lower2)
        return false;
    const auto fifth = [] (int upper, int lower) { return upper > lower && (upper - lower) % 12 == 7; };
    return fifth (upper1, lower1) && fifth (upper2, lower2);
}

// What the violins last played before the chord and play at its start:
// the search's soprano can be a later chord tone of the melody.
struct HeardSoprano
{
    int before = -1, now = -1;
};

// Builds a few pitches for each lower voice near its previous one, tries every combination and
// keeps the cheapest. The previous pitches come from the chorale state, so this needs an earlier
// chord to have been written.
Voices laterVoices (const PartWriterState& s, const ChordContext& c, int sopranoPitch, int ceiling,
                    const std::array<int, 4>& tones, int toneCount, HeardSoprano heard)
{
    const Voices p{ s.chorale.soprano, s.chorale.alto, s.chorale.tenor, s.chorale.bass };
    const std::vector<int> classes (tones.begin(), tones.begin() + toneCount);
    const auto altos =
        candidates (classes, p.alto, 55, ceiling, [&] (int pc) { return altoPitchOfClass (pc, p.alto, ceiling); });
    const auto tenors =
        candidates (classes, p.tenor, 48, 67, [&] (int pc) { return nearestPitchOfClassOrLow (pc, p.tenor, 48, 67); });

    // A chord that names its own bass leaves the search no choice of class, only of octave.
    const int required = c.chord.bass >= 0 ? pitchClassOf (c.chord.bass) : -1;
    std::vector<int> bassClasses;
    if (required >= 0)
        bassClasses.push_back (required);
    else
    {
        bassClasses.push_back (c.tones.root);
        // The last chord and planned chords keep their root in the bass; other chords without a
        // prescribed bass may also be inverted. Adding 1 to the index avoids subtracting from an
        // unsigned size.
        const bool lastChord = c.index + 1 >= s.chords.size();
        if (!lastChord && !c.chord.planned)
        {
            bassClasses.push_back (c.tones.third);
            bassClasses.push_back (c.tones.fifth);
        }
    }
    std::vector<int> basses;
    for (int k : bassClasses)
    {
        const int b = nearestPitchOfClassOrLow (k, p.bass, 40, 62);
        basses.push_back (b);
        // The octave alternatives may go down to 36, below the 40 of the first choice; the search
        // charges 3 for using those lowest notes.
        addCandidatePitch (basses, b - 12, 36, 62);
        addCandidatePitch (basses, b + 12, 36, 62);
    }

    const Search search{ c, p, sopranoPitch, toneCount, required, tendenciesFrom (s.chorale.previousChord, c.chord) };
    // The cheapest voicing wins unless it moves neighbouring voices in
    // fifths; then the cheapest one that does not, when there is one.
    const auto inFifths = [&] (int a, int t, int b)
    {
        // The top pair is judged by the pitches the violins actually play, the other pairs by the
        // candidates themselves.
        return movesInFifths (heard.before, heard.now, p.alto, a) || movesInFifths (p.alto, a, p.tenor, t) ||
               movesInFifths (p.tenor, t, p.bass, b);
    };
    Voices best, clean;
    // Two winners are tracked in one pass: the cheapest overall and the cheapest without moving
    // fifths. On equal cost the earlier combination stays, which favours the first choices in the
    // candidate lists.
    int bestCost = std::numeric_limits<int>::max(), cleanCost = bestCost;
    for (int a : altos)
        for (int t : tenors)
            for (int b : basses)
            {
                // The alto may meet the soprano in unison, but tenor and bass must each lie
                // strictly below the voice above.
                if (!(t < a && a <= sopranoPitch && b < t))
                    continue;
                const int cost = search.cost (a, t, b);
                if (cost < bestCost)
                {
                    bestCost = cost;
                    best = { sopranoPitch, a, t, b };
                }
                if (cost < cleanCost && !inFifths (a, t, b))
                {
                    cleanCost = cost;
                    clean = { sopranoPitch, a, t, b };
                }
            }
    // An untouched cost means that no combination passed the order test, so best still holds only
    // -1 values.
    if (bestCost == std::numeric_limits<int>::max())
        return fallbackVoices (sopranoPitch, ceiling, c.tones);
    return cleanCost < std::numeric_limits<int>::max() ? clean : best;
}

// Under a melody near the bottom of the keyboard the voices' fallbacks can
// fall below MIDI note 0; such a voice sounds whole octaves higher.
int playable (int pitch)
{
    return pitch >= 0 ? pitch : pitchClassOf (pitch);
}

// A tune lying below the violins is sung whole octaves higher, so the four
// voices find room under it inside the strings' ranges.
int sopranoLift (const NoteList& melody, int sopranoLow, int sopranoHigh)
{
    if (melody.empty())
        return 0;
    int lowest = 127, highest = 0;
    for (const auto& n : melody)
    {
        lowest = std::min (lowest, n.pitch);
        highest = std::max (highest, n.pitch);
    }
    constexpr int lowestSoprano = 60;
    // Rounds up to whole octaves: a lowest note of 55 gives (5 + 11) / 12 = 1 octave, and 47 gives
    // 24 / 12 = 2.
    int lift = lowest < lowestSoprano ? 12 * ((lowestSoprano - lowest + 11) / 12) : 0;
    // Takes octaves back while the top of the tune is too high, but only as long as the lowest
    // note stays in range. With a range of 55 to 100, a tune from 47 to 84 is lifted 24, then
    // reduced to 12.
    while (lift > 0 && highest + lift > sopranoHigh && lowest + lift - 12 >= sopranoLow)
        lift -= 12;
    return lift;
}

// The range set in the state wins, then the catalogue's, and an unknown part gets 24 to 103.
PartRange rangeOf (const PartWriterState& state, int part)
{
    if ((size_t) part < state.ranges.size())
        return state.ranges[(size_t) part];
    if (const auto* info = partInfo (part))
        return { info->lowNote, info->highNote };
    return { 24, 103 };
}

// The negative pitch is raised first, so the folding starts from a valid MIDI note.
int inRange (const PartWriterState& state, int part, int pitch)
{
    const auto [low, high] = rangeOf (state, part);
    return foldIntoRange (playable (pitch), low, high);
}
} // namespace

// Writes one chord for all five string parts: it finds the soprano and the alto's ceiling, lets
// the search or the opening placement fill the lower voices, folds them into range and stores them
// for the next chord. The chords must be passed in order, because the stored voices and previous
// chord steer the following search.
void writeChoraleChord (PartWriterState& state, const ChordContext& chord)
{
    const auto& c = chord;
    const auto& guide = state.parts[(size_t) melodyGuidePart];
    const auto [sopranoLow, sopranoHigh] = rangeOf (state, soprano);
    // The lift is measured over the whole melody and not just this chord, so the tune does not
    // jump octaves from one chord to the next.
    const int lift = sopranoLift (guide, sopranoLow, sopranoHigh);
    NoteList lifted;
    if (lift != 0)
    {
        // The lift is applied to a copy because other parts read the shared melody guide, which
        // must keep its own octave.
        lifted = guide;
        for (auto& n : lifted)
            n.pitch += lift;
    }
    const auto& melody = lift != 0 ? lifted : guide;
    const std::array<int, 4> tones{ c.tones.root, c.tones.third, c.tones.fifth, c.tones.seventh };
    const int toneCount = c.chord.seventh ? 4 : 3;

    const int top = sopranoOf (melody, c, tones, toneCount);
    const int ceiling = altoCeiling (melody, c, top, state.ppq);
    HeardSoprano heard;
    // This has to be read before the violins' notes for this chord are written below, or it would
    // return a note of the chord itself.
    if (const auto& violins = state.parts[(size_t) soprano]; !violins.empty())
        heard.before = violins.back().pitch;
    heard.now = top;
    for (const auto& n : melody)
        if (n.start <= c.start && (int64_t) c.start < (int64_t) n.start + n.length)
        {
            heard.now = n.pitch;
            break;
        }
    // Folded like the notes that are written, so it can be compared with the pitch read back from
    // the violin part.
    heard.now = inRange (state, soprano, heard.now);
    // An alto of -1 marks the first chord, before any voices have been stored.
    Voices v = state.chorale.alto < 0 ? firstVoices (top, ceiling, c.tones)
                                      : laterVoices (state, c, top, ceiling, tones, toneCount, heard);
    // Folding comes before storing, so the next chord measures its moves from the lower voices'
    // played pitches.
    v.alto = inRange (state, alto, v.alto);
    v.tenor = inRange (state, tenor, v.tenor);
    v.bass = inRange (state, bass, v.bass);
    state.chorale.soprano = v.soprano;
    state.chorale.alto = v.alto;
    state.chorale.tenor = v.tenor;
    state.chorale.bass = v.bass;
    state.chorale.previousChord = c.chord;

    bool sung = false;
    for (const auto& n : melody)
    {
        if (overlapWith (n, c) <= 0)
            continue;
        // Each melody note is clipped to the chord. One that lasts across a chord change is
        // therefore written in two pieces, one by each chord's call.
        const int from = std::max (n.start, c.start);
        const int to = (int) std::min<int64_t> ((int64_t) n.start + n.length, c.end);
        writeNote (state, soprano, inRange (state, soprano, n.pitch), from, to - from, 88);
        sung = true;
    }
    // When no melody note sounds in the chord, the violins hold the soprano the other voices were
    // fitted to, so the harmony keeps its top voice.
    if (!sung)
        writeNote (state, soprano, inRange (state, soprano, v.soprano), c.start, c.length, 88);
    writeNote (state, alto, v.alto, c.start, c.length, 85);
    writeNote (state, tenor, v.tenor, c.start, c.length, 85);
    writeNote (state, bass, v.bass, c.start, c.length, 90);
    // The basses go an octave down only if that reaches 28 or higher: 40 becomes 28, while 39 is
    // doubled at its own pitch before folding.
    writeNote (state, doubleBass, inRange (state, doubleBass, v.bass - 12 >= 28 ? v.bass - 12 : v.bass), c.start,
               c.length, 95);
}

namespace
{
// The one scale tone strictly between two pitches; -1 when there are none or several.
int singleScaleToneBetween (const std::vector<int>& scale, int tonic, int a, int b)
{
    int found = -1;
    for (int p = std::min (a, b) + 1; p < std::max (a, b); ++p)
        if (isScaleTone (scale, tonic, p))
        {
            if (found >= 0)
                return -1;
            found = p;
        }
    return found;
}

// Tests a passing tone against the notes already written. It refers to the live parts, so passing
// tones added for earlier chords are taken into account.
struct PassingCheck
{
    const std::vector<NoteList>& parts;
    int at;        // the passing tone's start
    int nextStart; // the next chord's start
    int earlier;   // a beat before the passing tone

    bool clearOfSoprano (int x) const
    {
        // The soprano must lie at least 3 semitones above and not at a compound semitone such as
        // 13. A silent soprano is no obstacle.
        const int sp = pitchSoundingAt (parts[(size_t) soprano], at);
        return sp < 0 || (sp - x > 2 && std::abs (sp - x) % 12 != 1);
    }

    bool clearOfVoice (int v, int w, int from, int x, int to) const
    {
        const auto& part = parts[(size_t) w];
        const int now = pitchSoundingAt (part, at), before = pitchSoundingAt (part, at - 1),
                  next = pitchSoundingAt (part, nextStart);
        // Without a pitch just before, at and after the passing tone there is no motion to
        // compare, so a voice with a gap raises no objection.
        if (now < 0 || before < 0 || next < 0)
            return true;
        // Rejects a unison with the other voice and any crossing: a lower part must stay below x
        // and a higher one above it.
        if (x == now || (w > v && now >= x) || (w < v && now <= x))
            return false;
        // Both steps are tested, into the passing tone and out of it, since either can form
        // parallels even when the two chords alone do not.
        if (partwriter::isParallelPerfect (from, x, before, now) || partwriter::isParallelPerfect (x, to, now, next))
            return false;
        const int beat = pitchSoundingAt (part, earlier);
        return beat < 0 || !partwriter::isParallelPerfect (from, x, beat, now);
    }
};
} // namespace

// Fills thirds between successive chords with a half-beat scale tone in at most one lower voice
// per chord. It works on finished notes, finding each voice's note for both chords, so it must run
// after the chorale chords have been written.
void addChoralePassingTones (PartWriterState& state)
{
    auto& parts = state.parts;
    const auto& chords = state.chords;
    if (chords.size() < 2 || parts.size() <= (size_t) doubleBass)
        return;
    const int half = std::max (1, state.ppq / 2);
    for (size_t k = 0; k + 1 < chords.size(); ++k)
    {
        const Chord& here = chords[k];
        const Chord& next = chords[k + 1];
        // The chord must last at least a beat so that the shortened note keeps half a beat. Pairs
        // in which either chord prescribes its bass are left as they are.
        if (here.length < 2 * half || chordBassPitchClass (here) >= 0 || chordBassPitchClass (next) >= 0)
            continue;
        const int end = (int) std::min<int64_t> ((int64_t) here.start + here.length, std::numeric_limits<int>::max());
        const int at = end - half;
        const int bar = barIndexAtTick (state.barMap, here.start);
        // Tonic and scale come from the section in which the first chord starts, so a passing tone
        // before a change of section still belongs to the old key.
        const int tonic = sectionTonicAtBar (state.plan, state.key, bar);
        const std::vector<int> scale =
            scaleIntervals (sectionMode (state.plan, sectionIndexOfBar (state.plan, bar), state.melody.scale));
        const PassingCheck check{ parts, at, next.start, end - 2 * half };

        int winner = -1, winnerPitch = 0, winnerNote = -1;
        for (int v : { alto, tenor, bass })
        {
            const auto& part = parts[(size_t) v];
            const int i1 = noteOfChord (part, here), i2 = noteOfChord (part, next);
            if (i1 < 0 || i2 < 0)
                continue;
            const int m1 = part[(size_t) i1].pitch, m2 = part[(size_t) i2].pitch;
            // Only a leap of a minor or major third is filled.
            if (std::abs (m1 - m2) != 3 && std::abs (m1 - m2) != 4)
                continue;
            const int x = singleScaleToneBetween (scale, tonic, m1, m2);
            if (x < 0 || !check.clearOfSoprano (x))
                continue;
            bool clear = true;
            for (int w : { soprano, alto, tenor, bass })
                if (w != v && !check.clearOfVoice (v, w, m1, x, m2))
                    clear = false;
            if (!clear)
                continue;
            // Counts the chords since a voice last had a passing tone. At chord 6, an alto last
            // used at 5 has waited 1 and a tenor last used at 2 has waited 4, so the tenor wins.
            // Ties keep the higher voice, which is tried first.
            const auto waited = [&] (int voice) { return (int) k - state.passingToneChord[(size_t) (voice - alto)]; };
            if (winner < 0 || waited (v) > waited (winner))
            {
                winner = v;
                winnerPitch = x;
                winnerNote = i1;
            }
        }
        if (winner < 0)
            continue;

        state.passingToneChord[(size_t) (winner - alto)] = (int) k;
        auto& part = parts[(size_t) winner];
        // Copied because the pitch is needed again for the basses, after writeNote has worked on
        // the same part.
        const Note from = part[(size_t) winnerNote];
        // The held note gives up its last half beat, so the passing tone replaces it instead of
        // sounding against it.
        part[(size_t) winnerNote].length -= half;
        writeNote (state, winner, winnerPitch, at, half, std::max (1, from.velocity - 6));
        if (winner != bass)
            continue;
        auto& lowest = parts[(size_t) doubleBass];
        const int doubled = noteOfChord (lowest, here);
        if (doubled < 0)
            continue;
        const Note under = lowest[(size_t) doubled];
        lowest[(size_t) doubled].length -= half;
        // The basses move by the same interval as the cellos from their own pitch, which keeps the
        // distance between them whether it is an octave or a unison.
        writeNote (state, doubleBass, under.pitch + winnerPitch - from.pitch, at, half,
                   std::max (1, under.velocity - 6));
    }
}
