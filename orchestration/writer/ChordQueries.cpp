/*
 * Answers lookup and yes-or-no questions about pitches, chords, scales and voice motion, keeping
 * no state between calls. Pitches are reduced to pitch classes before they are compared with chord
 * or scale tones, so the octave does not matter there. Lookups by tick rest on one binary search,
 * chordAtTick, which needs the chords sorted by start and ignores how long a chord lasts;
 * chordHasBassAt adds the end test itself. Where there is no answer, the lookups return -1 or
 * nullptr.
 */
#include "orchestration/writer/ChordQueries.h"

#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace
{
bool isMemberClass (const ChordTones& t, bool seventh, int pc)
{
    return pc == t.root || pc == t.third || pc == t.fifth || (seventh && pc == t.seventh);
}
} // namespace

int chordBassPitchClass (const Chord& chord)
{
    if (chord.pedal >= 0)
        return pitchClassOf (chord.pedal);
    if (chord.bass >= 0)
        return pitchClassOf (chord.bass);
    return -1;
}

int topPitchClass (int style, const Chord& chord, const ChordTones& tones)
{
    return style == 3 && chord.seventh ? tones.seventh : tones.root;
}

bool isChordMember (const Chord& chord, int pitch)
{
    return isMemberClass (chordTones (chord), chord.seventh, pitchClassOf (pitch));
}

bool isInPitchClassSet (int n, std::span<const int> pitchClasses, int pitch)
{
    // Tested before the cast below, since a negative n turned into size_t would be huge and admit
    // the whole set.
    if (n <= 0)
        return false;
    const int pc = pitchClassOf (pitch);
    const size_t count = std::min ((size_t) n, pitchClasses.size());
    for (size_t i = 0; i < count; ++i)
        if (pitchClasses[i] == pc)
            return true;
    return false;
}

bool isScaleTone (const std::vector<int>& scale, int tonic, int pitch)
{
    const int pc = pitchClassOf (pitch);
    for (int step : scale)
        if (pitchClassOf (tonic + step) == pc)
            return true;
    return false;
}

bool isRootOrScaleTone (const std::vector<int>& scale, const Chord& chord, int tonic, int pitch)
{
    if (pitchClassOf (pitch) == chordRootPitchClass (chord))
        return true;
    const int degree = pitchClassOf (pitch - tonic);
    for (int step : scale)
        if (pitchClassOf (step) == degree)
            return true;
    return false;
}

const Chord* chordAtTick (const ChordList& chords, int tick)
{
    // Finds the first chord starting after the tick, so the one before it is the answer; of
    // several chords with the same start, the last wins.
    const auto after =
        std::upper_bound (chords.begin(), chords.end(), tick, [] (int t, const Chord& c) { return t < c.start; });
    if (after == chords.begin())
        return nullptr;
    return &*(after - 1);
}

const Chord* chordAtOrFirst (const ChordList& chords, int tick)
{
    if (chords.empty())
        return nullptr;
    const Chord* c = chordAtTick (chords, tick);
    return c != nullptr ? c : &chords.front();
}

bool chordHasBassAt (const ChordList& chords, int tick)
{
    const Chord* c = chordAtTick (chords, tick);
    // chordAtTick still names a chord that has ended, so its end is tested here; the end tick
    // itself is outside.
    if (c == nullptr || (int64_t) tick >= (int64_t) c->start + c->length)
        return false;
    return chordBassPitchClass (*c) >= 0;
}

int chordToneBelowClear (const ChordTones& tones, const Chord& chord, const NoteList& melody, int ppq, int ceiling,
                         int floor)
{
    if (ceiling < floor)
        return -1;
    const int64_t from = chord.start;
    const int64_t to = from + chord.length;
    // At ppq 480 a melody note must share 240 ticks with the chord. The minimum of 1 keeps out
    // notes that miss the chord, whose overlap is zero or negative.
    const int64_t minimumOverlap = std::max (1, ppq / 2);
    std::vector<int> heard;
    for (const auto& n : melody)
    {
        const int64_t overlap = std::min (to, (int64_t) n.start + n.length) - std::max (from, (int64_t) n.start);
        if (overlap >= minimumOverlap)
            heard.push_back (n.pitch);
    }
    // The counter is 64-bit so that stepping below a floor at the lowest int cannot overflow.
    for (int64_t p = ceiling; p >= floor; --p)
    {
        if (!isMemberClass (tones, chord.seventh, pitchClassOf ((int) p)))
            continue;
        const bool clashes = std::any_of (heard.begin(), heard.end(),
                                          [p] (int m)
                                          {
                                              const int64_t d = std::llabs (m - p);
                                              return d == 1 || d == 2 || d == 13 || d == 25;
                                          });
        if (!clashes)
            return (int) p;
    }
    return -1;
}

int tendencyPenalty (bool leadingTone, int leadingPc, bool seventh, int seventhPc, int previous, int next)
{
    int penalty = 0;
    // With leadingPc 11, a move from 71 to 72 costs nothing and one from 71 to 69 costs 30.
    if (leadingTone && pitchClassOf (previous) == leadingPc && next - previous != 1)
        penalty += 30;
    if (seventh && pitchClassOf (previous) == seventhPc && previous - next != 1 && previous - next != 2)
        penalty += 30;
    return penalty;
}

namespace partwriter
{
bool isParallelPerfect (int a1, int a2, int b1, int b2)
{
    if (a1 == a2 || b1 == b2)
        return false;
    const auto perfect = [] (int x, int y)
    {
        const int64_t d = std::llabs ((int64_t) x - y) % 12;
        return d == 0 || d == 7;
    };
    const bool up = a2 > a1;
    // 60 to 62 against 53 to 55 is a fifth both times with both voices rising, so it counts.
    return perfect (a1, b1) && perfect (a2, b2) && up == (b2 > b1);
}
} // namespace partwriter
