/*
 * Checks the sound side of the orchestration view: choosing and loading a bank, setting the sound
 * of a part, and downloading a bank. The view reads a chosen bank in the background, so tests call
 * loadBank or answer the dialog and then poll until bankLoading is false and the status line has
 * its final text. Controls are compared with the sampler in both directions, including after a
 * change of part and after undo. Download texts are tested by writing the downloader's state
 * directly, and the download itself by a loopback server. Files made for a test live in a
 * temporary folder of the fixture.
 */
#include "editor/EditorWindowSupport.h"
#include "editor/FileChooserLauncher.h"
#include "editor/TextWalk.h"
#include "sound/LoopbackServer.h"
#include "sound/SfzFixtures.h"

#include "model/libbase/PartCatalogue.h"
#include "model/libbase/Texts.h"
#include "sound/libsound/BankLookup.h"
#include "sound/libbase/DownloadServer.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using cantabel::test::EditorWindowTest;

// A SoundFont expected on the system. The counts of 136 instruments and 137 blend choices below
// belong to this bank, so another file needs other numbers.
const juce::File timGm ("/usr/share/sounds/sf2/TimGM6mb.sf2");

// The "Sonido" controls and the bank row of "Orquestar" in a real window.
class OrchestrateSoundTest : public EditorWindowTest
{
protected:
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        folder = cantabel::test::makeTempFolder ("cantabel-bank-view");
    }

    // The base class goes first, so the window is taken down before the folder with its bank files
    // is deleted.
    void TearDown() override
    {
        EditorWindowTest::TearDown();
        folder.deleteRecursively();
    }

    // Looks the view up through the editor at each call, because a test may close the window and
    // open another. It needs showEditor to have run.
    OrchestrateView& view() { return editorPtr->orchestrateView; }

    // "Banco…" with the dialog answered by file; waits for the bank read
    // (a small bank may be read and shown between two polls).
    void loadThroughDialog (const juce::File& file)
    {
        // An empty label makes the wait below depend on a message from this load and not on one
        // left by an earlier load.
        view().statusLabel.setText ({}, juce::dontSendNotification);
        fileChooserTesting::answerNextDialog (file);
        press (view().bankButton);
        ASSERT_TRUE (runUntil (
            [&]
            {
                // Needs the dialog closed, the read finished and a final message. The loading text
                // is ruled out because it too is not empty.
                return openFileChooserCount() == 0 && !view().bankLoading() && status().isNotEmpty() &&
                       status() != trString ("Cargando el banco de sonido...");
            },
            30000));
    }

    juce::String status() { return view().statusLabel.getText(); }

    juce::File folder;
};
} // namespace

