#pragma once

#include "plugins/instrument/TembrelAudioProcessor.h"

namespace mirelune
{
// Decodes the current SFZ preset's samples off the audio thread, so that
// the voices find its zones once they are published.
class TembrelAudioProcessor::LectorPreset : public juce::Thread
{
public:
    explicit LectorPreset (TembrelAudioProcessor& p) : juce::Thread ("Lector de presets SFZ"), owner (&p) {}
    void run() override;

private:
    TembrelAudioProcessor* const owner;
};
} // namespace mirelune
