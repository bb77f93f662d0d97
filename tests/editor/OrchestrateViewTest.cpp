/*
 * Drives the orchestration view and checks its controls, status line and report against the
 * processor behind it. The layout test builds the view alone at fixed widths; the others open the
 * whole editor through the shared window fixture, work its buttons and combo boxes, and then read
 * both the view and the processor's fields. State the editor picks up on opening, such as the
 * window size or the language file, is written before showEditor. A generation turns the imported
 * melody into parts, a report, an undo entry and an A/B pair, so the steps of a scenario build on
 * one another.
 */
#include "editor/EditorWindowSupport.h"
#include "editor/TextWalk.h"

#include "export/ExportFolder.h"
#include "form/FormTemplates.h"
#include "model/libbase/Texts.h"

#include <gtest/gtest.h>

namespace
{
using cantabel::test::EditorWindowTest;

juce::File melodyFixture()
{
    return juce::File (CANTABEL_TEST_DATA).getChildFile ("midi/pistas_bateria.mid");
}

// Where a control lies in the view, wherever it is nested.
juce::Rectangle<int> inView (const OrchestrateView& view, const juce::Component& c)
{
    // Bounds are relative to the parent, so the conversion starts from the parent and not from the
    // control itself. For a control inside the viewport the result moves with the scroll position,
    // which the scrolling test relies on.
    return view.getLocalArea (c.getParentComponent(), c.getBounds());
}

juce::String reportHint()
{
    return trString ("Pulsa Generar para ver tonalidad y acordes por seccion");
}

// Adds to the window fixture the moves these tests share: choosing a combo entry with a
// synchronous notification, so that its effects can be read on the next line, working out the
// report text to expect, and loading a melody long enough to generate from.
class OrchestrateViewTest : public EditorWindowTest
{
protected:
    // A click as the button's own click message delivers it.
    void choose (juce::ComboBox& box, int id) { box.setSelectedId (id, juce::sendNotificationSync); }

    // The text the report pane should hold: the processor's report decoded as UTF-8, or the hint
    // when that is empty. It is computed afresh on each call, so the checks don't depend on what
    // the generator happens to write.
    juce::String shownReport() const
    {
        const auto text = juce::String::fromUTF8 (processor.report.c_str());
        return text.isNotEmpty() ? text : reportHint();
    }

    // Goes through the editor's drop handler, and the notes must be there as soon as it returns. A
    // failed ASSERT leaves only this helper, not the test that called it. Twelve notes are well
    // above the minimum of four that the refusal message names.
    void importMelody (CantabelEditor& editor)
    {
        editor.filesDropped ({ melodyFixture().getFullPathName() }, 10, 10);
        ASSERT_EQ (processor.melody.notes.size(), 12u);
    }
};
} // namespace

