/*
 * Connects the export controls of the orchestrate view to the exporters and turns their outcomes
 * into status texts. Dragging, saving stems and the Reaper project write the orchestra MIDI again
 * first and work from that file. The WAV path starts a render job instead, which a repeated poll
 * follows to its end. The save dialogs answer through callbacks, so those actions hold the view by
 * a safe pointer and check it before use. The visibility of the progress bar doubles as the record
 * that this view is following a render.
 */
#include "editor/OrchestrateView.h"

#include "editor/FileChooserLauncher.h"
#include "export/DawProject.h"
#include "export/ExportFolder.h"
#include "export/MidiExports.h"
#include "model/ReplaceFile.h"
#include "export/WavRenderJob.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

namespace
{
// Writes "orquesta.mid" afresh; the written file, or none when there is
// nothing to write.
juce::File freshOrchestraMidi (CantabelProcessor& processor)
{
    // Held across the export and the copy of the path, so code taking the same lock cannot change
    // the path in between.
    const StateLock::Scoped sl (processor.stateLock);
    if (!exportOrchestraMidi (processor))
        return {};
    // A successful export is not enough: the file must also be on disk, otherwise callers get the
    // empty File they test for.
    const juce::File midi (processor.lastOrchestraMidiFile);
    return midi.existsAsFile() ? midi : juce::File();
}

// Added to a success that rests on "orquesta.mid" alone.
juce::String withoutMelodyNotice (const CantabelProcessor& processor)
{
    return processor.withoutMelodyMidiFailed ? trString (" (no se pudo escribir orquesta_sin_melodia.mid)")
                                             : juce::String();
}

// A save dialog whose answer, once a file exists there and the user agreed
// to replace it, goes to save with the final target.
void chooseSaveTarget (juce::Component* owner, const juce::String& title, const juce::File& initial,
                       const juce::String& patterns, std::function<juce::File (const juce::File&)> finalTarget,
                       std::function<void (const juce::File&)> save)
{
    launchFileChooser (
        makeFileChooser (title, initial, patterns, owner), saveFileFlags(), owner,
        [owner, finalTarget = std::move (finalTarget), save = std::move (save)] (const juce::FileChooser& c)
        {
            // A cancelled dialog gives an empty path; leaving here keeps finalTarget from building
            // a name out of it.
            if (c.getResult().getFullPathName().isEmpty())
                return;
            // Settled before the replace question, so the user is asked about the file that will
            // be written: for stems, choosing "song.txt" asks about "song.mid".
            const auto target = finalTarget (c.getResult());
            confirmReplacing (target, owner,
                              [target, save] (bool replace)
                              {
                                  if (replace)
                                      save (target);
                              });
        });
}
} // namespace

// renderWatcher must exist before this runs, since its poll is installed here.
void OrchestrateView::wireExports()
{
    // The MIDI is written when the files are asked for, so the drag carries the current state. On
    // false, nothing has been added to files.
    dragAllButton.filesProvider = [this] (juce::StringArray& files)
    {
        const auto midi = freshOrchestraMidi (processor);
        if (midi == juce::File())
        {
            statusLabel.setText (trString ("Primero pulsa Generar"), juce::dontSendNotification);
            return false;
        }
        if (processor.withoutMelodyMidiFailed)
            statusLabel.setText (trString ("No se pudo escribir orquesta_sin_melodia.mid"), juce::dontSendNotification);
        files.add (midi.getFullPathName());
        return true;
    };
    stemsButton.onClick = [this] { stemsAction(); };
    reaperButton.onClick = [this] { reaperAction(); };
    wavButton.onClick = [this] { wavAction(); };
    renderWatcher->poll = [this] { pollWavRender(); };
}

// The export waits until the target is confirmed: a cancelled dialog writes nothing, and edits
// made before the confirmation are included.
void OrchestrateView::stemsAction()
{
    chooseSaveTarget (
        this, trString ("Guardar stems"), exportFolder().getChildFile ("stems.mid"), "*.mid",
        [] (const juce::File& chosen) { return chosen.withFileExtension (".mid"); },
        [safe = juce::Component::SafePointer<OrchestrateView> (this)] (const juce::File& target)
        {
            if (safe == nullptr)
                return;
            const auto midi = freshOrchestraMidi (safe->processor);
            juce::MemoryBlock bytes;
            // The order matters: the target is touched only after the MIDI exists and has been
            // read, so a failed read leaves an older target as it was.
            const bool saved = midi != juce::File() && midi.loadFileAsData (bytes) &&
                               writeFileReplacing (target, (const uint8_t*) bytes.getData(), bytes.getSize());
            safe->statusLabel.setText (saved ? trString ("Stems guardados en ") + target.getFullPathName() +
                                                   withoutMelodyNotice (safe->processor)
                                             : trString ("No se han podido guardar los stems"),
                                       juce::dontSendNotification);
        });
}

