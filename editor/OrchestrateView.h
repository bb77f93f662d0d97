#pragma once

#include "editor/FullDragButton.h"
#include "editor/MidiRoll.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class CantabelProcessor;
struct BankReadJob;

// The "Orquestar" tab: the work settings, the melody input, "Generar" with
// its variations and A/B, the roll of the shown part, the sound, the report
// and the exports. Its controls are public so that the editor places the
// header buttons and tests drive the view as a user would.
class OrchestrateView : public juce::Component, public juce::Timer
{
public:
    explicit OrchestrateView (CantabelProcessor& processor);
    ~OrchestrateView() override;

    void resized() override;
    void timerCallback() override;

    void refreshFromProcessor();
    void refreshRoll();

    // Work settings.
    void fillStructureList();
    void updateMelodyCompleteState();
    void updateLearnedLabel();

    // Generation, variations, A/B and undo.
    void generate();
    void createVariations();
    void variationChosen();
    void toggleAB();
    void undoAction();
    void fillVariationBox();
    // Enabled and text from the processor's A/B state.
    void updateAbButton();
    void updateUndoEnabled();

    // Melody input and playback.
    void importMelodyAction();
    void captureAction();
    void playOrchestraAction();

    void saveProjectAction();
    void loadProjectAction();

    // Sound bank, instruments and download.
    void refreshBankControls();
    void fillLayerBox();
    void showPartSound();
    // Reads the bank on a worker and publishes it from the timer; the status
    // then starts with statusPrefix. An empty path does nothing.
    void loadBank (const juce::String& path, const juce::String& statusPrefix = {});
    void pollDownload();
    juce::String bankStatusText() const;
    // A bank the view reads, or the default bank the processor reads at start.
    bool bankLoading() const;
    // Whether the box shows one of the bank's own preset names (any length:
    // its tooltip shows it whole) rather than one of the window's texts.
    bool showsBankName (const juce::ComboBox& box) const;

    // Exports and the WAV render.
    void stemsAction();
    void reaperAction();
    void wavAction();
    // The WAV button cancels while a render runs; the bar takes the hint's place.
    void showRenderRunning (bool running);
    void pollWavRender();

    // The left column's height at the view's own geometry; below it the
    // column scrolls above a status line that always keeps its room.
    static constexpr int leftColumnHeight = 603;
    static constexpr int statusHeight = 22;

    struct RenderWatcher : public juce::Timer
    {
        explicit RenderWatcher (CantabelProcessor& p) : processor (&p) {}
        void timerCallback() override
        {
            if (poll)
                poll();
        }

        CantabelProcessor* processor;
        std::function<void()> poll;
    };

    std::function<void()> onProjectLoaded;
    juce::Label statusLabel;
    std::function<void()> onMelodyChanged;
    std::function<juce::String (int)> extensionText;
    CantabelProcessor& processor;
    juce::ComboBox styleBox, partBox, structureBox, noteLengthBox, presetBox, textureBox, layerBox, midiInputBox,
        durationBox;
    juce::Slider layerMixSlider, reverbSlider, volumeSlider, releaseSlider;
    juce::Label reverbCaption, volumeCaption, releaseCaption;
    MidiRoll roll;
    int shownPart = 10;
    std::function<void()> generateAction;
    juce::ToggleButton editBaseToggle, melodyCompleteToggle, fullOrchestraToggle, autoInstrumentsToggle,
        learnStyleToggle, reuseMultitrackToggle;
    juce::TextButton forgetStyleButton;
    juce::Label learnedLabel;
    juce::ComboBox articulationBox, variationBox;
    juce::TextButton variationsButton, wavButton;
    double renderProgress = 0.0;
    juce::ProgressBar renderProgressBar{ renderProgress };
    juce::String lastWavFile;
    std::unique_ptr<RenderWatcher> renderWatcher;
    juce::Label articulationCaption;
    juce::TextButton importButton, captureButton, generateButton, playButton, stemsButton, reaperButton, undoButton,
        abButton, saveProjectButton, loadProjectButton;
    FullDragButton dragAllButton;
    juce::Label cubaseHintLabel;
    juce::TextButton bankButton, downloadButton;
    double downloadProgress = 0.0;
    juce::ProgressBar downloadProgressBar{ downloadProgress };
    int lastDownloadState = 0;
    juce::Label bankCaption, styleCaption, structureCaption, trackCaption, presetCaption, noteLengthCaption,
        blendCaption, midiInputCaption;
    juce::GroupComponent soundGroup, baseMelodyGroup, dawGroup, reportGroup, rollGroup;
    juce::Label rollHintLabel;
    juce::TextEditor reportEditor;
    juce::Label extensionLabel;

    // The left column lives in a content component so that it can scroll.
    juce::Component leftColumn;
    juce::Viewport leftViewport;

    // Set while the view writes into its own controls.
    bool updating = false;
    int refreshCount = 0;
    int rollRefreshCount = 0;
    // Set while a generation rewrites the project.
    bool generationRunning = false;

private:
    // Builds the controls in their focus and z order; the steps run in this order.
    void buildControls();
    void setControlTexts();
    void buildStyleControls();
    void buildLearningControls();
    void buildTemplateToggle();
    void buildGenerationControls();
    void buildUndoAndProjectButtons();
    void addChildControls();
    void setUpVariationsAndReport();
    void buildPartControls();
    void buildDownloadControls();
    void wireMelodyInput();
    void layoutLeftColumn (int width);
    void layoutRightColumn (juce::Rectangle<int> area);
    // Runs a settings handler: the undo snapshot with coalescing, then the
    // write under the state lock. Skipped while the view updates itself.
    void changeSetting (const char* undoLabel, const std::function<void()>& write);
    void showReport();
    void wireSound();
    void wireExports();
    void pollBankRead();
    // Shows the start's default bank read and, once it is in, the bank.
    void pollDefaultBank();
    bool defaultBankShownLoading = false;
    int defaultBankEndsShown = 0;

    std::shared_ptr<BankReadJob> bankRead;
    juce::String bankReadPrefix;
    // A load asked for while another runs: the latest one, started after it.
    juce::String queuedBankPath, queuedBankPrefix;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrchestrateView)
};
