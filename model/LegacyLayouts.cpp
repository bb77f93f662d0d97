/*
 * Translates part and track numbers from older projects into current ones. Part numbers go through
 * one table per old layout, where the position is the stored number and the entry the current one.
 * Track numbers are split by their old step and rebuilt with the current step.
 */
#include "model/LegacyLayouts.h"

#include "model/ProjectState.h"

#include <array>
#include <cstddef>
#include <limits>

namespace
{
// Positions 9 and 20 both become 9, so this mapping cannot be reversed.
constexpr std::array<int32_t, 24> layout0{ 0,  1,  2,  3,  4,  5,  6,  8,  24, 9,  11, 12,
                                           13, 14, 15, 16, 17, 18, 19, 20, 9,  21, 22, 23 };
constexpr std::array<int32_t, 25> layout1{ 0,  1,  2,  3,  4,  5,  6,  7,  8,  24, 9,  10, 11,
                                           12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23 };
constexpr std::array<int32_t, 29> layout2{ 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                           15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 28, 30, 34 };
constexpr std::array<int32_t, 31> layout3{ 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                           16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 28, 30, 34, 35, 33 };

template <std::size_t N> int32_t lookUp (const std::array<int32_t, N>& table, int32_t index)
{
    // The cast turns a negative index into a huge one, so a single comparison covers both ends of
    // the table.
    return (std::size_t) index < N ? table[(std::size_t) index] : index;
}
} // namespace

int32_t mapLegacyPartIndex (int32_t storedIndex, int32_t layoutVersion)
{
    if (storedIndex < 0 || layoutVersion == 4 || layoutVersion == 5)
        return storedIndex;
    switch (layoutVersion)
    {
    case 3:
        return lookUp (layout3, storedIndex);
    case 2:
        return lookUp (layout2, storedIndex);
    case 1:
        return lookUp (layout1, storedIndex);
    default:
        break;
    }
    // Layout 6 and later never reach here from the tree reader; every other
    // version, 0 and below included, is the oldest layout.
    if (layoutVersion >= currentPartsLayout)
        return storedIndex;
    return lookUp (layout0, storedIndex);
}

int32_t remapTrackKey (int32_t storedTrack, int32_t storedStep)
{
    // A step of zero or less must leave here, since the step divides below.
    if (storedTrack < 0 || storedStep <= 0 || storedStep == currentTrackStep)
        return storedTrack;
    // Track 53 at step 25 is variant 2, part 3, and becomes 2 * 45 + 3 = 93. The part keeps its
    // number; the layout tables are not applied here. The product is formed in 64 bits so that the
    // range check sees its true value.
    const int64_t mapped = (int64_t) (storedTrack / storedStep) * currentTrackStep + storedTrack % storedStep;
    return mapped <= std::numeric_limits<int32_t>::max() ? (int32_t) mapped : -1;
}
