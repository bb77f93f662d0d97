#include "plugins/dsp/LoudnessMeter.h"
#include "plugins/dsp/ThirdOctaveBank.h"

#include <benchmark/benchmark.h>

#include <ebur128.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int seconds = 10;

// Ten seconds of a 48 kHz stereo programme-like signal: two tones and a
// slow level change, the same buffers for every meter.
struct Programme
{
    std::vector<float> left, right, interleaved;
    Programme()
    {
        const int n = (int) rate * seconds;
        left.resize ((size_t) n);
        right.resize ((size_t) n);
        interleaved.resize ((size_t) n * 2);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / rate;
            const double level = 0.2 + 0.1 * std::sin (2.0 * std::numbers::pi * 0.3 * t);
            left[(size_t) i] = (float) (level * std::sin (2.0 * std::numbers::pi * 997.0 * t));
            right[(size_t) i] = (float) (level * std::sin (2.0 * std::numbers::pi * 211.0 * t));
            interleaved[(size_t) i * 2] = left[(size_t) i];
            interleaved[(size_t) i * 2 + 1] = right[(size_t) i];
        }
    }
    int frames() const { return (int) left.size(); }
};

const Programme& programme()
{
    static const Programme p;
    return p;
}

// Our meter over ten seconds in 512-sample blocks; "share" is the time per
// second of audio.
void BM_LoudnessMeter (benchmark::State& state)
{
    const auto& p = programme();
    LoudnessMeter meter;
    meter.prepare (rate, 2);
    for (auto _ : state)
    {
        for (int done = 0; done < p.frames(); done += block)
        {
            const float* ch[2] = { p.left.data() + done, p.right.data() + done };
            meter.process (ch, 2, std::min (block, p.frames() - done), true);
        }
        benchmark::DoNotOptimize (meter.momentaryLufs());
    }
    state.SetItemsProcessed (state.iterations() * p.frames());
}
BENCHMARK (BM_LoudnessMeter)->Unit (benchmark::kMillisecond);

// libebur128 on the same buffers with modes M, S and I. With reads, it is
// asked for momentary and short-term once per 100 ms, as often as our meter
// publishes them; without, it only takes the frames.
void libebur128Run (benchmark::State& state, bool reads)
{
    const auto& p = programme();
    auto* st = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I);
    for (auto _ : state)
    {
        double m = 0.0, s = 0.0;
        int sinceRead = 0;
        for (int done = 0; done < p.frames(); done += block)
        {
            const int n = std::min (block, p.frames() - done);
            ebur128_add_frames_float (st, p.interleaved.data() + (size_t) done * 2, (size_t) n);
            sinceRead += n;
            if (reads && sinceRead >= 4800)
            {
                sinceRead -= 4800;
                ebur128_loudness_momentary (st, &m);
                ebur128_loudness_shortterm (st, &s);
            }
        }
        benchmark::DoNotOptimize (m + s);
    }
    ebur128_destroy (&st);
    state.SetItemsProcessed (state.iterations() * p.frames());
}

void BM_Libebur128 (benchmark::State& state)
{
    libebur128Run (state, true);
}
void BM_Libebur128FramesOnly (benchmark::State& state)
{
    libebur128Run (state, false);
}
BENCHMARK (BM_Libebur128FramesOnly)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Libebur128)->Unit (benchmark::kMillisecond);

// The 31-band bank over one second of 48 kHz stereo; the goal is under 5 ms.
void BM_ThirdOctaveBankSecond (benchmark::State& state)
{
    const auto& p = programme();
    ThirdOctaveBank bank;
    initThirdOctaveBank (bank, rate, 2);
    BandArray out;
    for (auto _ : state)
    {
        for (int done = 0; done < (int) rate; done += block)
        {
            const float* ch[2] = { p.left.data() + done, p.right.data() + done };
            thirdOctaveEnergies (bank, ch, 2, std::min (block, (int) rate - done), out);
        }
        benchmark::DoNotOptimize (out[17]);
    }
}
BENCHMARK (BM_ThirdOctaveBankSecond)->Unit (benchmark::kMillisecond);
} // namespace
