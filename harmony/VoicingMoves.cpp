/*
 * Prices the step from one voiced chord to the next. The work is split by how often it changes:
 * makeVoicedChord reduces a chord to pitch classes and flags, makeChordMove derives the rules for
 * a pair of chords, and makeVoiceShape prepares one voicing. harmonicMoveCost then reads those
 * results and tests the voices against the rules, and moveCost adds the part that needs no chord.
 * Pitch classes are 0 to 11 throughout, with -1 for an absent voice, pedal or bass.
 */
#include "harmony/VoicingMoves.h"

#include <cstdlib>

namespace
{
// Scale degree (0..6) of each pitch class above the tonic, chromatic notes
// taking the degree of the nearest diatonic note as a flat or a sharp would.
constexpr int8_t degreeAboveTonic[12] = { 0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6 };

// Spells chord tones by stacking thirds on the root, and other notes by the plain table. In key 0,
// the third of a major chord on 4 is pitch class 8: it gets degree 4, a raised fifth note, where
// the table alone would say 5.
void fillDegrees (int8_t (&degrees)[12], const VoicedChord& c, int key)
{
    const ChordTones& t = c.tones;
    const int rootDegree = degreeAboveTonic[pitchClass (t.root - key)];
    for (int pc = 0; pc < 12; ++pc)
    {
        int d = degreeAboveTonic[pitchClass (pc - key)];
        if (pc == t.root)
            d = rootDegree;
        else if (pc == t.third)
            d = (rootDegree + 2) % 7;
        else if (pc == t.fifth)
            d = (rootDegree + 4) % 7;
        else if (t.hasSeventh && pc == t.seventh)
            d = (rootDegree + (c.augmentedSixth > 0 ? 5 : 6)) % 7;
        degrees[pc] = (int8_t) d;
    }
}
} // namespace

VoicedChord makeVoicedChord (const Chord& chord)
{
    VoicedChord c;
    c.tones = chordTones (chord);
    c.minor = chord.minor;
    c.dominant = chord.dominant;
    c.planned = chord.planned;
    c.applied = chord.applied;
    c.hasPedal = chord.pedal >= 0;
    c.hasBass = chord.bass >= 0;
    c.fifthInterval = chord.fifthInterval;
    c.seventhInterval = chord.seventhInterval;
    c.augmentedSixth = chord.augmentedSixth;
    c.pedal = c.hasPedal ? pitchClass (chord.pedal) : -1;
    c.bass = c.hasBass ? pitchClass (chord.bass) : -1;
    // Added tones and thirteenths are left out, so isTone treats them as foreign to the chord in
    // the cross-relation tests.
    c.toneMask = (uint16_t) ((1u << c.tones.root) | (1u << c.tones.third) | (1u << c.tones.fifth));
    if (c.tones.hasSeventh)
        c.toneMask |= (uint16_t) (1u << c.tones.seventh);
    return c;
}

VoiceShape makeVoiceShape (const Voicing& v, int melody)
{
    VoiceShape s;
    s.note[0] = v.bass;
    s.note[1] = v.middle;
    s.note[2] = v.top;
    s.note[3] = melody >= 0 ? melody : -1;
    for (int i = 0; i < 4; ++i)
        if (s.note[i] >= 0)
        {
            s.pc[i] = pitchClass (s.note[i]);
            s.pcMask |= (uint16_t) (1u << s.pc[i]);
        }
    // Bit k of perfectPairs follows the order of voicePairs, which voiceLeadingCost uses to find
    // the voices again. Notes 48 and 67 are 19 apart, so interval 7 sets the bit. A pair with a
    // missing voice keeps -1.
    for (int k = 0; k < 6; ++k)
    {
        const int x = s.note[voicePairs[k][0]], y = s.note[voicePairs[k][1]];
        if (x < 0 || y < 0)
            continue;
        s.interval[k] = pitchClass (std::abs (x - y));
        if (s.interval[k] == 0 || s.interval[k] == 7)
            s.perfectPairs |= (uint8_t) (1u << k);
    }
    return s;
}

