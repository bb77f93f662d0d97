/*
 * Sets up the controls that shape how the orchestra sounds, and keeps them in step with the
 * sampler, bank reads and downloads. Part and mix handlers write straight into processor.sampler
 * and return early while updating is set, so the refresh methods can fill controls without
 * changing the sound. A bank path enters through loadBank, which starts a background job held in
 * bankRead; pollBankRead later hands the result to the sampler. pollDownload redraws the download
 * controls and passes a finished download to loadBank. The poll methods have to be called
 * repeatedly, as nothing here waits for a result.
 */
#include "editor/OrchestrateView.h"

#include "editor/FileChooserLauncher.h"
#include "model/libbase/PartCatalogue.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"
#include "sound/libsound/BankLookup.h"
#include "sound/BankReadJob.h"
#include "sound/libsound/DownloadStatusText.h"

namespace
{
// Only "vibrato" of the articulation names has a text of its own.
juce::String articulationText (int code)
{
    return code == 5 ? trString ("vibrato") : juce::String (articulationName (code));
}
} // namespace

void OrchestrateView::wireSound()
{
    // Item ids are the code plus one because a ComboBox keeps id 0 for no selection: code 5 gets
    // id 6.
    for (int i = 0; i < 8; ++i)
        articulationBox.addItem (articulationText (i), i + 1);

    presetBox.onChange = [this]
    {
        // Id 0 means nothing is selected and would become program -1 below.
        if (updating || presetBox.getSelectedId() < 1)
            return;
        // The snapshot comes before the setter, so undo returns to the old program.
        processor.pushUndoSnapshot (trString ("instrumento"), true);
        processor.sampler.setPartProgram (shownPart, presetBox.getSelectedId() - 1);
        // The program is read back, so the status names what the sampler now holds and not merely
        // what was clicked.
        const int now = processor.sampler.partProgram (shownPart);
        statusLabel.setText (trString ("Pista ") + juce::String (shownPart + 1) + ": " +
                                 processor.sampler.presetName (now),
                             juce::dontSendNotification);
    };
    layerMixSlider.onValueChange = [this]
    {
        if (updating)
            return;
        processor.pushUndoSnapshot (trString ("morph"), true);
        // Layer ids run two ahead of programs: id 1, no layer, gives -1 and id 2 gives program 0.
        processor.sampler.setPartLayer (shownPart, layerBox.getSelectedId() - 2, (float) layerMixSlider.getValue());
    };
    // A new layer goes through the slider's handler, so program and mix are set together in one
    // place.
    layerBox.onChange = [this]
    {
        if (!updating && layerMixSlider.onValueChange)
            layerMixSlider.onValueChange();
    };
    articulationBox.onChange = [this]
    {
        if (updating || articulationBox.getSelectedId() < 1)
            return;
        const int code = articulationBox.getSelectedId() - 1;
        processor.pushUndoSnapshot (trString ("articulación"), true);
        processor.sampler.setPartArticulation (shownPart, code);
        statusLabel.setText (partLabel (shownPart) + trString (": articulacion ") + articulationText (code),
                             juce::dontSendNotification);
    };
    // Pure sound settings: no undo step.
    reverbSlider.onValueChange = [this]
    {
        if (!updating)
            processor.sampler.reverbMix.store ((float) juce::jlimit (0.0, 1.0, reverbSlider.getValue()));
    };
    volumeSlider.onValueChange = [this]
    {
        if (!updating)
            processor.sampler.masterGain.store ((float) juce::jlimit (0.0, 2.0, volumeSlider.getValue()));
    };
    // This number goes to the sampler's own articulation value; the codes of articulationBox go to
    // setPartArticulation.
    releaseSlider.onValueChange = [this]
    {
        if (!updating)
            processor.sampler.articulation.store ((float) juce::jlimit (0.2, 2.0, releaseSlider.getValue()));
    };

    bankButton.onClick = [this]
    {
        auto chooser =
            makeFileChooser (trString ("Elige un banco de sonido (.sf2 o .sfz)"),
                             juce::File::getSpecialLocation (juce::File::userHomeDirectory), "*.sf2;*.sfz", this);
        // A cancelled dialog has an empty result, whose empty path loadBank ignores.
        launchFileChooser (std::move (chooser), openFileFlags(), this,
                           [this] (const juce::FileChooser& c) { loadBank (c.getResult().getFullPathName()); });
    };
    downloadButton.onClick = [this]
    {
        auto& downloader = processor.bankDownloader;
        if (downloader.isThreadRunning())
            downloader.cancelBankDownload();
        else
            downloader.startBankDownload();
        pollDownload();
    };

    // The state is noted before the first poll. Otherwise a download that had already reached
    // state 5 would look new and load its bank again each time a view is built.
    lastDownloadState = processor.bankDownloader.downloadState.load();
    refreshBankControls();
    pollDownload();
}

