/*
 * Lists the ways to place a chord's bass, middle and top voices and keeps the cheapest.
 * voicingCandidates builds one ScoringContext, enumerates pitches within fixed ranges, scores each
 * triple with scoreVoicing and returns the front of the order by cost. voicingCost sends a single
 * given voicing through the same context and scorer, so both entry points agree on the price.
 * Costs are sums of independent penalties and a few rewards, so only their differences mean
 * anything, and a total can fall below zero.
 */
#include "harmony/ChordVoicing.h"
#include "harmony/VoicingMoves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace
{
// Converts the MIDI note to hertz and then to the ERB-rate scale: note 69 is 440 Hz and gives
// about 9.97.
double erbNumber (int note)
{
    const double f = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    return 21.4 * std::log10 (4.37 * f / 1000.0 + 1.0);
}

// ERB numbers of every MIDI note, so scoring hundreds of voicings per chord
// never calls pow or log10.
const std::array<double, 128>& erbTable()
{
    // Built on the first call and only read afterwards.
    static const std::array<double, 128> table = []
    {
        std::array<double, 128> t{};
        for (int n = 0; n < 128; ++n)
            t[(size_t) n] = erbNumber (n);
        return t;
    }();
    return table;
}

double erbAt (int note)
{
    return note >= 0 && note < 128 ? erbTable()[(size_t) note] : erbNumber (note);
}

// Bass pitch class above the tonic → the root positions (above the tonic) for
// which that bass is an ordinary inversion.
constexpr uint16_t usualInversionRoots[12] = {
    1u << 0,                           // 0
    0,                                 // 1
    (1u << 2) | (1u << 7),             // 2
    1u << 0,                           // 3
    1u << 0,                           // 4
    (1u << 2) | (1u << 5) | (1u << 7), // 5
    0,                                 // 6
    1u << 7,                           // 7
    (1u << 5) | (1u << 8) | (1u << 9), // 8
    (1u << 5) | (1u << 8) | (1u << 9), // 9
    0,                                 // 10
    1u << 7,                           // 11
};

// What the scoring of one chord's voicings needs, worked out once per chord.
struct ScoringContext
{
    ChordTones t;
    bool hasPedal = false;
    // Set when a key is known and neither a pedal nor an explicit bass fixes the lowest note; it
    // switches on the inversion costs that depend on the key.
    bool keyContext = false;
    bool lightInversions = false;
    bool dominant = false;
    bool applied = false;
    bool minor = false;
    bool majorDominant = false;
    bool diminishedTriad = false;
    bool leadingTriad = false;
    bool neapolitanSixth = false;
    bool diminishedSeventh = false;
    bool augmentedSixth = false;
    bool flatNinthKind = false;
    bool pedalOnTonicFifth = false;
    int key = -1;
    int pedal = -1;
};

// A negative m means no melody, which leaves three voices to score. The order b < j < k is
// expected: the enumeration guarantees it, and nothing here penalises a crossing among these
// three.
double scoreVoicing (const ScoringContext& c, int b, int j, int k, int m)
{
    const ChordTones& t = c.t;
    const int notes[4] = { b, j, k, m };
    const int count = m >= 0 ? 4 : 3;
    double cost = 0.0;

    // A melody at or below the top voice is all but forbidden, yet still ranked, so a chord under
    // a very low melody keeps some candidates.
    if (m >= 0)
    {
        if (k >= m)
            cost += 60.0;
        else if (m - k <= 2)
            cost += 6.0;
    }
    if (k - j > 12)
        cost += 15.0;
    if (j - b > 19)
        cost += 6.0;

    // Roughness is taken between neighbours only. The melody counts at half weight, and only when
    // it lies above the top voice.
    cost += erbRoughness (j, k) + erbRoughness (b, j);
    if (m > k)
        cost += 0.5 * erbRoughness (k, m);

    for (const auto& pair : voicePairs)
    {
        const int x = pair[0], y = pair[1];
        if (y >= count)
            continue;
        const int lo = std::min (notes[x], notes[y]);
        const int hi = std::max (notes[x], notes[y]);
        const int distance = hi - lo;
        const bool withMelody = y == 3;

        const int interval = pitchClass (distance);
        // Catches minor ninths and their octave compounds, such as 47 under 60, a distance of 13.
        // A bare semitone is left to the roughness term. The added tone of a kind 4 chord and any
        // clash with a pedal bass are exempt.
        if (distance >= 13 && interval == 1)
        {
            const bool exempt = (c.flatNinthKind && pitchClass (hi) == t.added) || (c.hasPedal && x == 0);
            if (!exempt)
                cost += withMelody ? 10.0 : 45.0;
        }
        if (interval == 0)
        {
            if (x == 1 && y == 2)
                cost += 2.0;
            else
                cost += distance < 24 ? 0.6 : 0.3;
        }
        else if (interval == 7)
            cost += distance <= 12 ? 0.4 : 0.2;
    }

    // Doublings are counted by pitch class and include the melody, so a tone the melody already
    // supplies is not reported missing, and a repeat of it counts as a doubling.
    int onRoot = 0, onThird = 0, onFifth = 0, onSeventh = 0, onAdded = 0;
    for (int i = 0; i < count; ++i)
    {
        const int pc = pitchClass (notes[i]);
        onRoot += pc == t.root;
        onThird += pc == t.third;
        onFifth += pc == t.fifth;
        onSeventh += pc == t.seventh;
        onAdded += pc == t.added;
    }
    const int bassPc = pitchClass (b);

    if (c.diminishedSeventh && onRoot > 1)
        cost += 30.0;
    if (c.neapolitanSixth && bassPc == t.third && onThird > 1)
        cost -= 4.0;
    if (c.augmentedSixth && (onRoot > 1 || onSeventh > 1))
        cost += 30.0;

    // This branch also keeps diminished triads out of the next one, so doubling the third in their
    // first inversion costs nothing.
    if (c.diminishedTriad && !c.hasPedal)
    {
        if (c.leadingTriad && onRoot > 1)
            cost += 30.0;
    }
    else if (bassPc == t.third && !c.hasPedal && !c.neapolitanSixth)
    {
        // In first inversion a doubled third costs 8 on a dominant and 2 elsewhere, but earns 1 on
        // the minor chord a whole tone above the key, such as root 2 in key 0.
        if (onThird >= 2)
        {
            if (c.dominant)
                cost += 8.0;
            else if (c.key >= 0 && c.minor && pitchClass (t.root - c.key) == 2)
                cost -= 1.0;
            else
                cost += 2.0;
        }
    }
    else if (c.pedalOnTonicFifth)
    {
        // Over a pedal on its own fifth the tonic chord acts as a six-four, so the fifth is the
        // tone to double, not the root.
        if (onRoot > 1)
            cost += 8.0;
        if (onFifth >= 2)
            cost -= 1.0;
    }

    if (onThird == 0)
        cost += 30.0;
    if (onRoot == 0 && !c.hasPedal)
        cost += 10.0;
    // A missing fifth is cheap at 2, except in an inverted seventh chord without a pedal, where it
    // costs 8.
    if (onFifth == 0)
        cost += (t.hasSeventh && !c.hasPedal && bassPc != t.root) ? 8.0 : 2.0;
    if (t.hasSeventh && onSeventh == 0)
        cost += 8.0;
    if (t.hasAdded)
    {
        if (onAdded == 0)
            cost += 12.0;
        if (pitchClass (j) == t.added && j - b < 12)
            cost += 6.0;
    }
    // The third of a major dominant is the leading tone. In first inversion this comes on top of
    // the 8 charged above, 38 in all.
    if (c.majorDominant && onThird > 1)
        cost += 30.0;
    if (t.hasSeventh && onSeventh > 1)
        cost += 25.0;

    if (!c.hasPedal && bassPc == t.third)
    {
        // An applied dominant in first inversion ends up favoured: 2.5 - 3 = -0.5, or 1 - 3 = -2
        // with light inversions.
        cost += c.lightInversions ? 1.0 : 2.5;
        if (c.dominant && c.applied)
            cost -= 3.0;
    }
    if (c.keyContext)
    {
        if (bassPc == t.fifth)
            cost += 9.0;
        if (t.hasSeventh && bassPc == t.seventh)
            cost += 2.0;
        if (bassPc != t.root)
        {
            const int bassDegree = pitchClass (bassPc - c.key);
            const int rootDegree = pitchClass (t.root - c.key);
            // Looks up the root's bit in the mask for this bass. In key 0, bass 2 under root 7 is
            // listed, so the 9 for a fifth in the bass becomes 7.5.
            if ((usualInversionRoots[bassDegree] >> rootDegree) & 1)
                cost -= 1.5;
        }
    }

    // A weak pull towards 50, 57 and 65. At 0.05 per semitone it mostly separates voicings that
    // are otherwise close.
    cost += 0.05 * (std::abs (b - 50) + std::abs (j - 57) + std::abs (k - 65));
    return cost;
}
ScoringContext makeScoringContext (const Chord& chord, bool lightInversions, int key)
{
    ScoringContext c;
    c.t = chordTones (chord);
    const ChordTones& t = c.t;
    c.hasPedal = chord.pedal >= 0;
    const bool hasBass = chord.bass >= 0;
    c.keyContext = key >= 0 && !c.hasPedal && !hasBass;
    c.lightInversions = lightInversions;
    c.dominant = chord.dominant;
    c.applied = chord.applied;
    c.minor = chord.minor;
    c.key = key;
    c.pedal = c.hasPedal ? pitchClass (chord.pedal) : -1;
    c.majorDominant = chord.dominant && !chord.minor;
    c.diminishedTriad = chord.fifthInterval == 6 && chord.minor && !chord.seventh;
    c.leadingTriad = c.diminishedTriad && key >= 0 && pitchClass (t.root - key) == 11;
    // A major triad a semitone above the key whose explicit bass is its own third. Without an
    // explicit bass the flag stays off, even if the search would put the third there.
    c.neapolitanSixth = key >= 0 && !chord.minor && chord.fifthInterval == 7 && chord.augmentedSixth == 0 &&
                        pitchClass (t.root - key) == 1 && hasBass && pitchClass (chord.bass) == t.third;
    c.diminishedSeventh = chord.fifthInterval == 6 && chord.seventhInterval == 9;
    c.augmentedSixth = chord.augmentedSixth > 0;
    c.flatNinthKind = chord.kind == 4;
    c.pedalOnTonicFifth = c.hasPedal && c.pedal == t.fifth && key >= 0 && pitchClass (t.root - key) == 0;
    return c;
}

} // namespace

