/*
 * Covers recipes, named snapshots of style, form and mixer settings that the processor keeps in a
 * list and writes to one shared file. A processor reads that file when it is constructed, so the
 * tests prepare the file first and use a second processor as a restart. Saving, renaming and
 * deleting change the list, rewrite the file and fire onRecipesChanged. Applying copies a recipe
 * into the live settings as one undo step, and values out of range are held there, not at load.
 * Refused calls change neither list nor file.
 */
#include "TestSupport.h"
#include "sound/SyntheticBank.h"

#include "form/FormTemplates.h"
#include "processor/Recipes.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

#include <cstring>

namespace
{
// Form text for recipe files written by hand: a single section is enough for the recipe to count
// as having a form.
const char* const oneSection = "A|8|0|1|-1|0|0|0|0|0";

class ProcessorRecipes : public cantabel::test::MessageLoopTest
{
protected:
    void SetUp() override
    {
        // Deleted before the processor is built, which would otherwise load recipes left by an
        // earlier run.
        recipesFile().deleteFile();
        processor = std::make_unique<CantabelProcessor>();
        processor->onRecipesChanged = [this] { ++changes; };
    }
    void TearDown() override
    {
        // The processor goes first, so nothing it does while closing can meet or bring back the
        // deleted file.
        processor.reset();
        recipesFile().deleteFile();
    }

    // Saves a recipe whose style tells it apart.
    void saveWithStyle (const char* name, int style)
    {
        processor->style = style;
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE (processor->saveRecipe (name));
    }

    static juce::StringArray namesOf (const CantabelProcessor& p)
    {
        juce::StringArray names;
        for (const auto& r : p.recipes)
            names.add (r.name);
        return names;
    }

    static int recipeElementsInFile()
    {
        // Reads the raw text instead of using the loader, so a loading error cannot hide what was
        // written. A missing file gives empty text and a count of 0.
        const auto text = recipesFile().loadFileAsString();
        int n = 0;
        // The space after the tag name keeps the enclosing Recipes element out of the count. Each
        // search starts one character past the last hit, until indexOf returns -1.
        for (int at = text.indexOf ("<Recipe "); at >= 0; at = text.indexOf (at + 1, "<Recipe "))
            ++n;
        return n;
    }

    // Held by pointer because it must be built after SetUp clears the file and destroyed before
    // TearDown deletes it.
    std::unique_ptr<CantabelProcessor> processor;
    int changes = 0;
};

FormPlan twoSectionForm()
{
    // The sections differ in every argument, and the second also sets its own tempo and meter, so
    // a field lost on the way to the file shows in the comparison.
    FormPlan plan;
    plan.sections = { makeSection ("Entrada", 6, 0, 2), makeSection ("Estribillo", 10, 2, -3) };
    plan.sections[1].tempo = 132;
    plan.sections[1].meterNum = 6;
    plan.sections[1].meterDen = 8;
    return plan;
}
} // namespace

