#include "editor/EditorWindowSupport.h"
#include "editor/PeerInput.h"
#include "editor/TextWalk.h"

#include "editor/BounceView.h"
#include "export/MidiTestSupport.h"
#include "model/libbase/PartCatalogue.h"
#include "model/PartNoteRange.h"
#include "model/libbase/Texts.h"

#include <gtest/gtest.h>

namespace
{
using cantabel::test::coded;
using cantabel::test::EditorWindowTest;

constexpr int violins = 11, snare = 25;

class BounceViewTest : public EditorWindowTest
{
protected:
    void SetUp() override
    {
        // The keyboard focus is the display's: another test's window taking
        // it mid-typing would move the keys elsewhere.
        if (std::getenv ("CANTABEL_OWN_DISPLAY") == nullptr)
            GTEST_SKIP() << "runs as the ctest editor.BounceViewOnItsOwnDisplay";
        EditorWindowTest::SetUp();
    }

    // Violins with long and short notes, so that the layout has something
    // to divide and to warn about.
    void fillProject()
    {
        processor.melody.ppq = 480;
        processor.tempo = 120;
        processor.fullOrchestra = false;
        processor.parts.assign (partCount, {});
        processor.partControllers.assign (partCount, {});
        processor.parts[violins] = { coded (60, 0, 960, 3, 90, violins), coded (64, 960, 960, 1, 100, violins),
                                     coded (67, 1920, 100, 2, 101, violins), coded (62, 2880, 960, 3, 80, violins) };
        processor.parts[snare] = { coded (38, 0, 100, 1, 90, snare) };
    }

    BounceView& openBounce (int width = 680, int height = 800)
    {
        fillProject();
        auto& editor = showEditor();
        // A tooltip shown under the resting mouse takes the display's focus
        // from the window now and then.
        editor.tooltipWindow.setMillisecondsBeforeTipAppears (1000000);
        editor.setSize (width, height);
        window->toFront (true);
        // The window takes the focus once the display's focus event is in;
        // a click before that would lose its field to the window.
        runUntil ([&] { return juce::Component::getCurrentlyFocusedComponent() != nullptr; }, 3000);
        const int refreshes = editor.bounceView.refreshCount;
        editor.tabs.setCurrentTabIndex (4);
        // The editor refreshes the tab it finds shown on its next look.
        runUntil ([&] { return editor.bounceView.refreshCount > refreshes; }, 2000);
        return editor.bounceView;
    }

    BounceView& view() { return editorPtr->bounceView; }

    // The field the keys went to last.
    juce::Component::SafePointer<juce::Component> typingTarget;

    void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

    // A real click in the middle of a component.
    void click (juce::Component& c)
    {
        cantabel::test::PeerInput input (c);
        input.click (c.getLocalBounds().getCentre().toFloat());
        settle();
    }

    void keepWindowFocused()
    {
        auto* peer = view().getPeer();
        const auto settled = [peer]
        { return peer->isFocused() && juce::Component::getCurrentlyFocusedComponent() != nullptr; };
        if (settled())
            return;
        // Not toFront (true): the window itself would take the focus from the
        // field, which the framework gives back once the display's focus is in.
        if (!peer->isFocused())
            peer->grabFocus();
        runUntil (settled, 3000);
    }

    // A click into a field; a window that has lost the display's focus is
    // brought back first. False when the field is gone meanwhile (a rebuild
    // its neighbour's commit posted).
    bool click (juce::TextEditor& target)
    {
        juce::Component::SafePointer<juce::TextEditor> field (&target);
        for (int attempt = 0; attempt < 3 && field != nullptr && !field->hasKeyboardFocus (false); ++attempt)
        {
            keepWindowFocused();
            click (static_cast<juce::Component&> (*field));
            runUntil ([&] { return field == nullptr || field->hasKeyboardFocus (false); }, 2000);
        }
        typingTarget = field.getComponent();
        return field != nullptr;
    }