ChordTones chordTones (const Chord& chord)
{
    ChordTones t;
    t.root = pitchClass (chord.root);
    t.third = chordThirdPitchClass (chord);
    t.fifth = pitchClass (chord.root + chord.fifthInterval);
    t.seventh = chordSeventhPitchClass (chord);
    t.hasSeventh = chord.seventh;
    const int added = chordAddedTone (chord);
    t.hasAdded = added >= 0;
    // The fallback to root + 2 is only a placeholder, so hasAdded has to be checked before this
    // tone is treated as part of the chord.
    t.added = t.hasAdded ? added : pitchClass (chord.root + 2);
    t.thirteenth = chordThirteenthPitchClass (chord);
    return t;
}

// Falls from 40 at a unison to 0 once the notes are one ERB apart; half an ERB gives 10. Equal
// intervals span fewer ERB in the low register, so close spacing costs more there. The lower note
// goes first: swapped notes would give more than 40.
double erbRoughness (int low, int high)
{
    const double d = erbAt (high) - erbAt (low);
    const double gap = 1.0 - d;
    return gap > 0.0 ? 40.0 * gap * gap : 0.0;
}

double voicingCost (const Chord& chord, const Voicing& v, int melodyPitch, bool lightInversions, int key)
{
    return scoreVoicing (makeScoringContext (chord, lightInversions, key), v.bass, v.middle, v.top, melodyPitch);
}

