/*
 * Exercises the actions on a hand-edited form and their undo steps: resetting fills the edit from
 * the style's template, applying makes it active, and reverting goes back to the template. It also
 * checks when a complete melody supplies its own form instead.
 */
#include "TestSupport.h"
#include "processor/EditedForm.h"
#include "form/FormTemplates.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

class EditedFormActions : public cantabel::test::MessageLoopTest
{
protected:
    CantabelProcessor p;
};

TEST_F (EditedFormActions, ApplyNeedsSectionsAndIsUndoable)
{
    // With no sections yet, applying changes nothing and records no undo step.
    applyEditedForm (p);
    EXPECT_FALSE (p.formEditActive);
    EXPECT_TRUE (p.undoHistory.empty());

    resetEditedForm (p);
    ASSERT_FALSE (p.formEdit.sections.empty());
    EXPECT_EQ (p.formEdit, templateForStyleAt (p.style, p.structure));
    EXPECT_TRUE (p.undoHistory.empty()); // a reset is not an edit

    applyEditedForm (p);
    EXPECT_TRUE (p.formEditActive);
    ASSERT_EQ (p.undoHistory.size(), 1u);
    EXPECT_EQ (p.undoHistory.back().description, "estructura aplicada");

    revertToTemplateForm (p);
    EXPECT_FALSE (p.formEditActive);
    EXPECT_EQ (p.undoHistory.back().description, "vuelta a la forma predefinida");
    // The snapshot was taken before the revert, so undoing it makes the edited form active again.
    p.undoLastSnapshot();
    EXPECT_TRUE (p.formEditActive);
}

TEST_F (EditedFormActions, WholeMelodyOffersItsOwnForm)
{
    // 32 notes of one beat make 15360 ticks, eight bars of 4/4.
    for (int i = 0; i < 32; ++i)
        p.melody.notes.push_back ({ 60 + (i % 8), i * 480, 480, 90, 0, 0 });
    EXPECT_EQ (formForCurrentStyle (p, 99), templateForStyleAt (p.style, 99));
    p.melodiaCompleta = true;
    const auto plan = formForCurrentStyle (p, 0);
    EXPECT_TRUE (plan.literal);
    EXPECT_EQ (plan.name, "De la melodia");
    p.melody.notes.resize (3); // too short to carry a form
    EXPECT_EQ (formForCurrentStyle (p, 1), templateForStyleAt (p.style, 1));
}
