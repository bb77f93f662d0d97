/*
 * Renders the calibration signal as plain samples and plays it through an audio processor as a
 * host would. render places tones by beat, and for each it asks sineAmplitudeForLufs for the
 * amplitude that a K-weighted meter reads as the wanted loudness. playThrough then cuts the signal
 * into blocks and moves the play head along with them, so that the processor sees a position that
 * fits the audio.
 */
#include "balance/CalibrationSignal.h"

#include "balance/libdsp/LoudnessUnits.h"
#include "plugins/dsp/KWeightingFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace calibrationsignal
{
namespace
{
// Evaluates the stage's transfer function on the unit circle, with z1 as one sample of delay. The
// leading denominator coefficient is taken as 1.
std::complex<double> stageResponse (const KWeightingFilter::Stage& s, double hz, double sampleRate)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * std::numbers::pi * hz / sampleRate);
    return (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
}

void addSine (std::vector<float>& channel, int64_t from, int64_t to, double amplitude, double hz, double sampleRate)
{
    // Clamping comes before the loop, so the phase is zero at the first sample written. Samples
    // are added, so a held sync tone and a slot tone can sound together.
    from = std::max<int64_t> (from, 0);
    to = std::min<int64_t> (to, (int64_t) channel.size());
    const double step = 2.0 * std::numbers::pi * hz / sampleRate;
    for (int64_t i = from; i < to; ++i)
        channel[(size_t) i] += (float) (amplitude * std::sin (step * (double) (i - from)));
}

int64_t sampleAtBeat (const Spec& spec, double beat)
{
    // Each beat is rounded from the start of the signal, so errors do not add up. Beat 6 at 120
    // bpm and 48 kHz is sample 144000.
    return (int64_t) std::llround (beat * 60.0 / spec.bpm * spec.sampleRate);
}
} // namespace

double totalBeats (const Spec& spec)
{
    // Four slots with the default tail give 6 + 24 + 1 = 31 beats.
    return slotStartBeat + slotBeats * (double) spec.slotLufs.size() + spec.tailBeats;
}

int64_t totalSamples (const Spec& spec)
{
    return sampleAtBeat (spec, totalBeats (spec));
}

double sineAmplitudeForLufs (double lufs, double hz, double sampleRate, int channels)
{
    KWeightingFilter filter;
    designKWeighting (filter, sampleRate, 1);
    // Only the filter's coefficients are used, so designing it for one channel is enough. Dividing
    // by this gain below cancels the weighting at the tone's frequency.
    const double gain =
        std::abs (stageResponse (filter.shelf, hz, sampleRate) * stageResponse (filter.highPass, hz, sampleRate));
    // powerToLufs reads the sum over channels of each mean square.
    const double meanSquareTotal = std::pow (10.0, (lufs - powerToLufs (1.0)) / 10.0);
    const double perChannel = meanSquareTotal / std::max (channels, 1);
    // A sine of amplitude A has a mean square of A * A / 2. For -18 LUFS on two channels the total
    // is 0.01858, or 0.00929 each, giving 0.1363 before the gain.
    return std::sqrt (2.0 * perChannel) / gain;
}

std::vector<std::vector<float>> render (const Spec& spec)
{
    const int64_t length = totalSamples (spec);
    std::vector<std::vector<float>> out ((size_t) std::max (spec.channels, 1), std::vector<float> ((size_t) length));
    const auto tone = [&] (double fromBeat, double toBeat, double lufs)
    {
        // Written as a negated comparison so that a NaN level is silent too.
        if (!(lufs > silentLufs))
            return;
        const double a = sineAmplitudeForLufs (lufs, spec.toneHz, spec.sampleRate, (int) out.size());
        for (auto& channel : out)
            addSine (channel, sampleAtBeat (spec, fromBeat), sampleAtBeat (spec, toBeat), a, spec.toneHz,
                     spec.sampleRate);
    };
    tone (0.0, spec.syncHeld ? totalBeats (spec) : spec.syncBeats, spec.syncLufs);
    for (size_t k = 0; k < spec.slotLufs.size(); ++k)
    {
        const double s = slotStartBeat + slotBeats * (double) k;
        tone (s + spec.toneStartBeat, s + spec.toneEndBeat, spec.slotLufs[k]);
    }
    return out;
}
} // namespace calibrationsignal

juce::Optional<juce::AudioPlayHead::PositionInfo> FixedTempoPlayHead::getPosition() const
{
    PositionInfo info;
    info.setIsPlaying (playing);
    info.setBpm (tempo);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature{ 4, 4 });
    info.setTimeInSamples (samplePosition);
    info.setTimeInSeconds ((double) samplePosition / rate);
    const double ppq = beat();
    info.setPpqPosition (ppq);
    // Beat 9 lies in bar 2, which started at beat 8. floor also keeps this right before beat 0:
    // beat -1 is in bar -1, from -4.
    info.setBarCount ((int64_t) std::floor (ppq / 4.0));
    info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
    return info;
}

void playThrough (juce::AudioProcessor& processor, FixedTempoPlayHead& head,
                  const std::vector<std::vector<float>>& signal, int blockSize,
                  const std::function<void (int64_t)>& afterBlock)
{
    const int channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (std::max (channels, 1), blockSize);
    juce::MidiBuffer midi;
    // The processor keeps this pointer after the return, so the head must outlive its further use
    // there. blockSize must be above zero or the loop never moves on.
    processor.setPlayHead (&head);
    const int64_t length = signal.empty() ? 0 : (int64_t) signal[0].size();
    for (int64_t at = 0; at < length; at += blockSize)
    {
        const int n = (int) std::min<int64_t> (blockSize, length - at);
        // The last block may be shorter. The final argument reuses the memory already allocated.
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            // A processor with more channels than the signal gets the last channel repeated.
            const auto& source = signal[(size_t) std::min<int> (c, (int) signal.size() - 1)];
            buffer.copyFrom (c, 0, source.data() + at, n);
        }
        processor.processBlock (buffer, midi);
        // Advanced only after the block, so that the processor reads the position of the block's
        // first sample.
        head.advance (n);
        if (afterBlock)
            afterBlock (at);
    }
}
