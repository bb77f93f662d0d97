#pragma once

// Shared by the candidate scoring, the move cost and the path search: chord
// facts and voice shapes worked out once, so the 48 × 48 moves between two
// chords only compare small integers.

#include "harmony/ChordVoicing.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>

inline constexpr auto pitchClassOfSmall = []
{
    std::array<int8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[(size_t) i] = (int8_t) (i % 12);
    return t;
}();

// x mod 12 in 0..11, also for negative x.
inline int pitchClass (int x)
{
    return (unsigned) x < 256u ? pitchClassOfSmall[(size_t) x] : ((x % 12) + 12) % 12;
}

struct VoicedChord
{
    ChordTones tones;
    bool minor = false;
    bool dominant = false;
    bool planned = false;
    bool applied = false;
    bool hasPedal = false;
    bool hasBass = false;
    int fifthInterval = 7;
    int seventhInterval = -1;
    int augmentedSixth = 0;
    int pedal = -1;        // pitch class
    int bass = -1;         // pitch class of an explicit bass
    uint16_t toneMask = 0; // root, third, fifth and, when present, the seventh

    bool isFree() const { return !hasPedal && !hasBass; }
    bool isTone (int pc) const { return (toneMask >> pc) & 1; }
};

VoicedChord makeVoicedChord (const Chord& chord);

// Four voices: 0 bass, 1 middle, 2 top, 3 melody (−1 when absent).
struct VoiceShape
{
    int note[4] = { -1, -1, -1, -1 };
    int pc[4] = { -1, -1, -1, -1 };
    int interval[6] = { -1, -1, -1, -1, -1, -1 }; // |x − y| mod 12 per voice pair
    uint8_t perfectPairs = 0;                     // pairs a unison, fifth or octave apart
    uint16_t pcMask = 0;
};

// Voice pairs in a fixed order: bass–middle, bass–top, bass–melody,
// middle–top, middle–melody, top–melody.
constexpr int voicePairs[6][2] = { { 0, 1 }, { 0, 2 }, { 0, 3 }, { 1, 2 }, { 1, 3 }, { 2, 3 } };

VoiceShape makeVoiceShape (const Voicing& v, int melody);

// Everything about a move from one chord to the next that does not depend on
// the voicings chosen.
struct ChordMove
{
    VoicedChord prev;
    VoicedChord next;
    bool lightInversions = false;
    bool haveKeys = false;
    int key = -1;

    bool dominantResolution = false;
    bool deceptive = false;
    bool leadingToneChord = false;
    bool neapolitan = false;
    bool augmentedFifth = false;
    bool augmentedSixth = false;
    bool seventhRule = false;
    bool crossRelations = false;
    bool lowerFourthRootPosition = false; // V → IV, both free, in the key
    bool cadenceMidPhrase = false;        // V → I, both free, neither planned
    uint16_t tendencyTones = 0;           // old-chord pitch classes with a rule on where they go
    // Per pitch class of a voice before the move, the pitch classes after it
    // that would stand in a cross relation with it (a semitone away on the same
    // degree, neither a tone of the other chord).
    uint16_t crossTargets[12] = {};
    // Pitch classes a step above the roots, the major third above the new root.
    int prevRootUp = 0;
    int nextRootUp = 0;
    int nextRootThird = 0;
};

ChordMove makeChordMove (const VoicedChord& prev, const VoicedChord& next, bool lightInversions, bool haveKeys,
                         int key);

// The move cost in two parts: how the voices move against each other
// (motion, parallels, direct perfects, leaps, overlap), which needs no chord,
// and what the two chords ask of their tones.
inline double voiceLeadingCost (const VoiceShape& from, const VoiceShape& to);
double harmonicMoveCost (const ChordMove& move, const VoiceShape& from, const VoiceShape& to);
// voiceLeadingCost + harmonicMoveCost.
double moveCost (const ChordMove& move, const VoiceShape& from, const VoiceShape& to);

// How far the three accompanying voices travel: the first term of
// voiceLeadingCost.
inline double motionCost (const VoiceShape& from, const VoiceShape& to)
{
    const int bassMove = std::abs (to.note[0] - from.note[0]);
    const int middleMove = std::abs (to.note[1] - from.note[1]);
    const int topMove = std::abs (to.note[2] - from.note[2]);
    // Counted in half semitones: every term is then a whole number and the
    // total is exact.
    const int halves = 2 * (middleMove + topMove) + bassMove + 12 * (middleMove >= 8) + 12 * (topMove >= 8) +
                       12 * (bassMove >= 13) + 6 * (middleMove >= 5) + 6 * (topMove >= 5);
    return 0.5 * halves;
}

inline double voiceLeadingCost (const VoiceShape& from, const VoiceShape& to)
{
    const int* a = from.note;
    const int* b = to.note;
    double cost = motionCost (from, to);
    const auto sign = [] (int x) { return (x > 0) - (x < 0); };
    const int dir[4] = { sign (b[0] - a[0]), sign (b[1] - a[1]), sign (b[2] - a[2]),
                         (a[3] >= 0 && b[3] >= 0) ? sign (b[3] - a[3]) : 0 };

    // Parallel and direct unisons, fifths and octaves.
    for (unsigned pairs = to.perfectPairs; pairs != 0; pairs &= pairs - 1)
    {
        const int k = std::countr_zero (pairs);
        const int x = voicePairs[k][0], y = voicePairs[k][1];
        if (dir[x] == 0 || dir[y] == 0)
            continue;
        const bool sameClass = from.interval[k] == to.interval[k];
        if (dir[x] != dir[y])
            cost += sameClass ? 8.0 : 2.3;
        else if (sameClass)
            cost += 40.0;
        else
        {
            const int higher = b[y] > b[x] ? y : x;
            const int leap = std::abs (b[higher] - a[higher]);
            if (leap <= 2)
                cost += (to.interval[k] == 0 && dir[x] > 0 && leap == 2) ? 6.0 : 2.3;
            else
                cost += (x == 1 && y == 2) ? 15.0 : 10.0;
        }
    }

    if (dir[3] != 0 && dir[0] == dir[3] && std::abs (b[0] - a[0]) >= 3 && std::abs (b[3] - a[3]) >= 3)
        cost += 3.0;
    if (b[1] > a[2] || b[2] < a[1] || b[0] > a[1])
        cost += 10.0;
    return cost;
}

// The rewards inside moveCost (bass steps into and out of a first inversion,
// the doubled third of a deceptive cadence), as a positive amount: every other
// term is a cost, so harmonicMoveCost ≥ −moveReward.
inline double moveReward (const ChordMove& move, const VoiceShape& from, const VoiceShape& to)
{
    const int bassMove = std::abs (to.note[0] - from.note[0]);
    if (bassMove != 1 && bassMove != 2)
        return move.deceptive ? 3.0 : 0.0;
    double reward = move.deceptive ? 3.0 : 0.0;
    if (!move.next.hasPedal && to.pc[0] == move.next.tones.third)
        reward += 3.0;
    if (move.lightInversions && !move.prev.hasPedal && from.pc[0] == move.prev.tones.third)
        reward += 3.0;
    return reward;
}

// The largest moveReward into one voicing from any voicing before it.
inline double largestMoveReward (const ChordMove& move, const VoiceShape& to)
{
    double reward = move.deceptive ? 3.0 : 0.0;
    if (!move.next.hasPedal && to.pc[0] == move.next.tones.third)
        reward += 3.0;
    if (move.lightInversions && !move.prev.hasPedal)
        reward += 3.0;
    return reward;
}
