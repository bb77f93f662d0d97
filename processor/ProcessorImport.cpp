#include "processor/CantabelProcessor.h"

#include "form/KeyDetection.h"
#include "form/LearnedStyle.h"
#include "model/MidiImport.h"
#include "model/libbase/Texts.h"
#include "orchestration/pipeline/MelodyHash.h"

bool CantabelProcessor::importMidiFile (const juce::File& file)
{
    auto imported = readMidiImportFile (file);
    // A file without notes is refused like an unreadable one: the melody the
    // user had stays, and no undo step is left behind.
    if (!imported.ok)
    {
        lastImportStatus = trString ("Import fallido");
        return false;
    }

    pushUndoSnapshot (trString ("importar MIDI"), false);
    {
        // A host may save state from another thread while this runs.
        const StateLock::Scoped sl (stateLock);
        melody = std::move (imported.melody);
        importedParts = std::move (imported.importedParts);
        // The scale is judged against the tonic just found.
        melody.root = detectKey (melody, imported.statedTonic);
        melody.scale = detectScaleType (melody);
        // The themes are part of the melody a host's save reads.
        buildContrastingThemes (melodyHash (melody));
    }

    if (learn)
    {
        learnStyleFromNotes (melody.notes, 480);
        if (onStyleLearned)
            onStyleLearned();
    }

    lastImportStatus = trString ("Importados ") + juce::String ((int) melody.notes.size()) + trString (" notas");
    return true;
}
