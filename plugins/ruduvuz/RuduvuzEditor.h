/*
 * Declares the meter's window: a painted level bar with labels, toggles, selectors and sliders
 * over one processor. It holds that processor by reference, so it must not outlive it. A private
 * timer gives it a periodic callback, separate from the audio thread.
 */
#pragma once

#include "plugins/ruduvuz/RuduvuzProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The level bar: what the meter hears and, in gold, what it measured.
class BarraNivel : public juce::Component, public juce::SettableTooltipClient
{
public:
    void paint (juce::Graphics& g) override;

    float level = -200.0f;
    float mark = -1000.0f;
};

class RuduvuzEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit RuduvuzEditor (RuduvuzProcessor& processor);
    ~RuduvuzEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    // Either selector changed.
    void partChoiceChanged();

    // The controls, open to component tests that press them.
    juce::Label title, loudnessLabel, statusLabel, correctionLabel, connectionLabel, eqLabel;
    BarraNivel bar;
    juce::TooltipWindow tooltips{ this, 700 };
    juce::ToggleButton eqToggle, saturationToggle, placeToggle, roomToggle;
    juce::ComboBox roomTypeBox;
    juce::Slider roomAmountSlider;
    juce::Label stageLabel, profileLabel;
    juce::ToggleButton manualToggle;
    juce::Slider tailSlider, preDelaySlider, lowCutSlider;
    juce::ComboBox partBox, trackBox;
    juce::Slider gainSlider;

private:
    void manualToggled();
    // Store the changed setting first and bump after: stageStep rebuilds when this number moves,
    // so an early bump could be spent on the old value.
    void bumpStage() { meter.stageGeneration.fetch_add (1); }

    RuduvuzProcessor& meter;
};