void OrchestrateView::reaperAction()
{
    const auto midi = freshOrchestraMidi (processor);
    if (midi == juce::File())
    {
        statusLabel.setText (trString ("Pulsa Generar primero"), juce::dontSendNotification);
        return;
    }
    // A failure must not leave an earlier success on the line.
    statusLabel.setText (exportDawProject (processor, midi)
                             ? trString ("Proyecto Reaper: ") +
                                   midi.getSiblingFile ("orchestra_reaper.lua").getFullPathName() +
                                   withoutMelodyNotice (processor)
                             : trString ("No se pudo escribir el proyecto Reaper"),
                         juce::dontSendNotification);
}

// The bar and the hint swap places. pollWavRender reads the bar's visibility as state, so both the
// start and the end of a render must go through here.
void OrchestrateView::showRenderRunning (bool running)
{
    wavButton.setButtonText (trString (running ? "Cancelar render" : "Audio WAV…"));
    renderProgressBar.setVisible (running);
    cubaseHintLabel.setVisible (!running);
}

void OrchestrateView::wavAction()
{
    // Tested before wavBusy, so a press during a live job cancels it. With wavBusy alone set, the
    // press is ignored.
    if (processor.wavJobLive.load() != nullptr)
    {
        cancelWavRender (processor);
        return;
    }
    if (processor.wavBusy.load())
        return;
    chooseSaveTarget (
        this, trString ("Audio WAV…"), exportFolder().getChildFile ("orquesta.wav"), "*.wav",
        [] (const juce::File& chosen) { return chosen; },
        [safe = juce::Component::SafePointer<OrchestrateView> (this)] (const juce::File& target)
        {
            if (safe == nullptr)
                return;
            auto& view = *safe;
            // Kept for the success text that pollWavRender builds once the job is over.
            view.lastWavFile = target.getFullPathName();
            bool started = false;
            juce::String whyNot;
            {
                // The inner block releases the lock before the label is updated or
                // renderWavWithoutDevice is called.
                const StateLock::Scoped sl (view.processor.stateLock);
                started = startWavRender (view.processor, target, 3.0, &whyNot);
            }
            if (!started)
            {
                view.statusLabel.setText (trString ("No se pudo iniciar el render") + ": " + whyNot,
                                          juce::dontSendNotification);
                return;
            }
            // Without a device nothing would call the render step.
            if (!view.processor.audioDeviceRunning())
                renderWavWithoutDevice (view.processor);
            // Showing the bar at once means that even a render finished before the next poll is
            // still reported.
            view.showRenderRunning (true);
            view.renderProgress = 0.0;
            view.statusLabel.setText (trString ("Renderizando audio..."), juce::dontSendNotification);
        });
}

void OrchestrateView::pollWavRender()
{
    if (processor.wavJobLive.load() != nullptr || processor.wavBusy.load())
    {
        renderProgress = wavRenderProgress (processor);
        // Reached when a render is running but this view's bar is hidden; showing it also makes
        // this view report the result.
        if (!renderProgressBar.isVisible())
            showRenderRunning (true);
        // Closing the file cannot be cancelled.
        wavButton.setEnabled (processor.wavJobLive.load() != nullptr);
        return;
    }
    // Only a render whose bar this view showed is reported.
    if (!renderProgressBar.isVisible())
        return;
    // Hiding the bar makes the next idle poll return early, so the end of a render is handled
    // once.
    showRenderRunning (false);
    wavButton.setEnabled (true);
    juce::String result;
    // An empty result stands for success and is replaced by the saved path; other text is shown as
    // it is. When there is no result to take, the label stays unchanged.
    if (takeWavRenderResult (processor, result))
        statusLabel.setText (result.isNotEmpty() ? result : trString ("Audio exportado: ") + lastWavFile,
                             juce::dontSendNotification);
}
