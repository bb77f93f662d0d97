/*
 * Connects the melody controls and the note roll to the processor: importing, capturing, drawing,
 * dragging files out and playing. editBaseToggle decides in refreshRoll() whether the roll edits
 * the base melody or shows a generated part, and the roll's callbacks then follow roll.editable.
 * Playback copies its notes under stateLock and starts once the lock is released. A timer keeps
 * the play head and the extension text up to date.
 */
#include "editor/OrchestrateView.h"

#include "editor/FileChooserLauncher.h"
#include "export/MidiExports.h"
#include "processor/EditedForm.h"
#include "model/libbase/PartCatalogue.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

void OrchestrateView::wireMelodyInput()
{
    importButton.onClick = [this] { importMelodyAction(); };
    captureButton.onClick = [this] { captureAction(); };
    playButton.onClick = [this] { playOrchestraAction(); };
    editBaseToggle.onClick = [this]
    {
        if (updating)
            return;
        refreshRoll();
        statusLabel.setText (trString (editBaseToggle.getToggleState()
                                           ? "Editando base: clic anade, arrastrar mueve, clic-der borra"
                                           : "Viendo pista generada"),
                             juce::dontSendNotification);
    };

    // The snapshot has to be taken before the notes change, because undo returns to it.
    roll.beforeEdit = [this] { processor.pushUndoSnapshot (trString ("melodía base"), true); };
    // The roll edits the processor's own note list, so it hands each change over as a function to
    // be run under the lock.
    roll.applyEdit = [this] (const std::function<void()>& change)
    {
        const StateLock::Scoped sl (processor.stateLock);
        change();
    };
    roll.onNotesChanged = [this]
    {
        // The counts are copied out under the lock, after the bars are recomputed from the edited
        // notes; the label, the repaint and the listener then work without holding it.
        int notes = 0, bars = 0;
        {
            const StateLock::Scoped sl (processor.stateLock);
            processor.recomputeMelodyBars();
            notes = (int) processor.melody.notes.size();
            bars = processor.melody.bars;
        }
        statusLabel.setText (trString ("Base: ") + juce::String (notes) + trString (" notas, ") + juce::String (bars) +
                                 trString (" compases"),
                             juce::dontSendNotification);
        roll.repaint();
        // The listener is optional, and calling an empty std::function would throw.
        if (onMelodyChanged)
            onMelodyChanged();
    };
    roll.dragFiles = [this] (juce::StringArray& files)
    {
        // Held through the export as well, so the notes cannot change under the lock while the
        // file is written. Both exports leave their result in lastPartMidiFile, which is what gets
        // dragged.
        const StateLock::Scoped sl (processor.stateLock);
        const bool editing = roll.editable;
        if (!(editing ? exportBaseMelodyMidi (processor) : exportPartMidiFile (processor, shownPart)))
        {
            statusLabel.setText (
                trString (editing ? "Base vacia: importa, captura o dibuja notas" : "Primero pulsa Generar"),
                juce::dontSendNotification);
            return false;
        }
        files.add (processor.lastPartMidiFile);
        return true;
    };
    roll.onPlay = [this]
    {
        // A paused transport continues from where it stands, so the notes are not copied again and
        // the roll's cursor is ignored.
        if (processor.paused.load())
        {
            processor.resumePlayback();
            return;
        }
        NoteList notes;
        int ppq = 480, tempo = 112;
        bool withControllers = false;
        {
            const StateLock::Scoped sl (processor.stateLock);
            ppq = processor.melody.ppq;
            tempo = processor.tempo;
            // The melody comes without controllers and a generated part with them. If shownPart is
            // out of range, the list stays empty.
            if (roll.editable)
                notes = processor.melody.notes;
            else if (shownPart >= 0 && shownPart < (int) processor.parts.size())
            {
                notes = processor.parts[(size_t) shownPart];
                withControllers = true;
            }
        }
        processor.startPlayback (notes, ppq, tempo, roll.cursorTick,
                                 withControllers ? &processor.partControllers : nullptr);
    };
    roll.onPause = [this] { processor.pausePlayback(); };
    roll.onStop = [this] { processor.stopPlayback(); };
    roll.onSeek = [this] (int tick) { processor.seekPlayback (tick); };
    // The base melody belongs to no generated part, so its notes are auditioned as part 0.
    roll.onNotePreview = [this] (int pitch) { processor.auditionNote (pitch, 95, roll.editable ? 0 : shownPart); };
}

void OrchestrateView::importMelodyAction()
{
    auto chooser =
        makeFileChooser (trString ("Importar melodia monofonica"),
                         juce::File::getSpecialLocation (juce::File::userHomeDirectory), "*.mid;*.midi", this);
    // The launcher takes ownership of the chooser, and everything that depends on the chosen file
    // has to stay inside the callback.
    launchFileChooser (std::move (chooser), openFileFlags(), this,
                       [this] (const juce::FileChooser& chooser)
                       {
                           const auto file = chooser.getResult();
                           if (!file.existsAsFile() || !processor.importMidiFile (file))
                           {
                               statusLabel.setText (trString ("Import fallido"), juce::dontSendNotification);
                               return;
                           }
                           statusLabel.setText (trString ("Importados ") +
                                                    juce::String ((int) processor.melody.notes.size()) +
                                                    trString (" notas"),
                                                juce::dontSendNotification);
                           refreshRoll();
                           if (onMelodyChanged)
                               onMelodyChanged();
                       });
}

