/*
 * Sends mouse, wheel and key events through a window's peer to a MidiRoll and checks the notes,
 * selection, view and callbacks that result. editNotes() gives the roll a function that returns
 * the list; edits are announced through beforeEdit and run inside applyEdit. showNotes() gives it
 * notes to display, which refuse edits. The fixture counts the callbacks over a whole test, so
 * checks compare with an earlier count or with the running total. The MidiRollPaint tests do
 * without a window.
 */
#include "editor/MidiRoll.h"
#include "editor/EditorWindowSupport.h"
#include "editor/PeerInput.h"

#include <gtest/gtest.h>

namespace
{
using cantabel::test::EditorWindowTest;

// X11's notch, as the window system reports it.
constexpr float x11Notch = 50.0f / 256.0f;

// A roll of 600 x 400 in a real window, editing the test's own list; every
// event goes through the window's peer, so hit-testing, focus and the
// framework's drag threshold are the real ones.
class MidiRollTest : public EditorWindowTest
{
protected:
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        if (IsSkipped())
            return;
        roll = std::make_unique<MidiRoll>();
        roll->setSize (600, 400);
        roll->beforeEdit = [this] { ++beforeEdits; };
        // The roll hands over its change as a function; a hook that did not run it would leave the
        // list as it was.
        roll->applyEdit = [this] (const std::function<void()>& change)
        {
            ++appliedEdits;
            change();
        };
        roll->onNotesChanged = [this] { ++changes; };
        roll->onNotePreview = [this] (int pitch) { previews.push_back (pitch); };
        roll->onSeek = [this] (int tick) { seeks.push_back (tick); };
        // Refuses, so no system drag starts and the test can go on after the question.
        roll->dragFiles = [this] (juce::StringArray&)
        {
            ++dragAsks;
            return false;
        };
        window = std::make_unique<juce::DocumentWindow> ("MidiRoll test", juce::Colours::black, 0);
        window->setContentNonOwned (roll.get(), true);
        window->setTopLeftPosition (30, 30);
        window->setVisible (true);
        window->toFront (true);
        // PeerInput sends through the peer, so the roll needs one before input is made.
        ASSERT_TRUE (runUntil ([&] { return roll->isShowing() && roll->getPeer() != nullptr; }));
        input = std::make_unique<cantabel::test::PeerInput> (*roll);
    }

    // The reverse of the building order: input refers to the roll, and the window shows the roll
    // without owning it.
    void TearDown() override
    {
        input.reset();
        window.reset();
        roll.reset();
    }

    // Replaces the whole list. The roll gets a function and not the address, so it works on the
    // list that is current when it asks.
    void edit (NoteList notes)
    {
        list = std::move (notes);
        roll->editNotes ([this] { return &list; }, 480, 4);
    }

    void click (juce::Point<float> p, juce::ModifierKeys extra = {}) { input->click (p, extra); }
    void drag (juce::Point<float> from, juce::Point<float> to) { input->drag (from, to); }
    void wheel (juce::Point<float> p, float dy, juce::ModifierKeys keys = {}, float dx = 0.0f)
    {
        input->wheel (p, dy, keys, dx);
    }
    bool key (int code, juce::ModifierKeys mods = {}) { return input->key (code, mods); }

    // The centre of a note on screen.
    juce::Point<float> centreOf (int index) const { return roll->noteBounds (list[(size_t) index]).getCentre(); }

    std::unique_ptr<MidiRoll> roll;
    std::unique_ptr<cantabel::test::PeerInput> input;
    NoteList list;
    int beforeEdits = 0, appliedEdits = 0, changes = 0, dragAsks = 0;
    std::vector<int> previews, seeks;
};

// 90, 0 and 0 are also the values that a note created by a click gets.
Note noteAt (int pitch, int start, int length = 480)
{
    return Note{ pitch, start, length, 90, 0, 0 };
}
} // namespace

