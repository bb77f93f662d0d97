/*
 * Drives the orchestration view through its real window: buttons are pressed, file dialogs are
 * answered from code, and mouse, wheel and key events go to the roll. The fixture opens the
 * editor, waits until the roll is on screen and counts melody-changed callbacks; the tests then
 * compare the status line, the roll and the processor after an action. Importing a fixture MIDI
 * file is the usual first step, since editing, generating and playing need notes. What the view's
 * timer updates is polled with runUntil, while direct effects of a press are checked at once. The
 * last test uses the plain window fixture because it must write the language file before the
 * editor is built.
 */
#include "editor/EditorWindowSupport.h"
#include "editor/FileChooserLauncher.h"
#include "editor/PeerInput.h"
#include "editor/TextWalk.h"
#include "export/MidoReader.h"

#include "export/ExportFolder.h"
#include "model/libbase/PartCatalogue.h"
#include "model/libbase/Texts.h"

#include <gtest/gtest.h>

namespace
{
using cantabel::test::EditorWindowTest;

// Builds the path under the test data's midi folder without checking that the file is there, so a
// wrong name shows up as a failed import.
juce::File midiFixture (const char* name)
{
    return juce::File (CANTABEL_TEST_DATA).getChildFile ("midi").getChildFile (name);
}

// "Orquestar" in a real window: its buttons pressed, the roll driven
// through the window's peer.
class OrchestrateInputTest : public EditorWindowTest
{
protected:
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        // A skip inside the base SetUp returns from that function alone, so it has to be checked
        // again here before the editor is touched.
        if (IsSkipped())
            return;
        view = &showEditor().orchestrateView;
        // The events go through the roll's peer, so the roll must be on screen before PeerInput is
        // built on it.
        ASSERT_TRUE (runUntil ([&] { return view->roll.isShowing(); }));
        view->onMelodyChanged = [this] { ++melodyChanges; };
        input = std::make_unique<cantabel::test::PeerInput> (view->roll);
    }

    void TearDown() override
    {
        // The input object was built on the roll, so it goes before the base class takes down what
        // it set up.
        input.reset();
        EditorWindowTest::TearDown();
    }

    // "Importar .mid" with the dialog answered by file.
    void importThroughDialog (const juce::File& file)
    {
        const auto before = view->statusLabel.getText();
        // Clearing the label first means that any text found later comes from this import, even
        // when two imports in a row leave the same message.
        view->statusLabel.setText ({}, juce::dontSendNotification);
        // The answer has to be queued before the press that opens the dialog.
        fileChooserTesting::answerNextDialog (file);
        press (view->importButton);
        ASSERT_TRUE (runUntil ([&] { return view->statusLabel.getText().isNotEmpty(); }));
        // Waits for the chooser to be gone too, so that the next dialog of the test starts from a
        // count of 0.
        ASSERT_TRUE (runUntil ([] { return openFileChooserCount() == 0; }));
    }

    juce::String status() const { return view->statusLabel.getText(); }

    // A point of the roll's grid at a tick and pitch.
    juce::Point<float> gridPoint (int tick, int pitch) const
    {
        const auto& r = view->roll;
        // The probe is not added to the melody; it lends its pitch and start tick so that
        // noteBounds does the conversion to pixels.
        Note probe{ pitch, tick, 480, 90, 0, 0 };
        const auto b = r.noteBounds (probe);
        // Two pixels right of the left edge and halfway down the row, so rounding does not push
        // the point into the previous tick position or a neighbouring pitch.
        return { b.getX() + 2.0f, b.getCentreY() };
    }

    // The last note of the shown list whose middle is on screen.
    int visibleNote() const
    {
        const auto& r = view->roll;
        const auto& list = r.shownList();
        // Walking from the end makes the first match the last visible note. The cast to int keeps
        // an empty list at i = -1, which skips the loop.
        for (int i = (int) list.size() - 1; i >= 0; --i)
            if (list[(size_t) i].pitch >= r.lowNote && list[(size_t) i].pitch <= r.highNote &&
                r.noteBounds (list[(size_t) i]).getCentreX() < (float) r.getWidth() - 1.0f)
                return i;
        // Callers must check for -1 before using the result as an index.
        return -1;
    }

