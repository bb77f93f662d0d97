#pragma once

#include "balance/libbase/SharedMeterBlock.h"
#include "balance/libbase/TrackLayout.h"
#include "plugins/dsp/Compressor.h"
#include "plugins/dsp/KWeightingFilter.h"
#include "plugins/dsp/ThirdOctaveBank.h"
#include "plugins/dsp/TrackEqualiser.h"
#include "plugins/ruduvuz/MeterCalibration.h"
#include "plugins/ruduvuz/StageChain.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

// The meter on every instrument track: loudness, identification of its
// calibration track, the program's corrections through its slot of the
// shared block, and the track's processing (gain, equaliser, saturation,
// compressor, stage, room). Editor, timer and audio thread share only
// atomic words; counters tell the audio thread to rebuild on its own thread.
class RuduvuzProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    // The process's shared block; none works unconnected.
    RuduvuzProcessor();
    // Tests and peers pass their own block (or none).
    explicit RuduvuzProcessor (SharedMeterBlock* block);
    ~RuduvuzProcessor() override;

    const juce::String getName() const override { return "Cantabel Ruduvuz"; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override;
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // The track the meter stands for, or -1.
    int resolvedTrack() const;
    void writeMeterSlot();
    // The 500 ms tick: heartbeat and readings; public for tests.
    void tick() { timerCallback(); }

    bool isConnected() const { return slot.load() != nullptr; }
    int slotIndex() const { return ownedSlot.load(); }
    // The block's layout split flag, false without a block.
    bool layoutSplits() const;

    // Settings (saved).
    std::atomic<float> ganancia{ 0.0f };
    std::atomic<int> parteFija{ -1 };
    std::atomic<int> parteMedida{ -1 };
    std::atomic<float> medido{ -1000.0f };
    std::atomic<bool> groupMode{ false };
    std::atomic<bool> eqActiva{ true };
    std::atomic<bool> saturar{ false };
    std::atomic<float> pasoAlto{ 0.0f }, cuerpoHz{ 0.0f }, cuerpoDb{ 0.0f }, brilloHz{ 0.0f }, brilloDb{ 0.0f },
        barroHz{ 0.0f }, barroDb{ 0.0f };
    std::atomic<bool> colocar{ false }, sala{ false };
    std::atomic<int> tipoSala{ 1 };
    std::atomic<float> cantidadSala{ 0.5f };
    std::atomic<int> perfil{ 0 };
    std::atomic<bool> reverbManual{ false };
    std::atomic<float> escalaCola{ 1.0f }, predelayCola{ 18.0f }, corteGraves{ 0.0f };
    std::atomic<bool> hayImagen{ false };
    std::atomic<float> centroLibreria{ 0.0f }, anchoLibreria{ 1.0f };

    // Working values (published readings, not saved).
    std::atomic<int> roomClass{ 0 };
    std::atomic<float> loudness{ -200.0f };
    std::atomic<int> calibrationState{ 0 };
    std::atomic<int> detectedOrdinal{ -1 };
    std::atomic<float> attackMs{ 0.0f };
    std::atomic<bool> attackValid{ false };
    std::atomic<float> compressorReduction{ 0.0f };
    std::atomic<int> eqGeneration{ 1 };
    std::atomic<int> stageGeneration{ 1 };
    std::atomic<bool> calibrationDirty{ true };

private:
    void timerCallback() override;
    void claimSlot();
    TrackLayout currentLayout() const;
    void applyGainRamp (juce::AudioBuffer<float>& buffer, int channels, int n);
    void publishMeasurement (const TrackLayout& layout, double bpm);
    void readCorrections (MeterSlot& owned);
    void readHeaderStageSettings();
    void stageStep (juce::AudioBuffer<float>& buffer, int channels, int n);
    ruduvuz::StageSettings buildStageSettings (int track) const;
    void writeBandRecords (const juce::AudioBuffer<float>& buffer, int channels, int n, double ppq, bool playing);

    SharedMeterBlock* const block;
    std::atomic<MeterSlot*> slot{ nullptr };
    std::atomic<int> ownedSlot{ -1 };
    // What this meter last wrote as its heartbeat: another value there means
    // a newer meter took the slot while this host stalled.
    std::atomic<uint32_t> ownHeartbeat{ 0 };

    // Audio thread.
    uint32_t seenCorrectionCounter = 0;
    uint32_t seenStageCounter = 0;
    uint64_t seenLayoutKey = ~uint64_t (0);
    TrackLayout layout;
    int seenMeasuredOrdinal = -1;
    double seenMeasuredLevel;
    double seenAttackPosition;
    int seenStageGeneration = 0, seenStageTrack = -2;
    float seenStageGain = 0.0f;
    double preparedRate = 48000.0;
    double smoothedMeanSquare = 0.0;

    KWeightingFilter weighting;
    ThirdOctaveBank calibrationBank;
    BandArray calibrationBands{};
    bool calibrationBankCleared = false;
    TrackEqualiser equaliser;
    MeterCalibration calibration;
    StereoImageSums imageSums;
    AttackMeter attack;
    ruduvuz::StageChain stage;
    Compressor compressor;
    ThirdOctaveBank recordBank;
    BandArray recordBands{};
    std::array<double, bankBandCount> recordSums{};
    int64_t currentSixteenth = -1;
    int64_t sixteenthSamples = 0;

    struct GainSmoother
    {
        double current = 1.0, target = 1.0, step = 1.0;
        int remaining = 0, rampLength = 0;
    } gainRamp;
    std::array<float, 256> scratch{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RuduvuzProcessor)
};

// 10^(dB/20), 0 at -100 dB or below.
double correctionGainFactor (double gainDb);
// The saturation's parts: brass and strings.
bool isSaturatedPart (int part);
