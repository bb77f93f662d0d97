/*
 * Builds the instrument's parameters and voices and renders its sound: each block is cleared, its
 * MIDI is merged with the on-screen keys and searched for program changes, the voices play, then
 * reverb and gain follow. processBlock() belongs to the audio thread, while the message loop loads
 * the default bank and reports program changes to the host, and a reader thread decodes SFZ
 * presets. They meet in atomics such as presetIndex and hostPresetChanged. The default bank is
 * tried at most once, whoever asks first.
 */
#include "plugins/instrument/TembrelAudioProcessor.h"

#include "plugins/instrument/InstrumentTexts.h"
#include "plugins/instrument/LectorPreset.h"
#include "plugins/instrument/TembrelAudioProcessorEditor.h"
#include "sound/libsound/OrchestraVoice.h"

#include <cmath>

namespace mirelune
{
namespace
{
// The skew that puts centre at the middle of the range. JUCE raises a value's fraction of the
// range to the skew, so this solves fraction^skew = 0.5: for 0.05, 4 and 1 the fraction is about
// 0.24 and the skew about 0.49. centre must lie strictly between low and high.
float skewForCentre (float low, float high, float centre)
{
    return (float) (std::log (0.5) / std::log ((centre - low) / (high - low)));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    struct Row
    {
        // Saved states and host automation refer to the id, so it must stay the same; the Spanish
        // name is for display and goes through tr().
        const char* id;
        const char* spanish;
        float low, high, step, skew, initial;
    };
    const Row rows[] = {
        { "gain", "Volumen", -40.0f, 12.0f, 0.1f, 1.0f, -12.0f },
        { "attack", "Ataque", 0.05f, 4.0f, 0.001f, skewForCentre (0.05f, 4.0f, 1.0f), 1.0f },
        { "release", "Liberacion", 0.05f, 8.0f, 0.001f, skewForCentre (0.05f, 8.0f, 1.0f), 1.0f },
        { "reverbMix", "Reverberacion", 0.0f, 1.0f, 0.01f, 1.0f, 0.3f },
        { "reverbSize", "Sala", 0.0f, 1.0f, 0.01f, 1.0f, 0.7f },
        { "transpose", "Transposicion", -12.0f, 12.0f, 1.0f, 1.0f, 0.0f },
    };
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& r : rows)
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{ r.id, 1 }, tr (r.spanish),
            juce::NormalisableRange<float> (r.low, r.high, r.step, r.skew), r.initial));
    return layout;
}

float gainFactor (float decibels)
{
    // 20 dB is a factor of 10, so -12 gives about 0.25. The gain parameter stops at -40 dB, a
    // factor of 0.01, and so doesn't reach the silent branch.
    return decibels > -100.0f ? std::pow (10.0f, 0.05f * decibels) : 0.0f;
}

// Loads the default bank from the message loop once construction is over,
// unless the host restored a state first.
struct TembrelAudioProcessor::DefaultBankLoader : juce::AsyncUpdater
{
    explicit DefaultBankLoader (TembrelAudioProcessor& p) : owner (p) {}
    // An update still in the queue would otherwise reach a processor that is gone.
    ~DefaultBankLoader() override { cancelPendingUpdate(); }
    void handleAsyncUpdate() override { owner.ensureDefaultBank(); }
    TembrelAudioProcessor& owner;
};

// Tells the host, from the message loop, about program changes that MIDI
// made on the audio thread.
struct TembrelAudioProcessor::HostProgramNotice : juce::Timer
{
    explicit HostProgramNotice (TembrelAudioProcessor& p) : owner (p) { startTimer (100); }
    ~HostProgramNotice() override { stopTimer(); }
    void timerCallback() override
    {
        // exchange() clears the flag as it reads it, so several changes within one 100 ms tick
        // become one notice.
        if (owner.hostPresetChanged.exchange (false))
            owner.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
    }
    TembrelAudioProcessor& owner;
};

juce::AudioProcessor::BusesProperties TembrelAudioProcessor::instrumentBuses()
{
    // The bus and parameter names take the language of the moment the
    // instance is built.
    initEnglishFlag();
    return BusesProperties().withOutput (tr ("Salida"), juce::AudioChannelSet::stereo(), true);
}