    // A pitch of the window that no note uses.
    int freePitch() const
    {
        const auto& r = view->roll;
        // Leaves out both edge rows: with lowNote 48 and highNote 72 it tries 71 down to 49 and
        // returns the highest unused pitch.
        for (int p = r.highNote - 1; p > r.lowNote; --p)
            if (std::none_of (r.shownList().begin(), r.shownList().end(), [p] (const Note& n) { return n.pitch == p; }))
                return p;
        return -1;
    }

    // Not owned; it points into the editor that SetUp shows and is null until then.
    OrchestrateView* view = nullptr;
    std::unique_ptr<cantabel::test::PeerInput> input;
    // Runs from SetUp on and is not reset, so the expected values add up: 1 after an import, 2
    // after a note drawn on top of it.
    int melodyChanges = 0;
};
} // namespace

// One good import sets a melody, then three bad answers must each leave that melody and the
// callback count as they were.
TEST_F (OrchestrateInputTest, ImportThroughTheDialogAndItsFailures)
{
    importThroughDialog (midiFixture ("pistas_bateria.mid"));
    EXPECT_EQ (status(), trString ("Importados ") + "12" + trString (" notas"));
    EXPECT_EQ (processor.melody.notes.size(), 12u);
    EXPECT_EQ (melodyChanges, 1);
    EXPECT_GE (view->rollRefreshCount, 1);
    // A full copy, so the later comparisons catch a changed note as well as a changed count.
    const auto melody = processor.melody.notes;

    const auto broken = juce::File::createTempFile (".mid");
    ASSERT_TRUE (broken.replaceWithText ("no MIDI here"));
    struct Case
    {
        const char* name;
        juce::File file;
    };
    // An empty juce::File is what a cancelled dialog hands back. The view reports it with the same
    // text as an unreadable file.
    for (const auto& c : { Case{ "not MIDI", broken }, Case{ "no notes", midiFixture ("sin_notas.mid") },
                           Case{ "cancelled", juce::File() } })
    {
        // Adds the case name to failures inside the loop, including those raised in
        // importThroughDialog.
        SCOPED_TRACE (c.name);
        importThroughDialog (c.file);
        EXPECT_EQ (status(), trString ("Import fallido"));
        EXPECT_EQ (processor.melody.notes, melody);
        EXPECT_EQ (melodyChanges, 1);
    }
    broken.deleteFile();
}

