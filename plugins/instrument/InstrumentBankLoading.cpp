#include "plugins/instrument/TembrelAudioProcessor.h"

#include "sound/BankReader.h"

namespace mirelune
{
bool TembrelAudioProcessor::loadInstrumentBank (const juce::String& path, juce::String& error)
{
    error.clear();
    auto fresh = std::make_shared<tembrel::SF2File>();
    // Read before anything is held: the old bank plays on meanwhile.
    if (!juce::File::isAbsolutePath (path) || !tembrel::readBank (*fresh, juce::File (path), error))
    {
        if (error.isEmpty())
            error = "No se pudo leer el archivo.";
        return false;
    }
    fresh->path = path;
    // A bank the user opened counts as chosen: no default load afterwards.
    defaultBankPending = false;

    suspendProcessing (true);
    {
        const juce::ScopedLock sl (bankLock);
        for (int i = 0; i < synth.getNumVoices(); ++i)
            synth.getVoice (i)->stopNote (0.0f, false);
        synth.clearSounds();
        juce::ReferenceCountedObjectPtr<tembrel::OrchestraSound> sound = new tembrel::OrchestraSound (&synth);
        sound->setBank (fresh);
        currentSound = sound;
        synth.addSound (sound);
        bank = fresh;
        setPresetIndexLocked (presetIndex.load());
        parameters.state.setProperty ("sf2Path", path, nullptr);
    }
    suspendProcessing (false);
    sendChangeMessage();
    return true;
}

bool TembrelAudioProcessor::loadUserBankFile (const juce::String& path, juce::String& error)
{
    return loadInstrumentBank (path, error);
}
} // namespace mirelune
