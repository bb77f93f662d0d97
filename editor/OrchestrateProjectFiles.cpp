/*
 * Saves and loads project files through a file chooser and reports the result in the status line.
 * The methods themselves only open the chooser; the file work is done in its callback. Saving goes
 * through a second callback that confirms replacing a file, while loading goes on to refresh what
 * the view shows of the project.
 */
#include "editor/OrchestrateView.h"

#include "editor/FileChooserLauncher.h"
#include "export/ExportFolder.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

void OrchestrateView::saveProjectAction()
{
    auto chooser = makeFileChooser (trString ("Guardar proyecto"),
                                    exportFolder().getChildFile ("proyecto.cantabelproj"), "*.cantabelproj", this);
    launchFileChooser (std::move (chooser), saveFileFlags(), this,
                       [this] (const juce::FileChooser& c)
                       {
                           auto file = c.getResult();
                           // A cancelled chooser returns an empty file, so nothing is written or
                           // reported.
                           if (file.getFullPathName().isEmpty())
                               return;
                           // Only a name without an extension gets one: obra becomes
                           // obra.cantabelproj, obra.txt stays. This comes before the
                           // confirmation, so the question concerns the file that will really be
                           // written.
                           if (file.getFileExtension().isEmpty())
                               file = file.withFileExtension (".cantabelproj");
                           // The file is captured by copy, because the answer may come after this
                           // callback and its local variable are gone.
                           confirmReplacing (file, this,
                                             [this, file] (bool replace)
                                             {
                                                 if (!replace)
                                                     return;
                                                 const bool saved = processor.saveProjectFile (file);
                                                 statusLabel.setText (
                                                     trString (saved ? "Proyecto guardado" : "Error al guardar"),
                                                     juce::dontSendNotification);
                                             });
                       });
}

void OrchestrateView::loadProjectAction()
{
    auto chooser = makeFileChooser (trString ("Cargar proyecto"), exportFolder(), "*.cantabelproj", this);
    launchFileChooser (std::move (chooser), openFileFlags(), this,
                       [this] (const juce::FileChooser& c)
                       {
                           const auto file = c.getResult();
                           if (!file.existsAsFile())
                               return;
                           // On failure the method stops before any refresh or listener call.
                           if (!processor.loadProjectFile (file))
                           {
                               statusLabel.setText (trString ("Error al cargar"), juce::dontSendNotification);
                               return;
                           }
                           refreshRoll();
                           showReport();
                           refreshBankControls();
                           statusLabel.setText (trString ("Proyecto cargado"), juce::dontSendNotification);
                           // Called last, so the listener finds this view already showing the
                           // loaded project.
                           if (onProjectLoaded)
                               onProjectLoaded();
                       });
}