// Follows one base melody through the whole cycle: a refused drag, editing switched on, a note
// added by a click, the melody dragged out as a file, the emptied melody refused, and editing
// switched off.
TEST_F (OrchestrateInputTest, EditingTheBaseInTheRollAndDraggingItOut)
{
    importThroughDialog (midiFixture ("pistas_bateria.mid"));
    auto& roll = view->roll;

    // Off and nothing generated: the drag is refused with the reason.
    juce::StringArray carried;
    bool answered = false;
    // The view's own provider is kept and called from a wrapper, so its real decision and messages
    // are tested while the result is recorded. The wrapper captures locals by reference and is
    // valid only while this test body runs.
    const auto provider = roll.dragFiles;
    roll.dragFiles = [&] (juce::StringArray& files)
    {
        answered = provider (files);
        carried = files;
        return answered;
    };
    input->drag ({ 300.0f, 200.0f }, { 340.0f, 200.0f });
    EXPECT_FALSE (answered);
    EXPECT_EQ (status(), trString ("Primero pulsa Generar"));

    press (view->editBaseToggle);
    ASSERT_TRUE (roll.editable);
    EXPECT_EQ (status(), trString ("Editando base: clic anade, arrastrar mueve, clic-der borra"));
    // -1 stands for no selection; switching to edit mode must not start with a note selected.
    EXPECT_EQ (roll.selectedNote, -1);

    // The item id is the length in ticks itself, so id 120 gives new notes of 120 ticks. The
    // synchronous notification runs the handler before the next line.
    view->noteLengthBox.setSelectedId (120, juce::sendNotificationSync);
    EXPECT_EQ (roll.newNoteLength, 120);

    // A click on empty grid adds a 1/16 note there.
    const int end = roll.totalTicks();
    const int pitch = freePitch();
    // Also stops the test when freePitch found nothing and returned -1.
    ASSERT_GE (pitch, 24);
    const auto before = processor.melody.notes.size();
    const auto at = gridPoint (end - 960, pitch);
    // A negative index means no note under the point. Without this check the click could select an
    // existing note instead of adding one.
    ASSERT_LT (roll.noteAt (at.x, at.y), 0);
    input->click (at);
    ASSERT_EQ (processor.melody.notes.size(), before + 1);
    const auto added = processor.melody.notes.back();
    EXPECT_EQ (added.pitch, pitch);
    EXPECT_EQ (added.length, 120);
    // The count includes the new note: the 12 imported notes become "Base: 13 notas, " followed by
    // the number of bars.
    EXPECT_EQ (status(), trString ("Base: ") + juce::String ((int) before + 1) + trString (" notas, ") +
                             juce::String (processor.melody.bars) + trString (" compases"));
    EXPECT_EQ (processor.lastUndoDescription(), trString ("melodía base"));
    // Drawing a note also sounds it: the base melody is heard through part 0 at the clicked pitch.
    EXPECT_EQ (processor.auditionPart.load(), 0);
    EXPECT_EQ (processor.auditionNoteNumber.load(), pitch);
    EXPECT_EQ (melodyChanges, 2);
    save (view->createComponentSnapshot (view->getLocalBounds()), "orchestrate-roll-base");

    // The drag carries "melodia_base.mid", holding the roll's notes.
    input->drag (gridPoint (0, pitch), { 400.0f, 300.0f });
    // The drag began at tick 0 of the free row, away from the note drawn near the end, so it
    // carries a file instead of moving a note.
    ASSERT_TRUE (answered);
    ASSERT_EQ (carried.size(), 1);
    const juce::File file (carried[0]);
    EXPECT_EQ (file, exportFolder().getChildFile ("melodia_base.mid"));
    const auto read = cantabel::test::readWithMido (file, true);
    ASSERT_TRUE (read.ok) << read.output;
    ASSERT_EQ (read.notes.size(), processor.melody.notes.size());
    // The file may use another tick resolution than the melody. With a division of 960 and a ppq
    // of 480 the scale is 2, so a note at tick 240 is expected at 480. The cast avoids an integer
    // division.
    const double scale = (double) read.division / processor.melody.ppq;
    std::vector<std::pair<double, int>> written, shown;
    for (const auto& n : read.notes)
        written.emplace_back (n.on, n.pitch);
    for (const auto& n : processor.melody.notes)
        shown.emplace_back (n.start * scale, n.pitch);
    // Both lists are sorted because notes that start together may be stored in a different order
    // in the file. Start and pitch are compared, not length.
    std::sort (written.begin(), written.end());
    std::sort (shown.begin(), shown.end());
    EXPECT_EQ (written, shown);

    // An emptied base is refused too.
    processor.melody.notes.clear();
    carried.clear();
    input->drag ({ 300.0f, 200.0f }, { 340.0f, 200.0f });
    // answered was still true from the previous drag, so false here also proves that the provider
    // was asked again.
    EXPECT_FALSE (answered);
    EXPECT_TRUE (carried.isEmpty());
    EXPECT_EQ (status(), trString ("Base vacia: importa, captura o dibuja notas"));

    press (view->editBaseToggle);
    EXPECT_EQ (status(), trString ("Viendo pista generada"));
    EXPECT_FALSE (roll.editable);
}