TEST (OrchestrateViewLayout, ColumnsAndGroupRowsFollowTheWidth)
{
    // Declared first so that JUCE is running before any component is built and is shut down after
    // the last one is destroyed. The plain TEST has no fixture to do this.
    const juce::ScopedJuceInitialiser_GUI gui;
    CantabelProcessor processor;
    OrchestrateView view (processor);
    struct Case
    {
        // The expected column is 240 wide at 400, 248 at 560 and 300 at both 800 and 1200, so by
        // 800 it has stopped growing with the window.
        int width, colWidth;
    };
    for (const auto c : { Case{ 400, 240 }, Case{ 560, 248 }, Case{ 800, 300 }, Case{ 1200, 300 } })
    {
        SCOPED_TRACE (c.width);
        view.setSize (c.width, 800);
        // The viewport ends at 10 + 603 = 613, and so does the last group, 506 + 107. At this
        // height the whole column fits, which is why no scroll bar may show.
        EXPECT_EQ (view.leftViewport.getBounds(), juce::Rectangle<int> (10, 10, c.colWidth, 603));
        EXPECT_FALSE (view.leftViewport.getVerticalScrollBar().isVisible());
        // The status line spans the window.
        EXPECT_EQ (view.statusLabel.getBounds(), juce::Rectangle<int> (10, 768, c.width - 20, 22));
        EXPECT_EQ (inView (view, view.soundGroup), juce::Rectangle<int> (10, 10, c.colWidth, 298));
        EXPECT_EQ (inView (view, view.dawGroup), juce::Rectangle<int> (10, 506, c.colWidth, 107));
        // Two buttons share the row with a gap of 4. A column of 240 gives halves of 118: the
        // first covers 10 to 128, the second starts at 14 + 118 = 132 and ends at 250, the
        // column's right edge.
        const int half = (c.colWidth - 4) / 2;
        EXPECT_EQ (inView (view, view.generateButton), juce::Rectangle<int> (10, 437, half, 30));
        EXPECT_EQ (inView (view, view.playButton), juce::Rectangle<int> (14 + half, 437, half, 30));
        EXPECT_EQ (inView (view, view.variationsButton).getRight(), 10 + c.colWidth);

        // Each group's rows fill its inner height exactly.
        struct Group
        {
            // References to the view's own controls, so nothing is copied; the view outlives the
            // loop that uses them.
            const juce::GroupComponent& group;
            const juce::Component& first;
            const juce::Component& last;
        };
        // For each group, the first and last control in it. The frame keeps 24 above the first row
        // and 8 below the last, so a row added or resized without adjusting the group's height
        // fails here.
        for (const auto& g : { Group{ view.soundGroup, view.styleCaption, view.releaseSlider },
                               Group{ view.baseMelodyGroup, view.importButton, view.melodyCompleteToggle },
                               Group{ view.dawGroup, view.dragAllButton, view.wavButton } })
        {
            const auto frame = inView (view, g.group);
            EXPECT_EQ (inView (view, g.first).getY(), frame.getY() + 24) << g.group.getText();
            EXPECT_EQ (inView (view, g.last).getBottom(), frame.getBottom() - 8) << g.group.getText();
        }

        // The right column starts 8 past the left one and stops 10 short of the window's edge. At
        // a width of 560 it starts at 10 + 248 + 8 = 266 and is 560 - 10 - 266 = 284 wide.
        const int right = 10 + c.colWidth + 8;
        // The right column ends above the status line; the report takes half
        // of what it has beyond 680.
        const int column = 780 - 22 - 4;
        // With 754 available this is 132 + 74 / 2 = 169. The roll group then starts at 185 and is
        // 754 - 169 - 6 = 579 high, ending at 764, which is 4 above the status line at 768.
        const int report = 132 + (column - 680) / 2;
        EXPECT_EQ (view.reportGroup.getBounds(), juce::Rectangle<int> (right, 10, c.width - 10 - right, report));
        EXPECT_EQ (view.rollGroup.getBounds(),
                   juce::Rectangle<int> (right, 10 + report + 6, c.width - 10 - right, column - report - 6));
        // Compared without inView, which makes sense only while the roll and its group have the
        // same parent.
        EXPECT_EQ (view.roll.getBottom(), view.rollGroup.getBottom() - 8);
    }
}

TEST_F (OrchestrateViewTest, AtTheSmallestWindowTheStatusKeepsItsLineAndTheColumnScrolls)
{
    for (const auto size : { juce::Point<int> (560, 620), juce::Point<int> (680, 800) })
    {
        SCOPED_TRACE (size.toString());
        // Set before showEditor, because the window has to open at this size; changing the fields
        // later would not test the opening layout.
        processor.ancho = size.x;
        processor.alto = size.y;
        auto& editor = showEditor();
        auto& view = editor.orchestrateView;
        ASSERT_TRUE (runUntil ([&] { return view.isShowing(); }));
        // The view's height is less than the window's, since the editor needs room around it. The
        // check on 625 proves that one pass has a view too short for the column and the other does
        // not, so the scroll bar is tested both ways.
        const int h = view.getHeight();
        const bool small = size.x == 560;
        EXPECT_EQ (h < 625, small) << h;
        EXPECT_EQ (view.statusLabel.getBounds(), juce::Rectangle<int> (10, h - 32, view.getWidth() - 20, 22));
        EXPECT_LE (view.leftViewport.getBottom(), view.statusLabel.getY());
        EXPECT_EQ (view.leftViewport.getVerticalScrollBar().isVisible(), small);

        // The last group comes into sight by scrolling.
        view.leftViewport.setViewPosition (0, OrchestrateView::leftColumnHeight);
        // The position asked for lies past the end, and JUCE limits it to the furthest one
        // possible, so the column is now at its bottom. Where it already fits, it stays put and
        // the same checks hold.
        const auto daw = inView (view, view.dawGroup);
        EXPECT_GE (daw.getY(), view.leftViewport.getY());
        EXPECT_LE (daw.getBottom(), view.leftViewport.getBottom());
        // Back to the top, so that the picture saved below shows the start of the column.
        view.leftViewport.setViewPosition (0, 0);

        const auto label = juce::String (size.x) + "x" + juce::String (size.y);
        save (editor.createComponentSnapshot (editor.getLocalBounds()), "orchestrate-" + label);
        // The next pass needs a window opened at its own size. The references to this editor and
        // its view are not used after this.
        closeWindow();
    }
}

