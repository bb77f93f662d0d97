/*
 * Opens the Cantabel editor on a processor and checks how the two stay in step: window size,
 * current tab, undo history, language file and dropped files. The processor holds the lasting
 * values, so a test sets them before openEditor, changes the live components, then reads the
 * values back. Tab changes reach the processor through the tab watcher, whose timerCallback is
 * mostly called by hand so that no test has to wait for a timer. A case that concerns opening must
 * close the editor before the next one, because saved tab, size and language are applied when the
 * window opens. The small extension classes stand in for a product that adds or regroups tabs.
 */
#include "editor/EditorTestSupport.h"

#include "model/ExtensionProducto.h"
#include "model/libbase/Texts.h"

#include <gtest/gtest.h>

namespace
{
using cantabel::test::EditorTest;
using cantabel::test::languageFile;
using cantabel::test::ScopedEnv;

// Reads the outer tab bar only; with grouped tabs the nested name has to be taken from
// advancedTabs separately.
juce::String currentTabName (const CantabelEditor& editor)
{
    return editor.tabs.getCurrentTabName();
}

// Regroups the tabs without supplying one of its own: the outer bar then has four tabs, the last
// holding a nested bar. It also raises the highest tab index that the processor accepts when it
// reads a saved state.
struct GroupingExtension : public ExtensionProducto
{
    bool allowsExtraTab() const override { return true; }
    bool groupsAdvancedTabs() const override { return true; }
};

// Records what the editor asks of an extension tab: the number of refreshes and the last file
// handed over. openFile only stores the path, so a test can drop a file that does not exist.
struct TestTab : public ExtensionTab
{
    const char* tabTitle() const override { return "Extra"; }
    void refresh() override { ++refreshes; }
    // The comparison is case-sensitive, unlike the editor's own check for MIDI names.
    bool wantsFile (const juce::String& path) const override { return path.endsWith (".xtab"); }
    void openFile (const juce::File& file) override { opened = file; }

    int refreshes = 0;
    juce::File opened;
};

// Supplies a real extra tab, a text for a tick and another name for the editor's own first tab,
// which moves to index 1 behind the extra one.
struct TabExtension : public ExtensionProducto
{
    std::unique_ptr<ExtensionTab> createTab() override { return std::make_unique<TestTab>(); }
    juce::String textAt (int tick) const override { return "tick " + juce::String (tick); }
    const char* firstTabName() const override { return "Obra"; }
};
} // namespace

TEST_F (EditorTest, HeaderLayoutFollowsTheWindowWidth)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> language, project, ab, undo;
        int titleRight;
    };
    // The controls are packed from the right edge. At width 560 the language box ends at 430 + 120
    // = 550, 10 from the edge; the project button ends at 422, 8 before the box; the A/B and undo
    // buttons follow with gaps of 4, and the title stops at 184, 8 before undo at 192. From 560 to
    // 1000 the language box grows from 120 to 158 and undo from 84 to 210; at 4096 they are no
    // wider.
    const Case cases[] = {
        { 560, 620, { 430, 10, 120, 24 }, { 336, 10, 86, 24 }, { 280, 10, 52, 24 }, { 192, 10, 84, 24 }, 184 },
        { 680, 800, { 534, 10, 136, 24 }, { 440, 10, 86, 24 }, { 384, 10, 52, 24 }, { 206, 10, 174, 24 }, 198 },
        { 1000, 900, { 832, 10, 158, 24 }, { 738, 10, 86, 24 }, { 682, 10, 52, 24 }, { 468, 10, 210, 24 }, 460 },
        { 4096, 4096, { 3928, 10, 158, 24 }, { 3834, 10, 86, 24 }, { 3778, 10, 52, 24 }, { 3564, 10, 210, 24 }, 3556 },
    };
    // One editor goes through all the sizes, so a layout that kept something from the previous
    // width would show up in the next case.
    auto& editor = openEditor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        editor.setSize (c.width, c.height);
        EXPECT_EQ (editor.headerArea, juce::Rectangle<int> (0, 0, c.width, 44));
        EXPECT_EQ (editor.languageBox.getBounds(), c.language);
        EXPECT_EQ (editor.projectButton.getBounds(), c.project);
        EXPECT_EQ (editor.orchestrateView.abButton.getBounds(), c.ab);
        EXPECT_EQ (editor.orchestrateView.undoButton.getBounds(), c.undo);
        EXPECT_EQ (editor.titleRight, c.titleRight);
        EXPECT_EQ (editor.tabs.getBounds(), juce::Rectangle<int> (0, 44, c.width, c.height - 44));
        // Resizing alone stores the size in the processor; no tick or closing is needed.
        EXPECT_EQ (processor.ancho, c.width);
        EXPECT_EQ (processor.alto, c.height);
    }
    // The 560 window leaves the title 128 pixels, where it shrinks to fit.
    editor.setSize (560, 620);
    EXPECT_EQ (editor.titleRight - 56, 128);
    EXPECT_LE (editor.titleFont().getStringWidthFloat (trString ("Cantabel Sinfónico")), 128.0f);

    // Below the limits (a host may do it) the header shrinks and the title
    // area is empty; painting must still work.
    editor.setBounds (0, 0, 200, 30);
    // The normal header is 44 high, so a window of 30 leaves it the whole height and the tabs
    // nothing.
    EXPECT_EQ (editor.headerArea.getHeight(), 30);
    EXPECT_LT (editor.titleRight - 56, 0);
    // The snapshot paints the editor and its children into an image at once, which sends the
    // negative title width through the paint code without a visible window.
    const auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds());
    EXPECT_EQ (snapshot.getWidth(), 200);
}

