#include "editor/OrchestrateView.h"

#include "model/Texts.h"
#include "platform/SystemPaths.h"
#include "processor/CantabelProcessor.h"

namespace
{
juce::File projectFolder()
{
    return platform::documentsFolder().getChildFile ("Cantabel");
}
} // namespace

void OrchestrateView::saveProjectAction()
{
    projectChooser = std::make_unique<juce::FileChooser> (
        trString ("Guardar proyecto"), projectFolder().getChildFile ("proyecto.cantabelproj"), "*.cantabelproj");
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
    projectChooser->launchAsync (
        flags,
        [safe = juce::Component::SafePointer<OrchestrateView> (this)] (const juce::FileChooser& chooser)
        {
            if (safe == nullptr || chooser.getResult().getFullPathName().isEmpty())
                return;
            auto file = chooser.getResult();
            if (file.getFileExtension().isEmpty())
                file = file.withFileExtension (".cantabelproj");
            const bool saved = safe->processor.saveProjectFile (file);
            safe->statusLabel.setText (trString (saved ? "Proyecto guardado" : "Error al guardar"),
                                       juce::dontSendNotification);
        });
}

void OrchestrateView::loadProjectAction()
{
    projectChooser =
        std::make_unique<juce::FileChooser> (trString ("Cargar proyecto"), projectFolder(), "*.cantabelproj");
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    projectChooser->launchAsync (
        flags,
        [safe = juce::Component::SafePointer<OrchestrateView> (this)] (const juce::FileChooser& chooser)
        {
            if (safe == nullptr || !chooser.getResult().existsAsFile())
                return;
            if (!safe->processor.loadProjectFile (chooser.getResult()))
            {
                safe->statusLabel.setText (trString ("Error al cargar"), juce::dontSendNotification);
                return;
            }
            safe->refreshRoll();
            safe->statusLabel.setText (trString ("Proyecto cargado"), juce::dontSendNotification);
            if (safe->onProjectLoaded)
                safe->onProjectLoaded();
        });
}
