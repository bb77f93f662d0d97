#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tembrel
{
// The framework's synthesiser with voice stealing that never allocates
// (the framework's own rebuilds a list on every steal) and a way to centre
// the pitch wheel that new notes also see.
class OrchestraSynthesiser : public juce::Synthesiser
{
public:
    void centrePitchWheels();

protected:
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* sound, int midiChannel,
                                              int midiNoteNumber) const override;
};
} // namespace tembrel