TEST_F (EditorTest, OpensAtTheSavedSizeWithinTheLimits)
{
    // The size has to be in the processor before the window opens, because resizing the open
    // window would overwrite it.
    processor.ancho = 900;
    processor.alto = 700;
    {
        // The block ends the reference's scope before closeEditor destroys the editor.
        auto& editor = openEditor();
        EXPECT_EQ (editor.getWidth(), 900);
        EXPECT_EQ (editor.getHeight(), 700);
        EXPECT_TRUE (editor.isResizable());
    }
    closeEditor();

    // Each side is limited on its own: 100 rises to the minimum width of 560, and 99999 falls to
    // the maximum height of 4096.
    processor.ancho = 100;
    processor.alto = 99999;
    auto& editor = openEditor();
    EXPECT_EQ (editor.getWidth(), 560);
    EXPECT_EQ (editor.getHeight(), 4096);
}

TEST_F (EditorTest, SavedTabIsClampedToTheTabs)
{
    struct Case
    {
        int saved;
        const char* tab;
    };
    // With six tabs the valid indices are 0 to 5, so -3 opens the first tab and 9 the last.
    const Case cases[] = { { -3, "Orquestar" }, { 0, "Orquestar" },  { 1, "Melodía base" },
                           { 3, "Recetas" },    { 5, "Equilibrio" }, { 9, "Equilibrio" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.saved);
        processor.pestana = c.saved;
        auto& editor = openEditor();
        ASSERT_EQ (editor.tabs.getNumTabs(), 6);
        EXPECT_EQ (currentTabName (editor), trString (c.tab));
        closeEditor();
    }
}

// One number stands for both bars: the outer index plus, on the last outer tab, the nested index.
// Saved 4 opens outer tab 3 and nested tab 1. The highest combination is 3 + 2 = 5, so 9 lands
// there, and -1 becomes 0.
TEST_F (EditorTest, GroupedTabsKeepTheNestedIndexInTheSavedTab)
{
    // The extension must be in place before the first opening, since the tabs are built then; it
    // stays in the processor for all the cases.
    processor.productExtension = std::make_unique<GroupingExtension>();
    struct Case
    {
        int saved;
        const char* outer;
        const char* nested;
        int combined;
    };
    const Case cases[] = { { 1, "Exportación", "Melodía base", 1 },
                           { 3, "Avanzado", "Melodía base", 3 },
                           { 4, "Avanzado", "Estructura", 4 },
                           { 9, "Avanzado", "Recetas", 5 },
                           { -1, "Orquestar", "Melodía base", 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.saved);
        processor.pestana = c.saved;
        auto& editor = openEditor();
        ASSERT_EQ (editor.tabs.getNumTabs(), 4);
        EXPECT_EQ (editor.advancedTabs.getName(), "quenda.avanzado");
        EXPECT_EQ (currentTabName (editor), trString (c.outer));
        EXPECT_EQ (editor.advancedTabs.getCurrentTabName(), trString (c.nested));
        EXPECT_EQ (editor.combinedTabIndex(), c.combined);
        // The tick writes the combined index, not the outer one, and so also replaces an
        // out-of-range saved value: 9 is stored as 5.
        editor.tabWatcher.timerCallback();
        EXPECT_EQ (processor.pestana, c.combined);
        closeEditor();
    }
}

