#include "editor/MidiRoll.h"

MidiRoll::MidiRoll() = default;

MidiRoll::~MidiRoll() = default;

void MidiRoll::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF14171F));
    g.setColour (juce::Colour (0xFF3A3F4C));
    g.drawRect (getLocalBounds());
}
