#pragma once

#include "plugins/dsp/ThirdOctaveBank.h"

#include <cstdint>
#include <vector>

// How a track meter finds its own calibration track from what it hears and
// the host's beat position: the sync hit on beat 0, then its note in the
// 6-beat slot of its ordinal. Audio thread only.
struct MeterCalibration
{
    int syncState = 0; // 0 none, 1 followed, 2 confirmed, 3 sustained sound
    double syncPosition = 0.0;
    double syncPeak = -200.0;
    double lastEnd = 0.0;
    int state = 0; // 0..5
    int expectedOrdinal = -1;
    int trackCount = 1;
    int detectedOrdinal = -1;
    int measuredOrdinal = -1;
    double runningMinimum = 0.0;
    double energySum = 0.0;
    int64_t sampleSum = 0;
    BandArray bandSums{};
    int64_t bandSamples = 0;
    double measuredLevel;
    // Room for 31 reserved at construction: the audio thread never grows it.
    std::vector<double> bandLevels;

    MeterCalibration();
};

void resetMeterCalibration (MeterCalibration& calibration, int expectedOrdinal, int count);
// One audio block from beat a to beat b with K-weighted mean square c over n
// samples; bands only while the state was 3 at the block's start.
void meterCalibrationStep (MeterCalibration& calibration, double a, double b, double c, int64_t n, bool playing,
                           const BandArray* bands);

// Times the sync hit's attack in 1 ms bins.
struct AttackMeter
{
    static constexpr int ringSize = 2000;
    double sampleRate = 48000.0;
    int binLength = 48;
    std::vector<double> binEnergy;
    std::vector<double> binStart;
    int writeIndex = 0;
    int fillCount = 0;
    int binSamples = 0;
    double binEnergyNow = 0.0;
    double binStartNow = 0.0;
    double windowStart = 0.0;
    double windowEnd = 0.0; // 0: no window
    double foundPosition;

    AttackMeter();
};

void prepareAttackMeter (AttackMeter& meter, double sampleRate);
void resetAttackMeter (AttackMeter& meter);
void armAttackWindow (AttackMeter& meter, double position, double beatsPerSecond);
void measureAttack (AttackMeter& meter, const float* const* channels, int channelCount, int n, double blockStart,
                    double beatsPerSample);

// Where the library's recording sits in its own stereo image.
struct StereoImageSums
{
    double leftSquares = 0.0;
    double rightSquares = 0.0;
    double cross = 0.0;
};

void accumulateStereoImage (StereoImageSums& sums, const float* const* channels, int channelCount, int n);

struct StereoImage
{
    double centre = 0.0; // -1 left .. +1 right
    double width = 1.0;  // 0 one signal in both channels .. 1 uncorrelated
};

StereoImage stereoImageOf (const StereoImageSums& sums);
