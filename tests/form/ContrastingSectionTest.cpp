/*
 * Checks how a plan's contrasting section is found and how sectionMode uses it. planOf builds
 * small plans from names and bar counts, and a case then sets soloPart or modeChange by hand where
 * it needs them.
 */
#include "form/ContrastingSection.h"

#include <gtest/gtest.h>

namespace
{
FormPlan planOf (std::vector<std::pair<std::string, int>> sections)
{
    FormPlan plan;
    for (const auto& [name, bars] : sections)
    {
        Section s;
        s.name = name;
        s.bars = bars;
        plan.sections.push_back (s);
    }
    return plan;
}
} // namespace

TEST (ContrastingSection, FirstInnerUniqueSectionInTheMiddle)
{
    EXPECT_EQ (contrastingSectionIndex (planOf ({ { "A", 8 }, { "B", 8 } })), -1);
    // B occurs once and has a section on either side. In the two-section plan above it is last, so
    // it does not count.
    EXPECT_EQ (contrastingSectionIndex (planOf ({ { "A", 8 }, { "B", 8 }, { "A", 8 } })), 1);
    EXPECT_EQ (contrastingSectionIndex (planOf ({ { "A", 8 }, { "A", 8 }, { "B", 8 }, { "A", 8 } })), 2);
    // Bar 2 of 40 is before 15 %, "Retransicion" never counts.
    EXPECT_EQ (contrastingSectionIndex (planOf ({ { "I", 2 }, { "X", 30 }, { "Y", 8 } })), -1);
    EXPECT_EQ (contrastingSectionIndex (planOf ({ { "A", 8 }, { "Retransicion", 8 }, { "A", 8 } })), -1);

    auto solo = planOf ({ { "A", 8 }, { "B", 8 }, { "C", 8 }, { "A", 8 } });
    solo.sections[1].soloPart = 3;
    // The solo part rules out B at index 1, so the next candidate, C, is taken.
    EXPECT_EQ (contrastingSectionIndex (solo), 2);
}

TEST (ContrastingSection, SectionModes)
{
    auto plan = planOf ({ { "A", 8 }, { "B", 8 }, { "A", 8 } });
    plan.sections[2].modeChange = 2;
    EXPECT_EQ (sectionMode (plan, 0, 0), 0);
    EXPECT_EQ (sectionMode (plan, 1, 0), 1);
    // A modeChange of 2 switches the mode outside the contrasting section too.
    EXPECT_EQ (sectionMode (plan, 2, 7), 1);
    EXPECT_EQ (sectionMode (plan, 2, 5), 6);
    EXPECT_EQ (sectionMode (plan, 1, 10), 10);
    plan.sections[1].modeChange = 1;
    EXPECT_EQ (sectionMode (plan, 1, 1), 1);
    // An index past the end gives the plan's own type back.
    EXPECT_EQ (sectionMode (plan, 7, 1), 1);
}
