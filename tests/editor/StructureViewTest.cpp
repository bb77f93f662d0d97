/*
 * Drives the structure table of the editor through its real buttons and combo boxes and checks
 * what reaches the processor's edited form, the chord lines and the drawn layout. The plain tests
 * call the helper functions for columns, chord text and tempo directly; the others open a whole
 * editor window through the fixture. State is shared through the processor: controls write its
 * formEdit, and the view builds its rows from that form again. Clicks and rebuilds arrive as
 * messages, so a test has to pump the message loop before it checks, and has to fetch its row from
 * view.rows again after each rebuild.
 */
#include "editor/EditorWindowSupport.h"
#include "editor/TextWalk.h"

#include "editor/StructureTable.h"
#include "editor/StructureView.h"
#include "processor/EditedForm.h"
#include "form/FormTemplates.h"
#include "model/libbase/Texts.h"

#include <gtest/gtest.h>

namespace
{
using cantabel::test::EditorWindowTest;

// Works on the processor and editorPtr that EditorWindowTest holds, so a form set here is the one
// the view reads. pressUntil goes through editorPtr, which means an editor must have been shown
// before it is called.
class StructureViewTest : public EditorWindowTest
{
protected:
    // Shows the editor with its third tab in front and runs the loop for 20 ms, so that messages
    // posted by the tab change are handled before the test touches the form. The reference points
    // into the editor and is good only while that editor lives.
    StructureView& openStructure()
    {
        auto& editor = showEditor();
        editor.tabs.setCurrentTabIndex (2);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return editor.structureView;
    }

    // A click as the button's own click message delivers it; the rows a
    // structural edit rebuilds come after it, posted.
    void press (juce::Button& button)
    {
        // triggerClick only posts the click, so nothing has changed when it returns; the loop that
        // follows delivers it. The wait is a fixed time with no check, which suits clicks expected
        // to change nothing, where there is no condition to wait for.
        button.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
    }

    // The same for a click that changes the form: waits for the change and
    // for the rebuild posted behind it, however loaded the machine.
    template <typename Pred> void pressUntil (juce::Button& button, Pred changed)
    {
        // Read before the click, so that a rebuild arriving together with the change is counted
        // too. Read after the change it could already include that rebuild, and the wait below
        // would look for one more.
        const int rebuilds = editorPtr->structureView.rebuildCount;
        button.triggerClick();
        // A failed assertion leaves only this helper, not the test that called it, so the checks
        // after the call still run. The second wait is not asserted: a change that brings no
        // rebuild does not fail here.
        ASSERT_TRUE (runUntil (changed));
        // A structural edit's rebuild comes after its click; the next click
        // must reach the rows it builds, not the ones it deletes.
        runUntil ([&] { return editorPtr->structureView.rebuildCount > rebuilds; });
    }

    // Replaces the form directly, past the view's own handlers, and then rebuilds the rows by
    // hand. Fields other than name and bars keep the defaults of Section. Pointers to earlier rows
    // must not be used after this call.
    void setForm (StructureView& view, std::vector<std::pair<const char*, int>> sections)
    {
        processor.formEdit.sections.clear();
        for (const auto& [name, bars] : sections)
        {
            Section s;
            s.name = name;
            s.bars = bars;
            processor.formEdit.sections.push_back (s);
        }
        view.rebuildRows();
    }

    // The section names in form order, so that moves, copies and removals can be checked by one
    // comparison.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& s : processor.formEdit.sections)
            out.push_back (s.name);
        return out;
    }
};
} // namespace