// Stores made-up downloader values and compares the text the view builds from them; no download
// runs. Texts depend on the state, and for state 6 on the error number as well.
TEST_F (OrchestrateSoundTest, EveryDownloadStateAndErrorShowsItsTextInBothLanguages)
{
    showEditor();
    auto& d = processor.bankDownloader;
    // A null english leaves that row out of the English pass.
    struct Row
    {
        int state, error;
        int64_t done, total;
        double progress;
        const char* spanish;
        const char* english;
    };
    // The numbers test rounding down: one byte short of 501 MB must read 500, and a progress of
    // 0.379 must read 37 %. Errors 5 and 6 share one text, and the unknown error 99 falls back to
    // the text of error 2.
    const Row rows[] = {
        { 0, 0, 0, 0, 0.0, "", "" },
        { 1, 0, 0, 0, 0.0, "Buscando los sonidos en descargas.nivora.example...",
          "Looking for the sounds on descargas.nivora.example..." },
        { 2, 0, 500 * 1048576 + 1048575, 510 * 1048576, 0.98, "Descargando sonidos: 500 / 510 MB",
          "Downloading sounds: 500 / 510 MB" },
        { 3, 0, 0, 0, 0.0, "Comprobando la descarga...", "Checking the download..." },
        { 4, 0, 0, 0, 0.379, "Instalando los sonidos: 37 %", "Installing the sounds: 37 %" },
        { 5, 0, 0, 0, 1.0, "Sonidos instalados.", "Sounds installed." },
        { 7, 0, 0, 0, 0.0, "Descarga cancelada.", "Download cancelled." },
        { 6, 1, 0, 0, 0.0, "No se puede conectar con descargas.nivora.example. Comprueba la conexión a internet.",
          "Cannot connect to descargas.nivora.example. Check your internet connection." },
        { 6, 2, 0, 0, 0.0, "La lista de sonidos de descargas.nivora.example no se entiende. Prueba más tarde.",
          "The sound list from descargas.nivora.example cannot be understood. Try again later." },
        { 6, 3, 0, 0, 0.0, "No hay espacio en el disco: hacen falta unos 1,2 GB libres.",
          "Not enough disk space: about 1.2 GB free is needed." },
        { 6, 4, 0, 0, 0.0, "La descarga se cortó. Vuelve a pulsar \"Descargar sonidos\".", nullptr },
        { 6, 5, 0, 0, 0.0, "Lo descargado llegó dañado. Vuelve a pulsar \"Descargar sonidos\".", nullptr },
        { 6, 6, 0, 0, 0.0, "Lo descargado llegó dañado. Vuelve a pulsar \"Descargar sonidos\".", nullptr },
        { 6, 7, 0, 0, 0.0, "No se pudieron instalar los sonidos en la carpeta de Mirelune.",
          "The sounds could not be installed in Mirelune's folder." },
        { 6, 99, 0, 0, 0.0, "La lista de sonidos de descargas.nivora.example no se entiende. Prueba más tarde.",
          nullptr },
    };
    // The host name is written out in the expected texts, so this fails first and clearly when the
    // constant changes.
    EXPECT_STREQ (tembrel::downloadServerHost, "descargas.nivora.example");
    for (const bool english : { false, true })
    {
        setEnglishActive (english);
        for (const auto& r : rows)
        {
            if (english && r.english == nullptr)
                continue;
            d.downloadError.store (r.error);
            d.bytesDone.store (r.done);
            d.bytesTotal.store (r.total);
            d.downloadProgress.store (r.progress);
            d.downloadState.store (r.state);
            // fromUTF8 is needed because the expected texts contain accented letters, which the
            // plain char constructor of juce::String does not decode.
            EXPECT_EQ (view().bankStatusText(), juce::String::fromUTF8 (english ? r.english : r.spanish))
                << r.state << "/" << r.error << (english ? " en" : " es");
        }
    }
    // The language is switched by a free function and not through the window, so Spanish is put
    // back, and the downloader returns to its idle state.
    setEnglishActive (false);
    d.downloadState.store (0);
}

