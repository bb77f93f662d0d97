#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

class CantabelProcessor;

// The "Exportación" tab: options for every exported track, the keyswitches,
// technique spans, percussion notes and note range of one part, and a live
// summary of the tracks the exports will write. Controls are public so that
// tests reach them as a user would.
class BounceView : public juce::Component, public juce::TableListBoxModel
{
public:
    explicit BounceView (CantabelProcessor& processor);
    ~BounceView() override;

    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    juce::String getCellTooltip (int row, int column) override;

    // Re-reads the processor; the part box keeps its own selection.
    void refreshFromProcessor();
    void refreshExportSummary();

    // --- the instrument group
    int currentPart() const;
    bool showsPercussion() const;
    void selectPart();
    void rebuildTechniqueRows();
    void commitTechniqueNote (int row);
    void setDefaultKeyswitches();
    void transposeKeys (int delta);
    void rebuildSpanRows();
    void addSpan();
    void commitSpan (int row);
    void removeSpan (int row);
    void refreshPercussionNotice();
    void refreshRangeEditors();
    void commitRangeEdit (bool upper);

    // The fields Tab walks through, in order: showing, enabled, editable.
    std::vector<juce::TextEditor*> tabFields();

    // "✖" drawn as two strokes: the glyph does not fit a 20-pixel button.
    struct RemoveButton : public juce::TextButton
    {
        RemoveButton() : juce::TextButton (juce::String::fromUTF8 ("\xe2\x9c\x96")) {}
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    };
    struct TechniqueRow
    {
        juce::TextEditor name, note;
        RemoveButton remove;
    };
    struct SpanRow
    {
        juce::TextEditor bar;
        juce::ComboBox technique;
        RemoveButton remove;
    };
    struct SummaryRow
    {
        std::vector<juce::String> cells;
        std::vector<juce::String> warnings;
    };

    CantabelProcessor& processor;
    int selectedPart = 0;
    bool updating = false;
    std::vector<std::unique_ptr<TechniqueRow>> techniqueRows;
    std::vector<std::unique_ptr<SpanRow>> spanRows;
    std::vector<SummaryRow> summaryRows;
    int summaryRefreshCount = 0;
    int refreshCount = 0;
    int spanRebuildCount = 0;
    int techniqueRebuildCount = 0;

    // Everything lives in content, which the view scrolls when the three
    // groups do not fit; rows scroll inside their own group.
    juce::Viewport viewport;
    juce::Component content;
    juce::Viewport techniqueViewport, spanViewport;
    juce::Component techniqueHolder, spanHolder;

    juce::GroupComponent optionsGroup, instrumentGroup, techniquesGroup, spansGroup, summaryGroup;
    juce::ToggleButton splitToggle, oneChannelToggle, vibratoToggle, bendToggle, layerToggle, chordsToggle;
    juce::TextEditor vibratoField, bendField;
    juce::Label semitonesLabel;
    juce::TextButton addSpanButton, defaultKeysButton;
    juce::TextButton octaveDownButton, semitoneDownButton, semitoneUpButton, octaveUpButton;
    juce::TextButton saveGuideButton, saveMapButton, loadMapButton;
    juce::ComboBox partBox;
    juce::Label rangeLabel, toLabel;
    juce::TextEditor lowField, highField;
    juce::TextEditor leadField, lengthField;
    juce::Label leadLabel, lengthLabel, mapLabel;
    juce::Label noSpanHint, statusLabel, percussionNotice;
    juce::TextEditor summaryText;
    juce::TableListBox table;

private:
    // Builds the controls in their focus and z order; the steps run in this order.
    void buildControls();
    void buildGroups();
    void buildExportOptions();
    void buildKeyswitchButtons();
    void buildFileButtons();
    void buildInstrumentControls();
    void buildCaptionsAndNotices();
    void buildScrollingLists();
    void buildTrackTable();
    void storeToggle (juce::ToggleButton& toggle, const char* undoLabel);
    void commitVibrato (bool fromToggle);
    void commitBend (bool fromToggle);
    void commitTicks (juce::TextEditor& field, bool lead);
    void saveGuide();
    void saveMap();
    void loadMap();
    void layOutInstrument (juce::Rectangle<int> group);
    void layOutTechniqueRows (juce::Rectangle<int> group);
    void layOutSpanRows (juce::Rectangle<int> group);
    void focusField (int index);
    // The Tab index of the focused field when it is one of rowFields, else -1.
    int focusedRowField (const std::vector<juce::Component*>& rowFields);
    void setStatus (const juce::String& text);
    // Posts fn to the message loop; skipped when the view is gone by then.
    void post (std::function<void (BounceView&)> fn);

    JUCE_DECLARE_WEAK_REFERENCEABLE (BounceView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BounceView)
};