TEST_F (EditorTest, ExtensionTabComesFirstAndTakesItsFiles)
{
    processor.productExtension = std::make_unique<TabExtension>();
    auto& editor = openEditor();
    auto* tab = dynamic_cast<TestTab*> (editor.extensionTab.get());
    ASSERT_NE (tab, nullptr);
    ASSERT_EQ (editor.tabs.getNumTabs(), 7);
    EXPECT_EQ (editor.tabs.getTabNames()[0], "Extra");
    EXPECT_EQ (editor.tabs.getTabNames()[1], "Obra");
    EXPECT_EQ (editor.orchestrateView.extensionText (96), "tick 96");

    // Opening may already have refreshed the views, so the counters are compared with their values
    // just before the change.
    const int rolls = editor.orchestrateView.rollRefreshCount;
    const int refreshes = tab->refreshes;
    // Calls the callback as the tab would after changing something itself; the editor must have
    // connected it when it took the tab.
    tab->onChanged();
    EXPECT_EQ (tab->refreshes, refreshes + 1);
    // Once by the refresh of every view, once more on its own.
    EXPECT_EQ (editor.orchestrateView.rollRefreshCount, rolls + 2);

    // Starts from a tab other than the extension's, so that the jump to index 0 can only come from
    // the drop.
    editor.tabs.setCurrentTabIndex (3);
    EXPECT_TRUE (editor.isInterestedInFileDrag ({ "/tmp/a.xtab" }));
    // The list also holds a MIDI file, but the path the extension wants goes to its tab, which
    // comes to the front.
    editor.filesDropped ({ "/tmp/a.xtab", "/tmp/b.mid" }, 10, 10);
    EXPECT_EQ (editor.tabs.getCurrentTabIndex(), 0);
    EXPECT_EQ (tab->opened, juce::File ("/tmp/a.xtab"));
}

TEST_F (EditorTest, TabWatcherStoresTheTabAndRefreshesOnlyTheViewsThatAskForIt)
{
    auto& editor = openEditor();
    auto& watcher = editor.tabWatcher;
    watcher.timerCallback();
    EXPECT_EQ (processor.pestana, 0);

    struct Step
    {
        int tab;
        const int* refreshes;
        bool refreshed;
    };
    // Each step pairs a tab with the live counter of its view. The order matters: the editor
    // starts on tab 0 and no step repeats the tab before it, so every step is a real change. Tabs
    // 0 and 1 are stored like the others, but switching to them does not refresh their views.
    const Step steps[] = {
        { 2, &editor.structureView.refreshCount, true },    { 1, &editor.baseGenView.refreshCount, false },
        { 0, &editor.orchestrateView.refreshCount, false }, { 3, &editor.recipesView.refreshCount, true },
        { 4, &editor.bounceView.refreshCount, true },       { 5, &editor.equilibrioView.refreshCount, true }
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.tab);
        const int before = *s.refreshes;
        editor.tabs.setCurrentTabIndex (s.tab);
        watcher.timerCallback();
        EXPECT_EQ (processor.pestana, s.tab);
        EXPECT_EQ (*s.refreshes, before + (s.refreshed ? 1 : 0));
        // A tick without a change writes and refreshes nothing.
        processor.pestana = 42;
        // 42 is no tab index, so it survives only if the tick writes nothing when the tab is
        // unchanged.
        watcher.timerCallback();
        EXPECT_EQ (processor.pestana, 42);
        EXPECT_EQ (*s.refreshes, before + (s.refreshed ? 1 : 0));
    }

    // The real timer does the same within its 400 ms.
    editor.tabs.setCurrentTabIndex (2);
    // The loop ended on tab 5 with 42 in the processor, so only the running timer can store the 2.
    // The limit of 3000 leaves a slow machine room for several ticks.
    EXPECT_TRUE (runUntil ([&] { return processor.pestana == 2; }, 3000));
}