// Takes the view from having no bank, through a read in progress, to a loaded bank, then checks
// that a broken file and a cancelled dialog leave that bank alone.
TEST_F (OrchestrateSoundTest, ABankChosenInTheDialogLoadsOffTheMessageThreadAndFillsTheBoxes)
{
    ASSERT_TRUE (timGm.existsAsFile());
    // Removed before the window is built, so the view starts in its state without a bank.
    processor.sampler.installBank (nullptr);
    showEditor();
    auto& v = view();
    // No bank: the preset box is off and says so.
    EXPECT_FALSE (v.presetBox.isEnabled());
    EXPECT_EQ (v.presetBox.getNumItems(), 0);
    EXPECT_EQ (v.presetBox.getText(), "");
    EXPECT_EQ (v.presetBox.getTextWhenNoChoicesAvailable(), trString ("Sin SoundFont"));
    // The entry for no blend is there even without a bank. That is why this box later holds one
    // item more than the preset box.
    EXPECT_EQ (v.layerBox.getNumItems(), 1);
    EXPECT_EQ (v.layerBox.getItemText (0), trString ("Ningún timbre"));
    EXPECT_TRUE (v.downloadButton.isVisible());

    // While the read runs the bank button is off and the bar turns in its place.
    v.loadBank (timGm.getFullPathName());
    // The message loop does not run between loadBank and these checks, so they see what the call
    // itself set up.
    EXPECT_TRUE (v.bankLoading());
    EXPECT_FALSE (v.bankButton.isEnabled());
    EXPECT_FALSE (v.bankButton.isVisible());
    EXPECT_TRUE (v.downloadProgressBar.isVisible());
    EXPECT_EQ (v.downloadProgressBar.getBounds().getX(), v.bankButton.getBounds().getX());
    // A value outside 0 to 1 makes the JUCE progress bar show an endless animation instead of a
    // percentage, as the length of the read is not known.
    EXPECT_EQ (v.downloadProgress, -1.0);
    EXPECT_FALSE (processor.sampler.hasBank());
    ASSERT_TRUE (runUntil ([&] { return !v.bankLoading(); }, 30000));

    EXPECT_EQ (status(), trString ("Banco: ") + "TimGM6mb.sf2" + trString (" · ") + "136" + trString (" instrumentos"));
    EXPECT_TRUE (v.bankButton.isVisible() && v.bankButton.isEnabled());
    EXPECT_FALSE (v.downloadProgressBar.isVisible());
    EXPECT_EQ (v.bankButton.getButtonText(), "TimGM6mb.sf2");
    // The button has room for the file name; the tooltip carries the full path.
    EXPECT_EQ (v.bankButton.getTooltip(), timGm.getFullPathName());
    ASSERT_EQ (v.presetBox.getNumItems(), 136);
    EXPECT_TRUE (v.presetBox.isEnabled());
    // Samples the first, a middle and the last of the 136 presets, indices 0 to 135.
    for (int i : { 0, 40, 135 })
        EXPECT_EQ (v.presetBox.getItemText (i), processor.sampler.presetName (i));
    // Preset i sits at item i + 1 here, after the entry for no blend: 1 + 136 = 137.
    ASSERT_EQ (v.layerBox.getNumItems(), 137);
    EXPECT_EQ (v.layerBox.getItemText (1), processor.sampler.presetName (0));
    // Ids are the program number plus one, since JUCE uses id 0 for no selection; program 0 is
    // selected as id 1.
    EXPECT_EQ (v.presetBox.getSelectedId(), processor.sampler.partProgram (v.shownPart) + 1);
    EXPECT_EQ (v.layerBox.getSelectedId(), 1);

    // A truncated SoundFont through the dialog: the reader's reason, and the bank stays.
    const auto loaded = processor.sampler.currentBank();
    juce::MemoryBlock head;
    ASSERT_TRUE (timGm.loadFileAsData (head));
    // Keeps the genuine first 5000 bytes, so the file begins like a SoundFont but its contents
    // break off.
    head.setSize (5000);
    const auto cut = folder.getChildFile ("cortado.sf2");
    ASSERT_TRUE (cut.replaceWithData (head.getData(), head.getSize()));
    loadThroughDialog (cut);
    const auto reason = processor.sampler.statusText();
    EXPECT_TRUE (reason.isNotEmpty());
    // The sampler's reason is passed through the translation table too, so the expected text has
    // to do the same.
    EXPECT_EQ (status(), trString ("No se pudo cargar el banco:") + " " + trString (reason.toRawUTF8()));
    // Compares the bank objects themselves: the old bank must have stayed in place, not have been
    // read again.
    EXPECT_EQ (processor.sampler.currentBank(), loaded);
    EXPECT_EQ (v.presetBox.getNumItems(), 136);
    EXPECT_EQ (v.bankButton.getButtonText(), "TimGM6mb.sf2");

    // A cancelled dialog changes nothing.
    const auto before = status();
    // loadThroughDialog is not used here: it clears the status and waits for a new one, but a
    // cancelled dialog leaves no message.
    fileChooserTesting::answerNextDialog (juce::File());
    press (v.bankButton);
    ASSERT_TRUE (runUntil ([] { return openFileChooserCount() == 0; }));
    EXPECT_FALSE (v.bankLoading());
    EXPECT_EQ (status(), before);
    cut.deleteFile();
}