// The base class is initialised first, so instrumentBuses() has set the language before
// createParameterLayout() translates the names.
TembrelAudioProcessor::TembrelAudioProcessor() :
    juce::AudioProcessor (instrumentBuses()), parameters (*this, nullptr, "PARAMS", createParameterLayout())
{
    // These point into the parameter tree and must be set before createVoices(), which passes
    // three of them on to the voices.
    gainValue = parameters.getRawParameterValue ("gain");
    attackValue = parameters.getRawParameterValue ("attack");
    releaseValue = parameters.getRawParameterValue ("release");
    reverbMixValue = parameters.getRawParameterValue ("reverbMix");
    reverbSizeValue = parameters.getRawParameterValue ("reverbSize");
    transposeValue = parameters.getRawParameterValue ("transpose");
    createVoices();
    currentSound = new tembrel::OrchestraSound();
    synth.addSound (currentSound);
    constructingThread = juce::Thread::getCurrentThreadId();
    defaultBankLoader = std::make_unique<DefaultBankLoader> (*this);
    defaultBankLoader->triggerAsyncUpdate();
    hostProgramNotice = std::make_unique<HostProgramNotice> (*this);
    startPresetReader();
}

TembrelAudioProcessor::~TembrelAudioProcessor()
{
    // The reader uses the bank and its lock through this object, so it must end before the members
    // go. The two message-loop helpers follow for the same reason.
    stopPresetReader();
    hostProgramNotice.reset();
    defaultBankLoader.reset();
}

void TembrelAudioProcessor::createVoices()
{
    for (int i = 0; i < 64; ++i)
        synth.addVoice (new tembrel::OrchestraVoice (attackValue, releaseValue, transposeValue, nullptr));
}

void TembrelAudioProcessor::ensureDefaultBank()
{
    // One caller gets past this, even if two threads arrive together; later ones return at once,
    // whether or not a bank was found.
    if (!defaultBankPending.exchange (false))
        return;
    if (defaultBankLoader != nullptr)
        defaultBankLoader->cancelPendingUpdate();
    const auto found = defaultBankSearch ? defaultBankSearch() : juce::File();
    if (found != juce::File() && found.exists())
    {
        juce::String ignored;
        loadInstrumentBank (found.getFullPathName(), ignored);
    }
}

void TembrelAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // A host may prepare on a thread of its own; the load then waits for the queued update or
    // another caller.
    if (juce::MessageManager::existsAndIsCurrentThread())
        ensureDefaultBank();
    synth.setCurrentPlaybackSampleRate (sampleRate);
    reverb.setSampleRate (sampleRate);
}

bool TembrelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

void TembrelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    // The voices add to the buffer, so what the host left in it must go first.
    buffer.clear();
    const int samples = buffer.getNumSamples();
    // Records incoming notes so that the keyboard shows them, and adds the notes played on it to
    // midi; hence before the render.
    keyboardState.processNextMidiBuffer (midi, 0, samples, true);

    for (const auto metadata : midi)
    {
        // Controllers 0 and 32 carry the upper and lower seven bits of the bank number: 1 and 2
        // give 1 * 128 + 2 = 130. It is kept across blocks, as a program change may come later.
        const auto message = metadata.getMessage();
        if (message.isController() && message.getControllerNumber() == 0)
            bankSelect.store ((bankSelect.load() & 0x7F) | ((message.getControllerValue() & 0x7F) << 7));
        else if (message.isController() && message.getControllerNumber() == 32)
            bankSelect.store ((bankSelect.load() & 0x3F80) | (message.getControllerValue() & 0x7F));
        else if (message.isProgramChange())
            selectPresetByBankProgram (bankSelect.load(), message.getProgramChangeNumber());
    }

    synth.renderNextBlock (buffer, midi, 0, samples);

    // The reverb needs two channels, so a mono output stays dry.
    if (buffer.getNumChannels() >= 2)
    {
        juce::Reverb::Parameters p;
        p.roomSize = reverbSizeValue->load();
        p.damping = 0.5f;
        p.wetLevel = reverbMixValue->load();
        // Fixed, so a higher mix adds reverb without lowering the voices.
        p.dryLevel = 1.0f;
        p.width = 1.0f;
        p.freezeMode = 0.0f;
        reverb.setParameters (p);
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), samples);
    }
    // Last, so that it scales the reverb too.
    buffer.applyGain (gainFactor (gainValue->load()));
}

bool TembrelAudioProcessor::onSetUpThread() const
{
    return juce::MessageManager::existsAndIsCurrentThread() || juce::Thread::getCurrentThreadId() == constructingThread;
}

juce::AudioProcessorEditor* TembrelAudioProcessor::createEditor()
{
    // Comes first, so that the new window's preset list can already show the default bank.
    ensureDefaultBank();
    return new TembrelAudioProcessorEditor (*this);
}
} // namespace mirelune
