/*
 * Takes an OrchestrateView through its exports, project files and WAV rendering, and judges the
 * outcome by the status line and the files on disk. A typical test calls showEditor(), then
 * generatePiece(), then answerThroughDialog(), which sets the chooser's answer, presses the button
 * and deals with a replace question. The processor outlives the window, so a test can close it,
 * change the processor's state and open another. Files chosen in a dialog go to a temporary
 * folder, while orquesta.mid and its companions go to exportFolder().
 */
#include "editor/EditorWindowSupport.h"
#include "editor/FileChooserLauncher.h"
#include "export/MidoReader.h"

#include "export/ExportFolder.h"
#include "export/WavRenderJob.h"
#include "model/libbase/Texts.h"

#include <gtest/gtest.h>

namespace
{
using cantabel::test::EditorWindowTest;

// The WAV tests load this bank from the system and fail at once if it cannot be loaded.
const juce::File timGm ("/usr/share/sounds/sf2/TimGM6mb.sf2");

// "Llevar al DAW" and the project files of "Orquestar" in a real window,
// every dialog answered through the chooser's test hook.
class OrchestrateExportTest : public EditorWindowTest
{
protected:
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        folder = cantabel::test::makeTempFolder ("cantabel-export-view");
    }

    // The base goes first, so the folder is still there while the window is torn down.
    void TearDown() override
    {
        EditorWindowTest::TearDown();
        folder.deleteRecursively();
    }

    // Looked up through editorPtr on every call. A reference kept from before closeWindow() is
    // stale, so tests call view() again after reopening.
    OrchestrateView& view() { return editorPtr->orchestrateView; }
    juce::String status() { return view().statusLabel.getText(); }

    // Needs showEditor() first, since both steps go through the editor: the drop fills
    // processor.melody and the button generates from it.
    void generatePiece()
    {
        editorPtr->filesDropped (
            { juce::File (CANTABEL_TEST_DATA).getChildFile ("midi/pistas_bateria.mid").getFullPathName() }, 10, 10);
        // The drop is handled within the call, so the notes can be counted at once.
        ASSERT_EQ (processor.melody.notes.size(), 12u);
        press (view().generateButton);
        ASSERT_EQ (processor.lastGenerationOutcome, CantabelProcessor::GenerationOutcome::written);
    }

    // Presses button with its dialog answered by file; when a replace
    // question comes, it is answered with replace. The status line is
    // cleared first and waited for.
    void answerThroughDialog (juce::Button& button, const juce::File& file, std::optional<bool> replace = {})
    {
        // An old message equal to the expected one would otherwise pass for a new one.
        view().statusLabel.setText ({}, juce::dontSendNotification);
        // Before the press, as the hook applies to the next dialog.
        fileChooserTesting::answerNextDialog (file);
        press (button);
        // With the chooser gone, the modal component looked for below cannot be the file dialog.
        ASSERT_TRUE (runUntil ([] { return openFileChooserCount() == 0; }));
        // No value means that no question may appear; false and true are the two answers to one.
        if (replace.has_value())
        {
            ASSERT_TRUE (runUntil (
                [] {
                    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent (0)) !=
                           nullptr;
                }));
            auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent (0));
            EXPECT_EQ (alert->getName(), trString ("El archivo ya existe"));
            alert->triggerButtonClick (trString (*replace ? "Reemplazar" : "Cancelar"));
            // The alert's answer comes through the message loop; without this the caller could
            // read the status too early.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        }
        else
            EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    }

    // The audio thread's part of a render: blocks until it ends, the
    // message loop running between them.
    void renderBlocks (int blocks)
    {
        // Two channels of 512 samples, the block size that the WAV test gives to prepareToPlay().
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // The blocks run on the test's own thread, so no message is handled until the batch is
        // done.
        for (int i = 0; i < blocks; ++i)
            processor.processBlock (buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    bool renderToEnd()
    {
        // At most 4000 * 20 blocks of 512 samples, about 929 seconds at 44100 Hz, so a render that
        // hangs cannot keep the loop going for ever.
        for (int i = 0; i < 4000 && (processor.wavJobLive.load() != nullptr || processor.wavBusy.load()); ++i)
            renderBlocks (20);
        // Waits for both the job and the busy flag to clear, this time without feeding further
        // blocks.
        return runUntil ([&] { return processor.wavJobLive.load() == nullptr && !processor.wavBusy.load(); });
    }

    juce::File folder;
};
} // namespace