    bool key (int code, juce::ModifierKeys mods = {}, juce::juce_wchar character = 0)
    {
        // Keys go to the focused component, which the window forgets while
        // the display's focus is elsewhere: without a window manager, Xvfb
        // moves it now and then, and the window then takes the focus itself.
        keepWindowFocused();
        if (auto* want = typingTarget.getComponent();
            want != nullptr && want->isShowing() && juce::Component::getCurrentlyFocusedComponent() != want &&
            dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) == nullptr)
        {
            want->grabKeyboardFocus();
            settle();
        }
        const bool handled = view().getPeer()->handleKeyPress (juce::KeyPress (code, mods, character));
        settle();
        typingTarget = juce::Component::getCurrentlyFocusedComponent();
        return handled;
    }

    // Clicks into the field, selects its text and types over it; typed
    // again when the display took the window's focus halfway.
    void typeInto (juce::TextEditor& target, const juce::String& text)
    {
        juce::Component::SafePointer<juce::TextEditor> field (&target);
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            ASSERT_TRUE (click (target)) << "the field was rebuilt under the click";
            key ('a', juce::ModifierKeys::ctrlModifier);
            key (juce::KeyPress::backspaceKey);
            for (auto c : text)
                key ((int) c, {}, c);
            ASSERT_NE (field, nullptr) << "the field was rebuilt while typing";
            if (field->getText() == text && field->hasKeyboardFocus (false))
                return;
        }
        EXPECT_EQ (field->getText(), text);
    }

    // Tab from a field. When the display took the window's focus in between,
    // the framework leaves the keyboard focus on no field: the step is tried
    // again (the rows it reaches are checked by the caller).
    juce::TextEditor* tabFrom (juce::TextEditor& from, bool shift = false)
    {
        juce::Component::SafePointer<juce::TextEditor> source (&from);
        for (int attempt = 0; attempt < 3 && source != nullptr; ++attempt)
        {
            click (*source);
            tab (shift);
            if (auto* now = focused())
                return now;
        }
        return focused();
    }

    void tab (bool shift = false) { key (juce::KeyPress::tabKey, shift ? juce::ModifierKeys::shiftModifier : 0); }

    void chooseViolins()
    {
        view().partBox.setSelectedId (violins + 1, juce::sendNotificationSync);
        settle();
    }

    void choosePart (int part)
    {
        view().partBox.setSelectedId (part + 1, juce::sendNotificationSync);
        settle();
    }

    juce::TextEditor* focused()
    {
        // A focus the display took away comes back to the same field.
        keepWindowFocused();
        return dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    }

    void shoot (const juce::String& name) { save (view().createComponentSnapshot (view().getLocalBounds()), name); }
};
} // namespace

