#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <string>

// What the unpacking needs from its caller.
struct BankArchiveHooks
{
    std::function<bool()> shouldStop;
    std::function<void (double)> progress;
    // Free bytes on the folder's volume; negative when unknown.
    std::function<int64_t (const juce::File&)> freeBytes;
};

// Whether an archive entry's name (its bytes, with "/" between components)
// may be unpacked into a folder: strict UTF-8, no absolute path, drive
// letter, empty, ".", ".." or "~"-leading component.
bool isSafeArchiveEntryName (const std::string& name);

// Unpacks a ZIP archive into folder: every entry is checked before anything is
// written (names, no symlinks, the summed sizes against the free space), then
// copied by hand with every write and the final size checked. False on the
// first problem, on a stop request, or for an archive without entries.
bool unpackBankArchive (const juce::File& archive, const juce::File& folder, const BankArchiveHooks& hooks);