// The roll remembers its selection as an index. This test shrinks the melody behind its back and
// then runs key, wheel and paint code with the outdated index.
TEST_F (OrchestrateInputTest, AMelodyReplacedUnderTheSelectionIsNeverIndexedPastItsEnd)
{
    importThroughDialog (midiFixture ("pistas_bateria.mid"));
    press (view->editBaseToggle);
    auto& roll = view->roll;
    const int last = visibleNote();
    ASSERT_GE (last, 0);
    input->click (roll.noteBounds (processor.melody.notes[(size_t) last]).getCentre());
    ASSERT_EQ (roll.selectedNote, last);

    // An undo, say, swaps in a shorter melody without telling the roll.
    processor.melody.notes = { Note{ 64, 0, 480, 90, 0, 0 } };
    // Assigning a shorter list can leave the old capacity in place. Asking for it back puts the
    // old index outside the buffer, where a memory checker can notice its use.
    processor.melody.notes.shrink_to_fit();
    // False means the key was not consumed, because the selected index no longer names a note.
    EXPECT_FALSE (input->key (juce::KeyPress::upKey));
    input->wheel ({ 300.0f, 200.0f }, 50.0f / 256.0f, juce::ModifierKeys (juce::ModifierKeys::altModifier));
    EXPECT_EQ (processor.melody.notes[0].pitch, 64);
    // Taking a snapshot paints the view, which sends the outdated selection through the drawing
    // code as well.
    const auto shot = view->createComponentSnapshot (view->getLocalBounds());
    EXPECT_GT (shot.getWidth(), 0);
}

// Goes from a refused play, through the whole orchestra with pause, resume and stop, to one part
// played alone. Transport values are read from the processor at once; the roll's copy arrives with
// the timer and is polled.
TEST_F (OrchestrateInputTest, PlayingTheOrchestraThePartAndTheTimerThatFollowsIt)
{
    press (view->playButton);
    EXPECT_EQ (status(), trString ("Pulsa Generar antes de tocar la orquesta"));
    EXPECT_FALSE (processor.playing.load());

    importThroughDialog (midiFixture ("pistas_bateria.mid"));
    press (view->generateButton);
    ASSERT_EQ (processor.lastGenerationOutcome, CantabelProcessor::GenerationOutcome::written);
    // Playing the orchestra must load the notes of the parts together, so their sum is the
    // expected size of playbackNotes.
    size_t total = 0;
    for (const auto& part : processor.parts)
        total += part.size();

    view->roll.cursorTick = 960;
    press (view->playButton);
    ASSERT_TRUE (processor.playing.load());
    EXPECT_EQ (processor.playbackNotes.size(), total);
    EXPECT_EQ (processor.playPosition.load(), 960.0);
    // The timer shows it within its 100 ms.
    ASSERT_TRUE (runUntil ([&] { return view->roll.playButton.getToggleState(); }));
    EXPECT_EQ (view->roll.playPosition, 960);
    EXPECT_FALSE (view->extensionLabel.isVisible());

    // "Pausa", then "Tocar" resumes where it was instead of restarting.
    press (view->roll.pauseButton);
    EXPECT_TRUE (processor.paused.load());
    // The paused position and the cursor are set apart on purpose: resuming gives 1440, while a
    // restart from the cursor would give 0.
    processor.seekPlayback (1440);
    view->roll.cursorTick = 0;
    press (view->roll.playButton);
    EXPECT_TRUE (processor.playing.load());
    EXPECT_EQ (processor.playPosition.load(), 1440.0);
    ASSERT_TRUE (runUntil ([&] { return view->roll.playPosition == 1440; }));

    press (view->roll.stopButton);
    EXPECT_FALSE (processor.playing.load());
    // The roll shows -1 when nothing plays, which keeps a stopped transport apart from one
    // standing at tick 0.
    ASSERT_TRUE (runUntil ([&] { return view->roll.playPosition == -1; }));
    EXPECT_FALSE (view->roll.playButton.getToggleState());

    // "Tocar" in the roll plays the shown part alone, from the ruler's place.
    int shown = 0;
    // Picks the first part with at least two notes; sizes of 0, 1 and 5 would give index 2.
    // Reaching partCount means none qualified, which the assertion below catches.
    while (shown < partCount && processor.parts[(size_t) shown].size() < 2)
        ++shown;
    ASSERT_LT (shown, partCount);
    // Box ids start at 1 because JUCE keeps 0 for no selection, so part index 3 has id 4.
    view->partBox.setSelectedId (shown + 1, juce::sendNotificationSync);
    ASSERT_EQ (view->shownPart, shown);
    EXPECT_EQ (processor.pista, shown);
    EXPECT_EQ (view->roll.shownNotes, processor.parts[(size_t) shown]);
    save (view->createComponentSnapshot (view->getLocalBounds()), "orchestrate-roll-part");
    // A height of 30 lands in the ruler, where a click moves both the cursor and the processor's
    // play position.
    input->click ({ (float) view->roll.getWidth() / 2.0f, 30.0f });
    const int cursor = view->roll.cursorTick;
    EXPECT_GT (cursor, 0);
    EXPECT_EQ (processor.playPosition.load(), (double) cursor);
    press (view->roll.playButton);
    EXPECT_EQ (processor.playbackNotes.size(), processor.parts[(size_t) shown].size());
    EXPECT_EQ (processor.playPosition.load(), (double) cursor);
    press (view->roll.stopButton);

    // A note clicked in the shown part sounds on that part.
    const int index = visibleNote();
    ASSERT_GE (index, 0);
    // Copied before the click, so the comparison below does not depend on what the click does to
    // the list.
    const auto note = view->roll.shownNotes[(size_t) index];
    input->click (view->roll.noteBounds (note).getCentre());
    EXPECT_EQ (processor.auditionPart.load(), shown);
    EXPECT_EQ (processor.auditionNoteNumber.load(), note.pitch);
}