TEST_F (BounceViewTest, OptionFieldsTypedAndCommitted)
{
    auto& v = openBounce();
    auto& b = processor.bounce;

    // Toggles switched on read their field as the table says.
    struct ToggleCase
    {
        juce::ToggleButton* toggle;
        juce::TextEditor* field;
        int* stored;
        const char* typed;
        int expected;
        const char* shownOff;
    };
    const ToggleCase toggles[] = {
        { &v.vibratoToggle, &v.vibratoField, &b.bounceVibratoCC, "", 21, "21" },
        { &v.vibratoToggle, &v.vibratoField, &b.bounceVibratoCC, "300", 127, "21" },
        { &v.bendToggle, &v.bendField, &b.bounceBendRange, "0", 2, "2" },
        { &v.bendToggle, &v.bendField, &b.bounceBendRange, "30", 24, "2" },
    };
    for (const auto& c : toggles)
    {
        // Off first: the stored value is 0, the field disabled with the default shown.
        if (c.toggle->getToggleState())
            click (*c.toggle);
        EXPECT_EQ (*c.stored, 0);
        EXPECT_FALSE (c.field->isEnabled());
        EXPECT_EQ (c.field->getText(), c.shownOff);
        c.field->setText (c.typed, false);
        click (*c.toggle);
        EXPECT_EQ (*c.stored, c.expected) << c.typed;
        EXPECT_TRUE (c.field->isEnabled());
        EXPECT_EQ (c.field->getText(), juce::String (c.expected));
    }

    // Typed and committed with Return or by leaving the field.
    struct FieldCase
    {
        juce::TextEditor* field;
        int* stored;
        const char* typed;
        int expected;
    };
    b.bounceVibratoCC = 21;
    b.bounceBendRange = 2;
    v.refreshExportSummary();
    const FieldCase fields[] = {
        { &v.vibratoField, &b.bounceVibratoCC, "11", 11 }, { &v.vibratoField, &b.bounceVibratoCC, "0", 11 },
        { &v.bendField, &b.bounceBendRange, "12", 12 },    { &v.bendField, &b.bounceBendRange, "25", 12 },
        { &v.leadField, &b.bounceLead, "x", 1 },           { &v.leadField, &b.bounceLead, "999", 240 },
        { &v.lengthField, &b.bounceDur, "0", 1 },          { &v.lengthField, &b.bounceDur, "35", 35 },
    };
    for (const auto& c : fields)
    {
        typeInto (*c.field, c.typed);
        key (juce::KeyPress::returnKey);
        EXPECT_EQ (*c.stored, c.expected) << c.typed;
    }

    // 128 stores nothing; the field keeps it while focused, then shows the stored value.
    const auto undoSteps = processor.undoHistory.size();
    typeInto (v.vibratoField, "128");
    key (juce::KeyPress::returnKey);
    EXPECT_EQ (b.bounceVibratoCC, 11);
    EXPECT_EQ (v.vibratoField.getText(), "128");
    EXPECT_EQ (processor.undoHistory.size(), undoSteps);
    click (v.leadField);
    EXPECT_EQ (v.vibratoField.getText(), "11");
    EXPECT_EQ (b.bounceVibratoCC, 11);

    // The toggles of plain flags, and the summary's sentence.
    click (v.oneChannelToggle);
    EXPECT_TRUE (b.bounceOneChannel);
    EXPECT_TRUE (v.summaryText.getText()
                     .upToFirstOccurrenceOf ("\n", false, false)
                     .endsWith (trString (", todas por el canal 1") + "."))
        << v.summaryText.getText();
    click (v.splitToggle);
    click (v.layerToggle);
    EXPECT_TRUE (b.bounceSplit && b.bounceCapa);
    const auto first = v.summaryText.getText().upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (first.contains (trString (" divididas"))) << first;
    EXPECT_TRUE (first.contains (trString (" capas con "))) << first;
    click (v.chordsToggle);
    EXPECT_FALSE (b.bounceAcordes);
    EXPECT_EQ (processor.undoHistory.back().description, trString ("pista de acordes"));
}

TEST_F (BounceViewTest, TabWalksTheFieldsAndComesBackAfterARebuild)
{
    auto& v = openBounce();
    chooseViolins();
    v.addSpan();
    v.addSpan();
    settle();
    ASSERT_EQ (v.spanRows.size(), 2u);
    const auto fields = v.tabFields();
    // CC, bend, lead, length, two range fields, eight note fields, two bars.
    ASSERT_EQ (fields.size(), 16u);

    // From the last bar field Tab wraps to the CC field, Shift+Tab goes back.
    EXPECT_EQ (tabFrom (v.spanRows[1]->bar), &v.vibratoField);
    EXPECT_EQ (tabFrom (v.vibratoField, true), &v.spanRows[1]->bar);

    // A committed bar rebuilds its rows; the focus lands on the next field of the new rows.
    click (v.spanRows[0]->bar);
    key ('a', juce::ModifierKeys::ctrlModifier);
    for (auto c : juce::String ("9"))
        key ((int) c, {}, c);
    tab();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
    EXPECT_EQ (processor.bounce.bounceSpans[violins][0].bar, 8);
    // Sorted: the span at bar 5 first, the edited one second.
    ASSERT_EQ (v.spanRows.size(), 2u);
    EXPECT_EQ (v.spanRows[0]->bar.getText(), "5");
    EXPECT_EQ (focused(), &v.spanRows[1]->bar);

    // Vibrato off: its field is skipped.
    click (v.vibratoToggle);
    EXPECT_FALSE (v.vibratoField.isEnabled());
    EXPECT_EQ (tabFrom (v.bendField, true), &v.spanRows[1]->bar);
    EXPECT_FALSE (v.keyPressed (juce::KeyPress ('q')));
}

