/*
 * Runs a whole MasterProcessor on known signals and checks its audio, latency and meters. A test
 * stores settings, prepares the processor with prepareMaster, and sends a signal through it in
 * blocks, mostly with runThrough. Output sample i is held against input sample i minus the
 * latency, which has to be the same for normal processing, with compareOn set and through
 * processBlockBypassed. Other tests change the block size, put in non-finite samples, prepare
 * again in the middle of the audio or count allocations.
 */
#include "AllocationProbe.h"
#include "MasterTestSupport.h"
#include "plugins/dsp/DspTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace cantabel::test;

Signal impulse (int n, int at)
{
    std::vector<float> v ((size_t) n, 0.0f);
    v[(size_t) at] = 0.5f;
    return stereoOf (v);
}

// Goes by magnitude and keeps the first of several equal peaks; silence or an empty vector gives
// 0.
int loudestIndex (const std::vector<float>& v)
{
    int best = 0;
    for (int i = 1; i < (int) v.size(); ++i)
        if (std::abs (v[(size_t) i]) > std::abs (v[(size_t) best]))
            best = i;
    return best;
}
} // namespace

TEST (MasterProcessor, ImpulseLeavesAtTheLatencyOnEveryPath)
{
    for (double fs : { 44100.0, 48000.0 })
    {
        // The impulse at 1000 leaves at 1167 at 48 kHz and at 1155 at 44.1 kHz. MasterTruePeakTest
        // expects the same delays of the limiter alone, so the rest of the chain adds none.
        const int latency = fs == 48000.0 ? 167 : 155;
        // Path 0 is normal processing, 1 has compareOn set, 2 is the host's bypass. A path with
        // another delay would make the audio jump in time when it is switched.
        for (int path = 0; path < 3; ++path)
        {
            MasterProcessor p;
            p.subsonicOn.exchange (false);
            p.glueOn.exchange (false);
            p.bumpSettings();
            prepareMaster (p, fs, 256);
            EXPECT_EQ (p.getLatencySamples(), latency);
            if (path == 1)
                p.compareOn.exchange (true);
            const auto out = runThrough (p, impulse (4096, 1000), 256, nullptr, fs, path == 2);
            EXPECT_EQ (loudestIndex (out[0]), 1000 + latency) << "path " << path << " at " << fs;
            EXPECT_NEAR (out[1][(size_t) (1000 + latency)], 0.5f, 1e-3f) << "path " << path;
        }
    }
}

TEST (MasterProcessor, BlockSizeDoesNotChangeTheOutput)
{
    const auto input = stereoOf (pinkNoise (48000 * 2, 0.3, 11u));
    Signal reference;
    // The run with blocks of 1 becomes the reference. 96000 samples are no multiple of 7, 512 or
    // 8192, so those runs also end in a shorter block.
    for (int block : { 1, 7, 512, 8192 })
    {
        MasterProcessor p;
        p.gain.exchange (6.0f);
        p.bumpSettings();
        prepareMaster (p, 48000.0, block);
        // The position moves once per block: 96000 times with blocks of 1, 12 times with blocks of
        // 8192. The samples must still be exactly equal.
        HostTransport head;
        head.playing = true;
        head.quarters = 0.0;
        p.setPlayHead (&head);
        const auto out = runThrough (p, input, block, &head);
        if (reference.empty())
            reference = out;
        else
            EXPECT_TRUE (out == reference) << "block " << block;
    }
}

TEST (MasterProcessor, SampleRateZeroRunsAt48000)
{
    MasterProcessor p;
    // The fallback rate shows in the latency: 167 samples belong to 48 kHz, 155 to 44.1 kHz.
    prepareMaster (p, 0.0, 512);
    EXPECT_EQ (p.getLatencySamples(), 167);
    const auto out = runThrough (p, stereoOf (sine (1000.0, 0.5, 48000.0, 9600)), 512);
    for (float x : out[0])
        ASSERT_TRUE (std::isfinite (x));
}

TEST (MasterProcessor, NonFiniteInputNeverReachesTheOutput)
{
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity() })
        for (bool compare : { false, true })
        {
            MasterProcessor p;
            prepareMaster (p, 48000.0, 480);
            p.compareOn.exchange (compare);
            auto input = stereoOf (sine (440.0, 0.5, 48000.0, 48000));
            // The channels are hit at different times and inside a block: 10000 is offset 400 of
            // block 20, 20000 is offset 320 of block 41.
            input[0][10000] = bad;
            input[1][20000] = bad;
            // A period of 440 Hz is about 109 samples, so the three samples read below, 10 apart,
            // cannot all lie near a zero crossing.
            const auto out = runThrough (p, input, 480);
            for (const auto& channel : out)
                for (float x : channel)
                    ASSERT_TRUE (std::isfinite (x)) << bad;
            // The chain comes back: the tone is audible again well after the bad sample.
            EXPECT_GT (std::abs (out[0][40000]) + std::abs (out[0][40010]) + std::abs (out[0][40020]), 0.1f);
            // A NaN that once enters a meter's running value stays there, so the meters are
            // checked apart from the audio.
            EXPECT_TRUE (std::isfinite (p.truePeakHold.load()));
            EXPECT_TRUE (std::isfinite (p.momentary.load()));
        }
}