TEST_F (OrchestrateExportTest, DragStemsAndReaperBeforeAndAfterAGeneration)
{
    showEditor();
    auto& v = view();
    juce::StringArray files;
    // Calls the provider directly, without a mouse. A refusal has to leave files empty and give
    // its reason in the status line.
    EXPECT_FALSE (v.dragAllButton.filesProvider (files));
    EXPECT_TRUE (files.isEmpty());
    EXPECT_EQ (status(), trString ("Primero pulsa Generar"));
    press (v.reaperButton);
    EXPECT_EQ (status(), trString ("Pulsa Generar primero"));
    // Before a generation the stems dialog still opens; the failure is told after a name is
    // chosen.
    answerThroughDialog (v.stemsButton, folder.getChildFile ("vacio.mid"));
    EXPECT_EQ (status(), trString ("No se han podido guardar los stems"));
    EXPECT_FALSE (folder.getChildFile ("vacio.mid").exists());

    generatePiece();
    EXPECT_TRUE (v.dragAllButton.filesProvider (files));
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0], exportFolder().getChildFile ("orquesta.mid").getFullPathName());

    // "notas.txt" is written as "notas.mid"; mido reads it.
    answerThroughDialog (v.stemsButton, folder.getChildFile ("notas.txt"));
    const auto stems = folder.getChildFile ("notas.mid");
    EXPECT_EQ (status(), trString ("Stems guardados en ") + stems.getFullPathName());
    EXPECT_FALSE (folder.getChildFile ("notas.txt").exists());
    // Reading it back shows that it holds MIDI and is more than a file with the right name.
    const auto read = cantabel::test::readWithMido (stems);
    ASSERT_TRUE (read.ok);
    EXPECT_FALSE (read.notes.empty());

    // An existing final target asks first, even when the name typed differs.
    ASSERT_TRUE (stems.replaceWithText ("mine"));
    answerThroughDialog (v.stemsButton, folder.getChildFile ("notas.txt"), false);
    // Cancelling keeps the contents, and the status stays as the helper cleared it.
    EXPECT_EQ (stems.loadFileAsString(), "mine");
    EXPECT_EQ (status(), "");
    answerThroughDialog (v.stemsButton, folder.getChildFile ("notas.txt"), true);
    EXPECT_EQ (status(), trString ("Stems guardados en ") + stems.getFullPathName());
    // The text "mine" is no MIDI file, so a good read shows that it was replaced.
    EXPECT_TRUE (cantabel::test::readWithMido (stems).ok);

    press (v.reaperButton);
    const auto script = exportFolder().getChildFile ("orchestra_reaper.lua");
    EXPECT_EQ (status(), trString ("Proyecto Reaper: ") + script.getFullPathName());
    EXPECT_TRUE (script.existsAsFile());
    juce::ChildProcess luac;
    // -p parses the script without running it, so a zero exit code vouches for the syntax and not
    // for what the script does.
    ASSERT_TRUE (luac.start (juce::StringArray{ "/usr/bin/luac5.4", "-p", script.getFullPathName() }));
    luac.waitForProcessToFinish (20000);
    EXPECT_EQ (luac.getExitCode(), 0u) << luac.readAllProcessOutput();

    // A failed DAW export replaces the earlier success with its own text.
    const auto map = exportFolder().getChildFile ("daw_map.csv");
    ASSERT_TRUE (map.deleteFile());
    // A folder with the file's name makes writing that file fail.
    ASSERT_TRUE (map.createDirectory());
    press (v.reaperButton);
    EXPECT_EQ (status(), trString ("No se pudo escribir el proyecto Reaper"));
    map.deleteRecursively();
}

