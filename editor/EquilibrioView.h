#pragma once

#include "balance/BalanceTable.h"
#include "editor/FullDragButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class CantabelProcessor;
struct SharedMeterBlock;

// The "Equilibrio" tab: the calibration MIDI to drag out, the corrections
// worked out and sent, the stage, family balance, library profile and mix
// metric, the mix and piece refinements, and what every meter reports.
// Controls are public so that tests press them as a user would.
class EquilibrioView : public juce::Component, private juce::Timer, public juce::TableListBoxModel
{
public:
    explicit EquilibrioView (CantabelProcessor& processor);
    ~EquilibrioView() override;

    // Re-reads the processor.
    void refreshFromProcessor();
    // Rebuilds rows and status lines; the table repaints only when they changed.
    void refreshMeterTable();
    void resized() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool selected) override;

    // A cell's text as the table sets it in a column width wide: its font,
    // colour and the width the text may take (the correction's bar keeps the
    // rest). Empty for the meter column's pill.
    struct CellText
    {
        juce::String text;
        juce::Font font;
        juce::Colour colour;
        int room = 0;
    };
    CellText cellText (const BalanceRow& row, int column, int width) const;
    const std::vector<BalanceRow>& tableRows() const { return rows; }

    class BotonArrastrar : public FullDragButton
    {
    };

    juce::GroupComponent howGroup, metersGroup;
    juce::Label helpLabel;
    BotonArrastrar dragButton;
    juce::TextButton computeButton, resetButton;
    juce::ToggleButton cc7Toggle, eqToggle;
    juce::TableListBox table;
    juce::Label statusLabel, metersStatusLabel;
    juce::Label stageLabel;
    juce::ToggleButton placeToggle, roomToggle;
    juce::ComboBox roomTypeBox;
    juce::Slider roomAmountSlider;
    juce::Label libraryLabel;
    juce::ComboBox libraryBox;
    juce::ToggleButton leadToggle;
    juce::Label mixLabel, familiesLabel;
    juce::ComboBox mixMetricBox;
    juce::TextButton tuneButton;
    juce::Label mixStatusLabel;
    juce::Label foregroundLabel;
    juce::ToggleButton foregroundToggle;
    juce::TextButton pieceButton;
    juce::Label foregroundResultLabel;
    juce::ToggleButton onlyCalibratedToggle;
    std::array<juce::Label, 5> familyLabels;
    std::array<juce::Slider, 5> familySliders;

    // The process's own block unless a test gives another; null when none.
    SharedMeterBlock* meterBlock = nullptr;

    const juce::String& tableSnapshot() const { return snapshot; }
    int refreshCount = 0;
    int tableUpdateCount = 0;

private:
    void timerCallback() override;
    // Builds the controls in their focus and z order; the steps run in this order.
    void buildControls();
    void buildFamilySliders();
    void buildCalibrationButtons();
    void buildCorrectionToggles();
    void buildMeterTable();
    void buildStageControls();
    void buildLibraryControls();
    void buildMixControls();
    void buildForegroundControls();
    void buildOnlyCalibratedToggle();
    void addChildControls();
    void computeAndApply();
    void resetCorrection();
    void tuneWithMix();
    void computeFromPiece();
    // Undo "escenario", the change, the room controls' state, then the meters.
    void sendStageClicked (const std::function<void()>& change);
    void familyTrimChanged (int family);
    void updateRoomControls (bool roomOn);

    CantabelProcessor& processor;
    std::vector<BalanceRow> rows;
    juce::String snapshot;
    bool updating = false;
    bool draggingRoom = false;
    std::array<bool, 5> draggingFamily{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EquilibrioView)
};