TEST (MasterProcessor, ANonFiniteSampleIsReplacedByZeroAlone)
{
    // Settings under which the chain passes its input unchanged, only late.
    for (int path = 0; path < 3; ++path)
    {
        SCOPED_TRACE ("path " + std::to_string (path));
        MasterProcessor p;
        p.subsonicOn.exchange (false);
        p.glueOn.exchange (false);
        // The tone peaks at about -6 dBFS, well under this ceiling, so the limiter has nothing to
        // reduce and samples can be compared exactly.
        p.ceiling.exchange (-0.1f);
        p.bumpSettings();
        prepareMaster (p, 48000.0, 480);
        p.compareOn.exchange (path == 1);
        const auto clean = stereoOf (sine (440.0, 0.5, 48000.0, 48000));
        auto input = clean;
        input[0][10000] = std::numeric_limits<float>::quiet_NaN();
        input[1][20000] = std::numeric_limits<float>::infinity();
        const auto out = runThrough (p, input, 480, nullptr, 48000.0, path == 2);
        const int latency = p.getLatencySamples();
        // replaced counts zeros where the clean tone has signal, one expected per channel. other
        // would grow if a bad sample disturbed its neighbours or the other channel.
        int replaced = 0, other = 0;
        for (size_t c = 0; c < 2; ++c)
            for (int i = latency; i < 48000; ++i)
            {
                const float expected = clean[c][(size_t) (i - latency)];
                const float got = out[c][(size_t) i];
                if (got == 0.0f && expected != 0.0f)
                    ++replaced;
                else if (got != expected)
                    ++other;
            }
        EXPECT_EQ (replaced, 2);
        EXPECT_EQ (other, 0);
        EXPECT_EQ (out[0][(size_t) (10000 + latency)], 0.0f);
        EXPECT_EQ (out[1][(size_t) (20000 + latency)], 0.0f);
    }
}

TEST (MasterProcessor, AFiniteSampleThatOverflowsTheGainNeverLeavesAsNaN)
{
    MasterProcessor p;
    p.glueOn.exchange (false);
    p.gain.exchange (12.0f);
    p.bumpSettings();
    prepareMaster (p, 48000.0, 480);
    auto input = stereoOf (sine (440.0, 0.1, 48000.0, 9600));
    // The sample is finite, but times 12 dB (about 3.98) it goes past the range of a float and
    // becomes infinity; infinity times 0 or minus infinity would then give NaN.
    input[0][3000] = std::numeric_limits<float>::max();
    for (const auto& channel : runThrough (p, input, 480))
        for (float x : channel)
            ASSERT_TRUE (std::isfinite (x));
}

// The longest run of samples that are exactly 0.
int longestSilence (const std::vector<float>& v, int from)
{
    int longest = 0, run = 0;
    for (size_t i = (size_t) from; i < v.size(); ++i)
    {
        run = v[i] == 0.0f ? run + 1 : 0;
        longest = std::max (longest, run);
    }
    return longest;
}

TEST (MasterProcessor, PreparingAgainAtTheSameRateKeepsTheAudioGoing)
{
    const auto tone = stereoOf (sine (440.0, 0.7, 48000.0, 48000));
    for (bool chainOn : { false, true })
    {
        SCOPED_TRACE (chainOn ? "glue and subsonic on" : "transparent chain");
        // Both get the same settings and tone, but again is prepared a second time halfway. Delay
        // lines, filters and gains have to survive that.
        MasterProcessor steady, again;
        for (auto* p : { &steady, &again })
        {
            p->subsonicOn.exchange (chainOn);
            p->glueOn.exchange (chainOn);
            // 0.7 with 6 dB more is about 1.4, over the ceiling, so the limiter is at work where
            // the halves meet.
            p->gain.exchange (6.0f);
            p->bumpSettings();
            prepareMaster (*p, 48000.0, 512);
        }
        const auto reference = runThrough (steady, tone, 512);
        const Signal firstHalf = { { tone[0].begin(), tone[0].begin() + 24000 },
                                   { tone[1].begin(), tone[1].begin() + 24000 } };
        const Signal secondHalf = { { tone[0].begin() + 24000, tone[0].end() },
                                    { tone[1].begin() + 24000, tone[1].end() } };
        auto out = runThrough (again, firstHalf, 512);
        prepareMaster (again, 48000.0, 128); // a host changing its block size
        const auto rest = runThrough (again, secondHalf, 128);
        for (size_t c = 0; c < 2; ++c)
        {
            out[c].insert (out[c].end(), rest[c].begin(), rest[c].end());
            // A cleared delay line would leave 167 zeros at the seam. The count starts after the
            // latency, whose silence is normal.
            EXPECT_LE (longestSilence (out[c], again.getLatencySamples()), 2);
            for (size_t i = 0; i < out[c].size(); ++i)
                ASSERT_EQ (out[c][i], reference[c][i]) << "channel " << c << " at " << i;
        }
    }
}

