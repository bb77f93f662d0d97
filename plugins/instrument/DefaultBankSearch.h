#pragma once

#include <juce_core/juce_core.h>

namespace mirelune
{
// Where the default bank search starts from: the plug-in's own file, the
// host's executable and the working folder, and Debian's shared SoundFont
// folder, searched last for any SoundFont.
struct BankSearchOrigin
{
    juce::File moduleFile;
    juce::File executableFile;
    juce::File workingFolder;
    juce::File systemSoundFonts;
};

// The process's own origin.
BankSearchOrigin currentBankSearchOrigin();
// The folders the search looks in, in order, each once.
juce::Array<juce::File> defaultBankSearchFolders (const BankSearchOrigin& origin);
// The installed bank, else the Sonatina SoundFont, else the first SoundFont
// by name; an empty File when there is none.
juce::File findDefaultInstrumentBankFrom (const BankSearchOrigin& origin);
} // namespace mirelune