// Picking one .sfz stands for its folder: the other .sfz beside it becomes a preset as well.
TEST_F (OrchestrateSoundTest, AnSfzFileChosenLoadsItsWholeFolder)
{
    const auto bank = folder.getChildFile ("Orquesta propia");
    ASSERT_TRUE (cantabel::test::writeTone (bank.getChildFile ("Muestras/La4.wav"), 44100, { "440" }, 0.5));
    // Both instruments play the same 440 Hz sample, found by a path relative to the .sfz. Key 69
    // is the A of that pitch and key 57 the A an octave lower, so the two files differ in tuning.
    ASSERT_TRUE (
        bank.getChildFile ("cuerdas.sfz").replaceWithText ("<region> sample=Muestras/La4.wav pitch_keycenter=69"));
    ASSERT_TRUE (
        bank.getChildFile ("metales.sfz").replaceWithText ("<region> sample=Muestras/La4.wav pitch_keycenter=57"));
    showEditor();
    loadThroughDialog (bank.getChildFile ("metales.sfz"));
    ASSERT_NE (processor.sampler.currentBank(), nullptr) << processor.sampler.statusText();
    // The bank is identified by the folder, not by the file that was picked.
    EXPECT_EQ (processor.sampler.currentBank()->path, bank.getFullPathName());
    EXPECT_EQ (processor.sampler.presetCount(), 2);
    ASSERT_EQ (view().presetBox.getNumItems(), 2);
    // Presets come in name order and are named after the file without its extension; picking
    // metales.sfz does not move it to the front.
    EXPECT_EQ (view().presetBox.getItemText (0), "cuerdas");
    EXPECT_EQ (view().presetBox.getItemText (1), "metales");
    EXPECT_EQ (status(),
               trString ("Banco: ") + "Orquesta propia" + trString (" · ") + "2" + trString (" instrumentos"));
}