TEST_F (EditorTest, UndoButtonFollowsTheHistory)
{
    auto& editor = openEditor();
    auto& undo = editor.orchestrateView.undoButton;
    EXPECT_EQ (undo.getButtonText(), trString ("Deshacer"));
    EXPECT_FALSE (undo.isEnabled());
    EXPECT_TRUE (undo.isVisible());
    // The button is a member of the orchestrate view but a child of the editor, which is why it
    // stays visible in the header whatever tab is open.
    EXPECT_EQ (undo.getParentComponent(), &editor);

    processor.pushUndoSnapshot (trString ("generación"), false);
    editor.tabWatcher.timerCallback();
    EXPECT_EQ (undo.getButtonText(), trString ("Deshacer: ") + trString ("generación"));
    EXPECT_TRUE (undo.isEnabled());

    // An entry without a description can still be undone: the text loses its suffix, but whether
    // the button is enabled depends on the history having an entry.
    processor.undoHistory.back().description = {};
    editor.updateUndoButton();
    EXPECT_EQ (undo.getButtonText(), trString ("Deshacer"));
    EXPECT_TRUE (undo.isEnabled());

    // Refreshing after a state change brings it up to date too.
    processor.undoHistory.clear();
    // The history was emptied directly, behind the editor's back, so this notification is what
    // makes it look again.
    processor.notifyStateChanged();
    EXPECT_FALSE (undo.isEnabled());
}

TEST_F (EditorTest, LanguageBoxShowsTheStoredChoice)
{
    struct Case
    {
        const char* fileText;
        int id;
        bool english;
    };
    // Id 1 is the automatic choice, 2 Spanish and 3 English. A null text means there is no file.
    // Spaces, line ends and case are ignored, so " EN\r\n" gives 3, while an unknown code such as
    // "fr" falls back to 1.
    const Case cases[] = { { nullptr, 1, false }, { "es", 2, false }, { " EN\r\n", 3, true },
                           { "en", 3, true },     { "fr", 1, false }, { "auto", 1, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileText != nullptr ? c.fileText : "(none)");
        // Removes the file of the previous case, which would otherwise decide the case that wants
        // none.
        languageFile().deleteFile();
        if (c.fileText != nullptr)
        {
            languageFile().getParentDirectory().createDirectory();
            ASSERT_TRUE (languageFile().replaceWithText (c.fileText));
        }
        auto& editor = openEditor();
        EXPECT_EQ (editor.languageBox.getSelectedId(), c.id);
        EXPECT_EQ (englishActive(), c.english);
        // Item indices count from 0 and ids from 1, so item 1 is the entry with id 2. Both names
        // are compared untranslated because each stays in its own language whichever one is
        // active.
        EXPECT_EQ (editor.languageBox.getItemText (1), "Idioma: Español");
        EXPECT_EQ (editor.languageBox.getItemText (2), "Language: English");
        closeEditor();
    }
}

