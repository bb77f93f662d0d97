/*
 * Drives the instrument's editor in a desktop window and checks its texts, its preset list and its
 * effect on the processor. The fixture gives every test a fresh processor whose default bank
 * search finds nothing, so a window opens without sounds until the test loads a bank. Tests act on
 * the widgets or call the editor's handlers directly, and pump the message loop with runUntil
 * where a result arrives later. The language choice lives in a file and in a switch outside the
 * processor, so the fixture resets both to keep one test's language out of the next.
 */
#include "TestSupport.h"
#include "editor/EditorWindowSupport.h"

#include "platform/SystemPaths.h"
#include "plugins/instrument/InstrumentStatus.h"
#include "plugins/instrument/InstrumentTexts.h"
#include "plugins/instrument/TembrelAudioProcessorEditor.h"
#include "sound/libbase/DownloadServer.h"

#include <gtest/gtest.h>

namespace
{
using mirelune::TembrelAudioProcessor;
using mirelune::TembrelAudioProcessorEditor;
using namespace cantabel::test;

const char* const timGm = "/usr/share/sounds/sf2/TimGM6mb.sf2";

class InstrumentEditorTest : public MessageLoopTest
{
protected:
    void SetUp() override
    {
        // A skip here leaves the three pointers null and TearDown still runs, so whatever it does
        // has to cope with null.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display; scripts/test.sh runs the tests under Xvfb";
        ignoreXErrorsAsTheStandaloneDoes();
        // The tests compare exact texts, and a window opened without a language file comes up in
        // Spanish. A file left by an earlier run would change that.
        mirelune::languageFilePath().deleteFile();
        processor = std::make_unique<TembrelAudioProcessor>();
        // An empty File stands for "nothing found". Without it, a bank installed on the machine
        // could load and the checks for a missing bank would depend on where they run.
        processor->defaultBankSearch = [] { return juce::File(); };
    }

    void TearDown() override
    {
        // A JUCE editor calls back into its processor when it is destroyed, so the window and
        // editor go first.
        closeWindow();
        processor.reset();
        mirelune::languageFilePath().deleteFile();
        mirelune::setEnglishActive (false);
    }

    // The reference is good only until closeWindow. Call closeWindow before showing a second
    // editor, because the old window still points at the old one.
    TembrelAudioProcessorEditor& showEditor()
    {
        editor.reset (dynamic_cast<TembrelAudioProcessorEditor*> (processor->createEditor()));
        window = std::make_unique<juce::DocumentWindow> ("Mirelune window test", juce::Colours::black, 0);
        // The window only borrows the editor, which stays owned by its unique_ptr. The true makes
        // the window fit the editor, so the editor keeps the size it chose.
        window->setContentNonOwned (editor.get(), true);
        window->setTopLeftPosition (20, 20);
        window->setVisible (true);
        EXPECT_TRUE (runUntil ([&] { return editor->isShowing() && editor->getPeer() != nullptr; }));
        return *editor;
    }

    // The window goes first because it holds a plain reference to content it doesn't own. A second
    // call does nothing, so a test may close the window itself before TearDown does.
    void closeWindow()
    {
        window.reset();
        editor.reset();
    }

    void shoot (const juce::String& name)
    {
        // The condition never holds, so this just pumps messages for the whole time limit and lets
        // pending repaints and updates happen before the snapshot.
        runUntil ([] { return false; }, 100);
        EditorWindowTest::save (editor->createComponentSnapshot (editor->getLocalBounds()), name);
    }

    // triggerClick only posts the click, and the handler runs later from the message loop. The
    // handler is therefore wrapped to record that it ran, then put back, since the wrapper refers
    // to locals of this call. The button needs a handler already: calling an empty one throws.
    void press (juce::Button& button)
    {
        bool clicked = false;
        auto previous = button.onClick;
        button.onClick = [&]
        {
            clicked = true;
            previous();
        };
        button.triggerClick();
        EXPECT_TRUE (runUntil ([&] { return clicked; }));
        button.onClick = previous;
    }

