#pragma once

#include "model/libbase/PartCatalogue.h"
#include "sound/PartRenderPool.h"
#include "sound/libsound/OrchestraSound.h"
#include "sound/libsound/OrchestraSynthesiser.h"
#include "sound/libsound/PartVoiceParams.h"
#include "sound/libsound/SF2File.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// Kept for callers written against the first sketch of the sampler.
using SoundBank = tembrel::SF2File;

// The program's orchestra: 45 part synthesisers playing from one shared
// bank, with per-part settings in atomics, a master reverb and level, the
// hand-over of new banks to the audio thread and the preset loader thread.
class MultiSampler
{
public:
    // The instrument number every part starts on after a bank load.
    static const std::array<int, partCount> defaultPartInstruments;

    // Searches and loads the default bank unless told not to (tests that
    // install their own banks).
    explicit MultiSampler (bool loadDefaultBank = true);
    ~MultiSampler();

    void prepareSampler (double sampleRate, int blockSize);
    void releaseSampler();
    // Renders one block; every MIDI event goes to parts[index] when that
    // entry exists and is not negative, else to its channel - 1. When
    // noteSeconds[index] is above 0 it is the length of the note that event
    // starts, which the automatic articulation then uses.
    // With spreadParts (offline renders only, never the audio callback) the
    // parts render on the render threads when those have been started; the
    // output is bit for bit that of one thread.
    void renderParts (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, const std::vector<int>& parts,
                      const std::vector<float>& noteSeconds, bool spreadParts = false);
    void renderParts (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, const std::vector<int>& parts);
    void renderParts (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void allPartsNotesOff();

    bool loadSoundBank (const juce::String& path);
    // The two halves of loadSoundBank. The read touches no sampler state, so
    // a worker may run it; null with the reason in error.
    static std::shared_ptr<tembrel::SF2File> readSoundBank (const juce::String& path, juce::String& error);
    // Publishes a bank that readSoundBank gave; without preload the loader
    // thread reads an SFZ bank's samples.
    void useSoundBank (std::shared_ptr<const tembrel::SF2File> bank, const juce::String& path, bool preload);
    // The previous bank stays; the status says why the new one did not load.
    void bankLoadFailed (const juce::String& reason);
    void preloadPartPresets();
    // Hands a bank that is already read to the audio thread: notes off, the
    // old bank retired, every part's sound pointed at the new one.
    void installBank (std::shared_ptr<const tembrel::SF2File> newBank);
    // Sets every part's preset from its default instrument.
    void setDefaultPartPresets();
    // Frees retired banks that no voice holds any more (loader thread).
    void freeRetiredBanks();
    int retiredBankCount() const;

    int partProgram (int part) const;
    int partLayerProgram (int part) const;
    float partLayerMix (int part) const;
    int partArticulation (int part) const;
    float partGain (int part) const;

    void setPartProgram (int part, int preset);
    void setPartLayer (int part, int layerPreset, float mix);
    void setPartArticulation (int part, int code);
    void setPartGain (int part, float gain);

    int presetCount() const;
    juce::String presetName (int index) const;
    int presetIndexByName (const juce::String& name) const;
    int presetForPartInstrument (int part, int instrument) const;
    bool instrumentMapIsActive() const { return instrumentMapActive; }
    // The bank had no map of its own and its General MIDI programs are used:
    // its percussion sounds on General MIDI drum keys.
    bool usesGeneralMidiMap() const { return generalMidiMapActive; }

    juce::String bankDescription() const;
    juce::String bankPathOrStatus() const;
    bool hasBank() const { return currentBank() != nullptr; }

    std::shared_ptr<const tembrel::SF2File> currentBank() const { return bank.load(); }
    juce::String statusText() const;
    bool isPrepared() const { return prepared.load(); }

    // Starts the threads offline renders share the parts out to, once; the
    // count comes from renderThreads (0: from the CPUs, 1: none).
    void startRenderThreads();
    int renderThreadCount() const;
    // Threads the offline renders spread their parts over, 1 before the start.
    int startedRenderThreads() const;
    std::atomic<int> renderThreads{ 0 };

    // The WAV render reseeds the vibrato-phase generator so renders repeat.
    void resetRandomSeed();

    // Read-only views of the audio thread's part state, for tests and meters.
    const PartVoiceParams& voiceParams (int part) const;
    float partLevel (int part) const;
    int partBank (int part) const;
    // Voices sounding in all parts (not for the audio thread).
    int activeVoiceCount() const;

    std::atomic<float> reverbMix{ 0.16f };
    std::atomic<float> masterGain{ 1.0f };
    std::atomic<float> articulation{ 1.0f };
    std::atomic<float> attackScale{ 1.0f };
    std::atomic<float> transposeSemitones{ 0.0f };
    static constexpr float masterTrimDb = -12.0f;
    std::atomic<bool> requestControllerReset{ false };
    std::atomic<bool>& controllersResetRequested = requestControllerReset;
    juce::Reverb reverb;

    class LectorPresets;

private:
    static constexpr int voicesPerPart = 32;
    static constexpr int pendingEventRoom = 2048;
    static constexpr int midiBufferBytes = 32768;

    struct PartSynth
    {
        int part = 0;
        tembrel::OrchestraSynthesiser synth;
        tembrel::OrchestraSound* sound = nullptr;
    };

    // One incoming event of the part being rendered; points into the block's
    // MIDI buffer, so building the list never allocates.
    struct PendingEvent
    {
        int32_t position = 0;
        const uint8_t* data = nullptr;
        int32_t size = 0;
        float noteSeconds = 0.0f;
    };

    // One stretch of a part's output added to the mix: a level ramp over
    // rampCount samples from start, then a steady gain.
    struct MixStep
    {
        int start = 0;
        int rampCount = 0;
        float rampGain = 0.0f;
        float rampStep = 0.0f;
        int steadyCount = 0;
        float steadyGain = 0.0f;
    };

    // What one part's render of a span uses and leaves for the mix; the
    // render threads give each part its own.
    struct PartWork
    {
        juce::AudioBuffer<float> buffer;
        std::vector<PendingEvent> events;
        juce::MidiBuffer segmentEvents;
        std::vector<MixStep> mixSteps;
        juce::Random random;
    };

    void createPartSynths();
    void handlePartProgramMessage (const uint8_t* data, int size);
    void applyAutomaticArticulation (int part, const std::vector<PendingEvent>& pendingEvents, int k, int n);
    // Renders samples [from, from + n) of a block of blockLength samples
    // into mixBuffer from 0; n is at most the prepared length.
    void renderSpan (const juce::MidiBuffer& midi, const std::vector<int>& parts, const std::vector<float>& noteSeconds,
                     int from, int n, int blockLength, float masterLevel, bool skipReverb, bool spreadParts);
    void gatherPartEvents (PartWork& work, int part, const juce::MidiBuffer& midi, const std::vector<int>& parts,
                           const std::vector<float>& noteSeconds, int from, int n, int blockLength) const;
    // Renders the part into its work buffer and notes the mix steps; draws
    // the note-on phases from random.
    void renderPart (PartWork& work, int part, int n, juce::Random& random);
    void mixPart (const PartWork& work);
    void notePartSegment (PartWork& work, int part, float gain, int start, int length);
    float targetLevel (int part) const;
    // Sets the reverb for this block; true while the reverb adds nothing
    // (mix 0 and its gains settled there), so the block skips it.
    bool configureReverb();
    static bool addSegmentEvent (juce::MidiBuffer& segmentEvents, const PendingEvent& e);
    void setStatus (const juce::String& text);
    void wakePresetLoader();
    void readInstrumentMap (const juce::String& path, const tembrel::SF2File& newBank);
    void readMapFile (const juce::String& path, const tembrel::SF2File& newBank);
    void useGeneralMidiMap (const tembrel::SF2File& newBank);

    // Samples the reverb has processed since its mix last left or reached 0;
    // the skip waits until its smoothed gains have surely arrived.
    int64_t reverbQuietSamples = 0;
    float reverbMixInUse = -1.0f;
    bool reverbSkipped = false;

    std::unique_ptr<LectorPresets> loader;
    bool instrumentMapActive = false;
    bool generalMidiMapActive = false;
    std::map<int, int> instrumentPresets;
    std::map<juce::String, int> partInstrumentPresets;
    tembrel::AtomicSharedPtr<const tembrel::SF2File> bank;
    std::vector<std::shared_ptr<const tembrel::SF2File>> retiredBanks;
    mutable std::mutex retiredLock;
    std::array<std::unique_ptr<PartSynth>, partCount> partSynths;
    std::atomic<bool> partSynthsReady{ false };
    std::array<std::atomic<int32_t>, partCount> partPresets{};
    std::array<std::atomic<float>, partCount> partGains{};
    std::array<std::atomic<int32_t>, partCount> partLayerPresets{};
    std::array<std::atomic<float>, partCount> partLayerMixes{};
    std::array<std::atomic<int32_t>, partCount> partBanks{};
    std::array<std::atomic<int32_t>, partCount> partArticulations{};
    std::array<PartVoiceParams, partCount> partVoiceParams;
    juce::Random random{ 0x5EED1234 };
    std::array<int32_t, partCount> expressionCc{};
    std::array<int32_t, partCount> dynamicsCc{};
    std::array<int32_t, partCount> tuningCc{};
    std::array<float, partCount> partLevels{};
    std::atomic<bool> resetRequested{ false };
    juce::AudioBuffer<float> mixBuffer;
    // One per part; the sequential render uses the first only.
    std::vector<std::unique_ptr<PartWork>> partWork;
    std::atomic<PartRenderPool*> renderPool{ nullptr };
    std::unique_ptr<PartRenderPool> renderPoolOwner;
    std::function<void (int)> renderPartTask;
    // The span the render threads are working on.
    int spanLength = 0;
    juce::MidiBuffer noEvents;
    double sampleRate = 44100.0;
    std::atomic<bool> prepared{ false };
    mutable juce::CriticalSection samplerLock;
    juce::String statusMessage;

    JUCE_DECLARE_NON_COPYABLE (MultiSampler)
};
