#pragma once

#include "plugins/redivivi/RediviviProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class RediviviEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit RediviviEditor (RediviviProcessor& processor);
    ~RediviviEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;

    RediviviProcessor& processor;
};
