/*
 * Launches file dialogs asynchronously and keeps their choosers alive meanwhile. launchFileChooser
 * sets the dialog's language, moves the chooser into a static list, launches it, and removes it in
 * a later message once the answer has been handled. Owners are held through SafePointer, so an
 * answer that arrives after its component was deleted is dropped. The test hooks find the
 * framework's dialog among the modal components and press its buttons.
 */
#include "editor/FileChooserLauncher.h"

#include "model/libbase/TextTable.h"
#include "model/libbase/Texts.h"

#include <algorithm>
#include <vector>

namespace
{
// Owns the choosers. Growing the list moves the unique_ptrs but not the choosers, so raw pointers
// to them stay valid. There is no lock, so use it from the message thread.
std::vector<std::unique_ptr<juce::FileChooser>>& openFileChoosers()
{
    static std::vector<std::unique_ptr<juce::FileChooser>> list;
    return list;
}

// The words of the framework's own dialog, by their Spanish keys; the
// framework asks for them in English through its translation mappings.
const char* const dialogWords[] = { "Ruta:",
                                    "Abrir",
                                    "Guardar",
                                    "Elegir",
                                    "Cancelar",
                                    "Nueva carpeta",
                                    "Subir a la carpeta superior",
                                    "Carpeta personal",
                                    "Escritorio",
                                    "Documentos",
                                    "Música",
                                    "Imágenes",
                                    "Disco duro",
                                    "Unidad CD/DVD",
                                    "Escribe el nombre de la carpeta",
                                    "Crear carpeta",
                                    "No se pudo crear la carpeta" };

// Quotes inside the text are escaped because the mappings format ends a string at a bare quote.
juce::String quoted (const char* utf8)
{
    return "\"" + juce::String::fromUTF8 (utf8).replace ("\"", "\\\"") + "\"";
}

// Spanish words while Spanish is active; the framework's own otherwise.
void setDialogWords()
{
    if (englishActive())
    {
        // Without mappings the framework shows its built-in English words.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        return;
    }
    // The table goes from Spanish to English, while the mappings need English first, so each pair
    // is written reversed: a key "Cancelar" with the value "Cancel" gives "Cancel" = "Cancelar". A
    // word the table lacks is skipped and stays in English.
    const auto& table = translationTable();
    juce::String text ("language: Español\n");
    for (const char* word : dialogWords)
        if (const auto it = table.find (word); it != table.end())
            text << quoted (it->second) << " = " << quoted (word) << "\n";
    // The framework takes ownership of the new mappings and deletes the ones they replace. The
    // false makes key matching case sensitive.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (text, false));
}

#if CANTABEL_TEST_HOOKS
// Null means that no answer is waiting. An empty File is a waiting answer too, and means Cancel.
std::unique_ptr<juce::File> nextAnswer;
#endif
} // namespace

std::unique_ptr<juce::FileChooser> makeFileChooser (const juce::String& title, const juce::File& initial,
                                                    const juce::String& patterns, juce::Component* owner)
{
    return std::make_unique<juce::FileChooser> (title, initial, patterns, true, false, owner);
}

int openFileFlags()
{
    return juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
}

int saveFileFlags()
{
    return juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
}