// "orquesta_sin_melodia.mid" held open (here: a folder of that name): every
// action that rests on "orquesta.mid" still works and says what is missing.
TEST_F (OrchestrateExportTest, ASecondFileThatCannotBeWrittenIsNamedWhileTheExportsWork)
{
    showEditor();
    auto& v = view();
    const auto second = exportFolder().getChildFile ("orquesta_sin_melodia.mid");
    // Clears what an earlier generation may have left, because a file of that name would stop the
    // folder from being made.
    second.deleteRecursively();
    ASSERT_TRUE (second.createDirectory());
    // generatePiece() still expects the outcome written, so a failure of the second file must not
    // change it.
    generatePiece();
    EXPECT_EQ (status(), trString ("Obra generada, pero no se pudo escribir orquesta_sin_melodia.mid"));
    const auto midi = exportFolder().getChildFile ("orquesta.mid");
    EXPECT_TRUE (midi.existsAsFile());

    juce::StringArray files;
    // Cleared because the generation has left a message about the same file.
    v.statusLabel.setText ({}, juce::dontSendNotification);
    EXPECT_TRUE (v.dragAllButton.filesProvider (files));
    EXPECT_EQ (files, juce::StringArray (midi.getFullPathName()));
    EXPECT_EQ (status(), trString ("No se pudo escribir orquesta_sin_melodia.mid"));

    // Goes on the end of a success message; the drag button uses a sentence of its own.
    const auto notice = trString (" (no se pudo escribir orquesta_sin_melodia.mid)");
    press (v.reaperButton);
    EXPECT_EQ (status(), trString ("Proyecto Reaper: ") +
                             midi.getSiblingFile ("orchestra_reaper.lua").getFullPathName() + notice);
    const auto stems = folder.getChildFile ("stems.mid");
    answerThroughDialog (v.stemsButton, stems);
    EXPECT_EQ (status(), trString ("Stems guardados en ") + stems.getFullPathName() + notice);
    EXPECT_TRUE (cantabel::test::readWithMido (stems).ok);

    // Once the file can be written again, the notices go.
    ASSERT_TRUE (second.deleteRecursively());
    // The notices go after a new generation has written the second file; removing the folder is
    // not enough by itself.
    press (v.generateButton);
    EXPECT_EQ (status(), trString ("Obra generada: el informe, arriba a la derecha"));
    press (v.reaperButton);
    EXPECT_EQ (status(),
               trString ("Proyecto Reaper: ") + midi.getSiblingFile ("orchestra_reaper.lua").getFullPathName());
    EXPECT_TRUE (second.existsAsFile());
}

TEST_F (OrchestrateExportTest, ProjectNamesGetTheirExtensionAndALoadShowsTheSavedReport)
{
    showEditor();
    auto& v = view();
    generatePiece();
    // A copy, because the processor's own report is cleared before the load.
    const auto report = processor.report;
    ASSERT_FALSE (report.empty());

    struct Case
    {
        const char* typed;
        const char* written;
    };
    // A bare name gets .cantabelproj, while .xml and .cantabelproj stay as typed.
    for (const auto& c : { Case{ "obra", "obra.cantabelproj" }, Case{ "obra.xml", "obra.xml" },
                           Case{ "otra.cantabelproj", "otra.cantabelproj" } })
    {
        answerThroughDialog (v.saveProjectButton, folder.getChildFile (c.typed));
        EXPECT_EQ (status(), trString ("Proyecto guardado")) << c.typed;
        EXPECT_TRUE (folder.getChildFile (c.written).existsAsFile()) << c.typed;
    }
    EXPECT_FALSE (folder.getChildFile ("obra").exists());

    // Saving over an existing project asks; "Cancelar" keeps it.
    const auto saved = folder.getChildFile ("obra.cantabelproj");
    const auto bytes = saved.loadFileAsString();
    // "obra" is not on disk but "obra.cantabelproj" is: the question goes by the final name.
    answerThroughDialog (v.saveProjectButton, folder.getChildFile ("obra"), false);
    EXPECT_EQ (status(), "");
    answerThroughDialog (v.saveProjectButton, folder.getChildFile ("obra"), true);
    EXPECT_EQ (status(), trString ("Proyecto guardado"));

    // A fresh program loads it and shows the same report.
    closeWindow();
    // The processor survives the window. With its old report in place, the comparison below would
    // pass without any load.
    processor.report.clear();
    processor.parts.clear();
    showEditor();
    answerThroughDialog (view().loadProjectButton, saved);
    EXPECT_EQ (status(), trString ("Proyecto cargado"));
    EXPECT_EQ (processor.report, report);
    // fromUTF8, since the plain char constructor of juce::String is meant for ASCII.
    EXPECT_EQ (view().reportEditor.getText(), juce::String::fromUTF8 (report.c_str()));

    const auto broken = folder.getChildFile ("roto.cantabelproj");
    ASSERT_TRUE (broken.replaceWithText ("no es un proyecto"));
    answerThroughDialog (view().loadProjectButton, broken);
    EXPECT_EQ (status(), trString ("Error al cargar"));
    juce::ignoreUnused (bytes);
}

