/*
 * Turns a metre into beat positions, velocity accents and a key into four timpani pitches. The
 * pulse groups feed the onset grid, and the accent of a step is read off that grid, so a change to
 * the grouping moves both. Everything here is a plain calculation on its arguments, with no state
 * kept between calls.
 */
#include "orchestration/writer/BeatsAndTuning.h"

#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>

std::vector<int> groupPulses (int n)
{
    std::vector<int> groups;
    if (n <= 0)
        return groups;
    if (n % 3 == 0)
        return std::vector<int> ((size_t) (n / 3), 3);
    int rest = n;
    // Stopping at 4 leaves 2+2 instead of 3+1, so 8 gives 3,3,2 and 10 gives 3,3,2,2. A single
    // pulse remains only for n = 1.
    while (rest > 4 || rest == 3)
    {
        groups.push_back (3);
        rest -= 3;
    }
    for (; rest >= 2; rest -= 2)
        groups.push_back (2);
    if (rest == 1)
        groups.push_back (1);
    return groups;
}

std::vector<int> onsetGridForBar (int numerator, int denominator)
{
    const int num = std::max (1, numerator);
    std::vector<int> onsets;
    if (denominator == 8)
    {
        int eighths = 0;
        for (int g : groupPulses (num))
        {
            onsets.push_back (eighths * 2);
            eighths += g;
        }
        return onsets;
    }
    const int beat = denominator == 2 ? 8 : 4;
    for (int i = 0; i < num; ++i)
        onsets.push_back (i * beat);
    return onsets;
}

int accentForStep (int step, int numerator, int denominator)
{
    if (step == 0)
        return 10;
    const int sixteenths = std::max (1, numerator * 16 / std::max (1, denominator));
    const auto onsets = onsetGridForBar (numerator, denominator);
    // The middle counts only when a beat falls on it: step 8 in 4/4 gets 5, but step 6 in 3/4 is
    // no beat and gets -6.
    if (std::find (onsets.begin(), onsets.end(), step) != onsets.end())
        return 2 * step == sixteenths ? 5 : 0;
    return step % 2 != 0 ? -12 : -6;
}

int accentedVelocity (int base, int accent)
{
    return base + accent * 3 / 5;
}

namespace
{
// The first pitch at or above the floor with the class.
int firstPitchFrom (int floor, int pc)
{
    return floor + pitchClassOf (pc - floor);
}

// The lowest drum of a class: D may go down to 38, every other from 39.
int lowestDrum (int pc)
{
    return pc == 2 ? 38 : firstPitchFrom (39, pc);
}
} // namespace

std::array<int, 4> timpaniTuning (int key)
{
    const int k = pitchClassOf (key);
    const int wanted[4] = { (k + 7) % 12, k, (k + 5) % 12, (k + 2) % 12 };
    std::array<int, 4> drums{};
    drums[0] = lowestDrum (wanted[0]);
    int highest = drums[0];
    for (int i = 1; i < 4; ++i)
    {
        // Each drum is sought above the highest so far and wraps to the bottom past 57. In C, 43,
        // 48 and 53 are followed by 62 for D, which becomes 38, hence the sort.
        int p = firstPitchFrom (highest + 1, wanted[i]);
        if (p > 57)
            p = lowestDrum (wanted[i]);
        drums[(size_t) i] = p;
        highest = std::max (highest, p);
    }
    std::sort (drums.begin(), drums.end());
    return drums;
}

int tunedDrumFor (const std::array<int, 4>& tuning, int pc1, int pc2, int pc3)
{
    // The classes are the outer loop, so a drum for pc1 wins even over a lower drum that fits pc2.
    for (int pc : { pc1, pc2, pc3 })
        for (int drum : tuning)
            if (pitchClassOf (drum) == pc)
                return drum;
    return -1;
}