    // Saves through the test fixture that owns the screenshot folder.
    struct EditorWindowTest : cantabel::test::EditorWindowTest
    {
        using cantabel::test::EditorWindowTest::save;
    };

    // Members are destroyed in reverse order, so window, editor, processor is also the order if
    // TearDown has not emptied them.
    std::unique_ptr<TembrelAudioProcessor> processor;
    std::unique_ptr<TembrelAudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
};

TEST_F (InstrumentEditorTest, LoadsABankThroughItsButtonAndListsThePresets)
{
    auto& e = showEditor();
    EXPECT_EQ (e.getWidth(), 760);
    EXPECT_EQ (e.getHeight(), 440);
    // With no bank the box still holds one placeholder entry, so the count alone does not tell an
    // empty instrument from a bank with one preset; the disabled state does.
    EXPECT_EQ (e.presetBox.getNumItems(), 1);
    EXPECT_EQ (e.presetBox.getItemText (0), juce::String ("Preset 0"));
    EXPECT_FALSE (e.presetBox.isEnabled());
    EXPECT_EQ (e.statusLabel.getText(),
               juce::String ("Sin sonidos: pulsa \"Descargar sonidos\" (o carga un .sf2 o .sfz tuyo)"));
    EXPECT_EQ (e.statusLabel.findColour (juce::Label::textColourId), juce::Colour (0xffeb6e5a));
    EXPECT_TRUE (e.downloadButton.isVisible());
    EXPECT_EQ (e.downloadButton.getButtonText(), juce::String ("Descargar sonidos"));
    shoot ("mirelune-sin-banco-es");

    // The chooser as the button makes it; a cancel and a folder change nothing.
    juce::String title;
    juce::File initial;
    e.chooserOpened = [&] (const juce::String& t, const juce::File& f)
    {
        title = t;
        initial = f;
    };
    // The press covers only the opening of the chooser. The choice itself is fed to bankFileChosen
    // below, so no file dialog has to be operated.
    press (e.loadButton);
    EXPECT_EQ (title, juce::String ("Selecciona un banco de sonido (.sf2 o .sfz)"));
    EXPECT_EQ (initial, platform::documentsFolder());
    e.bankFileChosen (juce::File());
    e.bankFileChosen (juce::File ("/usr/share/sounds/sf2"));
    EXPECT_FALSE (processor->hasBank());

    e.bankFileChosen (juce::File (timGm));
    ASSERT_TRUE (processor->hasBank());
    const int programs = processor->getNumPrograms();
    EXPECT_EQ (e.presetBox.getNumItems(), programs);
    EXPECT_TRUE (e.presetBox.isEnabled());
    EXPECT_EQ (e.statusLabel.getText(),
               "TimGM6mb.sf2" + juce::String::fromUTF8 ("  •  ") + juce::String (programs) + " instrumentos");

    // The box chooses the preset; a MIDI program change shows in the box.
    e.presetBox.setSelectedId (41, juce::sendNotificationSync);
    EXPECT_EQ (processor->getCurrentProgram(), 40);
    processor->prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (1, 73), 0);
    processor->processBlock (buffer, midi);
    EXPECT_TRUE (runUntil ([&] { return e.presetBox.getSelectedId() == processor->getCurrentProgram() + 1; }));
    // This gives the wait above its meaning: had the program change been ignored, box id 41 and
    // program 40 would already agree and the wait would pass at once.
    EXPECT_NE (processor->getCurrentProgram(), 40);
    shoot ("mirelune-con-banco-es");

    // A broken file leaves the bank and says why in red.
    auto broken = makeTempFolder ("mirelune-editor").getChildFile ("roto.sf2");
    // Four bytes: the right opening tag and nothing behind it, so a check of the tag alone would
    // not reject it.
    broken.replaceWithText ("RIFF");
    e.bankFileChosen (broken);
    EXPECT_EQ (e.statusLabel.getText(), juce::String ("El archivo no es un SoundFont valido (.sf2)."));
    EXPECT_EQ (processor->currentBankName(), juce::String ("TimGM6mb.sf2"));
    broken.getParentDirectory().deleteRecursively();
}