TEST_F (BounceViewTest, WarningRowsAndTheTable)
{
    auto& v = openBounce();
    chooseViolins();
    // A keyswitch on C3 falls inside the violins' written notes.
    typeInto (v.techniqueRows[0]->note, "C3");
    key (juce::KeyPress::returnKey);
    EXPECT_EQ (processor.bounce.bounceTechs[violins][0].note, 60);
    int warned = -1;
    for (int r = 0; r < v.getNumRows(); ++r)
        if (!v.summaryRows[(size_t) r].warnings.empty())
            warned = r;
    ASSERT_GE (warned, 0);
    const auto& row = v.summaryRows[(size_t) warned];
    EXPECT_EQ (row.cells[1], juce::String (violins + 1));
    for (int column = 1; column <= 8; ++column)
        EXPECT_EQ (v.getCellTooltip (warned, column), row.warnings.front()) << column;
    EXPECT_TRUE (v.getCellTooltip (99, 1).isEmpty());
    EXPECT_TRUE (v.summaryText.getText().contains (trString (" avisos")));

    // "! " before the name, the amber bar and tint.
    juce::Image image (juce::Image::ARGB, 300, 22, true);
    {
        juce::Graphics g (image);
        v.paintRowBackground (g, warned, 300, 22, false);
    }
    EXPECT_EQ (image.getPixelAt (1, 10).getARGB(), 0xFFD9A93Bu);
    EXPECT_NE (image.getPixelAt (100, 10).getARGB(), juce::Colour (0xFF12151C).getARGB());
    juce::Image plain (juce::Image::ARGB, 300, 22, true);
    {
        juce::Graphics g (plain);
        v.paintRowBackground (g, warned == 0 ? 2 : 0, 300, 22, false);
    }
    EXPECT_EQ (plain.getPixelAt (1, 10).getARGB(), 0xFF12151Cu);

    // A keyswitch row typed wrong clears; keyswitches show in the table's last column.
    typeInto (v.techniqueRows[0]->note, "H3");
    key (juce::KeyPress::returnKey);
    EXPECT_EQ (processor.bounce.bounceTechs[violins][0].note, -1);
    EXPECT_EQ (v.techniqueRows[0]->note.getText(), "");
    click (v.defaultKeysButton);
    bool listed = false;
    for (const auto& r : v.summaryRows)
        listed = listed || (r.cells[1] == juce::String (violins + 1) && r.cells[7].contains ("C-1"));
    EXPECT_TRUE (listed);
    v.setSize (680, 726);
    shoot ("exportacion_aviso_680x726");
}

TEST_F (BounceViewTest, RangeFieldsCommitAsTheTableSays)
{
    auto& v = openBounce();
    chooseViolins();
    const auto templ = partNoteRange (violins, { -1, -1 });
    EXPECT_EQ (v.lowField.getTextToShowWhenEmpty(), noteNameText (templ.first));
    struct Case
    {
        bool upper;
        const char* typed;
        std::pair<int, int> stored;
        const char* status;
    };
    const Case cases[] = {
        { false, "C3", { 60, -1 }, "El rango se aplica en la próxima generación y en el MIDI de calibración." },
        { true, "C4", { 60, 72 }, "El rango se aplica en la próxima generación y en el MIDI de calibración." },
        { true, "B3", { 60, 71 }, "Ojo: el rango es más estrecho que una octava, y lo que no quepa no sonará." },
        { true, "A2", { 60, 71 }, "El rango va al revés: «desde» tiene que ser más grave que «hasta»." },
        { false, "", { -1, 71 }, "El rango se aplica en la próxima generación y en el MIDI de calibración." },
        { true, "", { -1, -1 }, "El rango se aplica en la próxima generación y en el MIDI de calibración." },
        { true, "C-2", { -1, -1 }, "El rango va al revés: «desde» tiene que ser más grave que «hasta»." },
    };
    for (const auto& c : cases)
    {
        auto& field = c.upper ? v.highField : v.lowField;
        typeInto (field, c.typed);
        key (juce::KeyPress::returnKey);
        const auto stored = processor.bounce.rangos.size() > (size_t) violins ? processor.bounce.rangos[violins]
                                                                              : std::pair<int32_t, int32_t> (-1, -1);
        EXPECT_EQ (stored, c.stored) << c.typed;
        EXPECT_EQ (v.statusLabel.getText(), trString (c.status)) << c.typed;
        EXPECT_EQ (field.getText(), noteNameText (c.upper ? c.stored.second : c.stored.first));
    }
    EXPECT_EQ (processor.bounce.rangos.size(), (size_t) partCount);

    // Not a note: the message, nothing stored; the same value again pushes no undo step.
    typeInto (v.lowField, "zz");
    key (juce::KeyPress::returnKey);
    EXPECT_EQ (v.statusLabel.getText(),
               trString ("«") + "zz" + trString ("» no es una nota: escríbela como en Cubase (C1, F#3, Bb-1)."));
    EXPECT_EQ (v.lowField.getText(), "");
    typeInto (v.lowField, "D3");
    key (juce::KeyPress::returnKey);
    const auto steps = processor.undoHistory.size();
    click (v.lowField);
    key (juce::KeyPress::returnKey);
    click (v.highField);
    EXPECT_EQ (processor.undoHistory.size(), steps);
    EXPECT_EQ (processor.bounce.rangos[violins], (std::pair<int32_t, int32_t> (62, -1)));

    // A percussion part: both fields disabled, a commit does nothing.
    choosePart (snare);
    EXPECT_FALSE (v.lowField.isEnabled());
    EXPECT_FALSE (v.highField.isEnabled());
    EXPECT_FALSE (v.rangeLabel.isEnabled());
    v.lowField.setText ("C3", false);
    v.commitRangeEdit (false);
    EXPECT_EQ (processor.bounce.rangos[snare], (std::pair<int32_t, int32_t> (-1, -1)));
    EXPECT_EQ (processor.parteBounce, snare);
}

