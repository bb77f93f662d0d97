#pragma once

#include "editor/StructureTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CantabelProcessor;

// The "Estructura" tab: the user's edited form as one row per section, with
// every field editable, sections added, duplicated, moved and deleted, the
// chords the last piece gave each section, and "Aplicar y orquestar".
// Controls are public so that tests press them as a user would.
class StructureView : public juce::Component
{
public:
    explicit StructureView (CantabelProcessor& processor);
    ~StructureView() override;

    // Re-reads the processor.
    void refresh();
    void rebuildRows();
    void updateKeyBoxes();
    void updateSummary();
    void resized() override;
    void layoutRows();

    std::function<void()> onFormChanged;
    std::function<void()> onGenerate;
    bool helpShown = false;

    // One section's controls; they are children of the list, not of a row.
    struct SectionRow
    {
        juce::Label name, bars, levelCaption, dynamicsCaption, transpositionCaption, soloCaption, chords;
        juce::TextButton minus{ "-" }, plus{ "+" }, up, down, duplicate, remove;
        juce::ComboBox level, transposition, solo, dynamics, tempo, metre, key;
        std::vector<int> tempoValues; // by item id
        int section = 0;
    };

    // The rows' backgrounds, one band per row.
    class Lista : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;
        std::vector<juce::Rectangle<int>> bands;
    };

    CantabelProcessor& processor;
    std::vector<std::unique_ptr<SectionRow>> rows;
    juce::GroupComponent sectionsGroup, helpGroup;
    std::array<juce::Label, 9> headers;
    Lista lista;
    juce::Viewport viewport;
    juce::TextButton applyButton, revertButton, addButton, helpButton;
    juce::Label summaryLabel;
    juce::TextEditor helpEditor;
    int refreshCount = 0;
    int rebuildCount = 0;

    static juce::String keyName (int pitchClass, int scaleType);
    static juce::String helpText();
    int pieceTonic() const;

private:
    void buildRow (int section, const std::vector<SectionChordLine>& chordLines);
    // The row's steps; addRowChildren sets the row's focus order.
    void buildRowLabels (SectionRow& r, const Section& section, int index,
                         const std::vector<SectionChordLine>& chordLines);
    void buildRowSectionBoxes (SectionRow& r, const Section& section);
    void buildRowTimeBoxes (SectionRow& r, const Section& section);
    void buildRowButtons (SectionRow& r);
    void addRowChildren (SectionRow& r);
    // A field edit: undo with coalescing, then the change under the state
    // lock; nothing when the row's section is gone.
    bool editSection (int section, const char* undoLabel, const std::function<void (Section&)>& change);
    // A structural edit, then its rows rebuilt once the click has returned.
    void editForm (const char* undoLabel, const std::function<bool (std::vector<Section>&)>& change);
    void postRebuild();
    void applyAndOrchestrate();
    void revertToTemplate();
    void addSection();
    void toggleHelp();

    // The edited form takes the current piece's form when the piece changed.
    void followThePiece();

    bool updating = false;
    FormPlan shownPiece;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StructureView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StructureView)
};