TEST_F (OrchestrateExportTest, AWavRenderReplacesTheHintWithItsBarAndReportsItsFileOnce)
{
    ASSERT_TRUE (processor.sampler.loadSoundBank (timGm.getFullPathName()));
    // With the processor prepared, the blocks from renderBlocks() carry the render; the next test
    // leaves this call out.
    processor.prepareToPlay (44100.0, 512);
    showEditor();
    auto& v = view();

    // Nothing generated: refused, and says why.
    answerThroughDialog (v.wavButton, folder.getChildFile ("nada.wav"));
    // The particular reason follows the general message after a colon.
    EXPECT_EQ (status(), trString ("No se pudo iniciar el render") + ": " + trString ("no hay notas: pulsa Generar"));
    generatePiece();

    const auto wav = folder.getChildFile ("obra.wav");
    answerThroughDialog (v.wavButton, wav);
    EXPECT_EQ (status(), trString ("Renderizando audio..."));
    // While it runs the button cancels it.
    EXPECT_TRUE (v.wavButton.isEnabled());
    EXPECT_EQ (v.wavButton.getButtonText(), trString ("Cancelar render"));
    EXPECT_TRUE (v.renderProgressBar.isVisible());
    EXPECT_FALSE (v.cubaseHintLabel.isVisible());
    // The bar and the hint share one place, so they must not be visible together.
    EXPECT_EQ (v.renderProgressBar.getBounds(), v.cubaseHintLabel.getBounds());
    // 200 blocks of 512 samples are about 2.3 seconds of audio, enough to move the bar but not to
    // finish the piece.
    renderBlocks (200);
    EXPECT_TRUE (runUntil ([&] { return v.renderProgress > 0.0; }));
    EXPECT_LT (v.renderProgress, 1.0);
    save (editorPtr->createComponentSnapshot (editorPtr->getLocalBounds()), "orchestrate-rendering");
    ASSERT_TRUE (renderToEnd());

    const auto done = trString ("Audio exportado: ") + wav.getFullPathName();
    EXPECT_TRUE (runUntil ([&] { return status() == done; })) << status();
    EXPECT_TRUE (v.wavButton.isEnabled());
    EXPECT_EQ (v.wavButton.getButtonText(), trString ("Audio WAV…"));
    EXPECT_FALSE (v.renderProgressBar.isVisible());
    EXPECT_TRUE (v.cubaseHintLabel.isVisible());
    EXPECT_TRUE (wav.existsAsFile());
    // Reported once.
    v.statusLabel.setText ("x", juce::dontSendNotification);
    // Long enough for a second report to overwrite the "x".
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (status(), "x");

    // An existing target asks first; "Cancelar" starts nothing.
    answerThroughDialog (v.wavButton, wav, false);
    EXPECT_EQ (processor.wavJobLive.load(), nullptr);
    EXPECT_EQ (status(), "");

    // A render that ended with no window open is not reported by the next one.
    closeWindow();
    {
        // startWavRender() is called with the state lock held, and the braces release it before
        // renderToEnd() runs any blocks.
        const StateLock::Scoped sl (processor.stateLock);
        ASSERT_TRUE (startWavRender (processor, folder.getChildFile ("sin_ventana.wav"), 3.0));
    }
    ASSERT_TRUE (renderToEnd());
    showEditor();
    // Gives the new window time to report the finished render, if it were going to.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    EXPECT_FALSE (status().startsWith (trString ("Audio exportado: ")));
    EXPECT_TRUE (view().wavButton.isEnabled());

    // Without a bank the render is refused.
    processor.sampler.installBank (nullptr);
    answerThroughDialog (view().wavButton, folder.getChildFile ("sin_banco.wav"));
    EXPECT_EQ (status(),
               trString ("No se pudo iniciar el render") + ": " + trString ("no hay banco de sonido cargado"));
    EXPECT_FALSE (folder.getChildFile ("sin_banco.wav").exists());
    // Closes the prepareToPlay() at the top of the test.
    processor.releaseResources();
}