TEST (MasterProcessor, AudioThreadDoesNotAllocate)
{
    if (!AllocationProbe::available())
        GTEST_SKIP() << "no allocation probe under sanitizers";
    MasterProcessor p;
    prepareMaster (p, 48000.0, 512);
    HostTransport head;
    head.playing = true;
    head.quarters = 0.0;
    p.setPlayHead (&head);
    p.levellingOn.exchange (true);
    p.barGains[1].exchange (1.5f);
    // Made before the probe, so that their own allocations are not counted.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto tone = sine (220.0, 0.9, 48000.0, 512);
    long allocations = 0;
    {
        AllocationProbe probe;
        // 400 blocks last 4.27 s. A 4/4 bar at 120 BPM takes 2 s, so the run crosses bar lines
        // with levelling on, besides the changes made at blocks 100 to 300.
        for (int block = 0; block < 400; ++block)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, tone.data(), 512);
            if (block == 100)
                p.bumpSettings();
            if (block == 150)
                head.playing = false;
            if (block == 160)
                head.playing = true;
            if (block == 300)
                p.compareOn.exchange (true);
            p.processBlock (buffer, midi);
            *head.quarters += 512.0 / 48000.0 * 2.0;
        }
        p.processBlockBypassed (buffer, midi);
        allocations = probe.count();
    }
    EXPECT_EQ (allocations, 0);
    // The 150 blocks before the stop last only 1.6 s; going past 2 s takes the playing after block
    // 160.
    EXPECT_GT (readLastPass (p).seconds, 2.0);
}

TEST (MasterProcessor, GainMovesOverTwentyMillisecondsAndPrepareStartsAtTheTarget)
{
    MasterProcessor p;
    p.subsonicOn.exchange (false);
    p.glueOn.exchange (false);
    p.ceiling.exchange (-0.1f);
    p.bumpSettings();
    prepareMaster (p, 48000.0, 480);
    const auto tone = stereoOf (std::vector<float> (48000, 0.1f));
    runThrough (p, tone, 480);
    p.gain.exchange (-6.0f);
    p.bumpSettings();
    const auto out = runThrough (p, tone, 480);
    // 960 samples are 20 ms. On the way from 0.1 to 0.0501, 63 % leaves about 0.068 if the factor
    // moves evenly, 0.065 if the decibels do; both lie within the bounds.
    const int latency = p.getLatencySamples();
    // After one time constant about 63 % of the way.
    const double halfway = out[0][(size_t) (latency + 960)];
    EXPECT_GT (halfway, 0.05);
    EXPECT_LT (halfway, 0.07);
    EXPECT_NEAR (out[0][40000], 0.1 * std::pow (10.0, -6.0 / 20.0), 1e-4);
    prepareMaster (p, 48000.0, 480);
    const auto fresh = runThrough (p, tone, 480);
    EXPECT_NEAR (fresh[0][(size_t) latency + 1], 0.1 * std::pow (10.0, -6.0 / 20.0), 1e-4);
}

TEST (MasterProcessor, BusesAreMonoOrStereoWithTheSameSetOnBothSides)
{
    MasterProcessor p;
    EXPECT_EQ (p.getName(), "Cantabel Master");
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Entrada");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Salida");
    const auto layout = [] (juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    using S = juce::AudioChannelSet;
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (S::mono(), S::mono())));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (S::stereo(), S::stereo())));
    // Mono and stereo cannot be mixed, and 5.1 is refused even with the same set on both sides.
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (S::mono(), S::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (S::create5point1(), S::create5point1())));
}

TEST (MasterProcessor, MonoRunsTheGlueOnTheChannelTwiceAndNoCorrelation)
{
    MasterProcessor p;
    prepareMaster (p, 48000.0, 512, 1);
    // One vector means one channel: runThrough sizes its buffer from it, so it has to match the 1
    // given to prepareMaster.
    const Signal loud{ pinkNoise (48000 * 3, 0.5, 3u) };
    const auto out = runThrough (p, loud, 512);
    EXPECT_GT (p.glueReduction.load(), 0.0f);
    EXPECT_EQ (p.correlationLatest.load(), 1.0f);
    for (float x : out[0])
        ASSERT_TRUE (std::isfinite (x));
}