TEST_F (OrchestrateViewTest, GenerateVariationsABAndUndoShowTheProcessorState)
{
    auto& editor = showEditor();
    auto& view = editor.orchestrateView;
    auto& ab = view.abButton;
    auto& undo = view.undoButton;
    // Copies of the parts after the first and second generation, filled by the steps and compared
    // by later ones to tell which generation is showing.
    std::vector<NoteList> first, second;

    // One row of the scenario: an action, then the status text and A/B button state it must leave,
    // then checks of its own. Rows run in order on the same editor without a reset, so moving or
    // removing one changes what the later ones start from.
    struct Step
    {
        const char* name;
        std::function<void()> action;
        juce::String status;
        // The button names the generation a press would bring, not the one on show: it reads "A/B:
        // A" while the current one, B, is showing, and "A/B: B" once A is.
        const char* abText;
        bool abEnabled;
        std::function<void()> check;
    };
    const auto generated = trString ("Obra generada: el informe, arriba a la derecha");
    // Presses a button with one far-off note added and the whole melody taken, then puts both
    // settings back so that later steps see the imported melody. The button must finish its work
    // within press, because the restoring follows immediately.
    const auto pressWithStrayNote = [&] (juce::Button& button)
    {
        const auto melody = processor.melody;
        const bool whole = processor.melodiaCompleta;
        processor.melody.notes.push_back (Note{ 60, 100000000, 480, 90, 0, 0 });
        processor.melodiaCompleta = true;
        press (button);
        processor.melody = melody;
        processor.melodiaCompleta = whole;
    };
    // The lambdas capture locals by reference, which is fine because the table is run within this
    // same function.
    const Step steps[] = {
        { "empty project", [&] { press (view.generateButton); }, trString ("Faltan notas (mínimo 4)"), "A/B: A", false,
          [&]
          {
              EXPECT_EQ (view.reportEditor.getText(), reportHint());
              EXPECT_FALSE (undo.isEnabled());
          } },
        { "imported, then Generar",
          [&]
          {
              // Generating must also switch the base-editing toggle off. It is set here without a
              // notification, so only its state changes before the press and the check afterwards
              // has something to see.
              importMelody (editor);
              view.editBaseToggle.setToggleState (true, juce::dontSendNotification);
              press (view.generateButton);
              // A mark of its own, so that this generation is told apart
              // from the next whatever the writers make.
              processor.parts[0].push_back (Note{ 60, 0, 480, 90, 0, 1 });
              first = processor.parts;
          },
          generated, "A/B: A", false,
          [&]
          {
              EXPECT_EQ (view.reportEditor.getText(), shownReport());
              EXPECT_FALSE (view.editBaseToggle.getToggleState());
              EXPECT_TRUE (undo.isEnabled());
              // Called directly so that the caption is read in its current state without waiting
              // for the header's own refresh.
              editor.updateUndoButton();
              EXPECT_EQ (undo.getButtonText(), trString ("Deshacer: ") + trString ("generación"));
          } },
        { "Generar again",
          [&]
          {
              press (view.generateButton);
              second = processor.parts;
          },
          generated, "A/B: A", true, [&] { EXPECT_NE (first, second); } },
        { "A/B shows A", [&] { press (ab); }, trString ("Mostrando generacion A (anterior)"), "A/B: B", true,
          [&] { EXPECT_EQ (processor.parts, first); } },
        { "a refused Generar while A shows",
          [&]
          {
              // Emptying the melody forces the refusal. The parts on show and the A/B state must
              // survive it, so A is still showing afterwards and the button still offers B.
              const auto melody = processor.melody;
              processor.melody.notes.clear();
              press (view.generateButton);
              processor.melody = melody;
          },
          trString ("Faltan notas (mínimo 4)"), "A/B: B", true, [&] { EXPECT_EQ (processor.parts, first); } },
        { "A/B shows B", [&] { press (ab); }, trString ("Mostrando generacion B (actual)"), "A/B: A", true,
          [&] { EXPECT_EQ (processor.parts, second); } },
        // One stray note 10^8 ticks in makes the melody taken whole over
        // 52 000 bars long: both buttons refuse it at once.
        { "Generar on a whole melody with a stray note", [&] { pressWithStrayNote (view.generateButton); },
          trString ("Obra demasiado larga: el máximo es 4096 compases"), "A/B: A", true,
          [&] { EXPECT_EQ (processor.parts, second); } },
        { "variations of it", [&] { pressWithStrayNote (view.variationsButton); },
          trString ("Obra demasiado larga: el máximo es 4096 compases"), "A/B: A", true,
          [&] { EXPECT_EQ (processor.parts, second); } },
        { "variations", [&] { press (view.variationsButton); },
          "4" + trString (" variaciones generadas; activa la mejor"), "A/B: A", true,
          [&]
          {
              // An ASSERT, because the loop below reads the four entries by index.
              ASSERT_EQ (view.variationBox.getNumItems(), 4);
              // The score is a fraction shown as a rounded percentage: 0.876 gives 87.6 + 0.5 =
              // 88.1, cut to 88.
              for (int i = 0; i < 4; ++i)
                  EXPECT_EQ (view.variationBox.getItemText (i),
                             trString ("Variación ") + juce::String (i + 1) + "  (" +
                                 juce::String ((int) (100.0 * processor.variationScore (i) + 0.5)) + "%)");
              // Entry ids are the index plus one, because JUCE keeps id 0 for no selection.
              EXPECT_EQ (view.variationBox.getSelectedId(), processor.variations.active + 1);
              EXPECT_TRUE (view.variationBox.isEnabled());
          } },
        { "the third chosen",
          [&]
          {
              // The third may already be the best, and choosing the shown
              // entry again changes nothing.
              if (processor.variations.active == 2)
                  choose (view.variationBox, 1);
              choose (view.variationBox, 3);
          },
          trString ("Variación ") + "3" + trString (" activa"), "A/B: A", true,
          [&]
          {
              EXPECT_EQ (processor.variations.active, 2);
              EXPECT_EQ (processor.parts, processor.variations.parts[2]);
              EXPECT_EQ (view.reportEditor.getText(), shownReport());
          } },
        { "undo after a generation",
          [&]
          {
              // Undoing a generation also ends the A/B comparison, so the button is off after this
              // step even though two generations came before. The report has to go back along with
              // the parts.
              press (view.generateButton);
              press (undo);
          },
          trString ("Deshecho: ") + trString ("generación"), "A/B: A", false,
          [&] { EXPECT_EQ (view.reportEditor.getText(), shownReport()); } },
        { "orquesta.mid cannot be written",
          [&]
          {
              // A folder with the export's name makes writing the file fail. Whatever an earlier
              // step exported there has to go first, or the folder could not be created.
              ASSERT_TRUE (exportFolder().getChildFile ("orquesta.mid").deleteRecursively());
              ASSERT_TRUE (exportFolder().getChildFile ("orquesta.mid").createDirectory());
              press (view.generateButton);
          },
          trString ("Obra generada, pero no se pudo escribir orquesta.mid"), "A/B: A", true,
          [&]
          {
              // Only the export failed: the generation itself stands, with its report shown and
              // A/B available again.
              EXPECT_EQ (processor.lastGenerationOutcome, CantabelProcessor::GenerationOutcome::exportFailed);
              EXPECT_EQ (view.reportEditor.getText(), shownReport());
              // Takes the blocking folder away, so that a later export to the same place can
              // succeed.
              exportFolder().getChildFile ("orquesta.mid").deleteRecursively();
          } },
    };
    // The trace names the row, since a failure would otherwise point at the same few lines for
    // every step.
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.action();
        EXPECT_EQ (view.statusLabel.getText(), step.status);
        EXPECT_EQ (ab.getButtonText(), step.abText);
        EXPECT_EQ (ab.isEnabled(), step.abEnabled);
        step.check();
    }
    save (editor.createComponentSnapshot (editor.getLocalBounds()), "orchestrate-after-scenario");
}

