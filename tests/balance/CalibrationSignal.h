#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <vector>

// A synthetic stand-in for the DAW playing "calibracion.mid": a short sync
// burst on beat 0, then, from beat 6, one 6-beat slot per calibration track
// holding a steady tone of a chosen K-weighted loudness. Shared by the tests
// of both measuring plug-ins.
namespace calibrationsignal
{
constexpr double slotStartBeat = 6.0;
constexpr double slotBeats = 6.0;
// A slot's level at or below this stays silent.
constexpr double silentLufs = -200.0;

struct Spec
{
    double sampleRate = 48000.0;
    double bpm = 120.0;
    int channels = 2;
    double syncLufs = -18.0;
    double syncBeats = 0.5;
    // A held chord instead of a burst: the sync level lasts the whole signal.
    bool syncHeld = false;
    // One entry per calibration track, in calibration order.
    std::vector<double> slotLufs;
    double toneHz = 997.0;
    // Where the tone sounds inside its slot; covers the 1.5..3.6 beat window.
    double toneStartBeat = 0.5;
    double toneEndBeat = 5.0;
    // Silence after the last slot.
    double tailBeats = 1.0;
};

double totalBeats (const Spec& spec);
int64_t totalSamples (const Spec& spec);
// The peak amplitude per channel of a steady sine of the given frequency
// whose BS.1770 loudness over all channels is the given LUFS.
double sineAmplitudeForLufs (double lufs, double hz, double sampleRate, int channels);
// The signal, one vector per channel, all of totalSamples length.
std::vector<std::vector<float>> render (const Spec& spec);

// The beat in quarter notes at a sample position.
inline double beatAtSample (const Spec& spec, int64_t sample)
{
    return (double) sample / spec.sampleRate * spec.bpm / 60.0;
}
} // namespace calibrationsignal

// A host play head at a fixed tempo in 4/4 that the test advances block by
// block. Stopped, it reports no playing; a test may jump it anywhere.
class FixedTempoPlayHead : public juce::AudioPlayHead
{
public:
    FixedTempoPlayHead (double sampleRate, double bpm) : rate (sampleRate), tempo (bpm) {}

    juce::Optional<PositionInfo> getPosition() const override;

    void setSample (int64_t sample) { samplePosition = sample; }
    void advance (int samples) { samplePosition += samples; }
    void setPlaying (bool on) { playing = on; }
    void setBpm (double bpm) { tempo = bpm; }
    int64_t sample() const { return samplePosition; }
    double beat() const { return (double) samplePosition / rate * tempo / 60.0; }
    // Positions a beat exactly (to the nearest sample).
    void setBeat (double beat) { samplePosition = (int64_t) std::llround (beat * 60.0 / tempo * rate); }

private:
    double rate;
    double tempo;
    int64_t samplePosition = 0;
    bool playing = true;
};

// Plays a rendered signal through a processor in blocks of the given size
// with the play head following along; the output buffer is discarded.
// afterBlock, when given, runs after each block with the block's first sample.
void playThrough (juce::AudioProcessor& processor, FixedTempoPlayHead& head,
                  const std::vector<std::vector<float>>& signal, int blockSize,
                  const std::function<void (int64_t)>& afterBlock = {});
