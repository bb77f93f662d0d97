/*
 * Declares an audio processor that measures stereo sound in two ways: the loudness of single
 * calibration tracks, and the third-octave content of a piece, sixteenth by sixteenth. Audio
 * enters through processBlock(), while the juce::Timer base drives timerStep() on the message
 * thread. The two sides share atomics and a ring with separate write and read counters. Results
 * live in arrays indexed by track, and a counter marks that they have changed.
 */
#pragma once

#include "balance/libbase/TrackLayout.h"
#include "plugins/dsp/LoudnessMeter.h"
#include "plugins/dsp/ThirdOctaveBank.h"
#include "plugins/redivivi/CalibrationMeasurement.h"
#include "plugins/redivivi/PieceMasking.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

struct SharedMeterBlock;
class RediviviProcessor;

juce::AudioProcessorEditor* createRediviviEditor (RediviviProcessor& processor);

// "Cantabel Redivivi" on the stereo output: passes the audio through and
// measures it, per calibration track and sixteenth by sixteenth, publishing
// what it finds in the shared meter block.
class RediviviProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    static constexpr int trackCount = 135;
    static constexpr int ringSize = 256;
    // Marks a phons or gain value that does not exist. It lies far outside the ranges the state
    // loader accepts, and below the -500 LUFS limit that getStateInformation() uses to skip
    // unmeasured tracks.
    static constexpr float none = -1000.0f;

    RediviviProcessor();
    // For tests: a block of their own instead of the user's; null runs without one.
    explicit RediviviProcessor (SharedMeterBlock* ownBlock);
    ~RediviviProcessor() override;

    const juce::String getName() const override { return "Cantabel Redivivi"; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // The block, opened on first use; null when it cannot be opened.
    SharedMeterBlock* block();
    void publishCalibration();
    void clearMeasurements();
    // One 100 ms step: heartbeat, switch, calibration, piece analysis.
    void timerStep();
    void analysePieceStep();
    void publishPieceAnalysis();
    // "Empezar de cero".
    void restartPieceAnalysis();
    void setPieceAnalysisOn (bool on);

    // Not part of the saved state, unlike the listening level below.
    std::atomic<bool> pieceAnalysisOn{ false };
    // The same 103 is the fallback when a saved state lacks the level; loading limits it to
    // 80..120.
    std::atomic<float> listeningLevel{ 103.0f };
    // Three parallel arrays with one index per track. A loudness of 0 would count as measured when
    // saving, so an unmeasured track has to hold none.
    std::array<std::atomic<float>, trackCount> trackLufs, trackPhons, trackGain;
    // Starts one ahead of lastPublishedCounter, so the two differ before anything has been
    // published.
    std::atomic<int> resultCounter{ 1 };
    std::atomic<int> calibrationPhase{ 0 };
    LoudnessMeter meter;

    // Message thread only.
    PieceAnalysis analysis;
    int meteredTracks = 0;

    // For tests.
    int calibrationTrackCount() const { return measurement.trackCount; }
    int ringWrites() const { return ringWriteCounter.load(); }
    int ringReads() const { return ringReadCounter; }

private:
    void timerCallback() override { timerStep(); }
    void accumulateSixteenthBands (const float* const* channels, int c, int n, double position, int bar, bool playing);
    void copyNewResults (const TrackLayout& layout);

    std::atomic<SharedMeterBlock*> blockPointer{ nullptr };
    bool blockAsked = false;
    std::atomic<int> lastPublishedCounter{ 0 };

    double sampleRate = 48000.0;
    CalibrationMeasurement measurement;
    int64_t layoutKey = -1;
    int lastMeasurementCounter = 0;

    ThirdOctaveBank bank;
    int64_t runningSixteenth = -1;
    int runningBar = 1;
    BandArray bandSums{};
    int64_t bandSamples = 0;
    // At one slot per sixteenth, 256 slots span 64 quarter notes, which is 32 s at 120 beats per
    // minute.
    std::array<SixteenthBands, ringSize> ring;
    std::atomic<int> ringWriteCounter{ 0 };
    std::atomic<int64_t> currentSixteenth{ -1 };
    // A plain int, unlike the write counter, so it has to stay with a single thread.
    int ringReadCounter = 0;
    int tickCount = 0;
    bool newData = false;
};
