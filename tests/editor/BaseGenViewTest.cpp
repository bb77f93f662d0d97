/*
 * Drives the base melody view inside a real editor window and compares what it shows with the
 * processor's state. Input goes in through boxes, sliders, buttons and the roll's peer. Handlers
 * called synchronously can be checked at once, while whatever follows by timer or message is
 * awaited with runUntil(). The roll shows a list owned by the processor, so several tests compare
 * addresses rather than contents. In shownTheme 0 is the melody and n is themes[n - 1]; the theme
 * box uses that number plus one as its id.
 */
#include "editor/EditorWindowSupport.h"
#include "editor/PeerInput.h"
#include "editor/TextWalk.h"
#include "export/MidoReader.h"

#include "editor/BaseGenView.h"
#include "export/ExportFolder.h"
#include "form/BaseMelodyGenerator.h"
#include "model/libbase/Texts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using cantabel::test::EditorWindowTest;

// Lays the pitches end to end, 480 ticks each: the third note starts at 960, and eight notes end
// at 3840. An empty list gives an empty melody.
NoteList notesAt (std::initializer_list<int> pitches)
{
    NoteList notes;
    int start = 0;
    for (const int pitch : pitches)
    {
        notes.push_back (Note{ pitch, start, 480, 90, 0, 0 });
        start += 480;
    }
    return notes;
}

// "Melodía base" in a real window: its boxes, sliders and buttons pressed,
// the roll driven through the window's peer.
class BaseGenViewTest : public EditorWindowTest
{
protected:
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        // A skip in the base class ends just its own SetUp(), so without this check the code below
        // would go on to open the editor.
        if (IsSkipped())
            return;
        // The clock supplies the seed of a generation. Fixed, it lets a test call the generator
        // itself and expect exactly the same notes.
        processor.generationClock = [] { return (int64_t) 424242; };
        auto& editor = showEditor();
        editor.tabs.setCurrentTabIndex (1);
        view = &editor.baseGenView;
        // The peer input needs the roll on screen, and the tab change reaches the processor later,
        // so both are awaited before a test starts.
        ASSERT_TRUE (runUntil ([&] { return view->roll.isShowing(); }));
        ASSERT_TRUE (runUntil ([&] { return processor.pestana == 1; }));
        // Counted, and passed on to the window's own wiring.
        view->onBaseChanged = [this, wired = view->onBaseChanged]
        {
            ++baseChanges;
            if (wired)
                wired();
        };
        input = std::make_unique<cantabel::test::PeerInput> (view->roll);
    }

    void TearDown() override
    {
        // Goes first because it refers to the roll, which belongs to the window the base class
        // takes down. After a skipped SetUp() it is null, and reset() does nothing.
        input.reset();
        EditorWindowTest::TearDown();
    }

    // The synchronous notification runs the box's handler before this returns, so the result can
    // be checked on the next line.
    void choose (juce::ComboBox& box, int id) { box.setSelectedId (id, juce::sendNotificationSync); }

    // Puts a melody in place behind the view's back: it does not raise onBaseChanged, and themes
    // of the previous melody are dropped. The bars are recomputed last, as they depend on both the
    // notes and the metre. The lock is released before the view refreshes.
    void setMelody (NoteList notes, int num = 4, int den = 4)
    {
        {
            const StateLock::Scoped sl (processor.stateLock);
            processor.melody.notes = std::move (notes);
            processor.melody.themes.clear();
            processor.melody.timeNum = num;
            processor.melody.timeDen = den;
            processor.recomputeMelodyBars();
        }
        view->refreshFromProcessor();
    }

    juce::String status() const { return view->statusLabel.getText(); }

    // baseStatus (9, 3) gives "Base: 9 notas, 3 compases" in Spanish; the pieces are translated
    // one by one, as the view's own text has to match in any language.
    static juce::String baseStatus (int notes, int bars)
    {
        return trString ("Base: ") + juce::String (notes) + trString (" notas, ") + juce::String (bars) +
               trString (" compases");
    }

    BaseGenView* view = nullptr;
    std::unique_ptr<cantabel::test::PeerInput> input;
    int baseChanges = 0;
};
} // namespace

