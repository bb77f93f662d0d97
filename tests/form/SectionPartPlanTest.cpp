/*
 * Checks which parts planSectionParts gives a section, depending on the style, the section's level
 * and its place in the plan. Small plans come from levels(), and results are compared as ordered
 * lists or probed with has(). The tests also cover section tails, solo sections and the joining of
 * two part sets.
 */
#include "form/SectionPartPlan.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
bool has (const std::vector<int32_t>& v, int p)
{
    return std::find (v.begin(), v.end(), p) != v.end();
}

// Appends parts 24 to 35 at the end, because the expected vectors are compared in order as well as
// content.
std::vector<int32_t> withPercussion (std::vector<int32_t> v)
{
    for (int p = 24; p <= 35; ++p)
        v.push_back (p);
    return v;
}

// Makes one section per level, named A, B, C in turn, so levels ({ 1, 2 }) gives A at level 1 and
// B at level 2.
FormPlan levels (std::initializer_list<int> ls, int bars = 8)
{
    FormPlan plan;
    int i = 0;
    for (int l : ls)
        plan.sections.push_back (makeSection (std::string (1, (char) ('A' + i++)), bars, l, 0));
    return plan;
}
} // namespace

TEST (SectionPartPlan, RoleSetsByStyle)
{
    struct Case
    {
        int style;
        FormPlan plan;
        int section;
        std::vector<int32_t> parts;
    };
    const std::vector<Case> cases{
        { 4, levels ({ 1 }), 0, withPercussion ({ 8, 9, 11, 12, 13, 14, 15, 16, 21 }) },
        { 4, levels ({ 1, 1 }), 1, withPercussion ({ 0, 1, 2, 3, 8, 9, 11, 12, 13, 14, 15, 16, 20, 21 }) },
        { 4, levels ({ 1, 1, 1 }), 2,
          withPercussion ({ 0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 8 }) },
        { 15, levels ({ 0 }), 0,
          []
          {
              auto v = withPercussion ({ 10, 11, 12, 13, 14, 15, 16, 21 });
              v.insert (v.end(), { 39, 40, 36, 37, 38 });
              return v;
          }() },
        { 13, levels ({ 2, 0 }), 1, { 11, 12, 13, 14, 16 } },
        { 14, levels ({ 1 }), 0, { 9, 10, 16 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (planSectionParts (c.style, c.plan)[(size_t) c.section].parts, c.parts) << "style " << c.style;
}

TEST (SectionPartPlan, LoudSectionsAndThinning)
{
    const auto plan = planSectionParts (4, levels ({ 1, 2, 1, 2 }));
    ASSERT_EQ (plan.size(), 4u);
    // Sections 1 and 3 both have level 2, yet only the later one gets these three parts.
    for (int p : { 23, 19, 22 })
    {
        EXPECT_FALSE (has (plan[1].parts, p)) << p;
        EXPECT_TRUE (has (plan[3].parts, p)) << p;
    }
    for (int s : { 1, 3 })
    {
        EXPECT_FALSE (has (plan[(size_t) s].parts, 9));
        EXPECT_FALSE (has (plan[(size_t) s].parts, 10));
        EXPECT_TRUE (has (plan[(size_t) s].parts, 44));
        EXPECT_FALSE (has (plan[(size_t) s].parts, 21));
    }
    // Style 3 keeps the harp in its loud sections.
    EXPECT_TRUE (has (planSectionParts (3, levels ({ 2 }))[0].parts, 9));
}

TEST (SectionPartPlan, SoloTailAndBands)
{
    auto solo = levels ({ 2, 1 });
    solo.sections[0].soloPart = 11;
    // In each of these four styles a solo section shrinks to the solo part and part 16, in spite
    // of its level 2.
    for (int style : { 0, 4, 13, 22 })
        EXPECT_EQ (planSectionParts (style, solo)[0].parts, (std::vector<int32_t>{ 11, 16 })) << style;

    // Six bars give a tail of 3 and twelve give 4. At twelve bars, level 2 or style 15 gives no
    // tail.
    const auto one = planSectionParts (4, levels ({ 1 }, 6));
    EXPECT_EQ (one[0].tailBars, 3);
    EXPECT_EQ (one[0].tailParts, (std::vector<int32_t>{ 9, 11, 12, 13, 14, 15, 16 }));
    EXPECT_EQ (planSectionParts (4, levels ({ 1 }, 12))[0].tailBars, 4);
    EXPECT_EQ (planSectionParts (4, levels ({ 2 }, 12))[0].tailBars, 0);
    EXPECT_EQ (planSectionParts (15, levels ({ 1 }, 12))[0].tailBars, 0);
    EXPECT_EQ (planSectionParts (10, levels ({ 1 }, 12))[0].tailParts.front(), 10);

    const auto march = planSectionParts (22, levels ({ 1 }));
    EXPECT_EQ (march[0].parts.front(), 16);
    EXPECT_TRUE (has (planSectionParts (21, levels ({ 1 }))[0].parts, 5));
    // With true the second set comes first and the first set follows it; with false the first set
    // is dropped.
    EXPECT_EQ (unionPartSets ({ 1, 2 }, { 3 }, true), (std::vector<int32_t>{ 3, 1, 2 }));
    EXPECT_EQ (unionPartSets ({ 1, 2 }, { 3 }, false), (std::vector<int32_t>{ 3 }));
}