TEST_F (OrchestrateViewTest, AStyleChangeResetsTheStructureAndOneUndoRestoresBoth)
{
    auto& editor = showEditor();
    auto& view = editor.orchestrateView;
    // Entry 3 is structure 2. A value other than 0 is needed first, or the reset by the style
    // change could not be seen.
    choose (view.structureBox, 3);
    ASSERT_EQ (processor.structure, 2);

    choose (view.styleBox, 19);
    EXPECT_EQ (processor.style, 18);
    EXPECT_EQ (processor.structure, 0);
    // The structure list has to be refilled for the new style, with the translated template names
    // in the same order as the templates.
    const auto templates = templatesForStyle (18);
    ASSERT_EQ (view.structureBox.getNumItems(), (int) templates.size());
    for (int i = 0; i < (int) templates.size(); ++i)
        EXPECT_EQ (view.structureBox.getItemText (i), trString (templates[(size_t) i].name));
    EXPECT_EQ (view.structureBox.getSelectedId(), 1);
    EXPECT_EQ (processor.lastUndoDescription(), trString ("género"));

    // The header's undo button follows the history within its 400 ms.
    ASSERT_TRUE (runUntil ([&] { return view.undoButton.isEnabled(); }));
    // A single press must bring back both values. The structure returns to 2 and not to 0, so its
    // reset belongs to the style's undo step rather than to one of its own.
    press (view.undoButton);
    EXPECT_EQ (processor.style, 4);
    EXPECT_EQ (processor.structure, 2);
    EXPECT_EQ (view.styleBox.getSelectedId(), 5);
    EXPECT_EQ (view.structureBox.getSelectedId(), 3);
}

