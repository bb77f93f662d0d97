#include "plugins/instrument/TembrelAudioProcessor.h"

#include "model/libsound/OutsidePath.h"
#include "plugins/instrument/SharedBanks.h"
#include "sound/libsound/BankMap.h"
#include "sound/libsound/SfzBankReader.h"

namespace mirelune
{
namespace
{
// "porDefecto" of the bank folder's "mapa.json"; empty when there is none.
juce::String defaultPresetName (const juce::File& path)
{
    const auto root = readBankMap (path);
    if (!root.isObject())
        return {};
    return root.getProperty ("porDefecto", {}).toString();
}

} // namespace

bool TembrelAudioProcessor::loadInstrumentBank (const juce::String& path, juce::String& error)
{
    error.clear();
    // JUCE's File would assert on a relative path or resolve it anywhere, and
    // reads a leading "~" as the home folder.
    if (!isPlainAbsolutePath (path))
    {
        error = "No se pudo leer el archivo.";
        return false;
    }
    // The slow part, before anything is held: the old bank plays on meanwhile.
    auto fresh = readSharedBank (path, error);
    if (fresh == nullptr)
        return false;

    std::shared_ptr<tembrel::SF2File> previous;
    {
        const juce::ScopedLock sl (bankLock);
        previous = bank;
    }
    const bool changed = previous == nullptr || previous->path != path;
    const auto wanted = changed ? defaultPresetName (juce::File (path)) : juce::String();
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

        int chosen = juce::jlimit (0, juce::jmax (0, fresh->presetCount() - 1), (int) presetIndex.load());
        // A first bank that is a General MIDI set starts on its program 0,
        // the piano, wherever the file lists it.
        if (previous == nullptr && fresh->holdsGeneralMidiSet())
            chosen = juce::jmax (0, fresh->presetWithBankProgram (0, 0));
        if (wanted.isNotEmpty())
            for (int i = 0; i < fresh->presetCount(); ++i)
                if (fresh->presets[(size_t) i].name == wanted)
                    chosen = i;
        setPresetIndexLocked (chosen);
        parameters.state.setProperty ("sf2Path", path, nullptr);
    }
    suspendProcessing (false);
    sendChangeMessage();
    // The host refreshes its program list and current program.
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
    return true;
}

bool TembrelAudioProcessor::loadUserBankFile (const juce::String& path, juce::String& error)
{
    const juce::File file (path);
    if (!juce::File::isAbsolutePath (path) || !file.hasFileExtension ("sfz"))
        return loadInstrumentBank (path, error);

    // The picked file's folder becomes the bank, the file its preset.
    const auto folder = file.getParentDirectory();
    if (!loadInstrumentBank (folder.getFullPathName(), error))
        return false;
    const auto name = tembrel::sfzPresetName (file, folder);
    std::shared_ptr<tembrel::SF2File> loaded;
    {
        const juce::ScopedLock sl (bankLock);
        loaded = bank;
    }
    for (int i = 0; loaded != nullptr && i < loaded->presetCount(); ++i)
        if (loaded->presets[(size_t) i].name == name)
            selectPreset (i);
    return true;
}
} // namespace mirelune