// One button both starts and stops a capture, and the base cannot be edited in between.
TEST_F (OrchestrateInputTest, CaptureTurnsTheButtonAndLocksEditingTheBase)
{
    press (view->captureButton);
    EXPECT_TRUE (processor.capturing.load());
    EXPECT_EQ (view->captureButton.getButtonText(), trString ("Stop (4+ compases)"));
    EXPECT_FALSE (view->editBaseToggle.isEnabled());

    press (view->captureButton);
    EXPECT_FALSE (processor.capturing.load());
    EXPECT_EQ (view->captureButton.getButtonText(), trString ("Capturar"));
    EXPECT_TRUE (view->editBaseToggle.isEnabled());
    // No notes are sent while capturing, hence the 0. The callback still fires once for the
    // finished capture, and nothing was imported before it.
    EXPECT_EQ (status(), trString ("Capturados ") + "0" + trString (" notas"));
    EXPECT_EQ (melodyChanges, 1);
}

// With English active no text of the roll, the status line or the file
// dialog may still be a Spanish text of the table.
TEST_F (EditorWindowTest, OrchestrateInputTextWalkFindsNoSpanishWithEnglishActive)
{
    // The language file has to be in place before showEditor, since the check after it expects the
    // new editor to have English active.
    ASSERT_TRUE (cantabel::test::languageFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (cantabel::test::languageFile().replaceWithText ("en"));
    auto& view = showEditor().orchestrateView;
    ASSERT_TRUE (englishActive());
    // Adds one failure per leftover text and goes on, so a single run lists them together.
    const auto walk = [] (juce::Component& c)
    {
        for (const auto& f : cantabel::test::spanishLeftovers (c))
            ADD_FAILURE() << f;
    };
    // triggerClick posts the click instead of running it, so the message loop has to run briefly
    // before the result can be inspected.
    const auto press = [] (juce::Button& b)
    {
        b.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    };

    // The dialog, walked while it is open, then answered.
    press (view.importButton);
    ASSERT_TRUE (runUntil ([] { return juce::Component::getNumCurrentlyModalComponents() > 0; }));
    auto* dialog = juce::Component::getCurrentlyModalComponent (0);
    ASSERT_NE (dialog, nullptr);
    walk (*dialog);
    // Answers the dialog that is already open. answerNextDialog would have answered it on opening
    // and left no time to walk it.
    ASSERT_TRUE (fileChooserTesting::answerOpenDialog (midiFixture ("pistas_bateria.mid")));
    ASSERT_TRUE (runUntil ([&] { return processor.melody.notes.size() == 12u; }));
    walk (view);

    // The capture button appears twice so that both its running and its stopped text are walked.
    // The edit toggle comes first because capturing disables it.
    for (auto* b : std::initializer_list<juce::Button*>{ &view.editBaseToggle, &view.captureButton, &view.captureButton,
                                                         &view.playButton })
    {
        press (*b);
        walk (view);
    }
    // Leaves the roll with neither a drag provider nor notes and refreshes it, so the texts of
    // that empty state are walked too.
    view.roll.dragFiles = nullptr;
    processor.melody.notes.clear();
    view.refreshRoll();
    walk (view);
}