TEST_F (ProcessorRecipes, ASavedRecipeSurvivesARestartAndAppliesExactly)
{
    auto& p = *processor;
    // structure picks one of the style's templates by position, so index 1 needs at least two of
    // them.
    ASSERT_GE (templatesForStyle (7).size(), 2u);
    p.style = 7;
    p.structure = 1;
    p.textureTarget = 2;
    p.fullOrchestra = false;
    p.autoInstruments = false;
    p.formEdit = twoSectionForm();
    p.formEditActive = true;
    p.sampler.masterGain.store (1.25f);
    p.sampler.reverbMix.store (0.3f);
    p.sampler.articulation.store (0.8f);
    p.sampler.setPartLayer (3, 5, 0.4f);
    p.sampler.setPartArticulation (3, 2);
    p.sampler.setPartGain (3, 0.5f);
    p.sampler.setPartGain (44, 1.75f);

    // Blanks around a name are trimmed before it is stored.
    ASSERT_TRUE (p.saveRecipe ("  Mi receta  "));
    EXPECT_EQ (changes, 1);
    ASSERT_EQ (p.recipes.size(), 1u);
    EXPECT_EQ (p.recipes[0].name, "Mi receta");
    EXPECT_TRUE (recipesFile().existsAsFile());
    // recipeAt points into the list itself and gives null for an index outside it, on either side.
    EXPECT_EQ (p.recipeAt (0), &p.recipes[0]);
    EXPECT_EQ (p.recipeAt (1), nullptr);
    EXPECT_EQ (p.recipeAt (-1), nullptr);

    // Shares nothing with p but the file, so whatever it holds was read from disk.
    CantabelProcessor restarted;
    ASSERT_EQ (restarted.recipes.size(), 1u);
    const auto& r = restarted.recipes[0];
    EXPECT_EQ (r.name, "Mi receta");
    EXPECT_EQ (r.style, 7);
    EXPECT_EQ (r.structure, 1);
    EXPECT_EQ (r.form.sections, twoSectionForm().sections);
    EXPECT_EQ (r.gain[3], 0.5f);
    EXPECT_EQ (r.morphB[3], 5);

    // Moves two parts away from the recipe's values: gain 3 has to come back to 0.5, and the layer
    // on part 10 has to go.
    restarted.sampler.setPartGain (3, 2.0f);
    restarted.sampler.setPartLayer (10, 7, 0.9f);
    const auto undoBefore = restarted.undoHistory.size();
    ASSERT_TRUE (restarted.applyRecipe (0));
    // However many settings change, applying adds a single undo entry.
    EXPECT_EQ (restarted.undoHistory.size(), undoBefore + 1);
    EXPECT_EQ (restarted.lastUndoDescription(), "cargar receta");

    EXPECT_EQ (restarted.style, 7);
    EXPECT_EQ (restarted.structure, 1);
    EXPECT_EQ (restarted.textureTarget, 2);
    EXPECT_FALSE (restarted.fullOrchestra);
    EXPECT_FALSE (restarted.autoInstruments);
    EXPECT_TRUE (restarted.formEditActive);
    EXPECT_EQ (restarted.formEdit.sections, twoSectionForm().sections);
    EXPECT_EQ (restarted.sampler.masterGain.load(), 1.25f);
    // Compared exactly, so the file must keep enough digits for a value such as 0.3f to read back
    // as the same float.
    EXPECT_EQ (restarted.sampler.reverbMix.load(), 0.3f);
    EXPECT_EQ (restarted.sampler.articulation.load(), 0.8f);
    // Goes through all parts, since a recipe also sets those left at their defaults when it was
    // saved.
    for (int part = 0; part < partCount; ++part)
    {
        EXPECT_EQ (restarted.sampler.partGain (part), p.sampler.partGain (part)) << part;
        EXPECT_EQ (restarted.sampler.partLayerProgram (part), p.sampler.partLayerProgram (part)) << part;
        EXPECT_EQ (restarted.sampler.partLayerMix (part), p.sampler.partLayerMix (part)) << part;
        EXPECT_EQ (restarted.sampler.partArticulation (part), p.sampler.partArticulation (part)) << part;
    }
    EXPECT_EQ (restarted.recipes.size(), 1u) << "applying leaves the list alone";

    // Undo covers the mixer as well as the style and form: gain 3 returns to 2.0 and part 10 gets
    // its layer program 7 back. Style 4 is what a new processor starts with.
    ASSERT_TRUE (restarted.undo());
    EXPECT_EQ (restarted.style, 4);
    EXPECT_FALSE (restarted.formEditActive);
    EXPECT_TRUE (restarted.autoInstruments);
    EXPECT_EQ (restarted.sampler.partGain (3), 2.0f);
    EXPECT_EQ (restarted.sampler.partLayerProgram (10), 7);
}

TEST_F (ProcessorRecipes, TheSameNameReplacesInPlaceAndAnotherCapitalAppends)
{
    saveWithStyle ("Norte", 1);
    saveWithStyle ("Sur", 2);
    // Trimmed, this equals the first name, so style 3 replaces style 1 in slot 0 and no third
    // entry appears.
    saveWithStyle ("  Norte ", 3);
    EXPECT_EQ (namesOf (*processor), juce::StringArray ({ "Norte", "Sur" }));
    EXPECT_EQ (processor->recipes[0].style, 3);

    // Names are compared with their case, so this one is new and goes to the end.
    saveWithStyle ("norte", 5);
    EXPECT_EQ (namesOf (*processor), juce::StringArray ({ "Norte", "Sur", "norte" }));
    EXPECT_EQ (changes, 4);

    // A name of blanks is empty once trimmed. It is refused without a change notice.
    EXPECT_FALSE (processor->saveRecipe ("   "));
    EXPECT_EQ (processor->recipes.size(), 3u);
    EXPECT_EQ (changes, 4);
}

