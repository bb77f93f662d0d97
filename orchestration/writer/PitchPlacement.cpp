/*
 * Finds pitches of a wanted class near a target and inside a window, with a fallback when the
 * window has none. The searches list octave candidates around the target and share one picker;
 * they differ in how far down they reach and in what they return on failure: a folded pitch, the
 * low bound, or a pitch of the class that may lie under the window. They compute in 64 bits, so an
 * extreme target does not wrap.
 */
#include "orchestration/writer/PitchPlacement.h"

#include "orchestration/writer/ChordQueries.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// Whole octaves needed to cover a distance, rounded up; distance >= 0.
int64_t octavesCovering (int64_t distance)
{
    return (distance + 11) / 12;
}

int clampToWindow (int64_t pitch, int low, int high)
{
    if (pitch < low)
        return low;
    if (pitch > high)
        return high;
    return (int) pitch;
}

// The candidate nearest to the target inside the window, the earliest on a
// tie; false when none lies inside.
bool nearestCandidate (const int64_t* candidates, int count, int target, int low, int high, int& best)
{
    bool found = false;
    int64_t bestDistance = 0;
    for (int i = 0; i < count; ++i)
    {
        const int64_t c = candidates[i];
        if (c < low || c > high)
            continue;
        const int64_t distance = std::llabs (c - target);
        // The strict comparison keeps the earlier candidate on a tie. Callers list theirs in
        // ascending order, which makes that the lower pitch.
        if (!found || distance < bestDistance)
        {
            found = true;
            bestDistance = distance;
            best = (int) c;
        }
    }
    return found;
}
} // namespace

int pitchClassOf (int pitch)
{
    return ((pitch % 12) + 12) % 12;
}

int foldIntoRange (int pitch, int low, int high)
{
    // Octave arithmetic instead of loops: a wild pitch costs nothing and
    // cannot overflow.
    int64_t p = pitch;
    if (p < low)
        p += 12 * octavesCovering ((int64_t) low - p);
    if (p > high)
        p -= 12 * octavesCovering (p - high);
    // Matters for narrow windows: 58 into 60..64 goes up to 70, back down to 58, and is clamped to
    // 60, which changes its class.
    return clampToWindow (p, low, high);
}

int nearestPitchOfClass (int pc, int target, int low, int high)
{
    // The distance down from the target to the class, for pc in 0..11; adding 24 keeps the sum
    // positive for negative targets. Class 0 near 74 gives d = 2 and base 72.
    const int64_t d = ((int64_t) (target % 12) - pc + 24) % 12;
    const int64_t base = (int64_t) target - d;
    const int64_t candidates[] = { base - 24, base - 12, base, base + 12, base + 24 };
    int best = 0;
    if (nearestCandidate (candidates, 5, target, low, high, best))
        return best;
    // The base may lie up to 11 below the smallest int, so it is clamped before the cast.
    return foldIntoRange ((int) std::clamp<int64_t> (base, INT32_MIN, INT32_MAX), low, high);
}

int nearestPitchOfClassOrLow (int pc, int target, int low, int high)
{
    const int64_t d = (((int64_t) target - pc) % 12 + 12) % 12;
    const int64_t base = (int64_t) target - d;
    const int64_t candidates[] = { base - 36, base - 24, base - 12, base, base + 12, base + 24 };
    int best = 0;
    if (nearestCandidate (candidates, 6, target, low, high, best))
        return best;
    return low;
}

int voicePitchOfClass (int pc, int target, int low, int high)
{
    const int p = nearestPitchOfClassOrLow (pc, target, low, high);
    // The search returns low when nothing fits, and low may be of another class, hence the check.
    if (high >= low && pitchClassOf (p) == pc)
        return p;
    const int64_t below = (((int64_t) high - pc) % 12 + 12) % 12;
    // Keeps the class at the cost of the window: class 0 in 62..70 has no pitch, so the result is
    // 70 - 10 = 60.
    return (int) ((int64_t) high - below);
}

int altoPitchOfClass (int pc, int target, int ceiling)
{
    return voicePitchOfClass (pc, target, 55, ceiling);
}

int scaleDegreePitch (int base, const std::vector<int>& scale, int degree)
{
    const int n = (int) scale.size();
    if (n == 0)
        return base;
    const int within = ((degree % n) + n) % n;
    // Subtracting the remainder first makes the division exact, so it rounds down for negative
    // degrees: -1 in a seven-note scale is its last tone one octave lower.
    const int octave = (degree - within) / n;
    return base + scale[(size_t) within] + 12 * octave;
}

int placeDoublingVoice (const Voicing& voicing, const Chord& chord, const ChordTones& tones, int low, int high)
{
    const int c = foldIntoRange (voicing.bass + 12, low, high);
    const int bassPc = pitchClassOf (voicing.bass);
    if (chordBassPitchClass (chord) < 0 && tones.third == bassPc && pitchClassOf (c) == bassPc)
    {
        const int root = nearestPitchOfClass (tones.root, c, low, high);
        const int fifth = nearestPitchOfClass (tones.fifth, c, low, high);
        // With bass 40, a third of class 4, and window 36..64, c is 52. The root lies at 48, four
        // away, the fifth at 55, three away, so the fifth wins; a tie also goes to the fifth.
        return std::abs (root - c) < std::abs (fifth - c) ? root : fifth;
    }
    return c;
}

void addCandidatePitch (std::vector<int>& candidates, int pitch, int low, int high)
{
    if (pitch < low || pitch > high)
        return;
    if (std::find (candidates.begin(), candidates.end(), pitch) == candidates.end())
        candidates.push_back (pitch);
}
