/*
 * Checks that bar starts come from the section timeline, including a change of metre between
 * sections, and that an empty timeline gives none.
 */
#include "processor/EditedForm.h"
#include "TestSupport.h"
#include "form/SectionTimeline.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

using cantabel::test::MessageLoopTest;

class EditedFormTest : public MessageLoopTest
{
};

TEST_F (EditedFormTest, CurrentBarStartsFollowTheTimeline)
{
    CantabelProcessor p;
    p.timeline = SectionTimeline{};
    EXPECT_TRUE (currentBarStarts (p).empty());

    FormPlan plan;
    auto a = makeSection ("A", 2, 1, 0);
    auto b = makeSection ("B", 2, 1, 0);
    // A 7/8 bar has 7 * 480 / 2 = 1680 ticks, so after 2880 comes 4560.
    b.meterNum = 7;
    b.meterDen = 8;
    plan.sections = { a, b };
    p.melody.ppq = 480;
    p.melody.timeNum = 3;
    p.melody.timeDen = 4;
    p.melody.beats = 3;
    p.timeline = buildSectionTimeline (plan, 100, 3, 4, 480, 0, false);
    EXPECT_EQ (currentBarStarts (p), (std::vector<int32_t>{ 0, 1440, 2880, 4560 }));
}