void OrchestrateView::refreshBankControls()
{
    // The setter restores the earlier value, not false, so updating stays true when showPartSound
    // returns from its own nested setter.
    const juce::ScopedValueSetter<bool> quiet (updating, true);
    auto& sampler = processor.sampler;
    presetBox.clear (juce::dontSendNotification);
    const int count = sampler.hasBank() ? sampler.presetCount() : 0;
    for (int i = 0; i < count; ++i)
        presetBox.addItem (sampler.presetName (i), i + 1);
    // Both boxes need their items before showPartSound can select by id.
    fillLayerBox();
    showPartSound();

    const auto text = sampler.hasBank() ? sampler.bankPathOrStatus() : sampler.statusText();
    // The text may be a status and not a path, and the plain File constructor expects an absolute
    // path. "/banks/piano.sf2" shows as "piano.sf2".
    const auto name = text.isEmpty() ? juce::String() : juce::File::createFileWithoutCheckingPath (text).getFileName();
    bankButton.setButtonText (name.isNotEmpty() ? name : trString ("Banco…"));
    bankButton.setTooltip (text);
}

// Tells whether the box shows a preset name from the bank, as opposed to a text of the window's
// own.
bool OrchestrateView::showsBankName (const juce::ComboBox& box) const
{
    // The layer box's first item is the window's "no layer".
    if (&box == &presetBox)
        return box.getSelectedItemIndex() >= 0;
    if (&box == &layerBox)
        return box.getSelectedItemIndex() >= 1;
    return false;
}

void OrchestrateView::fillLayerBox()
{
    layerBox.clear (juce::dontSendNotification);
    layerBox.addItem (trString ("Ningún timbre"), 1);
    const int count = processor.sampler.hasBank() ? processor.sampler.presetCount() : 0;
    for (int i = 0; i < count; ++i)
        layerBox.addItem (processor.sampler.presetName (i), i + 2);
}

// Shows the sound of shownPart. The id offsets mirror the handlers in wireSound: one for programs
// and articulations, two for layers.
void OrchestrateView::showPartSound()
{
    const juce::ScopedValueSetter<bool> quiet (updating, true);
    const auto& sampler = processor.sampler;
    presetBox.setSelectedId (sampler.partProgram (shownPart) + 1, juce::dontSendNotification);
    presetBox.setTooltip (presetBox.getText());
    presetBox.setEnabled (sampler.hasBank() && sampler.presetCount() > 0);
    layerBox.setSelectedId (sampler.partLayerProgram (shownPart) + 2, juce::dontSendNotification);
    layerBox.setTooltip (layerBox.getText());
    layerMixSlider.setValue (sampler.partLayerMix (shownPart), juce::dontSendNotification);
    articulationBox.setSelectedId (sampler.partArticulation (shownPart) + 1, juce::dontSendNotification);
}

// Only one read runs at a time. A request made meanwhile is queued, and a later one replaces it,
// so the last choice wins.
void OrchestrateView::loadBank (const juce::String& path, const juce::String& statusPrefix)
{
    if (path.isEmpty())
        return;
    // An SFZ bank is the folder of its ".sfz" files.
    const juce::File chosen (path);
    // "/b/strings/a.sfz" becomes "/b/strings", while an .sf2 path stays as it is.
    const auto target = chosen.hasFileExtension ("sfz") ? chosen.getParentDirectory().getFullPathName() : path;
    if (bankRead != nullptr)
    {
        queuedBankPath = target;
        queuedBankPrefix = statusPrefix;
        return;
    }
    bankRead = startBankRead (target);
    bankReadPrefix = statusPrefix;
    statusLabel.setText (statusPrefix + trString ("Cargando el banco de sonido..."), juce::dontSendNotification);
    bankButton.setEnabled (false);
    pollDownload();
}

