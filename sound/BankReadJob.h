#pragma once

#include "sound/libsound/SF2File.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

// A sound bank read on a thread of its own (a 600 MB bank read cold takes
// seconds). The window polls done from its timer and then publishes the
// bank itself on the message thread; a job nobody holds any more finishes
// alone and frees what it read.
struct BankReadJob
{
    juce::String path;
    std::atomic<bool> done{ false };
    // Set before done: the bank read, or null with the reader's reason.
    std::shared_ptr<tembrel::SF2File> bank;
    juce::String error;
};

std::shared_ptr<BankReadJob> startBankRead (const juce::String& path);