TEST_F (BounceViewTest, EverythingReachableAtSmallSizesAndShots)
{
    auto& v = openBounce();
    chooseViolins();
    for (int i = 0; i < 3; ++i)
        v.addSpan();

    // 680x800: the techniques scroll inside their group, the view does not.
    v.setSize (680, 726);
    EXPECT_EQ (v.content.getHeight(), 726);
    EXPECT_EQ (v.techniquesGroup.getWidth(), 312);
    EXPECT_GT (v.techniqueHolder.getHeight(), v.techniqueViewport.getHeight());
    auto& last = v.techniqueRows.back()->note;
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (tabFrom (v.techniqueRows[(size_t) i]->note), &v.techniqueRows[(size_t) i + 1]->note) << i;
    EXPECT_EQ (focused(), &last);
    EXPECT_TRUE (v.techniqueViewport.getViewArea().contains (last.getBounds()));
    shoot ("exportacion_680x726");

    // 560x620: the whole view scrolls and the rows are still there.
    v.setSize (560, 546);
    EXPECT_GT (v.content.getHeight(), 546);
    EXPECT_GE (v.techniqueViewport.getHeight(), 22 * 3);
    EXPECT_EQ (tabFrom (v.vibratoField, true), &v.spanRows.back()->bar);
    EXPECT_TRUE (v.viewport.getViewArea().intersects (v.spansGroup.getBounds()));
    shoot ("exportacion_560x546");

    // A percussion part's notice takes the spans' place.
    choosePart (snare);
    v.setSize (680, 726);
    EXPECT_TRUE (v.percussionNotice.isVisible());
    EXPECT_FALSE (v.addSpanButton.isVisible());
    EXPECT_FALSE (v.defaultKeysButton.isEnabled());
    shoot ("exportacion_percusion_680x726");
    v.setSize (560, 546);
    shoot ("exportacion_percusion_560x546");
}

