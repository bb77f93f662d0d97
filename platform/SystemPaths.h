#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>

// Linux answers to the shell and system queries the program needs: per-user
// folders after the XDG base-directory rules, the system language as an
// ISO-639 code, module paths and free disk space.
namespace platform
{
// Roaming application data: $XDG_CONFIG_HOME, else ~/.config.
juce::File roamingAppDataFolder();
// Local application data: $XDG_DATA_HOME, else ~/.local/share.
juce::File localAppDataFolder();
// The user's documents folder: XDG_DOCUMENTS_DIR (environment or
// user-dirs.dirs), else ~/Documents.
juce::File documentsFolder();
// The machine-wide data folders: $XDG_DATA_DIRS, else /usr/local/share and
// /usr/share; relative entries are ignored as the XDG rules say.
juce::Array<juce::File> systemDataFolders();
// The per-user folder of one product inside the roaming folder.
juce::File productDataFolder (const juce::String& productFolderName);

// Lower-case ISO-639 code of the system language, taken from the first
// item of LANGUAGE, then LC_ALL, LC_MESSAGES, LANG; "C" and "POSIX" give "".
juce::String systemLanguageCode();
// The same rule over given values, for callers that already hold them.
juce::String languageCodeFrom (const juce::String& language, const juce::String& lcAll, const juce::String& lcMessages,
                               const juce::String& lang);

// The running executable, and the shared object that holds this code
// (the .so inside a plug-in bundle, or the executable itself).
juce::File executableFile();
juce::File moduleFile();

// Bytes free for an unprivileged user on the volume of the path; -1 when
// the path's volume cannot be queried.
int64_t freeDiskBytes (const juce::File& path);
} // namespace platform
