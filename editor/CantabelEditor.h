#pragma once

#include "editor/BaseGenView.h"
#include "editor/BounceView.h"
#include "editor/CantabelLookAndFeel.h"
#include "editor/EquilibrioView.h"
#include "editor/ExtensionTab.h"
#include "editor/OrchestrateView.h"
#include "editor/RecipesView.h"
#include "editor/StructureView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class CantabelProcessor;

// The program's window content: a header with the logo, title, undo and A/B
// buttons, the project menu and the language box, over the tabbed views.
// Its parts are public so that tests can drive it as a user would.
class CantabelEditor : public juce::AudioProcessorEditor, public juce::FileDragAndDropTarget
{
public:
    explicit CantabelEditor (CantabelProcessor& processor);
    ~CantabelEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void refreshAllViews();
    void updateUndoButton();
    void applyLanguageChoice();
    void showProjectMenu();
    // What the project menu's two entries run.
    void runProjectMenuResult (int result);

    // The outer tab index, plus the nested index inside the "Avanzado" group.
    int combinedTabIndex() const;

    struct TabWatcher : public juce::Timer
    {
        explicit TabWatcher (CantabelEditor& owner) : editor (&owner) {}
        void timerCallback() override;

        CantabelEditor* editor;
        int lastTab = -1;
    };

    CantabelProcessor* processor;
    CantabelLookAndFeel lookAndFeel;
    DefaultLookAndFeelScope defaultLook{ lookAndFeel };
    juce::Rectangle<int> headerArea;
    juce::ComboBox languageBox;
    juce::TextButton projectButton;
    int titleRight = 0;
    // The title's font, as large as its room allows (19 down to 15).
    juce::Font titleFont() const;
    juce::String subtitle() const;
    // Whether the line under the title fits whole; else it is left out.
    bool subtitleShown() const;
    juce::TooltipWindow tooltipWindow;
    juce::TabbedComponent tabs{ juce::TabbedButtonBar::TabsAtTop };
    juce::TabbedComponent advancedTabs{ juce::TabbedButtonBar::TabsAtTop };
    OrchestrateView orchestrateView;
    BaseGenView baseGenView;
    StructureView structureView;
    RecipesView recipesView;
    BounceView bounceView;
    EquilibrioView equilibrioView;
    std::unique_ptr<ExtensionTab> extensionTab;
    TabWatcher tabWatcher{ *this };

private:
    bool hasAdvancedGroup() const;
    void selectSavedTab();
    void refreshVisibleView();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CantabelEditor)
};
