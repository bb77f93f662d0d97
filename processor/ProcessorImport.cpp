#include "processor/CantabelProcessor.h"

#include "form/LearnedStyle.h"
#include "model/MidiImport.h"
#include "model/Texts.h"
#include "orchestration/MelodyHash.h"

namespace
{
// Key and scale detection arrive with the form analysis; until then the
// imported melody keeps root -1, and generation detects it when it runs.
void detectImportedKey (Melody& melody)
{
    juce::ignoreUnused (melody);
}
} // namespace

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
        detectImportedKey (melody);
    }
    buildContrastingThemes (melodyHash (melody));

    if (learn)
    {
        learnStyleFromNotes (melody.notes, 480);
        if (onStyleLearned)
            onStyleLearned();
    }

    lastImportStatus = trString ("Importados ") + juce::String ((int) melody.notes.size()) + trString (" notas");
    return true;
}