TEST_F (BaseGenViewTest, GenerateBasePassesTheControlsToTheGenerator)
{
    // Box ids start at 1 while the tonic and scale are stored from 0, so id 3 becomes tonic 2. A
    // metre id is the numerator times 100 plus the denominator: 304 is 3/4.
    choose (view->tonicBox, 3); // D
    choose (view->scaleBox, 2);
    choose (view->densityBox, 3); // "Mucha"
    choose (view->metreBox, 304);
    view->randomnessSlider.setValue (0.25, juce::sendNotificationSync);
    view->stepsSlider.setValue (0.9, juce::sendNotificationSync);
    EXPECT_EQ (processor.tonica, 2);
    EXPECT_EQ (processor.escala, 1);
    EXPECT_EQ (processor.densidad, 3);
    EXPECT_DOUBLE_EQ (processor.aleatoriedad, 0.25);
    EXPECT_DOUBLE_EQ (processor.pasosSaltos, 0.9);

    // Phrase ids 2 and 8 pass through; anything else, none chosen too, is 4.
    struct Case
    {
        int phraseId, bars;
    };
    for (const auto c : { Case{ 2, 2 }, Case{ 8, 8 }, Case{ 4, 4 }, Case{ 0, 4 } })
    {
        SCOPED_TRACE (c.phraseId);
        choose (view->phraseBox, c.phraseId);
        // Reset in each round, so the check for 1 below proves that a single press reports a
        // single change.
        baseChanges = 0;
        press (view->generateButton);

        BaseMelodySettings expected;
        expected.tonic = 2;
        expected.scaleType = 1;
        expected.phraseBars = c.bars;
        expected.randomness = 0.25;
        expected.stepsLeaps = 0.9;
        // The processor keeps the density as the box id, 3, but the generator takes it from 0,
        // hence 2.
        expected.density = 2;
        expected.meterNum = 3;
        expected.meterDen = 4;
        expected.style = processor.style;
        const auto notes = generateBaseMelody (expected, 424242u, processor.melody.ppq, 12);
        ASSERT_FALSE (notes.empty());
        EXPECT_EQ (processor.melody.notes, notes);
        EXPECT_EQ (processor.melody.timeNum, 3);
        EXPECT_EQ (status(), baseStatus ((int) notes.size(), processor.melody.bars));
        // Compares addresses: the roll must show the processor's own list, since a copy would go
        // stale at the next change.
        EXPECT_EQ (&view->roll.shownList(), &processor.melody.notes);
        EXPECT_EQ (baseChanges, 1);
    }
    EXPECT_EQ (view->metreBox.getSelectedId(), 304);
    EXPECT_EQ (processor.melody.themes.size(), 2u);
    // A generation over a melody is a step the header's button names.
    EXPECT_TRUE (runUntil (
        [&]
        {
            return editorPtr->orchestrateView.undoButton.getButtonText() ==
                   trString ("Deshacer: ") + trString ("melodía base");
        }));

    // The drag carries "melodia_base.mid", holding the melody's notes.
    juce::StringArray carried;
    ASSERT_TRUE (view->roll.dragFiles (carried));
    ASSERT_EQ (carried.size(), 1);
    EXPECT_EQ (juce::File (carried[0]), exportFolder().getChildFile ("melodia_base.mid"));
    // Reads the file back with a separate MIDI reader, so a mistake in the writer is not hidden by
    // the same mistake in the reading.
    const auto read = cantabel::test::readWithMido (juce::File (carried[0]), true);
    ASSERT_TRUE (read.ok) << read.output;
    EXPECT_EQ (read.notes.size(), processor.melody.notes.size());

    // An empty melody starts no drag.
    setMelody ({});
    carried.clear();
    EXPECT_FALSE (view->roll.dragFiles (carried));
    EXPECT_TRUE (carried.isEmpty());
}

