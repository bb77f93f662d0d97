#include "plugins/redivivi/RediviviEditor.h"

juce::AudioProcessorEditor* createRediviviEditor (RediviviProcessor& processor)
{
    return new RediviviEditor (processor);
}

RediviviEditor::RediviviEditor (RediviviProcessor& p) : juce::AudioProcessorEditor (p), processor (p)
{
    setSize (600, 480);
    startTimerHz (6);
}

RediviviEditor::~RediviviEditor() = default;

void RediviviEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15171e));
}

void RediviviEditor::resized() {}

void RediviviEditor::timerCallback() {}