TEST_F (OrchestrateExportTest, WithoutAnAudioDeviceTheRenderRunsOnItsOwnAndPlaySaysWhyItIsSilent)
{
    // No prepareToPlay: a machine without a sound card, as the window sees it.
    ASSERT_TRUE (processor.sampler.loadSoundBank (timGm.getFullPathName()));
    showEditor();
    auto& v = view();
    // A stored preset the automatic instruments replace: the box follows.
    processor.sampler.setPartProgram (v.shownPart, 5);
    // Brings program 5 into the box first, so the match below means that the box followed the
    // change.
    v.showPartSound();
    generatePiece();
    EXPECT_NE (processor.sampler.partProgram (v.shownPart), 5);
    EXPECT_EQ (v.presetBox.getText(), processor.sampler.presetName (processor.sampler.partProgram (v.shownPart)));

    press (v.playButton);
    EXPECT_EQ (status(), trString ("No hay salida de audio: elige un dispositivo en Options > Audio/MIDI Settings..."));
    processor.stopTransport();

    const auto wav = folder.getChildFile ("sin_tarjeta.wav");
    answerThroughDialog (v.wavButton, wav);
    EXPECT_EQ (status(), trString ("Renderizando audio..."));
    double furthest = 0.0;
    const auto done = trString ("Audio exportado: ") + wav.getFullPathName();
    // No renderBlocks() here: the test just keeps the message loop running. The limit of 120000
    // leaves time for a whole render.
    EXPECT_TRUE (runUntil (
        [&]
        {
            // Sampled on each turn of the wait, and kept as a maximum, because the bar is hidden
            // once the render is done.
            furthest = std::max (furthest, v.renderProgress);
            return status() == done;
        },
        120000))
        << status();
    EXPECT_GT (furthest, 0.0) << "the bar moved";
    EXPECT_TRUE (wav.existsAsFile());
    // A 44-byte header, then 3 seconds of 44100 frames at 4 bytes each: 529244 bytes.
    EXPECT_GT (wav.getSize(), 44 + 44100 * 4 * 3) << "at least the tail";
    EXPECT_FALSE (v.renderProgressBar.isVisible());

    // The same button stops a render that runs.
    const auto earlier = folder.getChildFile ("anterior.wav");
    ASSERT_TRUE (earlier.replaceWithText ("earlier render"));
    answerThroughDialog (v.wavButton, earlier, true);
    // A short render may be over already, so cancelling is checked when a job is still live.
    if (processor.wavJobLive.load() != nullptr)
    {
        press (v.wavButton);
        EXPECT_TRUE (runUntil ([&] { return status() == trString ("Render cancelado"); })) << status();
        // A cancelled render must leave the file it was going to replace.
        EXPECT_EQ (earlier.loadFileAsString(), "earlier render");
    }
    // The job has to be over before TearDown() deletes the folder it was given.
    EXPECT_TRUE (runUntil ([&] { return processor.wavJobLive.load() == nullptr && !processor.wavBusy.load(); }));
}