// Builds its own small sfz library: four presets in nested folders that share one generated tone.
// Needs sox to make the tone.
TEST_F (InstrumentEditorTest, APickedSfzFileListsItsFoldersPresetsAndPlays)
{
    if (!juce::File ("/usr/bin/sox").existsAsFile())
        GTEST_SKIP() << "sox is not installed";
    const auto folder = makeTempFolder ("mirelune-editor-sfz");
    juce::ChildProcess sox;
    const auto tone = folder.getChildFile ("tono.wav");
    // One second of 440 Hz, which is MIDI key 69. With pitch_keycenter=69 below, key 69 plays it
    // unshifted.
    ASSERT_TRUE (sox.start (juce::StringArray{ "/usr/bin/sox", "-n", "-r", "44100", "-b", "16", tone.getFullPathName(),
                                               "synth", "1", "sine", "440" }));
    sox.waitForProcessToFinish (30000);
    ASSERT_TRUE (tone.existsAsFile());
    for (const auto* name : { "Cuerdas/Violines.sfz", "Cuerdas/Violas.sfz", "Maderas/Flauta.sfz", "Trompas.sfz" })
    {
        const auto f = folder.getChildFile (name);
        f.getParentDirectory().createDirectory();
        // The sample path is relative to each preset's own folder: "tono.wav" for Trompas.sfz, but
        // one level up for Maderas/Flauta.sfz.
        f.replaceWithText ("<region> sample=" + tone.getRelativePathFrom (f.getParentDirectory()) +
                           " pitch_keycenter=69\n");
    }

    auto& e = showEditor();
    e.bankFileChosen (folder.getChildFile ("Maderas/Flauta.sfz"));
    // The picked file's folder is the bank, the file its preset.
    ASSERT_EQ (e.presetBox.getNumItems(), 1);
    // A file in the top folder brings in the subfolders as well, hence four presets where the pick
    // inside Maderas gave one.
    e.bankFileChosen (folder.getChildFile ("Trompas.sfz"));
    ASSERT_EQ (e.presetBox.getNumItems(), 4);
    // Names are paths below the bank's folder without the extension, in alphabetical order: Violas
    // comes before Violines although it was written second.
    const juce::StringArray names = { "Cuerdas/Violas", "Cuerdas/Violines", "Maderas/Flauta", "Trompas" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (e.presetBox.getItemText (i), names[i]);
    EXPECT_TRUE (runUntil ([&] { return e.presetBox.getSelectedId() == 4; }));
    shoot ("mirelune-sfz-carpeta");
    // The open list, a window of its own on the desktop.
    const int before = juce::Desktop::getInstance().getNumComponents();
    // The list opens as an extra desktop component some time after this call, so its arrival is
    // seen by the count going above the one taken before.
    e.presetBox.showPopup();
    ASSERT_TRUE (runUntil ([&] { return juce::Desktop::getInstance().getNumComponents() > before; }));
    runUntil ([] { return false; }, 300);
    auto* list = juce::Desktop::getInstance().getComponent (juce::Desktop::getInstance().getNumComponents() - 1);
    EditorWindowTest::save (list->createComponentSnapshot (list->getLocalBounds()), "mirelune-sfz-lista");
    juce::PopupMenu::dismissAllActiveMenus();
    runUntil ([&] { return juce::Desktop::getInstance().getNumComponents() == before; });

    // Its notes sound once the reader has decoded the preset.
    ASSERT_TRUE (runUntil ([&] { return !processor->bankInUse()->presetZones (3).empty(); }));
    processor->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    float peak = 0.0f;
    for (int i = 0; i < 8; ++i)
    {
        processor->processBlock (buffer, midi);
        // The note-on goes into the first block only; left in the buffer, it would strike the note
        // again in each block. Eight blocks of 512 samples are about 93 ms at 44.1 kHz.
        midi.clear();
        peak = juce::jmax (peak, buffer.getMagnitude (0, 0, 512));
    }
    EXPECT_GT (peak, 0.01f);
    closeWindow();
    folder.deleteRecursively();
}

// Language ids seen here: 1 is selected when no language file exists, 2 stores "es" and 3 stores
// "en". A choice is written at once but read when an editor is next created.
TEST_F (InstrumentEditorTest, LanguageChoiceAppliesToTheNextWindow)
{
    {
        juce::String error;
        ASSERT_TRUE (processor->loadInstrumentBank (timGm, error));
    }
    auto& e = showEditor();
    EXPECT_EQ (e.languageBox.getSelectedId(), 1);
    e.languageBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (mirelune::languageFilePath().loadFileAsString(), juce::String ("en\r\n"));
    // The notice is in the language just chosen, while the rest of the open window stays in the
    // old one.
    EXPECT_EQ (e.statusLabel.getText(),
               juce::String ("Close and reopen the window (or restart the app) to apply the language."));
    // This window keeps its language.
    EXPECT_EQ (e.loadButton.getButtonText(), juce::String ("Cargar SoundFont..."));

    closeWindow();
    // The processor outlives the window, so the bank loaded at the start is still there and the
    // status line shows its instrument count.
    auto& english = showEditor();
    EXPECT_EQ (english.languageBox.getSelectedId(), 3);
    EXPECT_EQ (english.loadButton.getButtonText(), juce::String ("Load SoundFont..."));
    EXPECT_EQ (english.knobs[2].label.getText(), juce::String ("Release"));
    EXPECT_TRUE (english.statusLabel.getText().endsWith (" instruments"));
    shoot ("mirelune-con-banco-en");

    processor = std::make_unique<TembrelAudioProcessor>();
    processor->defaultBankSearch = [] { return juce::File(); };
    closeWindow();
    auto& bare = showEditor();
    EXPECT_EQ (bare.statusLabel.getText(),
               juce::String ("No sounds: press \"Download sounds\" (or load your own .sf2 or .sfz)"));
    EXPECT_EQ (bare.presetBox.getTextWhenNothingSelected(), juce::String ("No SoundFont loaded"));
    shoot ("mirelune-sin-banco-en");

    bare.languageBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (mirelune::languageFilePath().loadFileAsString(), juce::String ("es\r\n"));
    EXPECT_EQ (bare.statusLabel.getText(),
               juce::String::fromUTF8 (
                   "Cierra y vuelve a abrir la ventana (o reinicia la aplicación) para aplicar el idioma."));
}

TEST_F (InstrumentEditorTest, ComputerKeysPlayAndReleaseTheirNotes)
{
    auto& e = showEditor();
    auto& keys = processor->keyboardState;
    // Calls the handler directly, so the window system never sees a key go down. The release
    // checks below rely on that.
    const auto type = [&] (juce::juce_wchar c) { return e.keyPressed (juce::KeyPress (c, 0, c)); };

    EXPECT_TRUE (type ('a'));
    EXPECT_TRUE (keys.isNoteOn (1, 60));
    EXPECT_TRUE (type ('X'));
    EXPECT_TRUE (type ('a')); // still held: no second note
    // 72 is what 'a' would give after 'X' raised the octave from 4 to 5. The repeat is recognised
    // by the key, not by the note it would now play.
    EXPECT_FALSE (keys.isNoteOn (1, 72));
    EXPECT_EQ (e.heldComputerKeys.size(), 1u);
    // No key is down in the window system, so a key-up releases it.
    e.keyStateChanged (false);
    // The octave is 5 by now, yet 60 is the note that ends: a release must use the note stored at
    // the press, not one worked out again.
    EXPECT_FALSE (keys.isNoteOn (1, 60));
    EXPECT_TRUE (e.heldComputerKeys.empty());

    // The octave stands at 5, so eight steps up would reach 13; it stops at 7. Eight steps down
    // from there stop at 1.
    for (int i = 0; i < 8; ++i)
        type ('x');
    EXPECT_EQ (e.keyboardOctave, 7);
    type ('p');
    EXPECT_TRUE (keys.isNoteOn (1, 111));
    e.keyStateChanged (false);
    for (int i = 0; i < 8; ++i)
        type ('z');
    EXPECT_EQ (e.keyboardOctave, 1);
    type ('a');
    EXPECT_TRUE (keys.isNoteOn (1, 24));
    // False means the key was not used, which lets JUCE offer it to other components.
    EXPECT_FALSE (type ('q'));
    // Closing the window releases what is held.
    closeWindow();
    // keyboardState belongs to the processor, so it can still be read with the editor gone.
    EXPECT_FALSE (keys.isNoteOn (1, 24));

    // The values fit 12 * (octave + 1) plus the key's distance from 'a': 'p' is 15 above, so
    // octave 7 gives 96 + 15 = 111. Upper and lower case count alike, and -1 marks a key without a
    // note.
    EXPECT_EQ (mirelune::computerKeyNote ('p', 7), 111);
    EXPECT_EQ (mirelune::computerKeyNote ('A', 1), 24);
    EXPECT_EQ (mirelune::computerKeyNote ('k', 4), 72);
    EXPECT_EQ (mirelune::computerKeyNote ('1', 4), -1);
}

TEST_F (InstrumentEditorTest, KeysOfTheWindowSystemPlayAndRelease)
{
    // Pointer and keys are the display's own: other tests' windows must not cover this one.
    if (std::getenv ("CANTABEL_OWN_DISPLAY") == nullptr)
        GTEST_SKIP() << "runs as the ctest instrument.WindowSystemKeys, on a display of its own";
    if (!juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "needs xdotool";
    auto& e = showEditor();
    auto& keys = processor->keyboardState;
    // Blocks for up to five seconds without pumping messages, so the editor sees the injected
    // events only in the runUntil that follows.
    const auto run = [] (juce::StringArray command)
    {
        juce::ChildProcess child;
        return child.start (command) && child.waitForProcessToFinish (5000) && child.getExitCode() == 0;
    };
    // A click on the window, as a user's, gives it the window system's focus.
    bool clicked = false;
    e.chooserOpened = [&] (const juce::String&, const juce::File&) { clicked = true; };
    const auto spot = e.loadButton.localPointToGlobal (e.loadButton.getLocalBounds().getCentre());
    ASSERT_TRUE (run ({ "xdotool", "mousemove", juce::String (spot.x), juce::String (spot.y), "click", "1" }));
    EXPECT_TRUE (runUntil ([&] { return clicked; })) << spot.toString();
    // The click landed on a button, so focus is moved to the editor itself; the false below does
    // not accept a focused child.
    e.grabKeyboardFocus();
    ASSERT_TRUE (runUntil ([&] { return e.hasKeyboardFocus (false); }));
    runUntil ([] { return false; }, 200);

    ASSERT_TRUE (run ({ "xdotool", "keydown", "a" }));
    EXPECT_TRUE (runUntil ([&] { return keys.isNoteOn (1, 60); }));
    ASSERT_TRUE (run ({ "xdotool", "keydown", "x" }));
    ASSERT_TRUE (run ({ "xdotool", "keyup", "x" }));
    // The note is expected not to change, so there is no condition to wait for. Pumping for a
    // while gives a wrong release, set off by the key-up of 'x', time to show.
    runUntil ([] { return false; }, 100);
    EXPECT_TRUE (keys.isNoteOn (1, 60)); // still held through the octave change
    EXPECT_EQ (e.keyboardOctave, 5);
    ASSERT_TRUE (run ({ "xdotool", "keyup", "a" }));
    EXPECT_TRUE (runUntil ([&] { return !keys.isNoteOn (1, 60); }));
    EXPECT_FALSE (keys.isNoteOn (1, 72));
}

TEST_F (InstrumentEditorTest, DownloadButtonRunsTheDownloaderAndReportsNoConnection)
{
    // Nothing listens on port 9 of the loopback: the catalogue cannot be fetched.
    ScopedEnv catalogue ("NIVORA_CATALOGO", "http://127.0.0.1:9/bancos.json");
    // The processor was made in SetUp, before the variable was set, so the test depends on the
    // address being read after that.
    auto& e = showEditor();
    auto& d = processor->downloader;
    press (e.downloadButton);
    EXPECT_TRUE (runUntil ([&] { return d.downloadState.load() == 6; }, 20000)) << d.downloadState.load();
    EXPECT_EQ (d.downloadError.load(), 1);
    const auto expected = mirelune::tr (tembrel::cannotReachHostText.c_str());
    // A second wait, because the label follows the downloader's state only when the editor next
    // refreshes.
    EXPECT_TRUE (runUntil ([&] { return e.statusLabel.getText() == expected; })) << e.statusLabel.getText();
    EXPECT_EQ (e.statusLabel.findColour (juce::Label::textColourId), juce::Colour (0xffeb6e5a));
    EXPECT_EQ (e.downloadButton.getButtonText(), juce::String ("Descargar sonidos"));
    EXPECT_FALSE (e.progressBar.isVisible());
    EXPECT_FALSE (processor->hasBank());
}

TEST_F (InstrumentEditorTest, DownloadFailureShowsInTheStatusAndThenTheInfoLine)
{
    auto& e = showEditor();
    auto& d = processor->downloader;
    // The error is stored before the state, so whoever sees state 6, failed, also finds the
    // reason. No download runs here.
    d.downloadError.store (3);
    d.downloadState.store (6);
    EXPECT_TRUE (runUntil (
        [&] {
            return e.statusLabel.getText() ==
                   juce::String ("No hay espacio en el disco: hacen falta unos 1,2 GB libres.");
        }));
    EXPECT_EQ (e.statusLabel.findColour (juce::Label::textColourId), juce::Colour (0xffeb6e5a));
    d.downloadState.store (0);

    // One call of instrumentBankStatusText and its expected text. The byte counts are done and
    // total; progress is a fraction from 0 to 1.
    struct Row
    {
        int state, error;
        int64_t done, total;
        double progress;
        const char* text;
    };
    // Numbers are cut, not rounded: 5 * 1048576 + 3 bytes show as 5 MB, and 0.257 as 25 %, where
    // rounding would give 26.
    const Row rows[] = {
        { 0, 0, 0, 0, 0.0, "" },
        { 2, 0, 5 * 1048576 + 3, 510 * 1048576, 0.0, "Descargando sonidos: 5 / 510 MB" },
        { 3, 0, 0, 0, 0.0, "Comprobando la descarga..." },
        { 4, 0, 0, 0, 0.257, "Instalando los sonidos: 25 %" },
        { 5, 0, 0, 0, 0.0, "Sonidos instalados." },
        { 7, 0, 0, 0, 0.0, "Descarga cancelada." },
        { 6, 4, 0, 0, 0.0, "La descarga se cortó. Vuelve a pulsar \"Descargar sonidos\"." },
        { 6, 6, 0, 0, 0.0, "Lo descargado llegó dañado. Vuelve a pulsar \"Descargar sonidos\"." },
        { 6, 7, 0, 0, 0.0, "No se pudieron instalar los sonidos en la carpeta de Mirelune." },
    };
    for (const auto& r : rows)
        EXPECT_EQ (mirelune::instrumentBankStatusText (r.state, r.error, r.done, r.total, r.progress),
                   juce::String::fromUTF8 (r.text))
            << r.state << "/" << r.error;
}
} // namespace