TEST_F (BaseGenViewTest, TheMetreBoxShowsListedMetresAndLeavesOthersAlone)
{
    setMelody (notesAt ({ 60, 62, 64, 65 }), 6, 8);
    EXPECT_EQ (view->metreBox.getSelectedId(), 608);
    EXPECT_EQ (view->metreBox.getText(), "6/8");

    // 5/8 is not in the list. The box then falls back to the text 4/4, but that must not be
    // written to the melody, which keeps 5/8 until someone picks a metre.
    setMelody (notesAt ({ 60, 62, 64, 65 }), 5, 8);
    EXPECT_EQ (view->metreBox.getText(), "4/4");
    EXPECT_EQ (processor.melody.timeNum, 5);
    EXPECT_EQ (processor.melody.timeDen, 8);

    choose (view->metreBox, 1208);
    EXPECT_EQ (processor.melody.timeNum, 12);
    EXPECT_EQ (processor.melody.timeDen, 8);
}

// The metre re-bars the melody for every later export: one undo step,
// labelled as the button shows it, takes it back.
TEST_F (BaseGenViewTest, AMetreChangeIsOneUndoStepWithItsLabel)
{
    setMelody (notesAt ({ 60, 62, 64, 65, 67, 69, 71, 72 }), 4, 4);
    // A copy of the whole melody, so the comparison after the undo covers the notes, bars and
    // themes as well as the metre.
    const auto before = processor.melody;
    const auto steps = processor.undoHistory.size();
    choose (view->metreBox, 304);
    EXPECT_EQ (processor.melody.timeNum, 3);
    EXPECT_EQ (processor.melody.timeDen, 4);
    ASSERT_EQ (processor.undoHistory.size(), steps + 1);
    EXPECT_EQ (processor.lastUndoDescription(), trString ("compás"));
    auto& undo = editorPtr->orchestrateView.undoButton;
    EXPECT_TRUE (runUntil ([&] { return undo.getButtonText() == trString ("Deshacer: ") + trString ("compás"); }));

    press (undo);
    EXPECT_EQ (processor.melody, before);
    EXPECT_EQ (processor.undoHistory.size(), steps);
    EXPECT_TRUE (runUntil ([&] { return view->metreBox.getSelectedId() == 404; }));
}

