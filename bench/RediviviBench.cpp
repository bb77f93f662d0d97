/*
 * Measures two costs of the Redivivi plugin: its audio callback and its masking analysis. The
 * first benchmark feeds noise through processBlock while a fake play head moves forward, so the
 * plugin sees a running transport. The second calls analyseMaskingSixteenth directly on made-up
 * band levels, without a processor or any audio.
 */
#include "balance/libbase/SharedMeterBlock.h"
#include "plugins/redivivi/PieceMasking.h"
#include "plugins/redivivi/RediviviProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

class PlayingHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        // At 120 bpm a second holds two quarter notes, hence the factor 2: sample 24000 is 0.5 s,
        // or quarter 1.0.
        info.setPpqPosition ((double) sample / rate * 2.0);
        return info;
    }
    // The benchmark adds a block after each processBlock call, so during a call this is the
    // block's first sample. It is not reset between iterations, so the transport runs on without
    // jumping back.
    int64_t sample = 0;
};

// One second of 48 kHz stereo through processBlock while the calibration and
// the piece analysis both run. The goal is under 1 % of a core: 10 ms.
void BM_RediviviSecond (benchmark::State& state)
{
    // The processor gets a raw pointer to this memory, so it is declared first and destroyed last.
    auto blockMemory = std::make_unique<SharedMeterBlock>();
    RediviviProcessor p (blockMemory.get());
    PlayingHead head;
    p.setPlayHead (&head);
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
    p.setPieceAnalysisOn (true);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    uint32_t noise = 12345u;
    for (auto _ : state)
        for (int done = 0; done + block <= (int) rate; done += block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                {
                    // The unsigned arithmetic wraps on purpose. The upper 24 bits, divided by
                    // 2^24, give 0 to just under 1, so the samples lie between -0.15 and 0.15.
                    noise = noise * 1664525u + 1013904223u;
                    buffer.setSample (c, i, (float) ((double) (noise >> 8) / 16777216.0 - 0.5) * 0.3f);
                }
            p.processBlock (buffer, midi);
            head.sample += block;
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    state.SetItemsProcessed (state.iterations() * (int64_t) rate);
}
BENCHMARK (BM_RediviviSecond)->Unit (benchmark::kMillisecond);

// Sixteen sixteenths with 135 metered tracks, most of them masked: the timer
// must keep up with 16 sixteenths a second, so the goal is well under 1 s.
void BM_MaskingSixteenSixteenths (benchmark::State& state)
{
    std::vector<MeteredTrack> tracks (135);
    MixBands mix{};
    for (int t = 0; t < 135; ++t)
    {
        tracks[(size_t) t].track = t;
        for (int i = 0; i < levelBandCount; ++i)
        {
            // The sine shifts with track and band, so different tracks lead in different bands.
            // Levels stay between 0 and about 2e-5.
            const double v = 1e-5 * (1.0 + std::sin (t * 0.7 + i * 0.3)) + 1e-9 * t;
            tracks[(size_t) t].bands[(size_t) i] = v;
            // The mix is the sum of the tracks, which keeps each band's total consistent with its
            // parts.
            mix[(size_t) i] += (float) v;
        }
    }
    for (auto _ : state)
    {
        // A new analysis for each iteration, so results do not pile up over the run.
        PieceAnalysis analysis;
        for (int s = 0; s < 16; ++s)
            analyseMaskingSixteenth (analysis, 1 + s / 16, mix, tracks, 103.0, true);
        benchmark::DoNotOptimize (analysis.sixteenthsSeen);
    }
    state.SetItemsProcessed (state.iterations() * 16);
}
BENCHMARK (BM_MaskingSixteenSixteenths)->Unit (benchmark::kMillisecond);
} // namespace