TEST_F (OrchestrateViewTest, QuickTextureChangesMakeOneUndoStep)
{
    // A clock the test moves by hand, so that the grouping of changes doesn't depend on how fast
    // the machine runs.
    uint32_t now = 10000;
    processor.undoClock = [&] { return now; };
    auto& view = showEditor().orchestrateView;
    // Counted after the editor is open, so that anything opening it adds to the history is left
    // out.
    const auto before = processor.undoHistory.size();
    for (const int id : { 2, 3, 4 })
    {
        // The changes fall at 10000, 10400 and 10800, close enough together to share one undo
        // entry.
        choose (view.textureBox, id);
        now += 400;
    }
    // Entry ids run two ahead of the target: 4 gives 2, and 1 gives -1, as the last check shows.
    EXPECT_EQ (processor.textureTarget, 2);
    EXPECT_EQ (processor.undoHistory.size(), before + 1);
    EXPECT_EQ (processor.lastUndoDescription(), trString ("textura"));

    // The clock stands at 11200 after the loop, so this change comes at 12100, 1300 after the
    // previous one, and must open an entry of its own.
    now += 900;
    choose (view.textureBox, 1);
    EXPECT_EQ (processor.undoHistory.size(), before + 2);
    EXPECT_EQ (processor.textureTarget, -1);
}