ChordMove makeChordMove (const VoicedChord& prev, const VoicedChord& next, bool lightInversions, bool haveKeys, int key)
{
    ChordMove m;
    m.prev = prev;
    m.next = next;
    m.lightInversions = lightInversions;
    m.haveKeys = haveKeys;
    m.key = key;

    const int prevRoot = prev.tones.root, nextRoot = next.tones.root;
    // Upward distance between the roots, 0 to 11: from 7 to 0 it is 5, the rise of a dominant
    // resolution.
    const int rise = pitchClass (nextRoot - prevRoot);
    const bool prevMajorDominant = prev.dominant && !prev.minor;

    m.dominantResolution = prevMajorDominant && rise == 5;
    // The root rises a whole tone, as 7 to 9, or a semitone to a major chord that is not itself a
    // dominant, as 7 to 8.
    m.deceptive = haveKeys && prevMajorDominant && !prev.hasPedal && !next.hasPedal &&
                  (rise == 2 || (rise == 1 && !next.minor && !next.dominant));
    const bool prevDiminishedSeventh =
        prev.fifthInterval == 6 && (prev.seventhInterval == 9 || prev.seventhInterval == 10) && !prev.hasPedal;
    const bool prevLeadingTriad = prev.fifthInterval == 6 && prev.minor && !prev.tones.hasSeventh && !prev.hasPedal &&
                                  key >= 0 && pitchClass (prevRoot - key) == 11 && pitchClass (nextRoot - key) == 0;
    m.leadingToneChord = (prevDiminishedSeventh && rise == 1) || prevLeadingTriad;
    // In key 0 this is a major chord on 1 going either to a major dominant on 7 or to a chord on 0
    // with its fifth, 7, in the bass or as pedal.
    if (key >= 0 && pitchClass (prevRoot - key) == 1 && !prev.dominant && !prev.minor && prev.augmentedSixth == 0 &&
        prev.fifthInterval == 7)
    {
        const int nextFifth = pitchClass (nextRoot + 7);
        const bool toDominant = !next.hasPedal && next.dominant && !next.minor && rise == 6;
        const bool toSixFour = rise == 11 && (next.bass == nextFifth || next.pedal == nextFifth);
        m.neapolitan = toDominant || toSixFour;
    }
    m.augmentedFifth = prev.fifthInterval == 8;
    m.augmentedSixth = prev.augmentedSixth > 0;
    m.seventhRule = prev.tones.hasSeventh;
    // Needs a key, since the degrees that tell a chromatic change from a plain semitone are
    // counted from it.
    m.crossRelations = key >= 0 && !prev.hasPedal && !next.hasPedal;
    const bool bothFree = prev.isFree() && next.isFree();
    m.lowerFourthRootPosition = key >= 0 && bothFree && prevMajorDominant && pitchClass (prevRoot - key) == 7 &&
                                pitchClass (nextRoot - key) == 5 && !next.dominant;
    m.cadenceMidPhrase = m.dominantResolution && bothFree && !prev.planned && !next.planned;
    // The pitch classes of the old chord that any tendency rule above watches.
    const ChordTones& pt = prev.tones;
    const auto bit = [] (int pc) { return (uint16_t) (1u << pc); };
    // harmonicMoveCost skips a voice whose pitch class is not in this mask, so a rule added there
    // has no effect unless its tone is also set here.
    if (m.dominantResolution || m.deceptive)
        m.tendencyTones |= bit (pt.third);
    if (m.leadingToneChord || m.neapolitan)
        m.tendencyTones |= bit (pt.root);
    if (m.augmentedFifth)
        m.tendencyTones |= bit (pt.fifth);
    if (m.augmentedSixth)
        m.tendencyTones |= (uint16_t) (bit (pt.seventh) | bit (pt.root));
    else if (m.seventhRule)
        m.tendencyTones |= bit (pt.seventh);
    // Watched for the augmented second up into the new leading tone: towards a dominant on 7,
    // pitch class 8 moving to 11.
    if (haveKeys && next.dominant && !next.minor)
        m.tendencyTones |= bit (pitchClass (nextRoot + 1));
    if (haveKeys && prevMajorDominant)
        m.tendencyTones |= bit (pt.third);

    m.prevRootUp = pitchClass (prevRoot + 1);
    m.nextRootUp = pitchClass (nextRoot + 1);
    m.nextRootThird = pitchClass (nextRoot + 4);
    if (m.crossRelations)
    {
        int8_t prevDegree[12], nextDegree[12];
        fillDegrees (prevDegree, prev, key);
        fillDegrees (nextDegree, next, key);
        for (int px = 0; px < 12; ++px)
        {
            // A tone both chords share cannot form a cross relation. Going from 0-4-7 to 9-1-4 in
            // key 0, pitch class 0 gets target 1, because both are spelled on degree 0 and 1 is
            // new.
            if (next.isTone (px))
                continue;
            for (const int py : { (px + 1) % 12, (px + 11) % 12 })
                if (prevDegree[px] == nextDegree[py] && !prev.isTone (py))
                    m.crossTargets[px] |= (uint16_t) (1u << py);
        }
    }
    return m;
}

