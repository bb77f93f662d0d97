#pragma once

#include "plugins/dsp/KWeightingFilter.h"
#include "plugins/master/MasterChain.h"
#include "plugins/master/PassRecord.h"
#include "plugins/master/PassStatistics.h"
#include "plugins/master/TruePeakLimiter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// The loudness of a row of the target table; rows outside 0..3 give row 0.
double loudnessTarget (int index);
const char* targetName (int index);

// The pass record is a base so that the editor's reader and the tests see its
// words as the processor's own.
class MasterProcessor : public juce::AudioProcessor, public PassRecord
{
public:
    static constexpr int barCount = 2048;
    static constexpr int maxMeteredChannels = 8;

    MasterProcessor();

    const juce::String getName() const override { return "Cantabel Master"; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    MasterSettings snapshotMasterSettings() const;
    // Writes happen before the counter moves: the audio thread applies them at
    // its next block.
    void bumpSettings() { settingsCounter.fetch_add (1); }

    // Settings.
    std::atomic<int> targetIndex{ 0 };
    std::atomic<float> ceiling{ -1.0f };
    std::atomic<float> gain{ 0.0f };
    std::atomic<bool> glueOn{ true }, subsonicOn{ true }, levellingOn{ false }, compareOn{ false };
    std::atomic<float> compareGain{ 0.0f };
    std::array<std::atomic<float>, barCount> barGains{};
    std::atomic<int> settingsCounter{ 1 };

    // Meters.
    std::atomic<float> momentary{ -120.0f }, shortTerm{ -120.0f }, truePeakHold{ -120.0f };
    std::atomic<float> limiterReduction{ 0.0f }, glueReduction{ 0.0f };
    std::atomic<float> correlationLatest{ 1.0f }, correlationMean{ 1.0f }, correlationWorst{ 1.0f };
    std::atomic<float> inputPeak{ -120.0f };

    // For tests and the host check: the chain's own delay.
    int chainLatency() const { return limiterDelay (chain.limiter); }

private:
    void startPass (int counterNow);
    void closeMeasuringBlock();
    double meanOfLastBlocks (int n) const;
    void runChunk (float* const* channels, int n, int length, bool levelling, double levellingTarget,
                   float compareFactor);

    MasterChain chain;
    KWeightingFilter inputWeighting, outputWeighting;
    std::vector<TruePeakInterpolator> outputInterpolators;
    CorrelationMeter correlation;

    bool wasPlaying = false;
    int currentBar = -1;
    double levellingDb = 0.0, levellingCoefficient = 0.0;
    int appliedCounter = 0, passStartCounter = 0;

    int blockLength = 4800, blockFilled = 0;
    double blockOutput = 0.0, blockPreLimiter = 0.0, blockInput = 0.0, blockPeak = 0.0;
    std::array<double, 30> ring{};
    int ringPosition = 0, ringFill = 0;
};

PassResult readLastPass (const MasterProcessor& processor);
// "nivelado": the gains up to the last one not written as 0, two decimals
// each; read back rounded to the same two decimals.
juce::String formatBarGains (const std::array<std::atomic<float>, MasterProcessor::barCount>& gains);
// Each value within ±3 dB, 0 past the list and for what is not a finite number.
void parseBarGains (const juce::String& text, std::array<std::atomic<float>, MasterProcessor::barCount>& gains);
