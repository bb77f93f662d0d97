/*
 * Checks the one-line description that recipeSummary builds from a Recipe: pieces joined by a
 * middle dot, in Spanish unless English is switched on. The tests start from one example recipe,
 * change a few fields where needed, and compare the whole text or one piece of it. The language is
 * shared state, so the fixture puts it back after each test.
 */
#include "processor/RecipeSummary.h"

#include "model/libbase/Texts.h"

#include <gtest/gtest.h>

namespace
{
Recipe exampleRecipe()
{
    Recipe r;
    r.style = 0;
    r.structure = 0;
    r.form.sections.assign (3, makeSection ("A", 8, 1, 0));
    r.texture = -1;
    r.full = true;
    r.autoInstr = true;
    r.fixedInstruments = 5;
    return r;
}

class RecipeSummary : public ::testing::Test
{
protected:
    // The language setting outlives a test, so without this a test that turns English on would
    // make later Spanish comparisons fail.
    void TearDown() override { setEnglishActive (false); }
};
} // namespace

TEST_F (RecipeSummary, ReadsAsTheExample)
{
    EXPECT_EQ (recipeSummary (exampleRecipe()),
               juce::String::fromUTF8 ("Coral Bach · Coral en Barform 24 · 3 secciones · textura auto · "
                                       "orquesta completa · instrumentos auto · 5 instrumentos fijados"));

    setEnglishActive (true);
    EXPECT_EQ (recipeSummary (exampleRecipe()),
               juce::String::fromUTF8 ("Coral Bach · Chorale in bar form 24 · 3 sections · auto texture · "
                                       "full orchestra · auto instruments · 5 instruments fixed"));
}

TEST_F (RecipeSummary, EachSettingChangesItsPiece)
{
    struct Case
    {
        int sections, texture;
        bool full, autoInstr;
        // The separators on both sides make the match cover a whole piece: "0 secciones" cannot
        // pass as the end of "10 secciones".
        const char* expectedPiece;
    };
    const Case cases[] = {
        { 1, -1, true, true, " · 1 sección · " },
        { 0, -1, true, true, " · 0 secciones · " },
        { 2, -5, true, true, " · textura auto · " },
        { 2, 0, true, true, " · aire · " },
        { 2, 1, true, true, " · equilibrada · " },
        { 2, 2, true, true, " · tutti · " },
        { 2, 9, true, true, " · tutti · " },
        { 2, -1, false, true, " · conjunto del género · " },
        { 2, -1, true, false, " · instrumentos fijos · " },
    };
    for (const auto& c : cases)
    {
        auto r = exampleRecipe();
        r.form.sections.resize ((size_t) c.sections, makeSection ("A", 8, 1, 0));
        r.texture = c.texture;
        r.full = c.full;
        r.autoInstr = c.autoInstr;
        const auto text = recipeSummary (r);
        EXPECT_TRUE (text.contains (juce::String::fromUTF8 (c.expectedPiece))) << text;
    }
}

TEST_F (RecipeSummary, TemplateNameHoldsStyleAndIndexToTheLists)
{
    auto r = exampleRecipe();
    r.structure = 99;
    // The form still has three sections, so the name follows the index alone: 99 is held to the
    // last template and -4 to the first.
    EXPECT_TRUE (recipeSummary (r).startsWith (juce::String::fromUTF8 ("Coral Bach · Binaria AB 32 · ")));
    r.structure = -4;
    EXPECT_TRUE (recipeSummary (r).startsWith (juce::String::fromUTF8 ("Coral Bach · Coral en Barform 24 · ")));
}
