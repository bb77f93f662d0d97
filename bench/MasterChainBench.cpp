#include "plugins/master/MasterProcessor.h"
#include "plugins/master/TruePeakLimiter.h"

#include <benchmark/benchmark.h>

#include <ebur128.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// One second of 48 kHz stereo, loud enough that the glue and the limiter work.
struct Second
{
    std::vector<float> left, right, interleaved;
    Second()
    {
        const int n = (int) rate;
        uint32_t state = 12345u;
        for (int i = 0; i < n; ++i)
        {
            state = state * 1664525u + 1013904223u;
            const double noise = (double) (state >> 8) / 16777216.0 - 0.5;
            const double t = i / rate;
            const double l = 0.6 * std::sin (2.0 * std::numbers::pi * 110.0 * t) + 0.5 * noise;
            const double r = 0.6 * std::sin (2.0 * std::numbers::pi * 165.0 * t) - 0.5 * noise;
            left.push_back ((float) l);
            right.push_back ((float) r);
            interleaved.push_back ((float) l);
            interleaved.push_back ((float) r);
        }
    }
};

const Second& second()
{
    static const Second s;
    return s;
}

// Runs the benchmark on one build of the true-peak detector, or skips it
// when this CPU cannot run that build.
bool useBuild (benchmark::State& state, DetectorBuild build)
{
    if (build == DetectorBuild::wide && !wideDetectorAvailable())
    {
        state.SkipWithError ("this CPU has no AVX2 and FMA");
        return false;
    }
    chooseDetectorBuild (build);
    return true;
}

// processBlock over one second in 512-sample blocks: the whole chain with its
// meters, on the portable detector and on the AVX2 one. The goal is at most
// 20 ms per iteration on both.
void BM_MasterChainSecond (benchmark::State& state, DetectorBuild build)
{
    if (!useBuild (state, build))
        return;
    const auto& s = second();
    MasterProcessor p;
    p.gain.exchange (6.0f);
    p.bumpSettings();
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (auto _ : state)
        for (int done = 0; done + block <= (int) s.left.size(); done += block)
        {
            buffer.copyFrom (0, 0, s.left.data() + done, block);
            buffer.copyFrom (1, 0, s.right.data() + done, block);
            p.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    state.SetItemsProcessed (state.iterations() * (int64_t) s.left.size());
    chooseDetectorBuild (DetectorBuild::automatic);
}
BENCHMARK_CAPTURE (BM_MasterChainSecond, portable, DetectorBuild::portable)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_MasterChainSecond, avx2, DetectorBuild::wide)->Unit (benchmark::kMillisecond);

// The limiter alone on the same second, on both detector builds, beside
// libebur128's true-peak scan of it; the goals are at most 1.5 times
// libebur128's time, and the portable build within 2 times the AVX2 one.
void BM_LimitBlock (benchmark::State& state, DetectorBuild build)
{
    if (!useBuild (state, build))
        return;
    const auto& s = second();
    TruePeakLimiter limiter;
    prepareLimiter (limiter, rate, 2);
    std::vector<float> left (block), right (block);
    for (auto _ : state)
        for (int done = 0; done + block <= (int) s.left.size(); done += block)
        {
            std::copy (s.left.begin() + done, s.left.begin() + done + block, left.begin());
            std::copy (s.right.begin() + done, s.right.begin() + done + block, right.begin());
            float* ch[2] = { left.data(), right.data() };
            limitBlock (limiter, ch, 2, block);
            benchmark::DoNotOptimize (left.data());
        }
    state.SetItemsProcessed (state.iterations() * (int64_t) s.left.size());
    chooseDetectorBuild (DetectorBuild::automatic);
}
BENCHMARK_CAPTURE (BM_LimitBlock, portable, DetectorBuild::portable)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_LimitBlock, avx2, DetectorBuild::wide)->Unit (benchmark::kMillisecond);

void BM_Libebur128TruePeak (benchmark::State& state)
{
    const auto& s = second();
    auto* st = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_TRUE_PEAK);
    for (auto _ : state)
    {
        for (int done = 0; done + block <= (int) s.left.size(); done += block)
            ebur128_add_frames_float (st, s.interleaved.data() + (size_t) done * 2, block);
        double peak = 0.0;
        ebur128_true_peak (st, 0, &peak);
        benchmark::DoNotOptimize (peak);
    }
    ebur128_destroy (&st);
    state.SetItemsProcessed (state.iterations() * (int64_t) s.left.size());
}
BENCHMARK (BM_Libebur128TruePeak)->Unit (benchmark::kMillisecond);
} // namespace