TEST_F (EditorTest, LanguageBoxWritesTheFileAndTakesEffectOnTheNextOpening)
{
    const auto spanishHint = juce::String::fromUTF8 (
        "Cierra y vuelve a abrir la ventana (o reinicia la aplicación) para aplicar el idioma.");
    const juce::String englishHint ("Close and reopen the window (or restart the app) to apply the language.");

    struct Case
    {
        int id;
        const char* lcAll;
        const char* written;
        bool englishHint;
    };
    // The first two rows set a locale that contradicts the choice, to show that an explicit choice
    // wins. With id 1 the locale decides: es_ES gives Spanish, en_US and C give English.
    const Case cases[] = { { 3, "es_ES.UTF-8", "en", true },
                           { 2, "en_US.UTF-8", "es", false },
                           { 1, "es_ES.UTF-8", "auto", false },
                           { 1, "en_US.UTF-8", "auto", true },
                           { 1, "C", "auto", true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + c.lcAll);
        // Lives until the end of the iteration, so the second opening sees the same locale as the
        // first.
        const ScopedEnv locale ("LC_ALL", c.lcAll);
        // Start from another choice, so that the box sees a change.
        languageFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (languageFile().replaceWithText (c.id == 3 ? "es" : "en"));
        auto& editor = openEditor();
        const bool englishBefore = englishActive();
        // The synchronous notification runs the change handler before this call returns; an
        // asynchronous one would let the checks below read the old file.
        editor.languageBox.setSelectedId (c.id, juce::sendNotificationSync);

        juce::MemoryBlock bytes;
        // Raw bytes are read because JUCE's text loading would swallow a byte-order mark and hide
        // it from the check.
        ASSERT_TRUE (languageFile().loadFileAsData (bytes));
        EXPECT_EQ (bytes.toString(), c.written) << "no byte-order mark, no line end";
        // The hint is in the language that the next opening will use, not the one now active.
        const auto& hint = c.englishHint ? englishHint : spanishHint;
        EXPECT_EQ (editor.orchestrateView.statusLabel.getText(), hint);
        EXPECT_EQ (editor.languageBox.getTooltip(), hint);
        EXPECT_EQ (englishActive(), englishBefore) << "the language changes only on the next opening";

        closeEditor();
        EXPECT_EQ (openEditor().languageBox.getSelectedId(), c.id);
        EXPECT_EQ (englishActive(), c.englishHint);
        closeEditor();
    }
}

TEST_F (EditorTest, DroppedFilesAreTakenOnlyWhenTheyAreMidi)
{
    auto& editor = openEditor();
    struct Case
    {
        juce::StringArray paths;
        bool wanted;
    };
    // The ending is compared with its dot and without regard to case, so "/tmp/mid" and
    // "e.mid.txt" are refused. One matching path is enough for the whole list. The files do not
    // exist: the name alone decides while dragging.
    const Case cases[] = { { { "/tmp/a.MID" }, true },
                           { { "/tmp/b.midi" }, true },
                           { { "/tmp/c.Midi" }, true },
                           { { "/tmp/d.txt" }, false },
                           { { "/tmp/e.mid.txt" }, false },
                           { { "/tmp/f.txt", "/tmp/g.mid" }, true },
                           { {}, false },
                           { { "/tmp/mid" }, false } };
    for (const auto& c : cases)
        EXPECT_EQ (editor.isInterestedInFileDrag (c.paths), c.wanted) << c.paths.joinIntoString (",");

    const auto folder = cantabel::test::makeTempFolder ("cantabel-drop");
    folder.createDirectory();
    const auto text = folder.getChildFile ("notes.txt");
    // The text begins with the mark of a standard MIDI file, so the drop shows that contents do
    // not make up for a wrong ending.
    text.replaceWithText ("MThd");
    const auto status = editor.orchestrateView.statusLabel.getText();
    editor.filesDropped ({ text.getFullPathName() }, 5, 5);
    EXPECT_EQ (editor.orchestrateView.statusLabel.getText(), status);

    // A real MIDI file named in capitals becomes the melody, and the header's
    // undo button takes it back.
    const auto midi = folder.getChildFile ("PISTAS.MID");
    ASSERT_TRUE (juce::File (CANTABEL_TEST_DATA).getChildFile ("midi/pistas_bateria.mid").copyFileTo (midi));
    const int rolls = editor.orchestrateView.rollRefreshCount;
    const int bases = editor.baseGenView.refreshCount;
    // The text file comes first, so the editor has to pass over it to find the MIDI file.
    editor.filesDropped ({ text.getFullPathName(), midi.getFullPathName() }, 5, 5);
    EXPECT_EQ (editor.orchestrateView.statusLabel.getText(), "Drop OK: 12" + trString (" notas"));
    EXPECT_EQ (processor.melody.notes.size(), 12u);
    EXPECT_EQ (editor.orchestrateView.rollRefreshCount, rolls + 1);
    EXPECT_EQ (editor.baseGenView.refreshCount, bases + 1);
    editor.tabWatcher.timerCallback();
    auto& undo = editor.orchestrateView.undoButton;
    EXPECT_EQ (undo.getButtonText(), trString ("Deshacer: ") + trString ("importar MIDI"));
    undo.triggerClick();
    // triggerClick only posts a message, so the loop has to run before the undo happens.
    ASSERT_TRUE (runUntil ([&] { return processor.undoHistory.empty(); }));
    EXPECT_EQ (editor.orchestrateView.statusLabel.getText(), trString ("Deshecho: ") + trString ("importar MIDI"));
    EXPECT_FALSE (undo.isEnabled());

    // A file that is not MIDI inside is refused with its name; the melody stays.
    const auto broken = folder.getChildFile ("broken.MID");
    broken.replaceWithText ("this is not a standard MIDI file");
    // The undo left the melody empty, so after this line it holds one note. A refused import that
    // cleared the melody would leave 0.
    processor.melody.notes.push_back (Note{});
    editor.filesDropped ({ text.getFullPathName(), broken.getFullPathName() }, 5, 5);
    EXPECT_EQ (editor.orchestrateView.statusLabel.getText(), trString ("No se pudo leer ") + "broken.MID");
    EXPECT_EQ (processor.melody.notes.size(), 1u);
    folder.deleteRecursively();
}

