#include "TestSupport.h"
#include "harmony/CounterLines.h"
#include "orchestration/OrchestrationFixtures.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

// The texture setting picks among the full, thinned and reduced variants of
// one written piece; the parts the variants leave alone come out the same.
namespace
{
std::vector<size_t> noteCounts (const std::vector<NoteList>& parts)
{
    std::vector<size_t> counts;
    for (const auto& p : parts)
        counts.push_back (p.size());
    return counts;
}

class TextureChoice : public cantabel::test::MessageLoopTest
{
protected:
    std::vector<size_t> generate (int style, int target)
    {
        CantabelProcessor p;
        p.melody = cantabel::test::scaleMelody (16);
        p.style = style;
        p.textureTarget = target;
        EXPECT_TRUE (p.generateOrchestration (4242)) << style << " " << target;
        return noteCounts (p.parts);
    }
};
} // namespace

TEST_F (TextureChoice, EachSettingKeepsItsVariant)
{
    const int thinnedParts[] = { 1, 2, 5, 6, 7, 9, 10, 13, 14 };
    const int reducedParts[] = { 0, 3, 4, 7, 8, 10, 12, 13, 14 };
    for (int style : { 1, 4, 10 })
    {
        SCOPED_TRACE ("style " + std::to_string (style));
        const auto full = generate (style, 2);
        const auto air = generate (style, 0);
        const auto balanced = generate (style, 1);
        const auto automatic = generate (style, -1);
        ASSERT_EQ (full.size(), 45u);

        // Air drops every third note of its lines, the counter-melody's
        // excepted, and touches nothing else.
        const int counter = counterMelodyVoice (style).part;
        bool thinnedSome = false;
        for (size_t p = 0; p < 45; ++p)
        {
            const bool thinned = (int) p != counter && std::find (std::begin (thinnedParts), std::end (thinnedParts),
                                                                  (int) p) != std::end (thinnedParts);
            if (!thinned)
                EXPECT_EQ (air[p], full[p]) << "part " << p;
            else if (full[p] >= 3)
            {
                EXPECT_LT (air[p], full[p]) << "part " << p;
                thinnedSome = true;
            }
        }
        EXPECT_TRUE (thinnedSome);

        // Balanced is the full texture or the reduced one, never the thinned.
        const auto reduced = [&] (const std::vector<size_t>& counts)
        {
            for (size_t p = 0; p < 45; ++p)
            {
                const bool cleared =
                    (int) p != counter &&
                    std::find (std::begin (reducedParts), std::end (reducedParts), (int) p) != std::end (reducedParts);
                if (cleared ? counts[p] != 0 : counts[p] != full[p])
                    return false;
            }
            return true;
        };
        EXPECT_TRUE (balanced == full || reduced (balanced));
        EXPECT_TRUE (automatic == full || automatic == air || reduced (automatic));
    }
}