void launchFileChooser (std::unique_ptr<juce::FileChooser> chooser, int flags, juce::Component* owner,
                        std::function<void (const juce::FileChooser&)> callback)
{
    // With no chooser nothing opens and callback is not called.
    if (chooser == nullptr)
        return;
    // Done at each launch because the language may have changed since the last dialog.
    setDialogWords();
    auto* raw = chooser.get();
    // Stored before launching, since the chooser must outlive this call; raw was taken first
    // because the move empties chooser.
    openFileChoosers().push_back (std::move (chooser));
    raw->launchAsync (flags,
                      [raw, callback = std::move (callback),
                       safe = juce::Component::SafePointer<juce::Component> (owner)] (const juce::FileChooser& done)
                      {
                          // A null owner looks the same as a deleted one here, so pass a live
                          // component when the answer matters.
                          if (safe != nullptr && callback)
                              callback (done);
                          // The chooser is still inside its own answer here.
                          juce::MessageManager::callAsync (
                              [raw]
                              {
                                  // Runs as a separate message, after the answer's callback has
                                  // returned; erasing there would destroy the chooser while its
                                  // own code is running. The entry is found by address, since
                                  // other dialogs may have come or gone.
                                  auto& list = openFileChoosers();
                                  list.erase (std::remove_if (list.begin(), list.end(),
                                                              [raw] (const auto& c) { return c.get() == raw; }),
                                              list.end());
                              });
                      });
#if CANTABEL_TEST_HOOKS
    if (nextAnswer != nullptr)
    {
        // Cleared before use so that one answer serves one dialog. It is posted rather than given
        // at once, to let the launch finish first.
        const auto answer = *std::exchange (nextAnswer, nullptr);
        juce::MessageManager::callAsync ([answer] { fileChooserTesting::answerOpenDialog (answer); });
    }
#endif
}

int openFileChooserCount()
{
    // A chooser still counts after its answer until the posted removal has run.
    return (int) openFileChoosers().size();
}

void confirmReplacing (const juce::File& target, juce::Component* owner, std::function<void (bool replace)> then)
{
    // A folder of that name counts as existing too.
    if (!target.exists())
    {
        if (then)
            then (true);
        return;
    }
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle (trString ("El archivo ya existe"))
                             .withMessage (trString ("Ya existe un archivo llamado ") + target.getFileName() +
                                           trString (". ¿Quieres reemplazarlo?"))
                             .withButton (trString ("Reemplazar"))
                             .withButton (trString ("Cancelar"))
                             .withAssociatedComponent (owner);
    juce::AlertWindow::showAsync (options,
                                  [then = std::move (then),
                                   safe = juce::Component::SafePointer<juce::Component> (owner),
                                   hadOwner = owner != nullptr] (int result)
                                  {
                                      // hadOwner tells an owner that has gone from one that was
                                      // never given; without an owner the answer is still
                                      // delivered.
                                      if ((hadOwner && safe == nullptr) || !then)
                                          return;
                                      // The first button, Reemplazar, answers 1; Cancelar or
                                      // closing the box gives false.
                                      then (result == 1);
                                  });
}

#if CANTABEL_TEST_HOOKS
namespace fileChooserTesting
{
bool answerOpenDialog (const juce::File& file)
{
    // Index 0 is the topmost modal component, so the search runs from the top and passes over
    // other kinds of modal window. A system dialog is not a JUCE component and is not found.
    for (int i = 0; i < juce::Component::getNumCurrentlyModalComponents(); ++i)
    {
        auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent (i));
        if (dialog == nullptr)
            continue;
        juce::FileBrowserComponent* browser = nullptr;
        std::vector<juce::TextButton*> buttons;
        // Walks the whole component tree, since the browser and the buttons sit at different
        // depths.
        std::function<void (juce::Component&)> find = [&] (juce::Component& c)
        {
            if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (&c))
                browser = b;
            if (auto* b = dynamic_cast<juce::TextButton*> (&c))
                buttons.push_back (b);
            for (auto* child : c.getChildren())
                find (*child);
        };
        find (*dialog);
        if (browser == nullptr)
            return false;
        // Both words pass through the current mappings, so they match the button texts in either
        // language.
        const auto wanted = file == juce::File() ? TRANS ("Cancel") : browser->getActionVerb();
        if (file != juce::File())
            browser->setFileName (file.getFullPathName());
        for (auto* b : buttons)
            if (b->getButtonText() == wanted)
            {
                // The click is posted, so the dialog is still open when this returns true.
                b->triggerClick();
                return true;
            }
        return false;
    }
    return false;
}

void answerNextDialog (const juce::File& file)
{
    // Replaces an earlier answer that no dialog has used yet.
    nextAnswer = std::make_unique<juce::File> (file);
}
} // namespace fileChooserTesting
#endif
