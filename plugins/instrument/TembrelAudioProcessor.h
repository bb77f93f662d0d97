#pragma once

#include "sound/libsound/DescargaBancos.h"
#include "sound/libsound/OrchestraSound.h"
#include "sound/libsound/OrchestraSynthesiser.h"
#include "sound/libsound/SF2File.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

namespace mirelune
{
// The six parameters in the host's order, with their Spanish names.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
// The output factor of a gain in decibels: 0 at -100 dB and below.
float gainFactor (float decibels);
// Where a fresh instance finds its bank: the installed one, else a
// SoundFont beside the user, the machine or the plug-in; empty when none.
juce::File findDefaultInstrumentBank();

// The Mirelune instrument: one preset of a SoundFont 2 or SFZ bank through
// 64 engine voices, a stereo reverb and an output gain.
class TembrelAudioProcessor : public juce::AudioProcessor, public juce::ChangeBroadcaster
{
public:
    TembrelAudioProcessor();
    ~TembrelAudioProcessor() override;

    const juce::String getName() const override { return "Mirelune"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 30.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override { return presetIndex.load(); }
    void setCurrentProgram (int index) override { selectPreset (index); }
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    bool hasBank();
    // The bank the voices play, shared with every instance that loaded it.
    std::shared_ptr<const tembrel::SF2File> bankInUse();
    // The loaded bank's file or folder name; empty without a bank.
    juce::String currentBankName();
    void selectPreset (int index);
    // A MIDI program change; the audio thread's only lock.
    void selectPresetByBankProgram (int bankNumber, int programNumber);
    bool loadInstrumentBank (const juce::String& path, juce::String& error);
    bool loadUserBankFile (const juce::String& path, juce::String& error);

    // Loads the default bank unless a restore or a load chose one first;
    // message thread only. A fresh instance runs it when first asked about
    // its bank, when it prepares, and from the message loop after its
    // construction, so a restore never decodes a bank it then replaces.
    void ensureDefaultBank();
    // True once since the audio thread last changed the preset.
    bool takeAudioPresetChange() { return audioPresetChanged.exchange (false); }
    // Replaceable before the first use, for tests.
    std::function<juce::File()> defaultBankSearch = findDefaultInstrumentBank;

    juce::AudioProcessorValueTreeState parameters;
    juce::MidiKeyboardState keyboardState;
    tembrel::DescargaBancos downloader;
    std::atomic<int32_t> presetIndex{ 0 };
    std::atomic<int32_t> bankSelect{ 0 };

private:
    struct DefaultBankLoader;
    struct HostProgramNotice;
    class LectorPreset;

    static BusesProperties instrumentBuses();

    void createVoices();
    void startPresetReader();
    void stopPresetReader();
    void setPresetIndexLocked (int index);

    tembrel::OrchestraSynthesiser synth;
    juce::CriticalSection bankLock;
    std::shared_ptr<tembrel::SF2File> bank;
    juce::ReferenceCountedObjectPtr<tembrel::OrchestraSound> currentSound;
    juce::Reverb reverb;
    std::atomic<float>* gainValue = nullptr;
    std::atomic<float>* attackValue = nullptr;
    std::atomic<float>* releaseValue = nullptr;
    std::atomic<float>* reverbMixValue = nullptr;
    std::atomic<float>* reverbSizeValue = nullptr;
    std::atomic<float>* transposeValue = nullptr;
    std::atomic<bool> audioPresetChanged{ false };
    // The same change, for the host: its program shows what MIDI chose.
    std::atomic<bool> hostPresetChanged{ false };
    std::unique_ptr<HostProgramNotice> hostProgramNotice;
    // Atomic: a host may count the programs on its own thread while the
    // message loop's default load is due.
    std::atomic<bool> defaultBankPending{ true };
    // The host's thread that built the instance, which also sets up its
    // program list before any message loop runs.
    juce::Thread::ThreadID constructingThread = nullptr;
    bool onSetUpThread() const;
    std::unique_ptr<DefaultBankLoader> defaultBankLoader;
    std::unique_ptr<LectorPreset> lectorPreset;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TembrelAudioProcessor)
};
} // namespace mirelune
