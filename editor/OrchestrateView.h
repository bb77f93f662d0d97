#pragma once

#include "editor/PlaceholderView.h"

#include <functional>
#include <memory>

// The "Orquestar" tab. Until its controls land it holds what the main window
// uses of it: the status line, the header's undo and A/B buttons, the
// project file actions and the callbacks the editor wires.
class OrchestrateView : public PlaceholderView
{
public:
    explicit OrchestrateView (CantabelProcessor& processor);
    ~OrchestrateView() override;

    void resized() override;

    void refreshFromProcessor();
    void refreshRoll();
    void saveProjectAction();
    void loadProjectAction();
    void undoAction();

    std::function<void()> onProjectLoaded;
    juce::Label statusLabel;
    std::function<void()> onMelodyChanged;
    std::function<juce::String (int)> extensionText;
    std::function<void()> generateAction;
    juce::TextButton undoButton;
    juce::TextButton abButton;
    juce::TextButton saveProjectButton;
    juce::TextButton loadProjectButton;

    int rollRefreshCount = 0;

private:
    std::unique_ptr<juce::FileChooser> projectChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrchestrateView)
};