// Moves each sound control of one part and reads the result back from the sampler, then changes
// part and returns, and finally undoes the steps and refreshes the view.
TEST_F (OrchestrateSoundTest, PresetBlendArticulationAndMasterSlidersReachTheSampler)
{
    // Loaded on the sampler directly and before the window opens, so there is no background read
    // to wait for.
    ASSERT_TRUE (processor.sampler.loadSoundBank (timGm.getFullPathName()));
    showEditor();
    auto& v = view();
    auto& sampler = processor.sampler;
    v.partBox.setSelectedId (13, juce::sendNotificationSync); // part 12
    ASSERT_EQ (v.shownPart, 12);
    // The size before the edits, compared further down to show that they did push undo steps.
    const auto history = processor.undoHistory.size();

    // Id 41 is program 40. The status line counts parts from 1, so part index 12 is written as 13.
    v.presetBox.setSelectedId (41, juce::sendNotificationSync);
    EXPECT_EQ (sampler.partProgram (12), 40);
    EXPECT_EQ (status(), trString ("Pista ") + "13: " + sampler.presetName (40));
    EXPECT_EQ (processor.lastUndoDescription(), trString ("instrumento"));

    // Set before a blend is chosen, so the choice below has to pick up the 0.4 already on the
    // slider.
    v.layerMixSlider.setValue (0.4, juce::sendNotificationSync);
    v.layerBox.setSelectedId (50, juce::sendNotificationSync);
    // Ids in this box are the program plus two, because id 1 means no blend: 50 gives 48, and 1
    // gives -1.
    EXPECT_EQ (sampler.partLayerProgram (12), 48);
    EXPECT_FLOAT_EQ (sampler.partLayerMix (12), 0.4f);
    EXPECT_EQ (processor.lastUndoDescription(), "morph");
    // "Ningún timbre" removes the blend; so does a mix of 0.
    v.layerBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (sampler.partLayerProgram (12), -1);
    v.layerBox.setSelectedId (50, juce::sendNotificationSync);
    EXPECT_EQ (sampler.partLayerProgram (12), 48);
    v.layerMixSlider.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (sampler.partLayerProgram (12), -1);
    // Raising the mix from 0 brings the blend back with the choice still in the box. The check
    // comes later, when part 12 is shown again with id 50 and 0.7.
    v.layerMixSlider.setValue (0.7, juce::sendNotificationSync);

    ASSERT_EQ (v.articulationBox.getNumItems(), 8);
    EXPECT_EQ (v.articulationBox.getItemText (2), "staccato");
    EXPECT_EQ (v.articulationBox.getItemText (5), trString ("vibrato"));
    // Id 3 is the item at index 2, "staccato", and reaches the sampler as articulation 2.
    v.articulationBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (sampler.partArticulation (12), 2);
    EXPECT_EQ (status(), partLabel (12) + trString (": articulacion ") + "staccato");
    EXPECT_EQ (processor.lastUndoDescription(), trString ("articulación"));

    // Another part shows its own sound; coming back shows this one's.
    v.partBox.setSelectedId (1, juce::sendNotificationSync);
    // The boxes must now follow part 0; if they kept the values of part 12, ids 41 and 50 would
    // still be selected.
    EXPECT_EQ (v.presetBox.getSelectedId(), sampler.partProgram (0) + 1);
    EXPECT_EQ (v.layerBox.getSelectedId(), 1);
    v.partBox.setSelectedId (13, juce::sendNotificationSync);
    EXPECT_EQ (v.presetBox.getSelectedId(), 41);
    EXPECT_EQ (v.layerBox.getSelectedId(), 50);
    EXPECT_DOUBLE_EQ (v.layerMixSlider.getValue(), 0.7);
    EXPECT_EQ (v.articulationBox.getSelectedId(), 3);

    // The master sliders set the sampler and push no undo step.
    const auto steps = processor.undoHistory.size();
    EXPECT_GT (steps, history);
    v.reverbSlider.setValue (0.5, juce::sendNotificationSync);
    v.volumeSlider.setValue (1.5, juce::sendNotificationSync);
    v.releaseSlider.setValue (0.3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (sampler.reverbMix.load(), 0.5f);
    EXPECT_FLOAT_EQ (sampler.masterGain.load(), 1.5f);
    EXPECT_FLOAT_EQ (sampler.articulation.load(), 0.3f);
    EXPECT_EQ (processor.undoHistory.size(), steps);

    // An undo brings the part's sound back to the controls.
    while (processor.undo())
    {
    }
    // The undo ran on the processor without going through the view, so the controls have to be
    // told to read the values again.
    v.refreshFromProcessor();
    EXPECT_EQ (v.presetBox.getSelectedId(), sampler.partProgram (12) + 1);
    // The slider holds a double and the sampler a float, hence the cast before comparing.
    EXPECT_FLOAT_EQ ((float) v.releaseSlider.getValue(), sampler.articulation.load());
}

// A real download from a loopback server that trickles the archive, so that
// every state shows; the installed bank is loaded once.
TEST_F (OrchestrateSoundTest, ADownloadShowsEachStateAndLoadsTheInstalledBankOnce)
{
    // Starts without an installed bank, so that what is found there at the end came from this
    // download. The folder is removed again when the test ends.
    const auto root = bankRootFolder();
    root.deleteRecursively();
    const auto served = folder.getChildFile ("served");
    const auto source = folder.getChildFile ("fuente");
    ASSERT_TRUE (served.createDirectory());
    ASSERT_TRUE (cantabel::test::writeTone (source.getChildFile ("Muestras/La4.wav"), 44100, { "440" }, 3.0));
    ASSERT_TRUE (source.getChildFile ("Cuerdas").createDirectory());
    // The sample path climbs out of its folder, so the instrument loads only if the archive's
    // folder layout survives installation.
    ASSERT_TRUE (source.getChildFile ("Cuerdas/violines.sfz")
                     .replaceWithText ("<region> sample=../Muestras/La4.wav pitch_keycenter=69"));
    const auto zip = served.getChildFile ("bank.zip");
    // The arguments after the archive path pair the name inside the archive with the file to pack.
    cantabel::test::toolOutput (
        { "/usr/bin/python3", juce::File (CANTABEL_TEST_DATA).getChildFile ("download/make_zip.py").getFullPathName(),
          zip.getFullPathName(),
          "Cuerdas/violines.sfz=" + source.getChildFile ("Cuerdas/violines.sfz").getFullPathName(),
          "Muestras/La4.wav=" + source.getChildFile ("Muestras/La4.wav").getFullPathName() });
    ASSERT_TRUE (zip.existsAsFile());
    // sha256sum prints the hash, spaces and the file name; the part before the first space is the
    // hash.
    const auto sha = cantabel::test::toolOutput ({ "/usr/bin/sha256sum", zip.getFullPathName() })
                         .upToFirstOccurrenceOf (" ", false, false);
    cantabel::test::LoopbackServer server;
    ASSERT_TRUE (server.start (served));
    // Written after the server has started because it contains the server's address. Hash and size
    // come from the real archive, while the slow path makes the transfer last long enough to be
    // observed.
    served.getChildFile ("bancos.json")
        .replaceWithText ("{\"bancos\": [{\"id\": \"nivora-orquesta\", \"version\": 1, \"url\": \"" +
                          server.address ("slow/bank.zip?ms=15") +
                          "\", \"carpeta\": \"Nivora Orquesta\", \"sha256\": \"" + sha +
                          "\", \"bytes\": " + juce::String (zip.getSize()) + "}]}");
    // Set before the window is built and the button pressed, and kept until the end of the test,
    // so the download reads its catalogue from the loopback server.
    const cantabel::test::ScopedEnv catalogue ("NIVORA_CATALOGO", server.address ("files/bancos.json").toRawUTF8());
    const cantabel::test::ScopedEnv noSkip ("MIRELUNE_SIN_DESCARGADOS", nullptr);

    processor.sampler.installBank (nullptr);
    showEditor();
    auto& v = view();
    EXPECT_EQ (v.downloadButton.getButtonText(), trString ("Descargar sonidos"));
    press (v.downloadButton);
    // The same button now cancels, so pressing it a second time would end the download.
    EXPECT_EQ (v.downloadButton.getButtonText(), trString ("Cancelar descarga"));

    std::set<int> states;
    // barInPlace starts true and one bad sample makes it false; downloadingText starts false and
    // one good sample makes it true.
    bool barInPlace = true, downloadingText = false;
    const auto installed = trString ("Sonidos instalados.") + "  " + trString ("Banco: ");
    const auto until = juce::Time::getMillisecondCounter() + 60000;
    // Ends on the final message or after 60 seconds; the assertion after the loop tells the two
    // apart.
    while (!status().startsWith (installed) && juce::Time::getMillisecondCounter() < until)
    {
        // Short slices of 5 ms give brief states a chance to be sampled between two turns.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        const int state = processor.bankDownloader.downloadState.load();
        // Samples count only while the worker runs and the bar is shown, so moments before the
        // view reacts to a start or an end do not spoil barInPlace.
        if (processor.bankDownloader.isThreadRunning() && state >= 1 && state <= 4 && v.downloadProgressBar.isVisible())
        {
            states.insert (state);
            barInPlace = barInPlace && !v.bankButton.isVisible();
            downloadingText = downloadingText || status().startsWith (trString ("Descargando sonidos:"));
        }
    }
    ASSERT_TRUE (status().startsWith (installed)) << status();
    // Only the transfer is required, because the server slows it down; the other states may pass
    // between two samples.
    EXPECT_TRUE (states.count (2)) << states.size();
    EXPECT_TRUE (barInPlace);
    EXPECT_TRUE (downloadingText);
    const auto bankFolder = root.getChildFile ("Nivora Orquesta");
    EXPECT_EQ (status(), installed + "Nivora Orquesta" + trString (" · ") + "1" + trString (" instrumentos"));
    const auto loaded = processor.sampler.currentBank();
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->path, bankFolder.getFullPathName());
    // The label changes with a later update of the view than the status text, so it is polled.
    EXPECT_TRUE (
        runUntil ([&] { return v.downloadButton.getButtonText() == trString ("Volver a descargar sonidos"); }));
    EXPECT_TRUE (v.bankButton.isVisible());
    EXPECT_FALSE (v.downloadProgressBar.isVisible());

    // Later polls and a window built after the download load nothing again.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    // The same bank object after more polling shows that the finished download was not loaded a
    // second time.
    EXPECT_EQ (processor.sampler.currentBank(), loaded);
    // The reference v belongs to the window closed here and must not be used below; the checks go
    // through view() to reach the new one.
    closeWindow();
    showEditor();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    EXPECT_FALSE (view().bankLoading());
    EXPECT_EQ (processor.sampler.currentBank(), loaded);
    EXPECT_EQ (view().presetBox.getNumItems(), 1);
    root.deleteRecursively();
}

