#pragma once

#include "plugins/instrument/TembrelAudioProcessor.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace mirelune
{
// A rotary slider bound to one parameter, with its label.
struct ParameterKnob
{
    juce::Slider slider;
    juce::Label label;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
};

// The instrument's window: bank, download, language, presets, six knobs
// and the on-screen and computer keyboards.
class TembrelAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::ChangeListener, private juce::Timer
{
public:
    explicit TembrelAudioProcessorEditor (TembrelAudioProcessor& processor);
    ~TembrelAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void refreshPresetMenu();
    void updateInfoLine();
    // What the chooser's answer does: an existing file becomes the bank.
    void bankFileChosen (const juce::File& file);

    // When set, told the chooser's title and folder instead of opening its
    // dialog (tests).
    std::function<void (const juce::String& title, const juce::File& folder)> chooserOpened;

    juce::Label title;
    juce::TextButton loadButton;
    juce::TextButton downloadButton;
    double progress = 0.0;
    juce::ProgressBar progressBar{ progress };
    juce::ComboBox languageBox;
    juce::Label statusLabel;
    juce::Label instrumentLabel;
    juce::ComboBox presetBox;
    juce::MidiKeyboardComponent keyboard;
    ParameterKnob knobs[6];
    juce::Label hintLabel;
    int keyboardOctave = 4;
    std::vector<std::pair<juce::juce_wchar, int>> heldComputerKeys;

private:
    void timerCallback() override;
    void addParameterKnob (ParameterKnob& knob, const juce::String& labelText, const juce::String& suffix,
                           const juce::String& parameterId, juce::AudioProcessorValueTreeState& tree);
    void languageChosen();
    void openBankChooser();
    void downloadPressed();
    juce::String statusText() const;

    TembrelAudioProcessor& instrument;
    std::unique_ptr<juce::FileChooser> bankChooser;
    juce::String infoMessage;
    int lastDownloadState = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TembrelAudioProcessorEditor)
};
} // namespace mirelune
