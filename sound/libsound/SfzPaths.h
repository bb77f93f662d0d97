#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace tembrel
{
// Finds the files an SFZ text names. Banks made on systems that ignore
// case spell names loosely, so a path missing as spelled is looked for
// again ignoring case, component by component. Every path must lie below
// the bank's folder as written ("../" only within it, no "~" component); a
// confined resolver (an installed bank, which came from the network) also
// only hands out files whose real path, links followed, lies inside its
// folder.
class SfzPathResolver
{
public:
    explicit SfzPathResolver (const juce::File& bankFolder, const juce::File& confineTo = {});

    // The file that the text (with "\" already turned into "/") names
    // relative to the folder; the spelled path when nothing matches, and
    // none when the resolver refuses it.
    juce::File resolve (const juce::File& folder, const juce::String& text);
    // False when the resolver refuses the file.
    bool admits (const juce::File& file) const;

private:
    juce::File resolveUncached (const juce::File& folder, const juce::String& text);
    const std::vector<std::string>& namesIn (const std::string& folder);

    juce::File root;
    std::string confinedTo; // real path of the bank folder, with a final "/"
    std::map<std::string, std::vector<std::string>> listings;
    std::unordered_map<std::string, juce::File> resolved;
};

// True for an existing regular file (links followed): never a device, a
// FIFO or a folder, which would block or never end when read.
bool isRegularFile (const juce::File& file);
// The bytes of a regular file of at most maxBytes; false for anything else.
bool readRegularFile (const juce::File& file, size_t maxBytes, std::string& out);
// A path from the file system or a bank's text: UTF-8 when it is, else
// read as Latin-1, so that no stray byte reaches the framework's strings.
juce::File fileFromBytes (const std::string& path);
// The real path (links followed), empty when the file does not exist.
std::string realPathOf (const std::string& path);
} // namespace tembrel