// With English active, the sound and export controls and the texts their
// actions leave show no Spanish text of the table.
TEST_F (OrchestrateSoundTest, TextWalkOfTheSoundAndExportTextsWithEnglishActive)
{
    // The file is written before the editor is built, as the window is expected to come up in
    // English.
    ASSERT_TRUE (cantabel::test::languageFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (cantabel::test::languageFile().replaceWithText ("en"));
    processor.sampler.installBank (nullptr);
    showEditor();
    ASSERT_TRUE (englishActive());
    auto& v = view();
    // Puts the step name in front of each leftover, because the same view is walked many times.
    const auto walk = [&] (const char* step)
    {
        for (const auto& f : cantabel::test::spanishLeftovers (v))
            ADD_FAILURE() << step << ": " << f;
    };
    walk ("no bank");
    v.loadBank (timGm.getFullPathName());
    // Walked straight after the call, while the texts of a read in progress are still showing.
    walk ("reading");
    ASSERT_TRUE (runUntil ([&] { return !v.bankLoading(); }, 30000));
    EXPECT_TRUE (status().startsWith ("Bank: TimGM6mb.sf2")) << status();
    walk ("bank loaded");

    const juce::File cut = folder.getChildFile ("cortado.sf2");
    // Four bytes, the opening tag of a RIFF file and nothing after it, are enough to make the load
    // fail with a message.
    ASSERT_TRUE (cut.replaceWithText ("RIFF"));
    loadThroughDialog (cut);
    EXPECT_TRUE (status().startsWith ("The bank could not be loaded: ")) << status();
    walk ("bad bank");

    auto& d = processor.bankDownloader;
    // Error 6 is left out because it shows the same text as error 5.
    for (const int error : { 1, 2, 3, 4, 5, 7 })
    {
        d.downloadError.store (error);
        d.downloadState.store (6);
        // The view picks up the stored state by itself, so the test waits until its status line
        // matches the text for that error.
        ASSERT_TRUE (runUntil ([&] { return status() == v.bankStatusText(); }));
        walk ("download failed");
        // Going back to the idle state and letting the loop run gives the view time to see a new
        // failure in the next round, not a continued one.
        d.downloadState.store (0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    }
    juce::StringArray files;
    // Nothing has been generated, so the provider must refuse and leave its reason in the status
    // line.
    EXPECT_FALSE (v.dragAllButton.filesProvider (files));
    EXPECT_EQ (status(), "Press Generate first");
    press (v.reaperButton);
    walk ("nothing generated");
    cut.deleteFile();
}
