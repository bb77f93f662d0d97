/*
 * Checks the Fourier transform against the direct sum, then feeds tones to the analyser and reads
 * the band levels and the loudness built from them. An analyser is prepared for a rate, takes
 * samples in pieces of uneven size and gives levels once a frame of 8192 samples is complete.
 * Bands lie three to the octave: 1 kHz reads in band 16, 4 kHz in band 22.
 */
#include "plugins/dsp/FftAnalyser.h"
#include "plugins/dsp/ZwickerLoudness.h"

#include "DspTestSupport.h"

#include <gtest/gtest.h>

using namespace cantabel::test;

namespace
{
// A null right channel means mono; the offset is in dB and is added to the levels.
LevelArray levelsOf (const std::vector<float>& left, const std::vector<float>* right, double fs, double offset)
{
    FftAnalyser analyser;
    prepareFftAnalyser (analyser, fs);
    const float* ch[2] = { left.data(), right != nullptr ? right->data() : nullptr };
    // Pushed in uneven pieces: the frames must not depend on them.
    const int n = (int) left.size();
    for (int done = 0; done < n;)
    {
        // The pieces run 1000, 1223, 1669 and so on, cut to what remains at the end.
        const int len = std::min (1000 + done % 777, n - done);
        const float* part[2] = { ch[0] + done, ch[1] != nullptr ? ch[1] + done : nullptr };
        pushFftSamples (analyser, part, right != nullptr ? 2 : 1, len);
        done += len;
    }
    return fftBandLevels (analyser, offset);
}
} // namespace

TEST (FftAnalyser, TransformMatchesTheDefinition)
{
    const int n = 64;
    std::vector<std::complex<double>> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = { std::sin (0.3 * i) + 0.1 * i, std::cos (1.7 * i) };
    auto y = x;
    const auto table = fftTwiddles (n);
    fftInPlace (y.data(), n, table.data());
    for (int k = 0; k < n; ++k)
    {
        std::complex<double> sum;
        // Negative exponent and no division by n: the transform must follow the same convention.
        for (int i = 0; i < n; ++i)
            sum += x[(size_t) i] * std::polar (1.0, -2.0 * std::numbers::pi * k * i / n);
        EXPECT_NEAR (std::abs (y[(size_t) k] - sum), 0.0, 1e-9) << k;
    }
}

TEST (FftAnalyser, SineReadsItsRmsPlusTheOffsetInItsBand)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        // -20 dBFS RMS: amplitude 0.1 sqrt 2.
        const auto tone = sine (1000.0, 0.1 * std::sqrt (2.0), fs, 4 * 8192);
        const auto levels = levelsOf (tone, nullptr, fs, 100.0);
        EXPECT_NEAR (levels[16], 80.0, 0.1) << fs;
        EXPECT_LT (levels[13], 40.0) << fs;
        EXPECT_LT (levels[19], 40.0) << fs;
        // Stereo with the same signal reads the same mean square per channel.
        const auto stereo = levelsOf (tone, &tone, fs, 100.0);
        // Averaged, not summed: two equal channels added up would read 3 dB higher.
        EXPECT_NEAR (stereo[16], levels[16], 1e-9);
    }
}

TEST (FftAnalyser, NoFrameNoLevelsAndResetStartsOver)
{
    FftAnalyser analyser;
    prepareFftAnalyser (analyser, -1.0);
    EXPECT_EQ (analyser.sampleRate, 48000.0);
    // One sample short of a frame, so the levels stay at -100, to which the offset of 94 is not
    // added.
    const auto tone = sine (1000.0, 0.5, 48000.0, 8191);
    const float* ch[1] = { tone.data() };
    pushFftSamples (analyser, ch, 1, 8191);
    for (double level : fftBandLevels (analyser, 94.0))
        EXPECT_EQ (level, -100.0);
    const float* one[1] = { tone.data() };
    pushFftSamples (analyser, one, 1, 1);
    EXPECT_EQ (analyser.frames, 1);
    EXPECT_GT (fftBandLevels (analyser, 94.0)[16], 0.0);
    resetFftAnalyser (analyser);
    EXPECT_EQ (analyser.frames, 0);
    EXPECT_EQ (fftBandLevels (analyser, 94.0)[16], -100.0);
    // No channel: nothing happens.
    pushFftSamples (analyser, ch, 0, 8191);
    EXPECT_EQ (analyser.fill, 0);
}

TEST (FftAnalyser, ThirdChannelIgnoredAndNaNDoesNotStick)
{
    const double fs = 48000.0;
    const auto tone = sine (1000.0, 0.5, fs, 3 * 8192);
    const auto loud = sine (4000.0, 1.0, fs, 3 * 8192);
    FftAnalyser a;
    prepareFftAnalyser (a, fs);
    const float* ch[3] = { tone.data(), tone.data(), loud.data() };
    pushFftSamples (a, ch, 3, 3 * 8192);
    EXPECT_EQ (a.channelCount, 2);
    // The third channel's full-scale 4 kHz tone would lift this band far above -60 if it counted.
    EXPECT_LT (fftBandLevels (a, 0.0)[22], -60.0);

    auto broken = tone;
    broken[5] = std::numeric_limits<float>::quiet_NaN();
    const auto levels = levelsOf (broken, nullptr, fs, 0.0);
    for (double level : levels)
        EXPECT_TRUE (std::isfinite (level));
    // 0.125 is the mean square of a sine of amplitude 0.5, about -9.03 dB. One bad sample may move
    // the reading by no more than 0.2 dB.
    EXPECT_NEAR (levels[16], 10.0 * std::log10 (0.125), 0.2);
}

TEST (LoudnessFromFft, OneKilohertzAtFortyDbIsOneSoneFortyPhon)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        // Full-scale RMS 1.0 stands for 94 dB SPL; the tone sits at 40 dB.
        const auto tone = sine (1000.0, std::sqrt (2.0) * std::pow (10.0, (40.0 - 94.0) / 20.0), fs, 6 * 8192);
        // The tone's RMS is 40 - 94 = -54 dB, and the offset of 94 brings it back to 40.
        const auto result = zwickerLoudness (levelsOf (tone, nullptr, fs, 94.0));
        // The standard's procedure gives a lone 40 dB band at 1 kHz 0.93 sone.
        EXPECT_NEAR (result.sone, 1.0, 0.08) << fs;
        EXPECT_NEAR (result.phon, 40.0, 2.0) << fs;
    }
}