// The result can be negative. The rewards subtracted here are mirrored in moveReward and
// largestMoveReward, so changing one means changing those too, or their lower bound no longer
// holds.
double harmonicMoveCost (const ChordMove& move, const VoiceShape& from, const VoiceShape& to)
{
    const int* a = from.note;
    const int* b = to.note;
    const VoicedChord& prev = move.prev;
    const VoicedChord& next = move.next;
    const int bassMove = std::abs (b[0] - a[0]);
    double cost = 0.0;

    // Tendency tones of the chord left behind.
    const ChordTones& pt = prev.tones;
    const ChordTones& nt = next.tones;
    // Only bass, middle and top are held to these rules; the melody is given and is not charged.
    // All three must be present, as their pitch classes serve as shift counts.
    for (int i = 0; i < 3; ++i)
    {
        if (!((move.tendencyTones >> from.pc[i]) & 1))
            continue;
        const int v = a[i], w = b[i];
        const int pv = from.pc[i];
        const bool stepUp = w == v + 1;
        if (move.dominantResolution && pv == pt.third && !stepUp)
            cost += 20.0;
        if (move.deceptive && pv == pt.third && !stepUp)
            cost += 12.0;
        if (move.leadingToneChord && pv == pt.root && !stepUp)
            cost += 12.0;
        // The root should fall one to three semitones: in key 0, from 1 down to 0, 11 or 10.
        // Moving to pitch class 2 is the dearer mistake at 25, other motion costs 15.
        if (move.neapolitan && pv == pt.root)
        {
            if (to.pc[i] == move.prevRootUp)
                cost += 25.0;
            else if (v - w < 1 || v - w > 3)
                cost += 15.0;
        }
        if (move.augmentedFifth && pv == pt.fifth && !stepUp)
            cost += 15.0;
        // The two tones move apart by semitone onto an octave: with root 8, the stored seventh 6
        // rises to 7 and the root falls to 7. This replaces the ordinary seventh rule.
        if (move.augmentedSixth)
        {
            if (pv == pt.seventh && !stepUp)
                cost += 25.0;
            if (pv == pt.root && v - w != 1)
                cost += 25.0;
        }
        else if (move.seventhRule && pv == pt.seventh && v - w != 1 && v - w != 2)
        {
            // The seventh may rise by step when the bass climbs from the old fifth to the new
            // third: from a chord on 7 to one on 0, bass 2 to 4 while 5 goes up to 7.
            const bool risingToThird = move.haveKeys && move.dominantResolution && !prev.hasPedal && !next.hasPedal &&
                                       from.pc[0] == pt.fifth && to.pc[0] == nt.third && (w - v == 1 || w - v == 2);
            if (!risingToThird)
                cost += 20.0;
        }
        if (move.haveKeys)
        {
            if (next.dominant && !next.minor && w - v == 3 && pv == move.nextRootUp && to.pc[i] == move.nextRootThird)
                cost += 20.0;
            if (prev.dominant && !prev.minor && v - w == 3 && pv == pt.third && to.pc[i] == move.prevRootUp)
                cost += 20.0;
        }
    }

    const bool bassStep = bassMove == 1 || bassMove == 2;
    if (!next.hasPedal && to.pc[0] == nt.third && bassStep)
        cost -= 3.0;
    if (move.lightInversions && !prev.hasPedal && from.pc[0] == pt.third && bassStep)
        cost -= 3.0;

    if (move.haveKeys)
    {
        // A fifth in a freely chosen bass may be held or reached and left by up to two semitones;
        // a larger leap costs 12 on either side.
        if (next.isFree() && to.pc[0] == nt.fifth && to.pc[0] != nt.root && bassMove >= 3)
            cost += 12.0;
        if (prev.isFree() && from.pc[0] == pt.fifth && from.pc[0] != pt.root && bassMove >= 3)
            cost += 12.0;
        if (next.isFree() && nt.hasSeventh && to.pc[0] == nt.seventh && bassMove >= 3)
            cost += 6.0;
        if (move.deceptive)
        {
            int onThird = 0;
            for (int v = 0; v < 4; ++v)
                onThird += to.pc[v] == nt.third;
            if (onThird > 1)
                cost -= 3.0;
        }
        if (move.lowerFourthRootPosition && from.pc[3] == pt.third && from.pc[0] == pt.root && to.pc[0] == nt.root)
            cost += 4.0;
        if (move.cadenceMidPhrase && to.pc[3] == nt.root && from.pc[0] == pt.root && to.pc[0] == nt.root)
            cost += 4.0;
    }

    // Cross relations: a note and its chromatic neighbour in another voice.
    if (move.crossRelations)
    {
        // A melody moving by at most a whole tone excuses the cross relations it takes part in.
        const bool melodySteps = a[3] >= 0 && b[3] >= 0 && std::abs (b[3] - a[3]) <= 2;
        for (int x = 0; x < 4; ++x)
        {
            // Also keeps the -1 of an absent voice from being used as an index into crossTargets.
            if (a[x] < 0)
                continue;
            const uint16_t targets = move.crossTargets[from.pc[x]] & to.pcMask;
            if (targets == 0)
                continue;
            for (int y = 0; y < 4; ++y)
            {
                if (y == x || b[y] < 0)
                    continue;
                const int py = to.pc[y];
                if (!((targets >> py) & 1))
                    continue;
                // No charge when the voice makes the chromatic step itself, even if another voice
                // doubles the new note.
                if (b[x] >= 0 && to.pc[x] == py)
                    continue;
                if (y == 0 && next.dominant && !next.minor && py == nt.third)
                    continue;
                if (std::abs (x - y) == 1 && std::abs (a[x] - b[y]) < 12)
                    continue;
                if ((x == 3 || y == 3) && melodySteps)
                    continue;
                // Charged for each offending pair, three times as much between bass and melody as
                // between other voices.
                cost += ((x == 0 && y == 3) || (x == 3 && y == 0)) ? 12.0 : 4.0;
            }
        }
    }
    return cost;
}