void OrchestrateView::pollBankRead()
{
    // The acquire load keeps the reads of the job's bank, path and error from moving ahead of the
    // check of done.
    if (bankRead == nullptr || !bankRead->done.load (std::memory_order_acquire))
        return;
    // bankRead is emptied first, so bankLoading no longer counts this job and loadBank can start
    // the queued one.
    const auto job = std::exchange (bankRead, nullptr);
    auto& sampler = processor.sampler;
    if (job->bank != nullptr)
    {
        sampler.useSoundBank (std::move (job->bank), job->path, false);
        refreshBankControls();
        statusLabel.setText (bankReadPrefix + trString ("Banco: ") + sampler.bankDescription(),
                             juce::dontSendNotification);
    }
    else
    {
        sampler.bankLoadFailed (job->error);
        statusLabel.setText (bankReadPrefix + trString ("No se pudo cargar el banco:") + " " +
                                 trString (job->error.toRawUTF8()),
                             juce::dontSendNotification);
    }
    bankButton.setEnabled (true);
    pollDownload();
    // The exchanges empty the queue as they read it; a path left there would be loaded again after
    // every read.
    if (queuedBankPath.isNotEmpty())
        loadBank (std::exchange (queuedBankPath, {}), std::exchange (queuedBankPrefix, {}));
}

bool OrchestrateView::bankLoading() const
{
    return bankRead != nullptr || processor.defaultBankLoading();
}

void OrchestrateView::pollDefaultBank()
{
    // The read may end before this view's first look, so its end is counted.
    const bool loading = processor.defaultBankLoading();
    const int ends = processor.defaultBankReadsEnded();
    // If a read starts and ends between two calls, loading is false both times, but the count has
    // moved from 0 to 1 and the controls are still refreshed.
    if (loading == defaultBankShownLoading && ends == defaultBankEndsShown)
        return;
    defaultBankShownLoading = loading;
    defaultBankEndsShown = ends;
    if (loading)
    {
        statusLabel.setText (trString ("Cargando el banco de sonido..."), juce::dontSendNotification);
        return;
    }
    refreshBankControls();
    const auto& sampler = processor.sampler;
    statusLabel.setText (sampler.hasBank() ? trString ("Banco: ") + sampler.bankDescription() : sampler.statusText(),
                         juce::dontSendNotification);
    pollDownload();
}

juce::String OrchestrateView::bankStatusText() const
{
    const auto& d = processor.bankDownloader;
    return tembrel::downloadStatusText (d.downloadState.load(), d.downloadError.load(), d.bytesDone.load(),
                                        d.bytesTotal.load(), d.downloadProgress.load(), &trString);
}

// Can be called at any rate: the layout is redone only when visibility changes, and a finished
// download is acted on only when the state changes.
void OrchestrateView::pollDownload()
{
    auto& downloader = processor.bankDownloader;
    const bool running = downloader.isThreadRunning();
    const bool installed = findInstalledBank().isDirectory();
    downloadButton.setButtonText (trString (running     ? "Cancelar descarga"
                                            : installed ? "Volver a descargar sonidos"
                                                        : "Descargar sonidos"));

    // A bank being read shows the same bar, without a value.
    const bool barShown = running || bankLoading();
    // The button starts hidden, so the first call always lays out the view. The bar and bankButton
    // are shown in turn, never together.
    if (!downloadButton.isVisible() || barShown != downloadProgressBar.isVisible())
    {
        downloadButton.setVisible (true);
        downloadProgressBar.setVisible (barShown);
        bankButton.setVisible (!barShown);
        resized();
    }
    const int state = downloader.downloadState.load();
    if (running)
    {
        // A negative value makes the ProgressBar show activity without an amount.
        downloadProgress = state == 1 || state == 3 ? -1.0 : downloader.downloadProgress.load();
        statusLabel.setText (bankStatusText(), juce::dontSendNotification);
    }
    else if (bankLoading())
        downloadProgress = -1.0;

    if (state == lastDownloadState)
        return;
    // Stored before loadBank, which calls this method again; with the old state still there, the
    // same bank would be queued for a second read.
    lastDownloadState = state;
    if (state == 5)
        loadBank (downloader.installedBankFolder(), bankStatusText() + "  ");
    else if (state == 6 || state == 7)
        statusLabel.setText (bankStatusText(), juce::dontSendNotification);
}