TEST_F (OrchestrateViewTest, WorkSettingsReachTheProcessorAndComeBack)
{
    // Neither value fits the controls. The part is brought down to 44, and a duration without an
    // entry leaves the box with nothing selected, id 0.
    processor.pista = 99;
    processor.duracionFija = 45;
    auto& editor = showEditor();
    auto& view = editor.orchestrateView;
    EXPECT_EQ (view.shownPart, 44);
    EXPECT_EQ (view.durationBox.getSelectedId(), 0);

    // Here the entry's id is the duration itself, except that 1 stands for 0, as JUCE doesn't
    // allow an entry with id 0.
    choose (view.durationBox, 60);
    EXPECT_EQ (processor.duracionFija, 60);
    choose (view.durationBox, 1);
    EXPECT_EQ (processor.duracionFija, 0);

    // With the whole melody taken, structure and duration no longer apply, so both boxes are
    // disabled and the tooltip says why. Only its first ten characters, "Con la mel", are
    // compared.
    press (view.melodyCompleteToggle);
    EXPECT_TRUE (processor.melodiaCompleta);
    EXPECT_FALSE (view.structureBox.isEnabled());
    EXPECT_FALSE (view.durationBox.isEnabled());
    EXPECT_TRUE (view.structureBox.getTooltip().contains (trString ("Con la melodía completa").substring (0, 10)));
    EXPECT_EQ (view.statusLabel.getText(),
               trString ("Melodía completa: la estructura sale de la melodía y la melodía no se toca"));

    press (view.fullOrchestraToggle);
    EXPECT_FALSE (processor.fullOrchestra);
    EXPECT_EQ (view.statusLabel.getText(), trString ("Plantilla apropiada al género: solo las partes con notas"));
    press (view.autoInstrumentsToggle);
    EXPECT_FALSE (processor.autoInstruments);
    press (view.reuseMultitrackToggle);
    EXPECT_FALSE (processor.useImported);
    // Ids are again one above the stored value, so 12 selects 11. The track is an atomic, hence
    // the load.
    choose (view.midiInputBox, 12);
    EXPECT_EQ (processor.midiInputTrack.load(), 11);

    press (view.forgetStyleButton);
    EXPECT_EQ (view.learnedLabel.getText(), "0" + trString (" notas aprendidas · peso ") + "0%");
    EXPECT_EQ (view.statusLabel.getText(), trString ("Estilo aprendido borrado"));

    // An undo brings the controls back with the settings.
    while (processor.undo())
    {
    }
    // The undo went straight to the processor, not through the button, and there is no wait, so
    // the view must have followed it by itself. Without a further undo to make, the call returns
    // false and ends the loop.
    EXPECT_FALSE (processor.melodiaCompleta);
    EXPECT_FALSE (view.melodyCompleteToggle.getToggleState());
    EXPECT_TRUE (view.structureBox.isEnabled());
    EXPECT_TRUE (view.fullOrchestraToggle.getToggleState());
    EXPECT_EQ (view.midiInputBox.getSelectedId(), 1);
}

TEST_F (OrchestrateViewTest, AGenerationHookThatDeclinesLeavesProjectAndHistoryAlone)
{
    auto& editor = showEditor();
    auto& view = editor.orchestrateView;
    // A generation that succeeds comes first, so that there are parts, a report and a history
    // entry for a declined one to damage.
    importMelody (editor);
    press (view.generateButton);
    ASSERT_EQ (processor.lastGenerationOutcome, CantabelProcessor::GenerationOutcome::written);

    const auto parts = processor.parts;
    const auto report = processor.report;
    const auto history = processor.undoHistory.size();
    const auto description = processor.lastUndoDescription();
    const auto bytes = processor.undoBytes;
    // A hook that returns 0 turns the generation down, whatever number it is passed.
    processor.generationHook = [] (int) { return 0; };
    press (view.generateButton);

    EXPECT_EQ (processor.lastGenerationOutcome, CantabelProcessor::GenerationOutcome::declined);
    EXPECT_EQ (view.statusLabel.getText(), trString ("Generación cancelada"));
    EXPECT_EQ (processor.parts, parts);
    EXPECT_EQ (processor.report, report);
    EXPECT_EQ (processor.undoHistory.size(), history);
    EXPECT_EQ (processor.lastUndoDescription(), description);
    // The size accounted for the history must match too, so an entry added and then removed may
    // not leave its bytes behind.
    EXPECT_EQ (processor.undoBytes, bytes);
    // Only one generation was completed. Had the declined one counted, its predecessor would be
    // offered for comparison here.
    EXPECT_FALSE (processor.abAvailable);
    EXPECT_FALSE (view.abButton.isEnabled());
}

