/*
 * Tests the recipes tab in a real editor window: saving, choosing, loading, renaming and deleting
 * recipes, the details text and the help text. Input goes through the name field, list and
 * buttons, and results are read from the view, from the processor's recipes and, where it matters,
 * from the recipes file on disk. That file outlasts a window, so it is removed around each test.
 * The window also refreshes a tab some time after it is chosen, and tests wait for that before
 * trusting a status line. The last test uses the base fixture, as it must set the language before
 * the editor opens.
 */
#include "editor/EditorWindowSupport.h"
#include "editor/TextWalk.h"

#include "editor/RecipesView.h"
#include "form/Style.h"
#include "processor/Recipes.h"
#include "model/libbase/Texts.h"

#include <gtest/gtest.h>

namespace
{
using cantabel::test::EditorWindowTest;

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// Builds a section from the values under test. A zero for metre, tempo or dynamics means
// automatic, which the details test expects to see in words.
Section section (const char* name, int bars, int num, int den, int tempo, int dynamics)
{
    Section s;
    s.name = name;
    s.bars = bars;
    s.meterNum = num;
    s.meterDen = den;
    s.tempo = tempo;
    s.dynamics = dynamics;
    return s;
}

// "Recetas" in a real window, with the per-user recipes file of the test's
// own temporary home.
class RecipesViewTest : public EditorWindowTest
{
protected:
    // The file goes before the base set-up so that the processor can't start with recipes left by
    // another test. A skip in the base only returns from the base, so it is checked here before a
    // window is opened.
    void SetUp() override
    {
        recipesFile().deleteRecursively();
        EditorWindowTest::SetUp();
        if (IsSkipped())
            return;
        auto& editor = showEditor();
        editor.tabs.setCurrentTabIndex (3);
        view = &editor.recipesView;
        ASSERT_TRUE (runUntil ([&] { return view->saveButton.isShowing(); }));
        // The window refreshes a tab once it sees it chosen; a status line
        // written before that would be overwritten.
        ASSERT_TRUE (runUntil ([&] { return processor.pestana == 3; }));
        // The window refreshes a tab once it sees it chosen; a status line
        // written before that would be overwritten.
        ASSERT_TRUE (runUntil ([&] { return processor.pestana == 3; }));
    }

    // Removed after the base has finished. The recursive delete also copes with the test that puts
    // a folder in the file's place.
    void TearDown() override
    {
        EditorWindowTest::TearDown();
        recipesFile().deleteRecursively();
    }

    void type (const juce::String& name) { view->nameField.setText (name, true); }

    // Uses the same field and button as a user would, so the name guards and the refresh of the
    // list are part of what is tested.
    void saveAs (const juce::String& name)
    {
        type (name);
        press (view->saveButton);
    }

    // Takes an index from 0; the entry's id is one higher, since 0 means no selection.
    void choose (int index) { view->recipeList.setSelectedId (index + 1, juce::sendNotificationSync); }

    juce::StringArray listed() const
    {
        juce::StringArray names;
        for (int i = 0; i < view->recipeList.getNumItems(); ++i)
            names.add (view->recipeList.getItemText (i));
        return names;
    }

    juce::String details() const { return view->detailsLabel.getText(); }

    // Points into the editor opened by SetUp, and stays null when the test is skipped.
    RecipesView* view = nullptr;
};
} // namespace

TEST_F (RecipesViewTest, NoRecipesAndTheNameGuards)
{
    EXPECT_EQ (view->recipeList.getText(), "");
    EXPECT_EQ (view->recipeList.getTextWhenNothingSelected(), trString ("Ninguna receta guardada"));
    EXPECT_EQ (details(), trString ("Todavía no hay ninguna receta. Pon la obra como te guste y guárdala."));
    save (view->createComponentSnapshot (view->getLocalBounds()), "recetas_vacias");

    // Blank names and the field's own prompt are refused, also with spaces around them, so the
    // name is trimmed before it is compared.
    for (const auto* name : { "", "   ", "Nombre de la receta", "  Nombre de la receta " })
    {
        SCOPED_TRACE (name);
        // Cleared on each pass, so that the message checked below was written by this attempt and
        // not by the one before.
        view->detailsLabel.setText ({}, juce::dontSendNotification);
        saveAs (juce::String::fromUTF8 (name));
        EXPECT_EQ (details(), trString ("Escribe un nombre arriba antes de guardar"));
        EXPECT_TRUE (processor.recipes.empty());
        EXPECT_FALSE (recipesFile().exists());
    }

    // Without a selection, the other buttons do nothing.
    type ("x");
    // "x" would be a valid name, so only the missing selection holds these buttons back. The
    // details still show the previous message, which proves that none of them wrote a status.
    for (auto* b : { &view->loadButton, &view->renameButton, &view->deleteButton })
        press (*b);
    EXPECT_TRUE (processor.recipes.empty());
    EXPECT_EQ (details(), trString ("Escribe un nombre arriba antes de guardar"));
}

