#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class CantabelProcessor;

// The program's window content.
class CantabelEditor : public juce::AudioProcessorEditor
{
public:
    explicit CantabelEditor (CantabelProcessor& processor);
    ~CantabelEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    CantabelProcessor& processor;
    juce::Label title;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CantabelEditor)
};