// With English active, no text the views show may still be a Spanish text
// of the table; walked before and after a generation, every tab included.
TEST_F (OrchestrateViewTest, TextWalkFindsNoSpanishInAnyViewWithEnglishActive)
{
    // The language is read from this file, so it has to exist before the editor opens.
    ASSERT_TRUE (cantabel::test::languageFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (cantabel::test::languageFile().replaceWithText ("en"));
    auto& editor = showEditor();
    ASSERT_TRUE (englishActive());
    // The walk itself finds a text left in Spanish, and passes one shared by both languages.
    juce::Label probe;
    probe.setText (juce::String::fromUTF8 ("Deshecho: cambio anterior"), juce::dontSendNotification);
    EXPECT_EQ (cantabel::test::spanishLeftovers (probe).size(), 1u);
    probe.setText ("Release", juce::dontSendNotification);
    EXPECT_TRUE (cantabel::test::spanishLeftovers (probe).empty());

    // JUCE keeps only the current tab's content as a child of the tab component, so a walk from
    // the editor misses the others. They are walked separately, and isParentOf keeps the current
    // ones from being reported twice.
    const auto walkEverything = [&]
    {
        auto found = cantabel::test::spanishLeftovers (editor);
        for (auto* tabs : { &editor.tabs, &editor.advancedTabs })
            for (int i = 0; i < tabs->getNumTabs(); ++i)
                if (auto* content = tabs->getTabContentComponent (i);
                    content != nullptr && !editor.isParentOf (content))
                    for (auto& f : cantabel::test::spanishLeftovers (*content))
                        found.push_back (f);
        return found;
    };
    for (const auto& f : walkEverything())
        ADD_FAILURE() << f;

    importMelody (editor);
    press (editor.orchestrateView.generateButton);
    press (editor.orchestrateView.variationsButton);
    // Brings the undo caption up to date, so that its description of the last change is walked as
    // well.
    editor.updateUndoButton();
    // The report's analysis names the parts as the catalogue does,
    // untranslated; the report is checked without those names.
    const auto report = editor.orchestrateView.reportEditor.getText().toStdString();
    // Has to match the way the walk words a finding: the first 80 bytes in quotes, then "holds".
    // If that wording changes, the report is no longer left out below.
    const auto reportFinding = "\"" + report.substr (0, 80) + "\" holds";
    for (const auto& f : walkEverything())
        if (f.find (reportFinding) == std::string::npos)
            ADD_FAILURE() << f;
    auto names = std::vector<std::string>();
    for (int part = 0; part < partCount; ++part)
        names.push_back (partName (part));
    // Longest first, because one name may lie within another: with "Flute" and "Flute 2", removing
    // the short one first would leave a stray " 2" behind.
    std::sort (names.begin(), names.end(), [] (const auto& a, const auto& b) { return a.size() > b.size(); });
    auto rest = report;
    // Removes each occurrence and searches again from the start. The names must not be empty, as
    // an empty one would be found at 0 forever.
    for (const auto& name : names)
        for (auto at = rest.find (name); at != std::string::npos; at = rest.find (name))
            rest.erase (at, name.size());
    for (const auto& key : cantabel::test::telltaleSpanishKeys())
        EXPECT_FALSE (cantabel::test::holdsWord (rest, key)) << key << "\n" << report;
}

TEST_F (OrchestrateViewTest, AnOpenedProjectsEmptyPartsAreNoPreviousGeneration)
{
    auto& editor = showEditor();
    auto& view = editor.orchestrateView;
    ASSERT_TRUE (processor.loadProjectFile (
        juce::File (CANTABEL_TEST_DATA).getChildFile ("project/melodia_importada.cantabelproj")));
    // The file was loaded through the processor, so the view has to be told.
    view.onProjectLoaded();
    // The list has one entry per part even when none holds a note. Its size therefore can't tell
    // whether there was an earlier generation.
    ASSERT_EQ (processor.parts.size(), (size_t) partCount);
    ASSERT_GE (processor.melody.notes.size(), 4u);

    press (view.generateButton);
    EXPECT_EQ (view.statusLabel.getText(), trString ("Obra generada: el informe, arriba a la derecha"));
    EXPECT_FALSE (processor.abAvailable);
    EXPECT_FALSE (view.abButton.isEnabled());
    // Now there is a real generation to go back to, so the second press makes the comparison
    // available.
    press (view.generateButton);
    EXPECT_TRUE (view.abButton.isEnabled());
    EXPECT_EQ (view.abButton.getButtonText(), "A/B: A");
}
