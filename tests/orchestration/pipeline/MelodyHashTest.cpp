#include "orchestration/pipeline/MelodyHash.h"

#include <gtest/gtest.h>

TEST (MelodyHash, FnvOverWholeWords)
{
    Melody m;
    EXPECT_EQ (melodyHash (m), -2128831035);

    // Reference values from an independent FNV-1a over the words
    // 60, 0, 480, 62, 480, 240 (and -1 in place of 60).
    m.notes = { { 60, 0, 480 }, { 62, 480, 240 } };
    EXPECT_EQ (melodyHash (m), -1469520577);
    m.notes[0].pitch = -1;
    EXPECT_EQ (melodyHash (m), 1826818128);

    auto swapped = m;
    std::swap (swapped.notes[0], swapped.notes[1]);
    EXPECT_NE (melodyHash (swapped), melodyHash (m));
}
