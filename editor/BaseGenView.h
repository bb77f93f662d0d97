#pragma once

#include "editor/MidiRoll.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class CantabelProcessor;

// The "Melodía base" tab: the base-melody generator's settings, "Generar
// base", and the melody or one of its contrasting themes in an editable
// roll. Controls are public so that tests press them as a user would.
class BaseGenView : public juce::Component, public juce::Timer
{
public:
    explicit BaseGenView (CantabelProcessor& processor);
    ~BaseGenView() override;

    void resized() override;
    void timerCallback() override;

    // Re-reads the processor without change notifications.
    void refreshFromProcessor();
    void generateBaseFromControls();
    void selectTheme();
    void makeNewThemes();
    void updateThemesLabel();

    std::function<void()> onBaseChanged;
    // Set by the editor: while a generation run rewrites the project the
    // timer leaves it alone.
    std::function<bool()> generationRunning;

    CantabelProcessor& processor;
    // 0 the melody, 1 and 2 its contrasting themes.
    int shownTheme = 0;

    juce::GroupComponent pitchGroup, phrasingGroup, characterGroup, previewGroup;
    juce::ComboBox tonicBox, scaleBox, phraseBox, densityBox, metreBox, themeBox;
    juce::Label tonicLabel, scaleLabel, phraseLabel, densityLabel, metreLabel, randomnessLabel, stepsLabel;
    juce::Slider randomnessSlider, stepsSlider;
    juce::TextButton generateButton, newThemesButton;
    juce::Label statusLabel, hintLabel, themesLabel;
    MidiRoll roll;
    int refreshCount = 0;

    // The metre box's id of a metre: numerator × 100 + denominator, or 0
    // when the box does not list it.
    static int metreId (int numerator, int denominator);

private:
    // The list the roll edits, looked up again on every use: a theme that
    // no longer exists shows the melody.
    NoteList* shownList();
    // shownTheme when that theme exists, else 0.
    int shownListTheme() const;
    void baseMelodyEdited();
    void wireControls();
    void wireRoll();
    void showBaseStatus();

    bool updating = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseGenView)
};