void OrchestrateView::captureAction()
{
    // One button does both jobs, and the processor's capturing flag tells which press this is: the
    // first starts a capture and returns, the second ends it and shows the result.
    if (!processor.capturing.load())
    {
        processor.startMelodyCapture (480, 4);
        captureButton.setButtonText (trString ("Stop (4+ compases)"));
        // Locked until the second press, so the user cannot switch the roll between melody and
        // part in the middle of a capture.
        editBaseToggle.setEnabled (false);
        return;
    }
    // Has to come before the note count is read and the roll refreshed, as both should show the
    // finished capture.
    processor.finishMelodyCapture();
    captureButton.setButtonText (trString ("Capturar"));
    editBaseToggle.setEnabled (true);
    statusLabel.setText (trString ("Capturados ") + juce::String ((int) processor.melody.notes.size()) +
                             trString (" notas"),
                         juce::dontSendNotification);
    refreshRoll();
    if (onMelodyChanged)
        onMelodyChanged();
}

void OrchestrateView::playOrchestraAction()
{
    NoteList notes;
    int ppq = 480, tempo = 112;
    {
        const StateLock::Scoped sl (processor.stateLock);
        // Merges the parts into one list. Each note is a copy, so stamping it with its part number
        // leaves the stored parts alone, and the stamp is what still tells the parts apart
        // afterwards. The result is grouped by part, not ordered by time.
        for (int part = 0; part < (int) processor.parts.size(); ++part)
            for (auto n : processor.parts[(size_t) part])
            {
                n.part = part;
                notes.push_back (n);
            }
        ppq = processor.melody.ppq;
        tempo = processor.tempo;
    }
    // Nothing has been generated, or the parts are all empty; the transport is left as it was.
    if (notes.empty())
    {
        statusLabel.setText (trString ("Pulsa Generar antes de tocar la orquesta"), juce::dontSendNotification);
        return;
    }
    processor.startPlayback (notes, ppq, tempo, roll.cursorTick, &processor.partControllers);
    // Nothing would move the play head or sound.
    if (!processor.audioDeviceRunning())
        statusLabel.setText (
            trString ("No hay salida de audio: elige un dispositivo en Options > Audio/MIDI Settings..."),
            juce::dontSendNotification);
}

// Has to be called after anything that replaces the melody or the parts, or that changes the
// toggle in code without a notification.
void OrchestrateView::refreshRoll()
{
    ++rollRefreshCount;
    {
        const StateLock::Scoped sl (processor.stateLock);
        const int ppq = processor.melody.ppq, beats = processor.melody.beats;
        const bool editing = editBaseToggle.getToggleState();
        // Editing gives the roll a way to reach the live melody, so drawn notes land in the
        // processor. Otherwise it shows the chosen part, or nothing when shownPart matches no
        // part, as before the first generation.
        if (editing)
            roll.editNotes ([this] { return &processor.melody.notes; }, ppq, beats);
        else if (shownPart >= 0 && shownPart < (int) processor.parts.size())
            roll.showNotes (processor.parts[(size_t) shownPart], ppq, beats);
        else
            roll.showNotes ({}, ppq, beats);
        // Read under the same lock as the notes, so the two belong to the same state of the piece.
        // Base editing clears the starts taken from the generated form.
        roll.barStarts = editing ? std::vector<int32_t>{} : currentBarStarts (processor);
    }
    roll.repaint();
}

void OrchestrateView::timerCallback()
{
    pollDefaultBank();
    pollBankRead();
    pollDownload();

    // Paused counts as active, which keeps the play head in place; -1 stands for no position once
    // stopped.
    const bool transport = processor.playing.load() || processor.paused.load();
    const int position = transport ? (int) processor.playPosition.load() : -1;
    bool changed = roll.followTransport (transport, position);

    // The extension reads the project, which a generation run is rewriting.
    if (!generationRunning)
    {
        juce::String text;
        // The text follows the play head, or the cursor when stopped. It stays empty while the
        // base is edited, which hides the label below.
        if (extensionText && !roll.editable)
            text = extensionText (transport ? position : roll.cursorTick);
        if (text != extensionLabel.getText())
        {
            extensionLabel.setText (text, juce::dontSendNotification);
            changed = true;
        }
        // The layout is redone only when the label appears or disappears, since its row exists
        // only while it is visible; a change of wording needs just the repaint.
        if (extensionLabel.isVisible() != text.isNotEmpty())
        {
            extensionLabel.setVisible (text.isNotEmpty());
            resized();
        }
    }
    if (changed)
        roll.repaint();
}