// 996 is the smallest width tested that puts a section on one line; 995 already takes two. In the
// two-line layout the columns shrink with the width while the button column still ends at the
// right edge.
TEST (StructureViewTable, ColumnsByRowWidth)
{
    const auto wide = tableColumns (996);
    EXPECT_TRUE (wide.oneLine);
    EXPECT_EQ (wide.name.width(), 90);
    EXPECT_EQ (wide.buttons.end, 996);
    EXPECT_FALSE (tableColumns (995).oneLine);

    // 620: scale 1, the nominal widths; 400: scale 0.6.
    const auto nominal = tableColumns (620);
    EXPECT_EQ (nominal.buttons.width(), 104);
    EXPECT_EQ (nominal.key.width(), 170);
    EXPECT_EQ (nominal.bars.width(), 92);
    // The name column takes what the fixed columns and 30 pixels of gaps leave: 620 - 520 - 30 =
    // 70.
    EXPECT_EQ (nominal.name.width(), 620 - (104 + 170 + 84 + 70 + 92) - 30);
    EXPECT_EQ (nominal.buttons.end, 620);
    const auto narrow = tableColumns (400);
    // At scale 0.6 the key column is 170 * 0.6 = 102, and the buttons 104 * 0.6 = 62.4, cut to 62.
    EXPECT_EQ (narrow.key.width(), 102);
    EXPECT_EQ (narrow.buttons.width(), 62);
    // The second line is shared by four equal columns with 18 pixels of gaps in all: 382 / 4 gives
    // 95 in whole numbers. The last one therefore ends at 3 * 95 + 18 + 95 = 398, two pixels short
    // of the row.
    EXPECT_EQ (narrow.level.end, (400 - 18) / 4);
    EXPECT_EQ (narrow.solo.end, 3 * ((400 - 18) / 4) + 18 + (400 - 18) / 4);

    // Nothing negative at width 0.
    const auto none = tableColumns (0);
    for (const auto* span : { &none.name, &none.bars, &none.metre, &none.tempo, &none.key, &none.level, &none.dynamics,
                              &none.transposition, &none.solo, &none.buttons, &none.levelCaption })
        EXPECT_GE (span->width(), 0);
}