TEST_F (RecipesViewTest, SavingReplacesTheSelectedNameAndAppendsANewOne)
{
    saveAs ("swing");
    EXPECT_EQ (listed(), juce::StringArray ({ "swing" }));
    // A new name appends; with none selected, the new one is.
    EXPECT_EQ (view->selectedRecipe, 0);
    EXPECT_EQ (view->recipeList.getText(), "swing");

    // A recipe is already selected, so the new one is added to the list without taking the
    // selection.
    saveAs ("vals");
    EXPECT_EQ (view->selectedRecipe, 0);
    choose (0);
    EXPECT_EQ (view->nameField.getText(), "swing");
    EXPECT_TRUE (details().startsWith (processor.recipeSummary (processor.recipes[0])));

    // The selected name again: replaced in its place, still selected.
    processor.style = 7;
    // The name field still holds "swing", so this save finds that name and overwrites entry 0 with
    // the new style instead of adding a third recipe.
    press (view->saveButton);
    EXPECT_EQ (listed(), juce::StringArray ({ "swing", "vals" }));
    EXPECT_EQ (view->selectedRecipe, 0);
    EXPECT_EQ (view->recipeList.getSelectedId(), 1);
    EXPECT_EQ (processor.recipes[0].style, 7);

    // A new name while "swing" is selected keeps "swing" selected.
    saveAs ("tango");
    EXPECT_EQ (listed(), juce::StringArray ({ "swing", "vals", "tango" }));
    EXPECT_EQ (view->selectedRecipe, 0);
    EXPECT_EQ (view->nameField.getText(), "swing");
    // Read back from disk, to show that the file kept pace with the list.
    EXPECT_EQ (readRecipesFile (recipesFile()).size(), 3u);
}

TEST_F (RecipesViewTest, DetailsListEverySectionAndTheMix)
{
    // One section leaves everything automatic and the other sets every value, so both wordings of
    // each field appear in the details.
    processor.formEdit.sections = { section ("A", 8, 0, 0, 0, 0), section ("B", 4, 3, 4, 90, 4) };
    processor.formEditActive = true;
    // As a float 0.16 is stored slightly below its value, so the percentage has to be rounded to
    // 16; cutting 15.9999996 would give 15.
    processor.sampler.reverbMix.store (0.16f);
    processor.sampler.masterGain.store (1.0f);
    saveAs ("dos");
    choose (0);
    const auto& r = processor.recipes[0];
    // Composed from the same translated pieces as the view's text, so the comparison covers order
    // and separators. The literal check further down fixes the Spanish wording of the mix line
    // independently.
    const auto expected = processor.recipeSummary (r) + trString ("\n\nSecciones:\n") + "  1. " + trString ("A") +
                          trString (" · ") + "8" + trString (" c") + trString (" · auto") +
                          trString (" · tempo automático") + trString (" · dinámica automática") + "\n" + "  2. " +
                          trString ("B") + trString (" · ") + "4" + trString (" c") + utf8 (" · 3/4 · 90 bpm · mf\n") +
                          trString ("\nMezcla: reverberación ") + "16%" + trString (" · volumen ") + "100%";
    EXPECT_EQ (details(), expected);
    EXPECT_TRUE (details().contains (utf8 ("Mezcla: reverberación 16% · volumen 100%")));
    save (view->createComponentSnapshot (view->getLocalBounds()), "recetas_detalles");
}

