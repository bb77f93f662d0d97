/*
 * Checks how placeNoteGroupInRange fits a group of notes into a pitch window: it picks one octave
 * shift for the whole group, then folds or drops the notes still outside, appends the result to
 * the output and empties the group.
 */
#include "orchestration/writer/NoteGroupPlacement.h"

#include "orchestration/OrchestrationFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using cantabel::test::pitchesOf;

namespace
{
NoteList groupOf (std::vector<int> pitches)
{
    NoteList group;
    // Part 5 and articulation 2 are marks that must come through the placement unchanged.
    for (size_t i = 0; i < pitches.size(); ++i)
        group.push_back (Note{ pitches[i], (int) i * 480, 480, 80 - (int) i, 5, 2 });
    return group;
}

} // namespace

TEST (NoteGroupPlacement, OneShiftPerGroupThenFoldOrDrop)
{
    struct Case
    {
        const char* what;
        std::vector<int> pitches;
        int base, low, high;
        bool drop;
        std::vector<int> expected;
    };
    // For 50 and 85 in 60..72, no shift leaves both outside and an octave up only one, so up wins:
    // 62 and 97. The 97 is then folded to 61 or dropped.
    const Case cases[] = {
        { "up an octave leaves none outside", { 50, 55 }, 0, 60, 72, false, { 62, 67 } },
        { "fewest outside wins, the rest folded", { 50, 85 }, 0, 60, 72, false, { 62, 61 } },
        { "fewest outside wins, the rest dropped", { 50, 85 }, 0, 60, 72, true, { 62 } },
        { "a tie keeps the base shift, folded two octaves", { 50 }, 0, 70, 75, false, { 74 } },
        { "base shift first", { 60, 64 }, 5, 60, 72, false, { 65, 69 } },
        { "narrow window: the clamp decides", { 61 }, 0, 62, 66, false, { 62 } },
    };
    for (const auto& c : cases)
    {
        NoteList group = groupOf (c.pitches);
        // A blank note already in the list shows that earlier output survives the call.
        NoteList out{ Note{} };
        placeNoteGroupInRange (group, c.base, c.low, c.high, c.drop, out);
        EXPECT_TRUE (group.empty()) << c.what;
        ASSERT_FALSE (out.empty()) << c.what;
        EXPECT_EQ (out.front(), Note{}) << c.what; // appended, never replaced
        out.erase (out.begin());
        EXPECT_EQ (pitchesOf (out), c.expected) << c.what;
        for (size_t i = 0; i < out.size(); ++i)
        {
            EXPECT_EQ (out[i].length, 480) << c.what;
            EXPECT_EQ (out[i].part, 5) << c.what;
            EXPECT_EQ (out[i].articulation, 2) << c.what;
        }
    }
}