double moveCost (const ChordMove& move, const VoiceShape& from, const VoiceShape& to)
{
    return voiceLeadingCost (from, to) + harmonicMoveCost (move, from, to);
}

// Takes voice a moving from a1 to a2 and voice b from b1 to b2. Intervals are compared modulo 12,
// so a fifth followed by a twelfth counts: 60 to 62 over 53 to 55 is true. Held or absent voices
// and contrary motion give false.
bool isParallelPerfect (int a1, int a2, int b1, int b2)
{
    if (a1 < 0 || a2 < 0 || b1 < 0 || b2 < 0 || a1 == a2 || b1 == b2)
        return false;
    const int before = std::abs (a1 - b1) % 12;
    if (before != 0 && before != 7)
        return false;
    return std::abs (a2 - b2) % 12 == before && ((a2 > a1) == (b2 > b1));
}

// Runs the whole chain for one pair of voicings. When comparing many voicings of the same two
// chords, building the ChordMove and shapes once and calling moveCost gives the same value with
// less work.
double transitionCost (const Chord& prevChord, const Voicing& prevVoicing, int prevMelody, const Chord& chord,
                       const Voicing& voicing, int melody, bool lightInversions, bool haveKeys, int key)
{
    const ChordMove move =
        makeChordMove (makeVoicedChord (prevChord), makeVoicedChord (chord), lightInversions, haveKeys, key);
    return moveCost (move, makeVoiceShape (prevVoicing, prevMelody), makeVoiceShape (voicing, melody));
}