TEST_F (RecipesViewTest, LoadRenameAndDelete)
{
    saveAs ("swing");
    saveAs ("vals");
    choose (0);

    // Loading is an undoable change and refreshes every view.
    processor.style = 2;
    // Three different styles are in play: the one saved, 2 in the project and 5 in the recipe.
    // Only a real load can turn the project's style into 5.
    processor.recipes[0].style = 5;
    press (view->loadButton);
    EXPECT_EQ (processor.style, 5);
    EXPECT_EQ (details(), trString ("Cargada: ") + "swing" + trString (". Pulsa Generar para oírla."));
    // The caption belongs to another tab, so this shows that loading refreshed more than the
    // recipes view.
    EXPECT_EQ (editorPtr->orchestrateView.undoButton.getButtonText(),
               trString ("Deshacer: ") + trString ("cargar receta"));

    // Empty and unchanged names do nothing.
    for (const auto* name : { "", "  ", "swing" })
    {
        // The selected recipe is called "swing" at this point, so typing that name is no change.
        type (name);
        press (view->renameButton);
        EXPECT_EQ (listed(), juce::StringArray ({ "swing", "vals" }));
    }
    // The spaces are trimmed, and the recipe keeps its place and its selection.
    type ("  jazz ");
    press (view->renameButton);
    EXPECT_EQ (listed(), juce::StringArray ({ "jazz", "vals" }));
    EXPECT_EQ (view->selectedRecipe, 0);

    // A rename onto "vals" keeps both and names the clash; the typed name
    // stays for the user to change.
    type ("vals");
    press (view->renameButton);
    EXPECT_EQ (listed(), juce::StringArray ({ "jazz", "vals" }));
    EXPECT_EQ (view->selectedRecipe, 0);
    // The recipe's content is checked too, as a clash must not overwrite either recipe.
    EXPECT_EQ (processor.recipes[0].style, 5);
    EXPECT_EQ (view->nameField.getText(), "vals");
    EXPECT_EQ (details(), trString ("Ya hay una receta llamada ") + "vals" + trString (": elige otro nombre"));
    EXPECT_EQ (readRecipesFile (recipesFile()).size(), 2u);

    // Deleted at once, no selection left.
    press (view->deleteButton);
    EXPECT_EQ (processor.recipes.size(), 1u);
    // The next recipe must not slide into the selection: -1 in the view goes with id 0 in the
    // list.
    EXPECT_EQ (view->selectedRecipe, -1);
    EXPECT_EQ (view->recipeList.getSelectedId(), 0);
    EXPECT_EQ (details(), trString ("Borrada: ") + "jazz");
    EXPECT_EQ (readRecipesFile (recipesFile()).size(), 1u);
}

// A refused recipe, or one the file could not take, never reads as saved.
TEST_F (RecipesViewTest, ASaveThatFailsSaysWhy)
{
    processor.formEdit.sections = { section ("", 8, 0, 0, 0, 0) };
    // The explicit length of 6 keeps the leading zero byte, where a plain C string would end at
    // once. Read as a C string the name is empty, and the form is refused as having no sections.
    processor.formEdit.sections[0].name = std::string ("\0Intro", 6);
    processor.formEditActive = true;
    saveAs ("rota");
    EXPECT_TRUE (processor.recipes.empty());
    EXPECT_EQ (details(), trString ("Receta no guardada: la forma no tiene secciones"));

    // The file's place taken by a folder that is not empty: the replace fails.
    processor.formEdit.sections = { section ("A", 8, 0, 0, 0, 0) };
    ASSERT_TRUE (recipesFile().createDirectory());
    ASSERT_TRUE (recipesFile().getChildFile ("x").replaceWithText ("x"));
    saveAs ("buena");
    EXPECT_EQ (details(), trString ("La receta no se pudo escribir en el archivo de recetas"));
}

// Saved right after the tab comes to the front, before the window's first
// look at it: the closed list names the new recipe at once and keeps it, and
// a status line survives the window's refresh of the tab.
TEST_F (RecipesViewTest, ASavedRecipeShowsAtOnceAndStays)
{
    // Leaves the tab and waits until the window has noticed, so that coming back starts with a
    // refresh still due. SetUp had already used up the first one.
    editorPtr->tabs.setCurrentTabIndex (0);
    ASSERT_TRUE (runUntil ([&] { return processor.pestana == 0; }));
    editorPtr->tabs.setCurrentTabIndex (3);
    // No wait before this on purpose: the save must land before the window's refresh of the tab.
    saveAs ("swing");
    EXPECT_EQ (view->recipeList.getText(), "swing");
    EXPECT_TRUE (details().startsWith (processor.recipeSummary (processor.recipes[0])));
    ASSERT_TRUE (runUntil ([&] { return processor.pestana == 3; }));
    // Lets the window's periodic refresh run, to show that it doesn't undo what the save
    // displayed.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    EXPECT_EQ (view->recipeList.getText(), "swing");
    EXPECT_TRUE (details().startsWith (processor.recipeSummary (processor.recipes[0])));

    // A refresh may rewrite the details only when the recipe's content has changed. This status
    // therefore survives the first refresh, and the new reverb value of 0.5 replaces it in the
    // second.
    view->detailsLabel.setText ("estado", juce::dontSendNotification);
    editorPtr->refreshAllViews();
    EXPECT_EQ (details(), "estado");
    // A change of what the recipe holds is shown anew.
    processor.recipes[0].reverb = 0.5f;
    editorPtr->refreshAllViews();
    EXPECT_TRUE (details().contains ("50%"));
}