TEST_F (ProcessorRecipes, RenameAndDeleteRewriteTheFile)
{
    saveWithStyle ("A", 1);
    saveWithStyle ("B", 2);
    saveWithStyle ("C", 3);
    // Drops the three notices from the saves above, so that only renames and deletes are counted.
    changes = 0;

    EXPECT_TRUE (processor->renameRecipe (2, "  D "));
    EXPECT_EQ (namesOf (*processor), juce::StringArray ({ "A", "B", "D" }));
    EXPECT_EQ (changes, 1);

    // Three entries make 2 the last valid index. This one is just past the end.
    EXPECT_FALSE (processor->renameRecipe (3, "E"));
    EXPECT_FALSE (processor->renameRecipe (-1, "E"));
    EXPECT_FALSE (processor->renameRecipe (0, "  "));
    EXPECT_EQ (changes, 1);

    EXPECT_FALSE (processor->deleteRecipe (3));
    EXPECT_FALSE (processor->deleteRecipe (-1));
    EXPECT_TRUE (processor->deleteRecipe (0));
    EXPECT_EQ (namesOf (*processor), juce::StringArray ({ "B", "D" }));
    // The entry moved down to slot 0 keeps its own settings: style 2 belongs to B.
    EXPECT_EQ (processor->recipes[0].style, 2);
    EXPECT_EQ (changes, 2);
    EXPECT_EQ (recipeElementsInFile(), 2);

    CantabelProcessor restarted;
    EXPECT_EQ (namesOf (restarted), juce::StringArray ({ "B", "D" }));
    // D is the former C, so style 3 shows that renaming keeps the recipe's contents, also in the
    // file.
    EXPECT_EQ (restarted.recipes[1].style, 3);
}

TEST_F (ProcessorRecipes, RenamingOntoAnotherNameKeepsBothAndSaysWhy)
{
    saveWithStyle ("A", 1);
    saveWithStyle ("B", 2);
    saveWithStyle ("C", 3);
    changes = 0;

    // The first clash carries blanks: trimming comes before the comparison, and the message quotes
    // the trimmed name.
    for (const char* clash : { " A ", "B" })
    {
        EXPECT_FALSE (processor->renameRecipe (2, clash)) << clash;
        EXPECT_EQ (processor->lastRecipeStatus, trString ("Ya hay una receta llamada ") + juce::String (clash).trim() +
                                                    trString (": elige otro nombre"));
    }
    EXPECT_EQ (namesOf (*processor), juce::StringArray ({ "A", "B", "C" }));
    EXPECT_EQ (changes, 0);

    // Its own name again is no clash.
    EXPECT_TRUE (processor->renameRecipe (1, "B"));
    // A rename that works also clears the message left by the clashes above.
    EXPECT_TRUE (processor->lastRecipeStatus.isEmpty());

    EXPECT_EQ (recipeElementsInFile(), 3);
    CantabelProcessor restarted;
    EXPECT_EQ (namesOf (restarted), juce::StringArray ({ "A", "B", "C" }));
    // Styles 1, 2 and 3 still sit under their own names, so the refused renames swapped no
    // contents.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (restarted.recipes[(size_t) i].style, i + 1);
}

TEST_F (ProcessorRecipes, AnIndexOutsideTheListAppliesNothing)
{
    saveWithStyle ("A", 9);
    processor->style = 2;
    // With one recipe only index 0 is valid, so 1 tests the edge of the list.
    for (const int index : { -1, 1, 100 })
        EXPECT_FALSE (processor->applyRecipe (index));
    EXPECT_EQ (processor->style, 2);
    // The index is checked before the undo entry is made, or undo would gain a step that does
    // nothing.
    EXPECT_TRUE (processor->undoHistory.empty());
}

TEST_F (ProcessorRecipes, AppliedMixSettingsAreHeldToTheirRanges)
{
    struct Case
    {
        float master, reverb, artic;
        float expectMaster, expectReverb, expectArtic;
    };
    // Master is held to 0 to 2, reverb to 0 to 1 and articulation to 0.2 to 2. The first two rows
    // go past both ends of each range, and the third lies inside and must come through unchanged.
    const Case cases[] = {
        { 3.0f, -1.0f, 0.1f, 2.0f, 0.0f, 0.2f },
        { -0.5f, 1.5f, 2.5f, 0.0f, 1.0f, 2.0f },
        { 0.9f, 0.4f, 1.1f, 0.9f, 0.4f, 1.1f },
    };
    saveWithStyle ("A", 0);
    for (const auto& c : cases)
    {
        // Changes the recipe in memory, past the save step, so that applying has to do the
        // limiting by itself.
        auto& r = processor->recipes[0];
        r.master = c.master;
        r.reverb = c.reverb;
        r.artic = c.artic;
        ASSERT_TRUE (processor->applyRecipe (0));
        EXPECT_EQ (processor->sampler.masterGain.load(), c.expectMaster);
        EXPECT_EQ (processor->sampler.reverbMix.load(), c.expectReverb);
        EXPECT_EQ (processor->sampler.articulation.load(), c.expectArtic);
    }
}