TEST_F (EditorTest, SizeAndTabComeBackThroughTheSavedState)
{
    auto& editor = openEditor();
    editor.setSize (900, 700);
    editor.tabs.setCurrentTabIndex (3);
    // The size was stored while resizing, but the tab needs this tick to reach the processor
    // before its state is taken.
    editor.tabWatcher.timerCallback();
    closeEditor();

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // A fresh processor holds none of the values set above, so they can only come from the saved
    // data.
    CantabelProcessor restarted;
    restarted.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restarted.pestana, 3);
    // Declared after its processor, so it is destroyed first and does not outlive the object it
    // refers to.
    CantabelEditor reopened (restarted);
    EXPECT_EQ (reopened.getWidth(), 900);
    EXPECT_EQ (reopened.getHeight(), 700);
    EXPECT_EQ (currentTabName (reopened), trString ("Recetas"));
}

TEST_F (EditorTest, SavedWindowValuesAreClampedWhenRead)
{
    juce::ValueTree root ("CantabelProject");
    juce::ValueTree window ("Ventana");
    window.setProperty ("pestana", 42, nullptr);
    window.setProperty ("ancho", 12, nullptr);
    // A text that is not a number reads as 0 when taken as an integer, which is below the minimum,
    // so the height becomes 620. In the same way 12 rises to 560 and tab 42 falls to 5.
    window.setProperty ("alto", "lots", nullptr);
    root.appendChild (window, nullptr);
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*root.createXml(), state);

    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (processor.pestana, 5);
    EXPECT_EQ (processor.ancho, 560);
    EXPECT_EQ (processor.alto, 620);

    // An extension that allows an extra tab raises the limit by one, so 42 becomes 6. The grouped
    // layout itself ends at 5, so the editor has to clamp again when it opens.
    processor.productExtension = std::make_unique<GroupingExtension>();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (processor.pestana, 6);
}

TEST_F (EditorTest, ClosingTheWindowClearsTheProcessorCallbacks)
{
    openEditor();
    EXPECT_TRUE ((bool) processor.onStateChanged);
    // These two are filled in by the test, so that the check after closing has something to clear.
    // A callback left behind could call into a destroyed window.
    processor.onStyleLearned = [] {};
    processor.onRecipesChanged = [] {};
    closeEditor();
    EXPECT_FALSE ((bool) processor.onStateChanged);
    EXPECT_FALSE ((bool) processor.onStyleLearned);
    EXPECT_FALSE ((bool) processor.onRecipesChanged);
}
