#pragma once

#include "plugins/redivivi/RediviviProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// One row of the calibration table.
struct CalibrationRow
{
    juce::String name;
    double target = 0.0;
    double lufs = 0.0;
    double phons = 0.0;
    double lufsDeviation = 0.0;
    double phonsDeviation = 0.0;
    bool phonsPresent = false;
};

// "+1.5 dB", "-0.3 dB".
juce::String formatSignedDb (double db);
// Green below 1 dB, amber below 3 dB, red from 3 dB.
juce::Colour deviationColour (double db);
// Green below 0.1, amber below 0.3, red from 0.3.
juce::Colour shareColour (double share);

// The window of "Cantabel Redivivi": loudness, the calibration per track and,
// on a second tab, the masking table of the piece.
class RediviviEditor : public juce::AudioProcessorEditor, private juce::Timer, public juce::TableListBoxModel
{
public:
    explicit RediviviEditor (RediviviProcessor& processor);
    ~RediviviEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // One 6 Hz step; tests call it directly.
    void timerStep();
    void showTab (int tab);

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool selected) override;

    // The piece table's model; it paints the editor's piece rows.
    class ModeloObra : public juce::TableListBoxModel
    {
    public:
        explicit ModeloObra (RediviviEditor& e) : editor (e) {}
        int getNumRows() override;
        void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
        void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool selected) override;

    private:
        RediviviEditor& editor;
    };

    // The controls, open to component tests that press them.
    juce::Label title, help, loudnessLine, stateLine, levelLabel;
    juce::Slider levelSlider;
    juce::TextButton clearButton;
    juce::TableListBox calibrationTable;
    juce::Label correctionLabel;
    juce::TextButton calibrationTab, pieceTab;
    juce::Label pieceHelp;
    juce::ToggleButton analyseToggle;
    juce::TextButton restartButton;
    juce::Label pieceStatus;
    ModeloObra pieceModel{ *this };
    juce::TableListBox pieceTable;
    juce::Label connectionLine;

    std::vector<CalibrationRow> calibrationRows;
    std::vector<PieceRow> pieceRows;
    std::vector<std::pair<juce::String, juce::String>> pieceNames; // track, masker

private:
    void timerCallback() override { timerStep(); }
    void rebuildCalibrationRows();
    void rebuildPieceRows();

    RediviviProcessor& redivivi;
    juce::TooltipWindow tooltips{ this, 700 };
    int shownTab = 0;
    juce::String calibrationSignature, pieceSignature;
};