TEST (StructureViewTable, CompactChordText)
{
    // The dash and the times sign are spelled as UTF-8 bytes and decoded explicitly, so the
    // expected texts do not depend on the encoding the compiler assumes for the source.
    const juce::String dash = juce::String::fromUTF8 ("  \xe2\x80\x93  ");
    const juce::String times = juce::String::fromUTF8 ("\xc3\x97");
    struct Case
    {
        const char* chords;
        juce::String expected;
    };
    // A repeated group is folded into brackets with its count, and chords outside it stay as they
    // are. In the third case the hyphen separates chords just as a space does: La-Re becomes La
    // and Re, and Re then starts the repeated pair.
    const Case cases[] = {
        { "Do Sol Do Sol Do Sol Fa", "(Do" + dash + "Sol) " + times + "3" + dash + "Fa" },
        { "Do Fa Sol La", "Do" + dash + "Fa" + dash + "Sol" + dash + "La" },
        { "Mi La-Re Sol Re Sol Do", "Mi" + dash + "La" + dash + "(Re" + dash + "Sol) " + times + "2" + dash + "Do" },
        // A tie between (Do Fa) x2 at 0 and (Fa Do) x2 at 1 keeps the first.
        { "Do Fa Do Fa Do", "(Do" + dash + "Fa) " + times + "2" + dash + "Do" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (compactChordText (c.chords), c.expected) << c.chords;
}

TEST (StructureViewTable, DefaultTempoOfAStyle)
{
    EXPECT_EQ (styleDefaultTempo (0), 84);
    EXPECT_EQ (styleDefaultTempo (11), 142);
    EXPECT_EQ (styleDefaultTempo (22), 111);
    // Indexes 23 and -1 both give 100, so a style number without a tempo of its own still yields a
    // usable one.
    EXPECT_EQ (styleDefaultTempo (23), 100);
    EXPECT_EQ (styleDefaultTempo (-1), 100);
}

// Walks the limits of each edit: bars stay within 1 and 64, and a lone section can be neither
// moved nor removed. These clicks must leave the form as it is, so they use press; those that
// change it use pressUntil.
TEST_F (StructureViewTest, EditLimits)
{
    auto& view = openStructure();
    setForm (view, { { "Tema", 64 } });
    auto* row = view.rows[0].get();
    press (row->plus);
    EXPECT_EQ (processor.formEdit.sections[0].bars, 64);
    for (auto* b : { &view.rows[0]->up, &view.rows[0]->down, &view.rows[0]->remove })
        press (*b);
    EXPECT_EQ (names(), (std::vector<std::string>{ "Tema" }));
    processor.formEdit.sections[0].bars = 1;
    view.rebuildRows();
    press (view.rows[0]->minus);
    EXPECT_EQ (processor.formEdit.sections[0].bars, 1);

    // Duplicating "Tema" inserts "Tema'" below it; adding to five gives "S6".
    pressUntil (view.rows[0]->duplicate, [&] { return processor.formEdit.sections.size() == 2; });
    EXPECT_EQ (names(), (std::vector<std::string>{ "Tema", "Tema'" }));
    setForm (view, { { "A", 8 }, { "B", 8 }, { "C", 8 }, { "D", 8 }, { "E", 8 } });
    pressUntil (view.addButton, [&] { return processor.formEdit.sections.size() == 6; });
    EXPECT_EQ (names().back(), "S6");
    EXPECT_EQ (view.rows.size(), 6u);
    // Each click shifts or deletes rows, so the row is looked up by index again every time. Moving
    // S6 from index 5 to 4 puts it before E, and removing A then leaves B in front.
    pressUntil (view.rows[5]->up, [&] { return names()[4] == "S6"; });
    EXPECT_EQ (names()[4], "S6");
    pressUntil (view.rows[0]->remove, [&] { return names().front() == "B"; });
    EXPECT_EQ (names().front(), "B");

    // Tempo 72 is offered after 180 and selected; 5/8 shows "auto" and stays.
    processor.formEdit.sections[0].tempo = 72;
    processor.formEdit.sections[0].meterNum = 5;
    processor.formEdit.sections[0].meterDen = 8;
    view.rebuildRows();
    auto& tempo = view.rows[0]->tempo;
    // Item ids run one ahead of the index: the appended tempo sits at index 15 and has id 16. The
    // form keeps 5/8 although the metre box cannot show it, because only a choice in the box
    // writes a metre back.
    EXPECT_EQ (tempo.getNumItems(), 16);
    EXPECT_EQ (tempo.getItemText (15), "72 bpm");
    EXPECT_EQ (tempo.getSelectedId(), 16);
    EXPECT_EQ (view.rows[0]->metre.getText(), "auto");
    EXPECT_EQ (processor.formEdit.sections[0].meterNum, 5);
    // The synchronous notification runs the box's handler before the call returns, so the form can
    // be checked on the next line without pumping messages.
    view.rows[0]->metre.setSelectedId (11, juce::sendNotificationSync); // 6/8
    EXPECT_EQ (processor.formEdit.sections[0].meterNum, 6);
    EXPECT_EQ (processor.formEdit.sections[0].meterDen, 8);
}

TEST_F (StructureViewTest, KeyBoxesChordsAndSummary)
{
    auto& view = openStructure();
    processor.melody.root = 2;
    processor.melody.scale = 11; // a scale with no parallel
    setForm (view, { { "A", 8 }, { "B", 8 } });
    processor.formEdit.sections[1].modeChange = 2;
    processor.formEdit.sections[1].keyOffset = 7;
    view.rebuildRows();
    auto& key = view.rows[1]->key;
    EXPECT_EQ (key.getNumItems(), 2);
    EXPECT_EQ (key.getSelectedId(), 2);
    // The key names start from the section's own root: the melody's root 2 (Re) plus an offset of
    // 7 gives 9, which is La.
    EXPECT_TRUE (key.getItemText (0).startsWith (trString ("La"))) << key.getItemText (0);

    // Transposition and key edits land in the form, under undo labels.
    view.rows[0]->transposition.setSelectedId (13 + 3, juce::sendNotificationSync);
    EXPECT_EQ (processor.formEdit.sections[0].keyOffset, 3);
    view.rows[0]->level.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (processor.formEdit.sections[0].level, 2);
    view.rows[0]->solo.setSelectedId (14 + 2, juce::sendNotificationSync);
    EXPECT_EQ (processor.formEdit.sections[0].soloPart, 14);
    view.rows[0]->dynamics.setSelectedId (7, juce::sendNotificationSync);
    EXPECT_EQ (processor.formEdit.sections[0].dynamics, 6);

    // The summary line: sections, bars, time at the style's tempo, key.
    processor.style = 11; // 142 bpm: 16 bars of 4/4 last 27 s
    view.rebuildRows();
    // 16 bars of four beats are 64 beats, and 64 * 60 / 142 is 27.04 seconds, shown as 0:27. The
    // key in the line is that of the piece, not of the transposed sections.
    EXPECT_EQ (view.summaryLabel.getText(), juce::String ("2") + trString (" secciones · ") + "16" +
                                                trString (" compases · ") + "0:27" + trString (" min a ") +
                                                "142 bpm · " + trString ("tonalidad de la obra:") + " " +
                                                StructureView::keyName (2, 11));

    // Without a matching report every row shows the placeholder.
    for (const auto& row : view.rows)
        EXPECT_EQ (row->chords.getText(), trString ("Acordes: se ven al pulsar «Aplicar y orquestar»"));
}

TEST_F (StructureViewTest, PlusHeldDownIsOneUndoStep)
{
    auto& view = openStructure();
    setForm (view, { { "A", 8 }, { "B", 8 } });
    // The undo history reads this variable in place of a real clock. The clicks therefore count as
    // 40 ms apart, however long the loop takes to deliver them, and the grouping does not depend
    // on the machine's speed.
    uint32_t now = 100000;
    processor.undoClock = [&now] { return now; };
    const auto before = processor.undoHistory.size();
    for (int i = 0; i < 20; ++i)
    {
        pressUntil (view.rows[0]->plus, [&] { return processor.formEdit.sections[0].bars == 9 + i; });
        now += 40;
    }
    EXPECT_EQ (processor.formEdit.sections[0].bars, 28);
    // Twenty clicks take the bars from 8 to 28 but add a single entry, so one undo takes back the
    // whole run.
    EXPECT_EQ (processor.undoHistory.size(), before + 1);
    EXPECT_EQ (processor.undoHistory.back().description, trString ("compases"));
}

TEST_F (StructureViewTest, ApplyAndOrchestrateShowsEachSectionsChords)
{
    auto& editor = showEditor();
    editor.filesDropped (
        { juce::File (CANTABEL_TEST_DATA).getChildFile ("midi/tema_desarrollo.mid").getFullPathName() }, 10, 10);
    // Stops here if the melody did not load, since everything after it needs notes to orchestrate.
    ASSERT_GE (processor.melody.notes.size(), 4u);
    editor.tabs.setCurrentTabIndex (2);
    auto& view = editor.structureView;
    const int bars = processor.formEdit.sections[0].bars;
    pressUntil (view.rows[0]->plus, [&] { return processor.formEdit.sections[0].bars == bars + 1; });
    pressUntil (view.applyButton, [&] { return !processor.report.empty(); });
    ASSERT_FALSE (processor.report.empty());
    ASSERT_EQ (view.rows.size(), processor.formEdit.sections.size());
    const auto lines = sectionChordLines (processor.report, processor.formPlan, processor.formEdit);
    ASSERT_EQ (lines.size(), processor.formEdit.sections.size());
    for (const auto& row : view.rows)
        EXPECT_TRUE (row->chords.getText().startsWith (trString ("Acordes"))) << row->chords.getText();
    // The placeholder begins with the same word as a real chord line, so the check above accepts
    // both. Only the placeholder carries the quotation mark, and its absence shows that row 0 has
    // real chords.
    EXPECT_FALSE (view.rows[0]->chords.getText().contains (juce::String::fromUTF8 ("«")));

    // A section more than the piece: no line matches any more.
    auto more = processor.formEdit;
    more.sections.push_back (more.sections.back());
    // One section too many empties the whole result, not only the line of the extra section, so
    // chords are never shown beside a section they may not belong to.
    EXPECT_TRUE (sectionChordLines (processor.report, processor.formPlan, more).empty());
    // Renamed sections show the placeholder again.
    view.rows[0]->name.setText ("Otra", juce::sendNotificationSync);
    EXPECT_EQ (processor.formEdit.sections[0].name, "Otra");
    // The rename has already reached the form; the rebuild makes the row work out its chord line
    // again against the new name.
    view.rebuildRows();
    EXPECT_EQ (view.rows[0]->chords.getText(), trString ("Acordes: se ven al pulsar «Aplicar y orquestar»"));

    // Back to the template.
    pressUntil (view.revertButton, [&] { return !processor.formEditActive; });
}

TEST_F (StructureViewTest, HelpAndBands)
{
    auto& view = openStructure();
    setForm (view, { { "A", 8 }, { "B", 8 }, { "C", 8 } });
    view.setSize (1100, 800);
    pressUntil (view.helpButton, [&] { return view.helpShown; });
    EXPECT_TRUE (view.helpEditor.isVisible());
    EXPECT_EQ (view.helpButton.getButtonText(), trString ("Ocultar ayuda"));
    EXPECT_LE (view.helpGroup.getHeight(), 220);
    view.setSize (680, 300);
    // The room left is 254 pixels, so the help may take 127 at most. In the tall window above, the
    // fixed limit of 220 applies instead.
    const int buttonsLeft = 300 - 12 - 30 - 4;
    EXPECT_LE (view.helpGroup.getHeight(), buttonsLeft / 2);
    EXPECT_TRUE (view.helpEditor.getText().startsWith (trString ("QUÉ ES ESTA PESTAÑA\n")));
    pressUntil (view.helpButton, [&] { return !view.helpShown; });
    EXPECT_FALSE (view.helpEditor.isVisible());

    // One line per section above a row width of 995, two below.
    view.setSize (1100, 800);
    // The top of the second band shows the height of a row: it moves from 65 to 95 when the second
    // line appears. The level caption is visible only in that two-line layout.
    EXPECT_EQ (view.lista.bands[1].getY(), 65);
    EXPECT_FALSE (view.rows[0]->levelCaption.isVisible());
    view.setSize (680, 800);
    EXPECT_EQ (view.lista.bands[1].getY(), 95);
    EXPECT_TRUE (view.rows[0]->levelCaption.isVisible());

    // Rows alternate their band colours, the first the lighter one.
    const auto image = view.lista.createComponentSnapshot (view.lista.getLocalBounds());
    // Samples the same spot in each band, a fixed distance from its centre, so the colours compare
    // like with like.
    const auto probe = [&] (int band)
    { return image.getPixelAt (40, view.lista.bands[(size_t) band].getCentreY() - 20); };
    EXPECT_EQ (probe (0).getARGB(), 0xFF1C202Bu);
    EXPECT_EQ (probe (1).getARGB(), 0xFF191C26u);
    EXPECT_EQ (probe (2).getARGB(), 0xFF1C202Bu);

    // Shots as a user sees them.
    for (const auto& [w, h] : { std::pair (1100, 800), std::pair (680, 800), std::pair (560, 620) })
    {
        view.setSize (w, h);
        save (view.createComponentSnapshot (view.getLocalBounds()),
              "estructura_" + juce::String (w) + "x" + juce::String (h));
    }
}

// A piece generated from another template, and the same piece opened from
// its saved state: the table shows that piece's sections with their chords.
TEST_F (StructureViewTest, ThePiecesFormAndChordsShowAfterGeneratingAndOpening)
{
    auto& editor = showEditor();
    editor.filesDropped (
        { juce::File (CANTABEL_TEST_DATA).getChildFile ("midi/tema_desarrollo.mid").getFullPathName() }, 10, 10);
    ASSERT_GE (processor.melody.notes.size(), 4u);
    auto& box = editor.orchestrateView.structureBox;
    const auto defaultForm = processor.formEdit;
    int chosen = -1;
    // Looks for a template whose number of sections differs from the default form's, so that the
    // row count alone tells whether the table shows the new piece or still the old form. Box ids
    // are the template index plus one.
    for (int i = 0; i < box.getNumItems() && chosen < 0; ++i)
        if (templateForStyleAt (processor.style, box.getItemId (i) - 1).sections.size() != defaultForm.sections.size())
            chosen = box.getItemId (i);
    ASSERT_GT (chosen, 0);
    box.setSelectedId (chosen, juce::sendNotificationSync);
    press (editor.orchestrateView.generateButton);
    ASSERT_TRUE (runUntil ([&] { return !processor.report.empty(); }));

    // Used twice, after generating and after reopening. The size check comes first because the
    // loop indexes the rows by the piece's sections; if it fails, only this lambda is left.
    const auto shows = [&] (const FormPlan& piece)
    {
        auto& view = editor.structureView;
        ASSERT_EQ (view.rows.size(), piece.sections.size());
        for (size_t i = 0; i < piece.sections.size(); ++i)
        {
            EXPECT_EQ (view.rows[i]->name.getText(), trString (piece.sections[i].name.c_str()));
            EXPECT_TRUE (view.rows[i]->chords.getText().startsWith (trString ("Acordes")))
                << view.rows[i]->chords.getText();
        }
    };
    editor.tabs.setCurrentTabIndex (2);
    ASSERT_TRUE (runUntil ([&] { return processor.pestana == 2; }));
    // A copy, because loading the state below may replace the processor's own plan, and the
    // reopened table has to be compared with the piece as it was generated.
    const auto piece = processor.formPlan;
    EXPECT_EQ (piece.sections.size(), templateForStyleAt (processor.style, chosen - 1).sections.size());
    shows (piece);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // Clears the edited form between saving and loading, so that the sections seen afterwards must
    // come from the saved state and not from what was left in memory.
    resetEditedForm (processor);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    editor.refreshAllViews();
    shows (piece);
}

TEST_F (StructureViewTest, AnEmptyEditedFormShowsTheStylesForm)
{
    // An opened project or an undone step may bring no edited form.
    auto& view = openStructure();
    processor.formEdit.sections.clear();
    // refresh fills the empty form from the style, which the tests' direct calls to rebuildRows do
    // not exercise. The form filled in this way does not count as edited, so formEditActive stays
    // false.
    view.refresh();
    EXPECT_FALSE (processor.formEdit.sections.empty());
    EXPECT_EQ (view.rows.size(), processor.formEdit.sections.size());
    EXPECT_FALSE (processor.formEditActive);
}

TEST_F (StructureViewTest, ShotsInEnglishWithTheHelpShown)
{
    // The language is written before the editor opens, so that the window builds its texts in
    // English.
    ASSERT_TRUE (cantabel::test::languageFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (cantabel::test::languageFile().replaceWithText ("en"));
    auto& view = openStructure();
    EXPECT_EQ (view.applyButton.getButtonText(), "Apply and orchestrate");
    EXPECT_TRUE (cantabel::test::spanishLeftovers (view).empty());
    for (const auto& [w, h] : { std::pair (1100, 800), std::pair (680, 800), std::pair (560, 620) })
    {
        view.setSize (w, h);
        save (view.createComponentSnapshot (view.getLocalBounds()),
              "structure_en_" + juce::String (w) + "x" + juce::String (h));
    }
    pressUntil (view.helpButton, [&] { return view.helpShown; });
    // Checked a second time because the help text is on show only now.
    EXPECT_TRUE (cantabel::test::spanishLeftovers (view).empty());
    view.setSize (680, 800);
    save (view.createComponentSnapshot (view.getLocalBounds()), "structure_en_help_680x800");
}
