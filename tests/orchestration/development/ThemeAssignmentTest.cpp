#include "orchestration/development/ThemeAssignment.h"
#include "form/FormTemplates.h"
#include "orchestration/development/ThemeCount.h"

#include "orchestration/OrchestrationFixtures.h"

#include <gtest/gtest.h>

using cantabel::test::namedPlan;

TEST (ThemeAssignment, NameReadings)
{
    EXPECT_TRUE (isRomanNumeralName ("iv"));
    EXPECT_FALSE (isRomanNumeralName (""));
    EXPECT_FALSE (isRomanNumeralName ("iva"));
    EXPECT_TRUE (isRepriseName ("recapa"));
    EXPECT_TRUE (isRepriseName ("ritornelloii"));
    EXPECT_FALSE (isRepriseName ("desarrollo"));
    EXPECT_EQ (songSectionKind ("Pre-estribillo"), 2);
    EXPECT_EQ (songSectionKind ("Estribillo"), 3);
    EXPECT_EQ (songSectionKind ("Verse 2"), 1);
    EXPECT_EQ (songSectionKind ("Puente"), 0);
    EXPECT_TRUE (isSongFormStyle (16));
    EXPECT_FALSE (isSongFormStyle (19));
}

TEST (ThemeAssignment, ClimaxNearSixtyPercent)
{
    // n = 7: 0.6 x 6 = 3.6, section 4 is nearest.
    EXPECT_EQ (climaxSectionIndex (
                   namedPlan ({ { "A", 8 }, { "B", 8 }, { "C", 8 }, { "D", 8 }, { "E", 8 }, { "F", 8 }, { "G", 8 } })),
               4);
    // A repeated name and a coda are skipped.
    EXPECT_EQ (climaxSectionIndex (namedPlan ({ { "A", 8 }, { "B", 8 }, { "A", 8 }, { "Coda", 8 }, { "E", 8 } })), 1);
    EXPECT_EQ (climaxSectionIndex (namedPlan ({ { "A", 8 }, { "B", 8 } })), -1);
}

TEST (ThemeAssignment, SonataAndRondo)
{
    // "Sonata 56": Expo A, Expo B, Desarrollo, Desarrollo II, Recap A, Coda, Apoteosis.
    const auto sonata = classicFormTemplates()[1];
    ASSERT_EQ (sonata.sections.size(), 7u);
    const auto t = assignThemesToSections (sonata, 1, 3);
    // Expo B brings theme 1; the first development restates theme 0, the
    // second introduces theme 2; the recapitulation of A returns to 0.
    const std::vector<int> expected = { 0, 1, 0, 2, 0, 0, 0 };
    EXPECT_EQ (t, expected);

    const auto rondo = namedPlan ({ { "A", 8 }, { "B", 8 }, { "A", 8 }, { "C", 8 }, { "A", 8 }, { "Coda", 8 } });
    EXPECT_EQ (assignThemesToSections (rondo, 1, 3), (std::vector<int>{ 0, 1, 0, 2, 0, 0 }));
    EXPECT_EQ (assignThemesToSections (rondo, 1, 1), (std::vector<int> (6, 0)));
}

TEST (ThemeAssignment, UnnamedForms)
{
    const auto plain = namedPlan ({ { "Uno", 8 }, { "Dos", 8 }, { "Tres", 8 }, { "Cuatro", 8 }, { "Cinco", 8 } });
    EXPECT_EQ (assignThemesToSections (plain, 2, 2), (std::vector<int>{ 0, 1, 0, 1, 0 }));
    EXPECT_EQ (assignThemesToSections (plain, 2, 3), (std::vector<int>{ 0, 1, 0, 2, 0 }));
    // Song styles alternate, end on 1 and put theme 2 at the climax.
    EXPECT_EQ (assignThemesToSections (plain, 16, 3), (std::vector<int>{ 0, 1, 2, 1, 1 }));
}

TEST (ThemeAssignment, ThemeCountForForm)
{
    const auto sonata = classicFormTemplates()[1]; // 56 bars
    EXPECT_EQ (themeCountForForm (sonata, 1, 0), 1);
    EXPECT_EQ (themeCountForForm (sonata, 1, 1), 2);
    EXPECT_EQ (themeCountForForm (sonata, 1, 2), 3);
    EXPECT_EQ (themeCountForForm (sonata, 5, 2), 1);                                 // fugue style
    EXPECT_EQ (themeCountForForm (namedPlan ({ { "A", 4 }, { "B", 4 } }), 1, 2), 1); // under 20 bars
    EXPECT_EQ (themeCountForForm (namedPlan ({ { "A", 8 }, { "B", 8 } }, "Fuga 16"), 1, 2), 1);
}

TEST (ThemeAssignment, NamedFormRules)
{
    struct Case
    {
        std::vector<const char*> names;
        int themeCount;
        std::vector<int> expected;
    };
    const Case cases[] = {
        // The intro and the first section play 0; an outro follows the section before.
        { { "Intro", "Tema", "Puente", "Tema", "Outro" }, 2, { 0, 0, 1, 0, 0 } },
        // A recapitulation takes its exposition's theme; the retransition before it too.
        { { "Expo A", "Expo B", "Retransicion", "Recap B" }, 3, { 0, 1, 1, 1 } },
        // "Exposicion B" is not "Expo B": the recapitulation is a plain reprise.
        { { "A", "Exposicion B", "Recap B" }, 3, { 0, 1, 0 } },
        { { "A", "Expo B", "Recap B" }, 3, { 0, 1, 1 } },
        // Closing sections play theme 2 when there are three themes, else 0.
        { { "Expo A", "Expo B", "Cierre", "Desarrollo", "Recap A", "Cierre" }, 3, { 0, 1, 2, 0, 0, 2 } },
        { { "Expo A", "Expo B", "Cierre", "Desarrollo", "Recap A", "Cierre" }, 2, { 0, 1, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        FormPlan plan;
        for (const char* n : c.names)
        {
            Section s;
            s.name = n;
            s.bars = 8;
            plan.sections.push_back (s);
        }
        EXPECT_EQ (assignThemesToSections (plan, 1, c.themeCount), c.expected) << c.names[1] << " " << c.themeCount;
    }
}
