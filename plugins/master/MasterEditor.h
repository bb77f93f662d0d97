/*
 * Declares the master plug-in's editor window: a set of public controls over one MasterProcessor,
 * with a timer callback beside the usual paint and resized.
 */
#pragma once

#include "plugins/master/MasterProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class MasterEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit MasterEditor (MasterProcessor& processor);
    ~MasterEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // The controls, open to component tests that press them.
    juce::Label title, help, targetLabel, ceilingLabel, gainLabel;
    juce::ComboBox targetBox;
    juce::Slider ceilingSlider, gainSlider;
    juce::TextButton adjustButton, resetPeakButton, calculateButton;
    juce::ToggleButton glueToggle, subsonicToggle, compareToggle, levellingToggle;
    juce::Label nowLabel, limiterLabel, passLabel, adviceLabel, actionLabel, inputLabel;

private:
    void write (std::atomic<float>& setting, double value);
    void write (std::atomic<bool>& setting, bool value);

    // Held by reference, so the processor must outlive the editor.
    MasterProcessor& master;
    // A child of this editor; a tip appears after the mouse has rested for 700 milliseconds.
    juce::TooltipWindow tooltips{ this, 700 };
    juce::Rectangle<int> shortTermBar, limiterBar, inputLight;
};