// The grid is 548 wide from x 52, 356 high from y 44: 13 rows of 27.4 for
// the window 60..72, and 7680 ticks across when the list is short.
TEST_F (MidiRollTest, ClicksCreateNotesOnTheRowAndTickUnderThem)
{
    struct Case
    {
        const char* name;
        int low, high;
        juce::Point<float> at;
        int pitch, start;
    };
    // Row 4 from the top, counted from 0, is 72 - 4 = 68. x 300 is tick 3475.6 and x 100 is tick
    // 672.7; both are cut down to a step of 120, giving 3360 and 600. The last two cases point at
    // pitches 110 and 10, which are held to 96 and 24.
    const Case cases[] = {
        { "a row in the middle", 60, 72, { 52.0f + 548.0f * 0.25f, 44.0f + 27.4f * 4.5f }, 68, 1920 },
        { "the header gap above the first row", 60, 72, { 300.0f, 24.5f }, 72, 3360 },
        { "the bottom edge below the last row", 60, 72, { 300.0f, 399.0f }, 60, 3360 },
        { "a window reaching above 96", 90, 110, { 100.0f, 50.0f }, 96, 600 },
        { "a window reaching below 24", 10, 22, { 100.0f, 390.0f }, 24, 600 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        edit ({});
        // Set after edit(), so the case's own window counts whatever editNotes() left.
        roll->lowNote = c.low;
        roll->highNote = c.high;
        previews.clear();
        const int editsBefore = beforeEdits, appliedBefore = appliedEdits;
        click (c.at);
        ASSERT_EQ (list.size(), 1u);
        EXPECT_EQ (list[0], (Note{ c.pitch, c.start, 480, 90, 0, 0 }));
        EXPECT_EQ (roll->selectedNote, 0);
        EXPECT_EQ (previews, std::vector<int>{ c.pitch });
        EXPECT_EQ (beforeEdits, editsBefore + 1);
        EXPECT_EQ (appliedEdits, appliedBefore + 1);
    }

    // A click on the note selects and auditions it; nothing is added.
    roll->newNoteLength = 60;
    edit ({ noteAt (66, 960), noteAt (64, 2880) });
    click (centreOf (0));
    EXPECT_EQ (list.size(), 2u);
    EXPECT_EQ (roll->selectedNote, 0);
    EXPECT_EQ (previews.back(), 66);
    // A new note is never shorter than 120.
    click ({ 500.0f, 200.0f });
    // x 500 is near tick 6278, past the end of both notes, so the click hit empty grid and added a
    // third.
    ASSERT_EQ (list.size(), 3u);
    EXPECT_EQ (list[2].length, 120);
}

TEST_F (MidiRollTest, RightOrAltClicksDeleteOnlyNotesOfAnEditedList)
{
    edit ({ noteAt (66, 960), noteAt (64, 2880) });
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);

    // Empty grid: a delete click must neither add a note nor call beforeEdit.
    click ({ 500.0f, 300.0f }, right);
    click ({ 500.0f, 300.0f }, alt);
    EXPECT_EQ (list.size(), 2u);
    EXPECT_EQ (beforeEdits, 0);

    click (centreOf (1), right);
    ASSERT_EQ (list.size(), 1u);
    // The survivor is told by its start: it is note 0, not the one clicked.
    EXPECT_EQ (list[0].start, 960);
    EXPECT_EQ (roll->selectedNote, -1);
    EXPECT_TRUE (previews.empty());
    click (centreOf (0), alt);
    EXPECT_TRUE (list.empty());
    EXPECT_EQ (beforeEdits, 2);
    EXPECT_EQ (appliedEdits, 2);

    // Read-only: neither deleted nor auditioned.
    roll->showNotes ({ noteAt (66, 960) }, 480, 4);
    // The position comes from the roll's own shownNotes, as the test's list is empty by now.
    click (roll->noteBounds (roll->shownNotes[0]).getCentre(), right);
    EXPECT_EQ (roll->shownNotes.size(), 1u);
    EXPECT_TRUE (previews.empty());
    EXPECT_EQ (beforeEdits, 2);
}

TEST_F (MidiRollTest, DraggingTheRightEdgeLengthensAndNeverBelow120)
{
    edit ({ noteAt (66, 960, 480) });
    const auto b = roll->noteBounds (list[0]);
    // One pixel inside the right edge, where a press resizes the note instead of dragging it out.
    const juce::Point<float> edge (b.getRight() - 1.0f, b.getCentreY());
    // 1920 ticks is x 52 + 548 / 4.
    drag (edge, { 52.0f + 548.0f * 0.25f + 1.0f, b.getCentreY() });
    // x 190 is about tick 1934, which snaps to 1920; 1920 - 960 leaves a length of 960.
    EXPECT_EQ (list[0].length, 960);
    // beforeEdit comes once for the whole drag, while applyEdit may run for several of its moves.
    EXPECT_EQ (beforeEdits, 1);
    EXPECT_GE (appliedEdits, 1);
    EXPECT_EQ (dragAsks, 0);

    // Left of its start.
    const auto b2 = roll->noteBounds (list[0]);
    // The grip is taken from fresh bounds because the edge has moved. x 60 is about tick 112,
    // before the start at 960, so the length stops at 120 and the start stays.
    drag ({ b2.getRight() - 1.0f, b2.getCentreY() }, { 60.0f, b2.getCentreY() });
    EXPECT_EQ (list[0].length, 120);
    EXPECT_EQ (list[0].start, 960);
    EXPECT_EQ (beforeEdits, 2);
    EXPECT_EQ (list.size(), 1u);
}