TEST_F (ProcessorRecipes, AFormWithoutSectionsKeepsTheEditedFormWhenApplied)
{
    saveWithStyle ("A", 0);
    // Emptied directly in the list, because saving would fill in a template or refuse.
    processor->recipes[0].form = {};
    processor->formEdit = twoSectionForm();
    processor->formEditActive = false;
    ASSERT_TRUE (processor->applyRecipe (0));
    EXPECT_EQ (processor->formEdit.sections, twoSectionForm().sections);
    // A recipe without a form must not switch the edited form on either.
    EXPECT_FALSE (processor->formEditActive);
}

TEST_F (ProcessorRecipes, AStyleOutsideTheListIsHeldWhenApplied)
{
    // No save has run yet in this test, so the folder may not exist.
    recipesFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (recipesFile().replaceWithText (
        "<CantabelRecipes><Recipes><Recipe name=\"lejos\" partesVersion=\"6\" style=\"99\" form=\"" +
        juce::String (oneSection) + "\"/></Recipes></CantabelRecipes>"));
    // Needs a new processor: the fixture's own was built before this file was written.
    CantabelProcessor p;
    ASSERT_EQ (p.recipes.size(), 1u);
    // Loading keeps the stored number. Only applying limits it, here from 99 to 22.
    EXPECT_EQ (p.recipes[0].style, 99);
    ASSERT_TRUE (p.applyRecipe (0));
    EXPECT_EQ (p.style, 22);
}

TEST_F (ProcessorRecipes, AnOlderRecipeSoundsThePartsItsSlotsDoNotReach)
{
    recipesFile().getParentDirectory().createDirectory();
    // This version numbers its track slots differently, and they are moved to today's parts: slot
    // 8 ends up at part 24 with gain 0.5 and articulation 3, slot 20 at part 9 with gain 1.5.
    ASSERT_TRUE (recipesFile().replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CantabelRecipes><Recipes>"
        "<Recipe name=\"Vieja\" partesVersion=\"3\" style=\"2\" form=\"" +
        juce::String (oneSection) +
        "\"><Tracks t8p=\"7\" t8a=\"3\" t8g=\"0.5\" t9p=\"4\" t9g=\"0.25\" t20p=\"6\" t20g=\"1.5\" t20b=\"2\""
        " t20m=\"0.5\"/></Recipe></Recipes></CantabelRecipes>\r\n"));
    CantabelProcessor p;
    ASSERT_EQ (p.recipes.size(), 1u);

    // Parts 8 and 40 get no settings from this recipe. They are changed first, part 8 even to
    // silence, to prove that applying resets them to gain 1 and no layer.
    p.sampler.setPartGain (40, 0.3f);
    p.sampler.setPartLayer (40, 5, 0.6f);
    p.sampler.setPartGain (8, 0.0f);
    ASSERT_TRUE (p.applyRecipe (0));

    EXPECT_EQ (p.style, 2);
    EXPECT_EQ (p.sampler.partGain (24), 0.5f);
    EXPECT_EQ (p.sampler.partArticulation (24), 3);
    EXPECT_EQ (p.sampler.partGain (9), 1.5f);
    // A stored number is an instrument number, through the bank's map.
    EXPECT_EQ (p.sampler.partLayerProgram (9), p.sampler.presetForPartInstrument (9, 2));
    EXPECT_EQ (p.sampler.partLayerMix (9), 0.5f);
    for (const int part : { 8, 40 })
    {
        EXPECT_EQ (p.sampler.partGain (part), 1.0f) << part;
        EXPECT_EQ (p.sampler.partLayerProgram (part), -1) << part;
    }
}

TEST_F (ProcessorRecipes, AFormWithoutSectionsIsRefusedAtSave)
{
    saveWithStyle ("A", 1);
    const auto fileBefore = recipesFile().loadFileAsString();
    changes = 0;

    // A name the file cannot hold leaves the stored form without sections.
    processor->formEdit.sections = { makeSection (std::string ("\0Intro", 6), 8, 1, 0) };
    processor->formEditActive = true;
    EXPECT_FALSE (processor->saveRecipe ("B"));
    EXPECT_EQ (processor->lastRecipeStatus, "Receta no guardada: la forma no tiene secciones");
    EXPECT_EQ (namesOf (*processor), juce::StringArray ({ "A" }));
    // A refused save must not touch the file, not even to write the same list again.
    EXPECT_EQ (recipesFile().loadFileAsString(), fileBefore);
    EXPECT_EQ (changes, 0);

    processor->formEdit = twoSectionForm();
    EXPECT_TRUE (processor->saveRecipe ("B"));
    // The next good save clears the refusal message.
    EXPECT_TRUE (processor->lastRecipeStatus.isEmpty());
}