TEST_F (BounceViewTest, EnglishShotsHoldNoSpanish)
{
    ASSERT_TRUE (cantabel::test::languageFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (cantabel::test::languageFile().replaceWithText ("en"));
    auto& v = openBounce();
    EXPECT_EQ (v.saveGuideButton.getButtonText(), "Save as text");
    chooseViolins();
    v.addSpan();
    v.techniqueRows[0]->note.setText ("C3", false);
    v.commitTechniqueNote (0);
    settle();
    EXPECT_TRUE (cantabel::test::spanishLeftovers (v).empty()) << cantabel::test::spanishLeftovers (v).front();
    for (const auto& [w, h] : { std::pair (680, 726), std::pair (560, 546) })
    {
        v.setSize (w, h);
        shoot ("export_en_" + juce::String (w) + "x" + juce::String (h));
    }
    choosePart (snare);
    processor.percussionRepairs = 2;
    v.refreshPercussionNotice();
    EXPECT_TRUE (cantabel::test::spanishLeftovers (v).empty()) << cantabel::test::spanishLeftovers (v).front();
    v.setSize (560, 546);
    shoot ("export_en_percussion_560x546");
}

namespace
{
// The instrument group's rows, edited as a user does.
class KeyswitchRows : public BounceViewTest
{
protected:
    std::vector<int> notesOf (int part) const
    {
        std::vector<int> notes;
        for (const auto& key : processor.bounce.bounceTechs[(size_t) part])
            notes.push_back (key.note);
        return notes;
    }

    std::vector<int> strokesOf (int part) const
    {
        const auto& row = processor.percussionMap.notes[(size_t) (part - firstPercussionPart)];
        return { row.begin(), row.end() };
    }

    void press (juce::Button& button)
    {
        click (button);
        settle();
    }

    int noticeLines() { return juce::StringArray::fromLines (view().percussionNotice.getText().trimEnd()).size(); }
};

constexpr int timpani = 8;
} // namespace

TEST_F (KeyswitchRows, DefaultKeysAndTransposition)
{
    auto& v = openBounce();
    chooseViolins();
    // Nothing set: no transposition and no undo step.
    const auto before = processor.undoHistory.size();
    for (auto* b : { &v.semitoneUpButton, &v.octaveDownButton })
        press (*b);
    EXPECT_EQ (processor.undoHistory.size(), before);

    press (v.defaultKeysButton);
    EXPECT_EQ (notesOf (violins), (std::vector<int>{ 12, 13, 14, 15, 16, 17, 18, 19 }));
    EXPECT_EQ (v.techniqueRows[7]->note.getText(), "G-1");
    EXPECT_EQ (processor.undoHistory.back().description, trString ("mapa de keyswitches"));
    struct Case
    {
        juce::TextButton* button;
        std::vector<int> before, after;
    };
    const std::vector<int> top{ 120, -1, 127, -1, -1, -1, -1, -1 }, low{ 5, 20, -1, -1, -1, -1, -1, -1 };
    const Case cases[] = {
        { &v.semitoneUpButton, top, top },
        { &v.semitoneDownButton, top, { 119, -1, 126, -1, -1, -1, -1, -1 } },
        { &v.octaveDownButton, low, low },
        { &v.octaveUpButton, low, { 17, 32, -1, -1, -1, -1, -1, -1 } },
    };
    for (const auto& c : cases)
    {
        for (size_t i = 0; i < c.before.size(); ++i)
            processor.bounce.bounceTechs[violins][i].note = c.before[i];
        v.rebuildTechniqueRows();
        const auto steps = processor.undoHistory.size();
        processor.undoClock = [t = (uint32_t) (steps * 10000)] { return t; };
        press (*c.button);
        EXPECT_EQ (notesOf (violins), c.after) << c.button->getButtonText();
        EXPECT_EQ (processor.undoHistory.size(), steps + (c.before == c.after ? 0 : 1));
    }

    // The timpani's five strokes take C-1..E-1; a percussion part has no such button.
    choosePart (timpani);
    press (v.defaultKeysButton);
    EXPECT_EQ (notesOf (timpani), (std::vector<int>{ 12, 13, 14, 15, 16 }));
    choosePart (snare);
    EXPECT_FALSE (v.defaultKeysButton.isEnabled());
    EXPECT_EQ (v.techniquesGroup.getText(), trString ("Golpes y su nota"));
    EXPECT_EQ (v.spansGroup.getText(), trString ("Mapa de percusión"));
}

TEST_F (KeyswitchRows, StrokeNotesAndTheNotice)
{
    auto& v = openBounce();
    choosePart (snare);
    ASSERT_EQ (v.techniqueRows.size(), 5u);
    const auto original = strokesOf (snare);

    // A wrong stroke keeps its note; an emptied one is unset.
    typeInto (v.techniqueRows[1]->note, "H9");
    key (juce::KeyPress::returnKey);
    EXPECT_EQ (strokesOf (snare), original);
    EXPECT_EQ (v.techniqueRows[1]->note.getText(), noteNameText (original[1]));
    int rebuilds = v.techniqueRebuildCount;
    typeInto (v.techniqueRows[1]->note, "");
    key (juce::KeyPress::returnKey);
    // The stroke's rows are rebuilt after its commit, posted.
    runUntil ([&] { return v.techniqueRebuildCount > rebuilds; }, 5000);
    EXPECT_EQ (strokesOf (snare)[1], -1);
    EXPECT_TRUE (v.percussionNotice.getText().contains (
        trString ("Los golpes sin nota se tocan en la nota del golpe directo (") + noteNameText (original[0]) + ")"));

    // Three strokes on one note: one line per equal pair.
    for (int row : { 2, 3, 4 })
    {
        rebuilds = v.techniqueRebuildCount;
        typeInto (v.techniqueRows[(size_t) row]->note, "C1");
        key (juce::KeyPress::returnKey);
        runUntil ([&] { return v.techniqueRebuildCount > rebuilds; }, 5000);
    }
    EXPECT_EQ (strokesOf (snare)[4], 36);
    const auto notice = v.percussionNotice.getText();
    int pairs = 0;
    for (int at = notice.indexOf (trString ("» están en la misma nota (")); at >= 0;
         at = notice.indexOf (at + 1, trString ("» están en la misma nota (")))
        ++pairs;
    EXPECT_EQ (pairs, 3) << notice;
    EXPECT_EQ (processor.undoHistory.back().description, trString ("nota de percusión"));
    shoot ("exportacion_golpes_iguales_680x800");
}

TEST_F (KeyswitchRows, SpansAddCommitSortAndRemove)
{
    auto& v = openBounce();
    chooseViolins();
    press (v.addSpanButton);
    press (v.addSpanButton);
    EXPECT_EQ (processor.bounce.bounceSpans[violins], (std::vector<TechniqueSpan>{ { 0, 2 }, { 4, 2 } }));
    EXPECT_FALSE (v.noSpanHint.isVisible());

    // Bar texts: 0, 1 or a word are bar 1; 9 is bar 9 (stored 8).
    struct Case
    {
        const char* typed;
        int stored;
    };
    for (const auto& c : { Case{ "0", 0 }, Case{ "1", 0 }, Case{ "otro", 0 }, Case{ "9", 8 } })
    {
        typeInto (v.spanRows[0]->bar, c.typed);
        const int rebuilds = v.spanRebuildCount;
        key (juce::KeyPress::returnKey);
        runUntil ([&] { return v.spanRebuildCount > rebuilds; }, 5000);
        EXPECT_EQ (processor.bounce.bounceSpans[violins][0].bar, c.stored) << c.typed;
    }
    // Sorted on show: bar 5 first, then bar 9.
    EXPECT_EQ (v.spanRows[0]->bar.getText(), "5");
    EXPECT_EQ (v.spanRows[1]->bar.getText(), "9");
    v.spanRows[1]->technique.setSelectedId (4, juce::sendNotificationSync);
    settle();
    EXPECT_EQ (processor.bounce.bounceSpans[violins][1], (TechniqueSpan{ 8, 4 }));

    // Two equal spans: either cross removes the first stored one.
    processor.bounce.bounceSpans[violins] = { { 3, 1 }, { 2, 5 }, { 3, 1 } };
    v.rebuildSpanRows();
    press (v.spanRows[2]->remove);
    runUntil ([&] { return v.spanRows.size() == 2; }, 5000);
    EXPECT_EQ (processor.bounce.bounceSpans[violins], (std::vector<TechniqueSpan>{ { 2, 5 }, { 3, 1 } }));

    // Of 25 spans the 20 lowest bars are shown.
    processor.bounce.bounceSpans[violins].clear();
    for (int i = 0; i < 25; ++i)
        processor.bounce.bounceSpans[violins].push_back ({ 100 - i, 1 });
    v.rebuildSpanRows();
    ASSERT_EQ (v.spanRows.size(), 20u);
    EXPECT_EQ (v.spanRows.front()->bar.getText(), "77");
    EXPECT_EQ (v.spanRows.back()->bar.getText(), "96");

    // None left: the hint shows; spans are ignored on a percussion part.
    processor.bounce.bounceSpans[violins].clear();
    v.rebuildSpanRows();
    v.resized();
    EXPECT_TRUE (v.noSpanHint.isVisible());
    choosePart (snare);
    v.addSpan();
    EXPECT_TRUE (processor.bounce.bounceSpans[snare].empty());
    EXPECT_TRUE (v.spanRows.empty());
}