TEST_F (MidiRollTest, ArrowKeysMoveTheSelectedNote)
{
    // A start of 100 is less than one step of 120, so the first left key runs into 0.
    edit ({ noteAt (66, 100), noteAt (95, 3840) });
    roll->lowNote = 60;
    roll->highNote = 72;
    // Nothing selected: the key goes on to others.
    EXPECT_FALSE (key (juce::KeyPress::leftKey));

    click (centreOf (0));
    // Keys sent to the window reach the focused component, so the steps below depend on the click
    // having given the roll the keyboard.
    ASSERT_TRUE (roll->hasKeyboardFocus (false));
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    struct Step
    {
        int index, code;
        juce::ModifierKeys mods;
        int pitch, start;
    };
    // A plain arrow moves 120 ticks or 1 semitone, with shift 1920 ticks or 12 semitones. So 120 +
    // 1920 = 2040, 67 - 12 = 55, and 95 + 12 = 107 is held to 96. The second left key starts from
    // 0 and stays there.
    const Step steps[] = {
        { 0, juce::KeyPress::leftKey, {}, 66, 0 },       { 0, juce::KeyPress::leftKey, {}, 66, 0 },
        { 0, juce::KeyPress::rightKey, {}, 66, 120 },    { 0, juce::KeyPress::rightKey, shift, 66, 2040 },
        { 0, juce::KeyPress::upKey, {}, 67, 2040 },      { 0, juce::KeyPress::downKey, shift, 55, 2040 },
        { 1, juce::KeyPress::leftKey, shift, 95, 1920 }, { 1, juce::KeyPress::upKey, shift, 96, 1920 },
        { 1, juce::KeyPress::upKey, {}, 96, 1920 },
    };
    for (const auto& s : steps)
    {
        // Set directly, because note 1 at pitch 95 lies outside the rows 60..72 and cannot be
        // clicked.
        roll->selectedNote = s.index;
        const int applied = appliedEdits;
        EXPECT_TRUE (key (s.code, s.mods));
        EXPECT_EQ (list[(size_t) s.index].pitch, s.pitch);
        EXPECT_EQ (list[(size_t) s.index].start, s.start);
        EXPECT_EQ (previews.back(), s.pitch);
        // A key stopped by a limit still counts as an edit and is auditioned.
        EXPECT_EQ (appliedEdits, applied + 1);
    }
    EXPECT_FALSE (key ('a'));
    // Note 1 is still selected from the last step; from 25, shift and down would reach 13 and is
    // held to 24.
    list[1].pitch = 25;
    EXPECT_TRUE (key (juce::KeyPress::downKey, shift));
    EXPECT_EQ (list[1].pitch, 24);

    // Read-only: not consumed.
    roll->showNotes (list, 480, 4);
    // With a note selected, the refusal cannot be put down to an empty selection.
    roll->selectedNote = 0;
    EXPECT_FALSE (key (juce::KeyPress::upKey));
}

