#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The framework's file dialogs, shared by every view. A dialog's chooser
// lives in one process-wide list from its launch until just after its answer
// was handled, so a view may go while its dialog is open.

// A chooser with the system's dialog, packages not taken as folders and the
// asking component as parent; patterns are separated by ";".
std::unique_ptr<juce::FileChooser> makeFileChooser (const juce::String& title, const juce::File& initial,
                                                    const juce::String& patterns, juce::Component* owner);

// One file to open; one file to save, without the framework's own (English)
// overwrite warning: callers ask confirmReplacing on their final target.
int openFileFlags();
int saveFileFlags();

// Takes the chooser, launches it and calls callback with it when the dialog
// closes, unless owner is gone by then; an empty result means cancelled.
void launchFileChooser (std::unique_ptr<juce::FileChooser> chooser, int flags, juce::Component* owner,
                        std::function<void (const juce::FileChooser&)> callback);

// Choosers whose dialog is open or whose answer is being handled.
int openFileChooserCount();

// When target exists, asks whether to replace it and calls then with the
// answer (unless owner is gone by then); otherwise calls then (true) at once.
void confirmReplacing (const juce::File& target, juce::Component* owner, std::function<void (bool replace)> then);

#if CANTABEL_TEST_HOOKS
namespace fileChooserTesting
{
// Answers the dialog open on top: its file field takes file's full path and
// its action button is pressed; an empty file presses Cancel. False when no
// dialog is open.
bool answerOpenDialog (const juce::File& file);
// The next dialog launched is answered like that as soon as it is shown.
void answerNextDialog (const juce::File& file);
} // namespace fileChooserTesting
#endif
