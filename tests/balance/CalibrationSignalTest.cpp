/*
 * Measures the rendered calibration signal with the K-weighting filter and checks that each tone
 * has the loudness asked for and the gaps are silent. This closes the circle with the amplitude
 * formula, which works from the filter's response and not from samples.
 */
#include "balance/CalibrationSignal.h"

#include "balance/libdsp/LoudnessUnits.h"
#include "plugins/dsp/KWeightingFilter.h"

#include <gtest/gtest.h>

namespace
{
// The K-weighted loudness of beats from..to of the rendered signal.
double measuredLufs (const calibrationsignal::Spec& spec, const std::vector<std::vector<float>>& signal,
                     double fromBeat, double toBeat)
{
    KWeightingFilter filter;
    designKWeighting (filter, spec.sampleRate, (int) signal.size());
    const auto at = [&] (double beat) { return (int64_t) std::llround (beat * 60.0 / spec.bpm * spec.sampleRate); };
    std::vector<const float*> warm, window;
    for (const auto& channel : signal)
    {
        warm.push_back (channel.data());
        window.push_back (channel.data() + at (fromBeat));
    }
    // The result is dropped on purpose: this pass over the earlier samples only settles the
    // filter, so that the window is measured as part of a running signal.
    kWeightedMeanSquare (filter, warm.data(), (int) warm.size(), (int) at (fromBeat));
    return powerToLufs (
        kWeightedMeanSquare (filter, window.data(), (int) window.size(), (int) (at (toBeat) - at (fromBeat))));
}
} // namespace

TEST (CalibrationSignalTest, EachSlotToneHasItsLoudnessAndTheRestIsSilent)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int channels : { 1, 2 })
        {
            calibrationsignal::Spec spec;
            spec.sampleRate = rate;
            spec.channels = channels;
            // The third slot sits exactly on the silent level and must get no tone.
            spec.slotLufs = { -23.0, -40.0, -200.0, -12.5 };
            const auto signal = calibrationsignal::render (spec);
            ASSERT_EQ ((int) signal.size(), channels);
            ASSERT_EQ ((int64_t) signal[0].size(), calibrationsignal::totalSamples (spec));
            // Inside the sync burst, which ends at beat 0.5. The next window lies between the
            // burst and the first slot tone at beat 6.5.
            EXPECT_NEAR (measuredLufs (spec, signal, 0.1, 0.4), spec.syncLufs, 0.05);
            EXPECT_LT (measuredLufs (spec, signal, 1.5, 5.5), -150.0);
            for (size_t k = 0; k < spec.slotLufs.size(); ++k)
            {
                const double s = 6.0 + 6.0 * (double) k;
                // The tone fills s + 0.5 to s + 5, so this window stays clear of both its edges.
                const double got = measuredLufs (spec, signal, s + 1.5, s + 3.5);
                if (spec.slotLufs[k] > -200.0)
                    EXPECT_NEAR (got, spec.slotLufs[k], 0.05) << rate << " Hz, " << channels << " ch, slot " << k;
                else
                    EXPECT_LT (got, -150.0);
            }
        }
}