TEST_F (MidiRollTest, CtrlWheelZoomsDownTo480AndBackToTheWholeLength)
{
    // The second note ends at 19200 and so sets the total length.
    edit ({ noteAt (66, 0, 480), noteAt (66, 19200 - 480, 480) });
    ASSERT_EQ (roll->totalTicks(), 19200);
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    const juce::Point<float> middle (52.0f + 274.0f, 200.0f);

    // One notch leaves four fifths in view, 19200 * 0.8 = 15360. Tick 9600 stays under the middle,
    // so the view begins at 9600 - 7680 = 1920.
    wheel (middle, x11Notch, ctrl);
    EXPECT_EQ (roll->visibleTicks, 15360);
    EXPECT_EQ (roll->scrollTicks, 1920);
    // 19200 * 0.8^17 is about 432, already below 480, so 40 more notches reach the limit and then
    // push against it.
    for (int i = 0; i < 40; ++i)
        wheel (middle, x11Notch, ctrl);
    EXPECT_EQ (roll->visibleTicks, 480);
    EXPECT_GE (roll->scrollTicks, 0);
    EXPECT_LE (roll->scrollTicks, 19200 - 480);

    // Shift+wheel scrolls in time within the length.
    const int scroll = roll->scrollTicks;
    // Turning the wheel down moves to later ticks.
    wheel (middle, -x11Notch, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (roll->scrollTicks, scroll + 11);

    for (int i = 0; i < 40; ++i)
        wheel (middle, -x11Notch, ctrl);
    // 0 stands for the whole length, so zooming right out stores 0 and not 19200.
    EXPECT_EQ (roll->visibleTicks, 0);
    EXPECT_EQ (roll->scrollTicks, 0);
    // The whole length shown: no time scroll.
    wheel (middle, 0.0f, {}, x11Notch);
    EXPECT_EQ (roll->scrollTicks, 0);
}

TEST_F (MidiRollTest, TheWheelMovesThePitchWindowANotchAtATimeAndCarriesSmallDeltas)
{
    edit ({});
    const juce::Point<float> at (300.0f, 200.0f);
    // One X11 notch is one notch: a quarter of the 12-semitone window.
    wheel (at, x11Notch);
    EXPECT_EQ (roll->lowNote, 63);
    EXPECT_EQ (roll->highNote, 75);
    wheel (at, -x11Notch);
    EXPECT_EQ (roll->lowNote, 60);

    // Each of these adds 0.1536 of a semitone.
    for (int i = 0; i < 6; ++i)
        wheel (at, 0.01f);
    // 6 * 0.1536 = 0.9216, still short of a semitone.
    EXPECT_EQ (roll->lowNote, 60);
    wheel (at, 0.01f);
    // 7 * 0.1536 = 1.0752: one semitone moves the window and 0.0752 stays in wheelCarry for the
    // next event.
    EXPECT_EQ (roll->lowNote, 61);
    EXPECT_NEAR (roll->wheelCarry, 0.0752f, 1e-4f);

    // Never out of 0..127.
    for (int i = 0; i < 60; ++i)
        wheel (at, x11Notch);
    EXPECT_EQ (roll->highNote, 127);
    // The window stops as a whole at 127 instead of shrinking against it.
    EXPECT_EQ (roll->highNote - roll->lowNote, 12);

    // Alt transposes the note under the mouse instead.
    edit ({ noteAt (66, 960) });
    // With alt the notch is worth one semitone, where the plain wheel moved the window by three.
    wheel (centreOf (0), x11Notch, juce::ModifierKeys (juce::ModifierKeys::altModifier));
    EXPECT_EQ (list[0].pitch, 67);
    EXPECT_EQ (roll->selectedNote, 0);
    EXPECT_EQ (previews.back(), 67);
}

TEST_F (MidiRollTest, KeyStripDragZoomsBetween6And127Semitones)
{
    edit ({});
    // x 20 is on the key strip, left of the grid at 52. Dragging up narrows the window from 12 to
    // the limit of 6 around its middle, 66, so the lowest note is 66 - 3 = 63.
    drag ({ 20.0f, 200.0f }, { 20.0f, 20.0f });
    EXPECT_EQ (roll->highNote - roll->lowNote, 6);
    EXPECT_EQ (roll->lowNote, 63);
    // 40 pixels down add 10 semitones: 6 + 10 = 16.
    drag ({ 20.0f, 100.0f }, { 20.0f, 140.0f });
    EXPECT_EQ (roll->highNote - roll->lowNote, 16);
    // At that rate 349 pixels add about 87, and 16 + 87 = 103 falls short of 127, so the drag is
    // made twice.
    drag ({ 20.0f, 50.0f }, { 20.0f, 399.0f });
    drag ({ 20.0f, 50.0f }, { 20.0f, 399.0f });
    EXPECT_EQ (roll->lowNote, 0);
    EXPECT_EQ (roll->highNote, 127);
    EXPECT_TRUE (list.empty());
}

TEST_F (MidiRollTest, ADragOutStartsPastSixPixelsOncePerPress)
{
    edit ({ noteAt (66, 960) });
    const auto centre = centreOf (0);
    // x 128 is inside the note, which runs from about 120.5 to 154.8, and well clear of its right
    // edge. A whole-pixel y keeps the distances below exact.
    const juce::Point<float> from (128.0f, std::floor (centre.y));
    // The two distances are added: 3 + 3 = 6 is not past six pixels, while 4 + 3 = 7 is.
    drag (from, from + juce::Point<float> (3.0f, 3.0f));
    EXPECT_EQ (dragAsks, 0);
    drag (from, from + juce::Point<float> (4.0f, 3.0f));
    EXPECT_EQ (dragAsks, 1);
    drag (from, from + juce::Point<float> (80.0f, 0.0f));
    // 80 pixels within one press still ask once.
    EXPECT_EQ (dragAsks, 2);
    // Neither moved nor clicked: a refused drag is no edit.
    EXPECT_EQ (list[0].start, 960);
    EXPECT_EQ (beforeEdits, 0);
}

TEST_F (MidiRollTest, TheRulerSeeksToWholeBeats)
{
    edit ({});
    // y 30 is on the ruler. The gap higher up, at 24.5, counts as the top row of notes instead.
    click ({ 52.0f + 548.0f * 0.3f, 30.0f });
    // 2304 ticks rounds to the beat at 2400.
    EXPECT_EQ (roll->cursorTick, 2400);
    EXPECT_EQ (seeks, std::vector<int>{ 2400 });
    drag ({ 60.0f, 30.0f }, { 599.0f, 30.0f });
    // x 599 is about tick 7666, and 7666 / 480 = 15.97 rounds to beat 16, the end at 7680.
    EXPECT_EQ (roll->cursorTick, 7680);
    EXPECT_TRUE (list.empty());
}

TEST_F (MidiRollTest, AListTheOwnerReplacedIsAskedForAgain)
{
    auto owned = std::make_unique<NoteList> (
        NoteList{ noteAt (60, 0), noteAt (62, 480), noteAt (64, 960), noteAt (65, 1440), noteAt (67, 1920) });
    // Looks owned up at the time of asking; a pointer kept by the roll would dangle once the list
    // is replaced below.
    roll->editNotes ([&] { return owned.get(); }, 480, 4);
    // A press on the ruler gives the roll the keyboard.
    click ({ 300.0f, 30.0f });
    // Valid among five notes, but past the end of the single-note list that follows.
    roll->selectedNote = 4;
    // Undo or import hands the owner a new, shorter list.
    owned = std::make_unique<NoteList> (NoteList{ noteAt (70, 0) });
    EXPECT_FALSE (key (juce::KeyPress::upKey));
    // No note lies at (500, 200), so alt and the wheel have nothing to transpose.
    wheel ({ 500.0f, 200.0f }, x11Notch, juce::ModifierKeys (juce::ModifierKeys::altModifier));
    EXPECT_EQ ((*owned)[0].pitch, 70);
    roll->selectedNote = 0;
    EXPECT_TRUE (key (juce::KeyPress::upKey));
    EXPECT_EQ ((*owned)[0].pitch, 71);
    // Takes the paint code through the replaced list as well.
    const auto image = roll->createComponentSnapshot (roll->getLocalBounds());
    EXPECT_EQ (image.getWidth(), 600);
}

TEST (MidiRollPaint, KeyLabelsAndEmptyTexts)
{
    // The octave is pitch / 12 - 1, so 60 gives 4 and 0 gives -1. 59 is a B and has no label.
    EXPECT_EQ (MidiRoll::keyLabel (60), "C4");
    EXPECT_EQ (MidiRoll::keyLabel (59), "");
    EXPECT_EQ (MidiRoll::keyLabel (48), "C3");
    EXPECT_EQ (MidiRoll::keyLabel (0), "C-1");
    EXPECT_EQ (MidiRoll::keyLabel (120), "C9");
}

TEST (MidiRollPaint, ButtonsFollowTheWidth)
{
    // No fixture starts JUCE here. Declared before the roll, so it shuts down after the roll is
    // gone.
    const juce::ScopedJuceInitialiser_GUI gui;
    MidiRoll roll;
    roll.setSize (89, 300);
    EXPECT_FALSE (roll.playButton.isVisible());
    roll.setSize (600, 300);
    EXPECT_TRUE (roll.playButton.isVisible());
    // The buttons touch at 201 and 398, and the last takes what is left up to 598: 200 wide
    // instead of 197.
    EXPECT_EQ (roll.playButton.getBounds(), juce::Rectangle<int> (4, 3, 197, 20));
    EXPECT_EQ (roll.pauseButton.getBounds(), juce::Rectangle<int> (201, 3, 197, 20));
    EXPECT_EQ (roll.stopButton.getBounds(), juce::Rectangle<int> (398, 3, 200, 20));

    int plays = 0;
    roll.onPlay = [&] { ++plays; };
    roll.playButton.triggerClick();
    // triggerClick() posts the click, so the loop has to run before onPlay is called.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (plays, 1);
    EXPECT_TRUE (roll.playButton.getToggleState());
}
