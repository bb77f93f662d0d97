#include "form/SectionRoles.h"
#include "orchestration/development/ThemeAssignment.h"

#include "orchestration/OrchestrationFixtures.h"

#include <gtest/gtest.h>

using cantabel::test::namedPlan;

TEST (DevelopmentRoles, RecapRestatesTheMatchingExposition)
{
    // "Recap A" restates "Expo A" (same bars, treatment and theme);
    // "Exposicion A" normalises to "exposiciona" and matches nothing.
    const auto plan = namedPlan ({ { "Expo A", 8 }, { "Desarrollo", 8 }, { "Recap A", 8 } });
    const auto roles = sectionRolesFor (plan, 1, 2, 2);
    EXPECT_EQ (reusedSectionFor (roles, 2), 0);
    EXPECT_EQ (reusedSectionFor (roles, 1), -1);

    const auto other = namedPlan ({ { "Exposicion A", 8 }, { "Desarrollo", 8 }, { "Recap A", 8 } });
    const auto otherRoles = sectionRolesFor (other, 1, 2, 2);
    EXPECT_EQ (reusedSectionFor (otherRoles, 2), -1);
    EXPECT_EQ (otherRoles.themes[2], 0); // a reprise name

    // Another length restates nothing.
    const auto shorter = namedPlan ({ { "Expo A", 8 }, { "Desarrollo", 8 }, { "Recap A", 4 } });
    EXPECT_EQ (reusedSectionFor (sectionRolesFor (shorter, 1, 2, 2), 2), -1);
    // Out of range asks never fail.
    EXPECT_EQ (reusedSectionFor (roles, 9), -1);
    EXPECT_EQ (developmentTreatment (roles, -1), 0);
    EXPECT_FALSE (leadsBackToReturn (roles, 5));
}

TEST (DevelopmentRoles, VariationRestatesTheTheme)
{
    const auto plan = namedPlan ({ { "Tema", 8 }, { "V1", 8 }, { "V2", 8 }, { "V3", 4 } }, "Tema y variaciones 40");
    const auto roles = sectionRolesFor (plan, 1, 1, 1);
    EXPECT_EQ (reusedSectionFor (roles, 1), 0);
    EXPECT_EQ (reusedSectionFor (roles, 2), 0);
    EXPECT_EQ (reusedSectionFor (roles, 3), -1); // other length
    // Outside a variations form a "V2" restates nothing.
    const auto plain = namedPlan ({ { "Tema", 8 }, { "V2", 8 } });
    EXPECT_EQ (reusedSectionFor (sectionRolesFor (plain, 1, 1, 1), 1), -1);
}

TEST (DevelopmentRoles, TreatmentsAndLeadingBack)
{
    struct Case
    {
        FormPlan plan;
        Style style;
        int variants, themeCount, section, treatment;
        bool leadsBack;
    };
    const Case cases[] = {
        // A new theme is first heard literally, whatever its section's name.
        { namedPlan ({ { "A", 8 }, { "B", 8 }, { "A", 8 } }), 1, 2, 2, 1, 0, false },
        // A development just before the recapitulation leads back.
        { namedPlan ({ { "A", 8 }, { "Desarrollo", 8 }, { "Recap", 8 } }), 1, 1, 1, 1,
          sectionTreatment (namedPlan ({ { "A", 8 }, { "Desarrollo", 8 }, { "Recap", 8 } }), 1), true },
        // A retransition always leads back.
        { namedPlan ({ { "A", 8 }, { "Retransicion", 4 }, { "A", 8 } }), 1, 1, 1, 1, 2, true },
        // Song styles: only the climax is inverted.
        { namedPlan ({ { "Estrofa", 8 }, { "Estribillo", 8 }, { "Puente", 8 }, { "Estribillo", 8 }, { "Outro", 4 } }),
          16, 1, 1, 2, 1, false },
        { namedPlan ({ { "Estrofa", 8 }, { "Estribillo", 8 }, { "Puente", 8 }, { "Estribillo", 8 }, { "Outro", 4 } }),
          16, 1, 1, 1, 0, false },
    };
    for (size_t k = 0; k < std::size (cases); ++k)
    {
        const auto& c = cases[k];
        const auto roles = sectionRolesFor (c.plan, c.style, c.variants, c.themeCount);
        EXPECT_EQ (developmentTreatment (roles, c.section), c.treatment) << k;
        EXPECT_EQ (leadsBackToReturn (roles, c.section), c.leadsBack) << k;
    }
}