TEST_F (ProcessorRecipes, WithoutAnActiveEditedFormTheStyleTemplateIsSaved)
{
    processor->style = 0;
    processor->structure = 2;
    // Present but not active, so saving has to ignore it and take template 2 of style 0.
    processor->formEdit = twoSectionForm();
    processor->formEditActive = false;
    ASSERT_TRUE (processor->saveRecipe ("plantilla"));
    EXPECT_EQ (processor->recipes[0].form.sections, templateForStyleAt (0, 2).sections);

    processor->formEditActive = true;
    // An active form with no sections falls back to the template too. Saving is refused only when
    // sections were there and could not be stored.
    processor->formEdit = {};
    ASSERT_TRUE (processor->saveRecipe ("vacía"));
    EXPECT_EQ (processor->recipes[1].form.sections, templateForStyleAt (0, 2).sections);
}

TEST_F (ProcessorRecipes, ABrokenFileIsIgnoredAndReplacedAtTheNextSave)
{
    recipesFile().getParentDirectory().createDirectory();
    // One text breaks off inside an attribute and another is not XML at all. Neither may yield a
    // recipe, not even the half that can be read.
    const char* broken[] = { "<CantabelRecipes><Recipes><Recipe name=\"x\" form=\"A|8|0|1|-1", "\x01\x02\x03 not xml",
                             "" };
    for (const char* bytes : broken)
    {
        ASSERT_TRUE (recipesFile().replaceWithData (bytes, std::strlen (bytes)));
        CantabelProcessor p;
        EXPECT_TRUE (p.recipes.empty()) << bytes;
        // The unreadable file must not block saving: the new list simply replaces it.
        EXPECT_TRUE (p.saveRecipe ("nueva"));
        CantabelProcessor restarted;
        EXPECT_EQ (namesOf (restarted), juce::StringArray ({ "nueva" })) << bytes;
    }
}

TEST_F (ProcessorRecipes, AFailedWriteKeepsTheListInMemory)
{
    // A folder where the file should be: the write fails, nothing else does.
    recipesFile().createDirectory();
    // Reports that the recipe entered the list, not that it reached the disk.
    EXPECT_TRUE (processor->saveRecipe ("A"));
    EXPECT_EQ (processor->recipes.size(), 1u);
    // This call does report the write itself, which fails because a folder holds the file's place.
    EXPECT_FALSE (processor->saveRecipes());
    EXPECT_TRUE (recipesFile().isDirectory());
    recipesFile().deleteRecursively();
}

TEST_F (ProcessorRecipes, PresetsAreFoundByNameInAnotherBank)
{
    auto& p = *processor;
    // Sixteen presets make the numbers 12 and 13 used below valid.
    auto saved = cantabel::test::makeSineBank (16);
    saved->presets[12].name = "Violas";
    saved->presets[13].name = "Coro";
    p.sampler.installBank (saved);
    p.sampler.setPartProgram (7, 12);
    p.sampler.setPartLayer (7, 13, 0.5f);
    p.sampler.setPartProgram (8, 5);
    ASSERT_TRUE (p.saveRecipe ("Bancos"));
    // The preset's name is stored beside its number, which lets another bank find it again.
    EXPECT_EQ (p.recipes[0].presetName[7], "Violas");
    EXPECT_EQ (p.recipes[0].morphName[7], "Coro");

    // The same names at other numbers; preset 5 has lost its name.
    CantabelProcessor other;
    auto reordered = cantabel::test::makeSineBank (16);
    reordered->presets[3].name = "Violas";
    reordered->presets[9].name = "Coro";
    reordered->presets[5].name = "Otro";
    // Installed before applying, because names are looked up in the bank that is loaded at that
    // moment.
    other.sampler.installBank (reordered);
    ASSERT_EQ (other.recipes.size(), 1u);
    ASSERT_TRUE (other.applyRecipe (0));
    // Saved as 12, the preset is found by its name at 3. The layer moves from 13 to 9 the same way
    // and keeps its mix.
    EXPECT_EQ (other.sampler.partProgram (7), 3);
    EXPECT_EQ (other.sampler.partLayerProgram (7), 9);
    EXPECT_FLOAT_EQ (other.sampler.partLayerMix (7), 0.5f);
    // No preset carries the saved name any more, so the stored number 5 is used as it is.
    EXPECT_EQ (other.sampler.partProgram (8), 5);
}