std::vector<VoicingCandidate> voicingCandidates (const Chord& chord, int m, bool inversions, bool edge,
                                                 bool lightInversions, int key)
{
    const ScoringContext c = makeScoringContext (chord, lightInversions, key);
    const ChordTones& t = c.t;
    const bool hasBass = chord.bass >= 0;

    int toneSet[6];
    int toneCount = 0;
    toneSet[toneCount++] = t.root;
    toneSet[toneCount++] = t.third;
    toneSet[toneCount++] = t.fifth;
    if (t.hasSeventh)
        toneSet[toneCount++] = t.seventh;
    if (t.hasAdded)
        toneSet[toneCount++] = t.added;
    if (t.thirteenth >= 0)
        toneSet[toneCount++] = t.thirteenth;

    // The first source that applies wins: pedal, explicit bass, third in bass, then the root with
    // optional inversions. At most four entries are written, which is the size of the array.
    int bassSet[4];
    int bassCount = 0;
    if (c.hasPedal)
        bassSet[bassCount++] = c.pedal;
    else if (hasBass)
        bassSet[bassCount++] = pitchClass (chord.bass);
    else if (chord.thirdInBass)
        bassSet[bassCount++] = t.third;
    else
    {
        bassSet[bassCount++] = t.root;
        // Edge chords, kinds 2 and 3 and planned chords stay in root position here. The fifth and
        // seventh join only in a key context, and the fifth only when it is perfect.
        if (inversions && !edge && chord.kind != 2 && chord.kind != 3 && !chord.planned)
        {
            bassSet[bassCount++] = t.third;
            if (c.keyContext && chord.fifthInterval == 7)
                bassSet[bassCount++] = t.fifth;
            if (c.keyContext && t.hasSeventh)
                bassSet[bassCount++] = t.seventh;
        }
    }

    // A melody at 61 or lower drops the floors of the middle and top voices by three semitones,
    // leaving room beneath it.
    const bool lowMelody = m >= 0 && m <= 61;
    const int bassLow = 36, bassHigh = 55;
    const int middleLow = lowMelody ? 45 : 48, middleHigh = 67;
    const int topLow = lowMelody ? 52 : 55, topHigh = 77;

    // The lowest note of a pitch class at or above a floor.
    const auto firstAtOrAbove = [] (int pc, int floor) { return floor + pitchClass (pc - floor); };

    std::vector<VoicingCandidate> all;
    all.reserve (512);
    // Each voice starts at least a semitone above the one below, so bass, middle and top never
    // cross or coincide. The melody does not limit the ranges; a clash with it is only priced.
    for (int bi = 0; bi < bassCount; ++bi)
        for (int b = firstAtOrAbove (bassSet[bi], bassLow); b <= bassHigh; b += 12)
            for (int ti = 0; ti < toneCount; ++ti)
                for (int j = firstAtOrAbove (toneSet[ti], std::max (middleLow, b + 1)); j <= middleHigh; j += 12)
                    for (int ui = 0; ui < toneCount; ++ui)
                        for (int k = firstAtOrAbove (toneSet[ui], std::max (topLow, j + 1)); k <= topHigh; k += 12)
                            all.push_back ({ { b, j, k }, scoreVoicing (c, b, j, k, m) });

    // Ordering by cost and then by enumeration order is the stable sort by
    // cost; only the kept front needs sorting.
    std::vector<int> order (all.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (int) i;
    // Breaking ties by index makes this a strict total order, so the unstable nth_element and sort
    // still give the same result on every run.
    const auto before = [&all] (int x, int y)
    {
        const double cx = all[(size_t) x].cost, cy = all[(size_t) y].cost;
        return cx < cy || (cx == cy && x < y);
    };
    const size_t kept = std::min (order.size(), (size_t) maxVoicingCandidates);
    if (order.size() > kept)
        std::nth_element (order.begin(), order.begin() + (std::ptrdiff_t) kept, order.end(), before);
    std::sort (order.begin(), order.begin() + (std::ptrdiff_t) kept, before);
    std::vector<VoicingCandidate> result;
    result.reserve (kept);
    for (size_t i = 0; i < kept; ++i)
        result.push_back (all[(size_t) order[i]]);
    return result;
}
