#pragma once

#include "plugins/dsp/ThirdOctaveBank.h"

#include <array>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

// Calibrated third-octave levels of a longer stretch of sound: Hann-windowed
// 8192-point frames with 50 % overlap, power summed over frames and channels.
struct FftAnalyser
{
    static constexpr int frameSize = 8192;
    static constexpr int hopSize = frameSize / 2;
    static constexpr int binCount = frameSize / 2 + 1;

    struct AlignedFree
    {
        void operator() (float* p) const;
    };
    using AlignedBuffer = std::unique_ptr<float[], AlignedFree>;

    double sampleRate = 48000.0;
    std::vector<double> window;
    double windowPower = 0.0;
    std::array<AlignedBuffer, 2> buffers;
    int fill = 0;
    std::vector<double> power;
    std::vector<std::complex<double>> work;
    // e^(-2 pi i j / frameSize) for j below frameSize / 2.
    std::vector<std::complex<double>> twiddles;
    int64_t frames = 0;
    int channelCount = 1;
};

using LevelArray = std::array<double, levelBandCount>;

struct LoudnessResult
{
    double sone = 0.0;
    double phon = 0.0;
};

// Allocates everything the analyser needs; a rate of 0 or less means 48000.
void prepareFftAnalyser (FftAnalyser& analyser, double sampleRate);
void resetFftAnalyser (FftAnalyser& analyser);
// Appends samples of up to two channels; every 4096 samples past the first
// 8192 accumulate a frame.
void pushFftSamples (FftAnalyser& analyser, const float* const* channels, int channelCount, int n);
// Levels of the 28 level bands in dB, 1.0 RMS reading as offsetDb; -100
// for an empty band or when no frame has been taken.
LevelArray fftBandLevels (const FftAnalyser& analyser, double offsetDb);

// The twiddle table fftInPlace takes for count points.
std::vector<std::complex<double>> fftTwiddles (int count);
// Unscaled forward DFT in place; count is a power of two and twiddles come
// from fftTwiddles (count).
void fftInPlace (std::complex<double>* values, int count, const std::complex<double>* twiddles);
