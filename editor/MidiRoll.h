#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The piano roll of the orchestrate and base-melody views. For now it is an
// empty grid area that keeps the place and tooltip of the real roll.
class MidiRoll : public juce::Component, public juce::SettableTooltipClient
{
public:
    MidiRoll();
    ~MidiRoll() override;

    void paint (juce::Graphics& g) override;

    // Length in ticks of a note created by a click.
    int newNoteLength = 480;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiRoll)
};