// A host saving its state reads these keys on its own thread: no handler
// writes while another thread holds the lock.
TEST_F (BaseGenViewTest, EveryBoxAndSliderWritesUnderTheStateLock)
{
    // Pairs a control's change with a reading of the value it writes. Each new value has to differ
    // from the one in place, or the final check could not tell a write from none.
    struct Case
    {
        const char* name;
        std::function<void()> change;
        std::function<double()> read;
    };
    const Case cases[] = {
        { "tonic", [&] { choose (view->tonicBox, 6); }, [&] { return (double) processor.tonica; } },
        { "scale", [&] { choose (view->scaleBox, 3); }, [&] { return (double) processor.escala; } },
        { "phrase", [&] { choose (view->phraseBox, 8); }, [&] { return (double) processor.frase; } },
        { "density", [&] { choose (view->densityBox, 1); }, [&] { return (double) processor.densidad; } },
        { "randomness", [&] { view->randomnessSlider.setValue (0.11, juce::sendNotificationSync); },
          [&] { return processor.aleatoriedad; } },
        { "steps", [&] { view->stepsSlider.setValue (0.12, juce::sendNotificationSync); },
          [&] { return processor.pasosSaltos; } },
        { "metre", [&] { choose (view->metreBox, 708); }, [&] { return (double) processor.melody.timeNum; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const double before = c.read();
        std::atomic<bool> held{ false };
        double seenWhileHeld = -1.0;
        // Takes the lock, reports it, and reads the value 150 ms later while still holding it. A
        // handler that wrote without the lock would have changed the value by then.
        std::thread host (
            [&]
            {
                const StateLock::Scoped sl (processor.stateLock);
                held = true;
                std::this_thread::sleep_for (std::chrono::milliseconds (150));
                seenWhileHeld = c.read();
            });
        // The change may start only when the other thread has the lock; earlier, it would go
        // through unhindered and prove nothing.
        while (!held)
            std::this_thread::yield();
        c.change();
        // Joined before seenWhileHeld is read, as that variable is not atomic.
        host.join();
        EXPECT_EQ (seenWhileHeld, before);
        EXPECT_NE (c.read(), before);
    }
}

TEST_F (BaseGenViewTest, ThemesForAShortMelodyAreNeverBuilt)
{
    setMelody (notesAt ({ 60, 62, 64 }));
    // Counted after setMelody(), so only steps made by the theme box would show up.
    const auto undoSteps = processor.undoHistory.size();

    // "Tercer tema" builds nothing and falls back to the main theme.
    choose (view->themeBox, 3);
    EXPECT_TRUE (processor.melody.themes.empty());
    EXPECT_EQ (view->shownTheme, 0);
    EXPECT_EQ (view->themeBox.getSelectedId(), 1);
    EXPECT_EQ (&view->roll.shownList(), &processor.melody.notes);
    EXPECT_EQ (processor.undoHistory.size(), undoSteps);

    // The button refuses as well, but with a message in the status line. The change count of 0
    // covers both attempts.
    press (view->newThemesButton);
    EXPECT_EQ (status(), trString ("Primero hace falta un tema principal"));
    EXPECT_TRUE (processor.melody.themes.empty());
    EXPECT_EQ (baseChanges, 0);
}

TEST_F (BaseGenViewTest, NewContrastingThemesShowTheSecondTheme)
{
    setMelody (notesAt ({ 60, 62, 64, 65, 67, 69, 71, 72 }));
    press (view->newThemesButton);
    ASSERT_EQ (processor.melody.themes.size(), 2u);
    EXPECT_EQ (view->shownTheme, 1);
    EXPECT_EQ (view->themeBox.getText(), trString ("Segundo tema"));
    EXPECT_EQ (&view->roll.shownList(), &processor.melody.themes[0]);
    EXPECT_EQ (status(), trString ("Temas de contraste nuevos: vuelve a generar la obra para oírlos en ella"));
    EXPECT_EQ (processor.lastUndoDescription(), trString ("temas de contraste"));
    EXPECT_EQ (baseChanges, 1);

    // "Tercer tema" shows the second theme built; no new build.
    const auto themes = processor.melody.themes;
    // Equal themes before and after show that the box just switched the view; a new build would
    // also have replaced the second theme on display.
    choose (view->themeBox, 3);
    EXPECT_EQ (processor.melody.themes, themes);
    EXPECT_EQ (&view->roll.shownList(), &processor.melody.themes[1]);
    save (view->createComponentSnapshot (view->getLocalBounds()), "melodia_base_tercer_tema");
}

TEST_F (BaseGenViewTest, RemovingTheLastNoteLeavesNoBars)
{
    setMelody (notesAt ({ 67 }));
    auto& roll = view->roll;
    ASSERT_EQ (roll.shownList().size(), 1u);
    // A right click on a note removes it. The melody is left with 0 bars rather than a minimum of
    // one, and the removal is an undo step like a generation.
    input->click (roll.noteBounds (processor.melody.notes[0]).getCentre(),
                  juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (processor.melody.notes.empty());
    EXPECT_EQ (processor.melody.bars, 0);
    EXPECT_EQ (status(), baseStatus (0, 0));
    EXPECT_EQ (processor.lastUndoDescription(), trString ("melodía base"));
    EXPECT_EQ (baseChanges, 1);
}

TEST_F (BaseGenViewTest, PlayStartsTheShownThemeAtTheCursorAndResumesWhenPaused)
{
    setMelody (notesAt ({ 60, 62, 64, 65, 67, 69, 71, 72 }));
    press (view->newThemesButton);
    ASSERT_EQ (view->shownTheme, 1);

    // 960 is the start of the third 480-tick step, away from 0, so a start that ignored the cursor
    // would be noticed.
    view->roll.cursorTick = 960;
    press (view->roll.playButton);
    ASSERT_TRUE (processor.playing.load());
    EXPECT_EQ (processor.playbackNotes.size(), processor.melody.themes[0].size());
    EXPECT_EQ (processor.playPosition.load(), 960.0);
    ASSERT_TRUE (runUntil ([&] { return view->roll.playButton.getToggleState(); }));

    press (view->roll.pauseButton);
    EXPECT_TRUE (processor.paused.load());
    // Position and cursor are set apart on purpose: resuming has to go on from 1440, while a fresh
    // start would jump to the cursor at 0.
    processor.seekPlayback (1440);
    view->roll.cursorTick = 0;
    press (view->roll.playButton);
    EXPECT_TRUE (processor.playing.load());
    EXPECT_EQ (processor.playPosition.load(), 1440.0);
    ASSERT_TRUE (runUntil ([&] { return view->roll.playPosition == 1440; }));

    press (view->roll.stopButton);
    // The roll learns the position with a delay, so it is awaited; -1 means that nothing plays.
    ASSERT_TRUE (runUntil ([&] { return view->roll.playPosition == -1; }));
    EXPECT_FALSE (view->roll.playButton.getToggleState());
}

// Imports, undo and generations replace the theme list the roll shows; the
// roll asks for it again on every use, and a theme gone shows the melody.
TEST_F (BaseGenViewTest, AThemeReplacedUnderTheRollIsNeverReadAfterItIsGone)
{
    setMelody (notesAt ({ 60, 62, 64, 65, 67, 69, 71, 72 }));
    press (view->newThemesButton);
    choose (view->themeBox, 3);
    ASSERT_EQ (view->shownTheme, 2);

    // Gone without a refresh: painting, a click and a key reach the melody.
    processor.melody.themes.clear();
    // Asks the vector to give up its storage too, so that a reference still held by the roll would
    // point to freed memory instead of old but readable notes.
    processor.melody.themes.shrink_to_fit();
    EXPECT_EQ (&view->roll.shownList(), &processor.melody.notes);
    EXPECT_GT (view->createComponentSnapshot (view->getLocalBounds()).getWidth(), 0);
    // A click on empty grid adds its note to the melody. (Off the notes: JUCE's
    // own hand cursor over a note trips the sanitizer in its GIF decoder.)
    auto& roll = view->roll;
    // Fits the rows to the notes before a target is chosen. At tick 0 the melody has its lowest
    // pitch, 60, so the top row is empty there.
    roll.fitRangeToNotes();
    const auto probe = roll.noteBounds (Note{ roll.highNote, 0, 480, 90, 0, 0 });
    // Two pixels inside the left edge and halfway up the row, so the click falls clearly into the
    // first step.
    input->click ({ probe.getX() + 2.0f, probe.getCentreY() });
    ASSERT_EQ (processor.melody.notes.size(), 9u);
    EXPECT_EQ (processor.melody.notes.back().pitch, roll.highNote);
    EXPECT_EQ (status(), baseStatus (9, processor.melody.bars));

    // A file dropped on the window, an undo, and the roll painted again.
    press (view->newThemesButton);
    choose (view->themeBox, 3);
    const auto folder = cantabel::test::makeTempFolder ("cantabel-basegen-drop");
    const auto midi = folder.getChildFile ("tema.mid");
    ASSERT_TRUE (juce::File (CANTABEL_TEST_DATA).getChildFile ("midi/pistas_bateria.mid").copyFileTo (midi));
    editorPtr->filesDropped ({ midi.getFullPathName() }, 10, 10);
    EXPECT_LE ((int) processor.melody.themes.size(), 2);
    press (editorPtr->orchestrateView.undoButton);
    // Gives messages and timers set off by the drop and the undo 150 ms to run before the roll is
    // painted.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    view->roll.repaint();
    EXPECT_GT (view->createComponentSnapshot (view->getLocalBounds()).getWidth(), 0);
    const auto* shown = &view->roll.shownList();
    const int theme = view->shownTheme;
    // How many themes remain depends on the import and the undo, so the expected list is worked
    // out from the theme shown: the melody for 0 or a number beyond the list.
    EXPECT_EQ (shown, theme > 0 && theme <= (int) processor.melody.themes.size()
                          ? &processor.melody.themes[(size_t) theme - 1]
                          : &processor.melody.notes);
    folder.deleteRecursively();
}

TEST_F (BaseGenViewTest, TheTimerLeavesTheThemesLineAloneDuringAGeneration)
{
    const auto first = view->themesLabel.getText();
    EXPECT_EQ (first, trString ("La obra usa uno, dos o tres temas según su longitud."));

    // A piece generated changes what themesInUse answers.
    setMelody (notesAt ({ 60, 62, 64, 65, 67, 69, 71, 72, 74, 72, 71, 69, 67, 65, 64, 62 }));
    bool running = true;
    view->generationRunning = [&] { return running; };
    {
        // Marks a generation as running for the duration of the call and restores the old value at
        // the brace, even if the call throws.
        const juce::ScopedValueSetter<bool> held (editorPtr->orchestrateView.generationRunning, true);
        processor.generatePiece();
    }
    ASSERT_GT (processor.themesInUse(), 0);
    // Long enough for the view's timer to fire. The answer of themesInUse() has already changed,
    // so only the running flag holds the label back.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (view->themesLabel.getText(), first);

    // The lambda captured the variable by reference, so this ends the generation for the view, and
    // the next timer call may update the line.
    running = false;
    ASSERT_TRUE (runUntil ([&] { return view->themesLabel.getText() != first; }));
}

TEST_F (BaseGenViewTest, ShotsInSpanish)
{
    setMelody (notesAt ({ 62, 64, 65, 67, 69, 67, 65, 64, 62, 69, 67, 62 }), 3, 4);
    for (const auto& [w, h] : { std::pair (680, 800), std::pair (560, 620) })
    {
        // The shots show the layout at a roomy and a tight window size; the short dispatch lets
        // the resize settle before each picture.
        editorPtr->setSize (w, h);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        save (view->createComponentSnapshot (view->getLocalBounds()),
              "melodia_base_" + juce::String (w) + "x" + juce::String (h));
    }
}

// With English active no text of the view may still be a Spanish text of
// the table, before and after its buttons are pressed.
TEST_F (EditorWindowTest, BaseGenViewTextWalkFindsNoSpanishWithEnglishActive)
{
    // The language file has to be there before the editor opens. BaseGenViewTest opens it in
    // SetUp(), so this test builds on the base fixture instead.
    ASSERT_TRUE (cantabel::test::languageFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (cantabel::test::languageFile().replaceWithText ("en"));
    auto& editor = showEditor();
    editor.tabs.setCurrentTabIndex (1);
    auto& view = editor.baseGenView;
    ASSERT_TRUE (englishActive());
    const auto walk = [&]
    {
        // ADD_FAILURE does not stop the walk, so one run lists all the leftovers.
        for (const auto& f : cantabel::test::spanishLeftovers (view))
            ADD_FAILURE() << f;
    };
    walk();
    EXPECT_EQ (view.generateButton.getButtonText(), "Generate base");
    // triggerClick() posts a message and returns at once, so the melody is awaited. The walk is
    // repeated after each press because status texts appear only then.
    view.generateButton.triggerClick();
    ASSERT_TRUE (runUntil ([&] { return !processor.melody.notes.empty(); }));
    walk();
    view.newThemesButton.triggerClick();
    ASSERT_TRUE (runUntil ([&] { return view.shownTheme == 1; }));
    walk();
    for (const auto& [w, h] : { std::pair (680, 800), std::pair (560, 620) })
    {
        editor.setSize (w, h);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        save (view.createComponentSnapshot (view.getLocalBounds()),
              "base_melody_en_" + juce::String (w) + "x" + juce::String (h));
    }
}