TEST_F (RecipesViewTest, ShotsInSpanish)
{
    saveAs ("swing");
    choose (0);
    for (const auto& [w, h] : { std::pair (680, 800), std::pair (560, 620) })
    {
        editorPtr->setSize (w, h);
        // Gives pending messages a moment to be handled after the resize, before the picture is
        // taken.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        save (view->createComponentSnapshot (view->getLocalBounds()),
              "recetas_" + juce::String (w) + "x" + juce::String (h));
    }
}

TEST_F (RecipesViewTest, TheHelpTextGoesToTheTableLineByLine)
{
    const auto text = RecipesView::helpText();
    EXPECT_TRUE (text.startsWith (utf8 ("QUÉ ES UNA RECETA\n\nEl plugin")));
    EXPECT_TRUE (text.endsWith ("ni la borra."));
    // The same count is required of the English text below, so a line lost or split in translation
    // shows up.
    EXPECT_EQ (juce::StringArray::fromLines (text).size(), 28);
    setEnglishActive (true);
    const auto english = RecipesView::helpText();
    // The language is a global setting, so it is put back before the checks and before other tests
    // run.
    setEnglishActive (false);
    EXPECT_TRUE (english.startsWith ("WHAT A RECIPE IS\n\nThe plugin")) << english;
    EXPECT_EQ (juce::StringArray::fromLines (english).size(), 28);
    EXPECT_TRUE (english.endsWith ("neither creates nor deletes it."));
}

TEST_F (EditorWindowTest, RecipesViewTextWalkFindsNoSpanishWithEnglishActive)
{
    // RecipesViewTest's set-up would open the editor before the language file exists. The base
    // fixture is used instead, so the recipes file has to be cleared by hand here.
    recipesFile().deleteRecursively();
    ASSERT_TRUE (cantabel::test::languageFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (cantabel::test::languageFile().replaceWithText ("en"));
    auto& editor = showEditor();
    editor.tabs.setCurrentTabIndex (3);
    auto& view = editor.recipesView;
    ASSERT_TRUE (englishActive());
    ASSERT_TRUE (runUntil ([&] { return processor.pestana == 3; }));
    ASSERT_TRUE (runUntil ([&] { return processor.pestana == 3; }));
    // The summary keeps the style's own name untranslated.
    const auto untranslated = std::string ("holds \"") + styleName (processor.style) + "\"";
    // Repeated after each action, because saving, loading and deleting each write a different
    // status or details text.
    const auto walk = [&]
    {
        for (const auto& f : cantabel::test::spanishLeftovers (view))
            if (f.find (untranslated) == std::string::npos)
                ADD_FAILURE() << f;
    };
    walk();
    EXPECT_EQ (view.saveButton.getButtonText(), "Save current");
    view.nameField.setText ("swing", true);
    // triggerClick only posts the click, so the result isn't there when it returns; each one here
    // is followed by a wait for its visible effect.
    view.saveButton.triggerClick();
    ASSERT_TRUE (runUntil ([&] { return view.recipeList.getNumItems() == 1; }));
    // Notifies synchronously, so the details are already filled in when the walk starts.
    view.recipeList.setSelectedId (1, juce::sendNotificationSync);
    walk();
    for (const auto& [w, h] : { std::pair (680, 800), std::pair (560, 620) })
    {
        editor.setSize (w, h);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        save (view.createComponentSnapshot (view.getLocalBounds()),
              "recipes_en_" + juce::String (w) + "x" + juce::String (h));
    }
    view.loadButton.triggerClick();
    ASSERT_TRUE (runUntil ([&] { return view.detailsLabel.getText().startsWith ("Loaded: "); }))
        << view.detailsLabel.getText();
    walk();
    view.deleteButton.triggerClick();
    ASSERT_TRUE (runUntil ([&] { return view.detailsLabel.getText().startsWith ("Deleted: "); }));
    walk();
    recipesFile().deleteRecursively();
}
