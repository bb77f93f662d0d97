#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// Paths named by outside text (archive entries, catalogue folders, SFZ texts,
// stored bank paths) are split and joined here, never by the framework: its
// File reads a leading "~" as the home folder, and its separator handling
// overruns or loops on bytes that are not UTF-8.
struct OutsidePathRules
{
    // ".." steps back one component (never above the root the result must
    // lie in), as SFZ texts use it.
    bool parentSteps = false;
    // Empty and "." components are passed over instead of refused.
    bool looseComponents = false;
    // A leading "/" starts from the file system's root.
    bool absolute = false;
};

// The components of a "/"-separated path. False for text that is not strict
// UTF-8 or holds a zero byte, for a component starting with "~" or holding
// "\" or ":" (a drive), for "..", "." and empty components unless the rules
// allow them, and for a leading "/" unless they allow it.
bool splitOutsidePath (const std::string& text, const OutsidePathRules& rules, std::vector<std::string>& components,
                       bool& startsAtRoot);

// The text taken relative to folder, joined component by component, in out.
// False when the text is refused or the result does not lie below root.
bool joinOutsidePath (const juce::File& root, const juce::File& folder, const std::string& text,
                      const OutsidePathRules& rules, juce::File& out);

// Whether path lies below root, judged on the two full path names alone.
bool liesBelow (const juce::File& root, const juce::File& path);

// A stored absolute path (a project's or a state's bank): strict UTF-8,
// "/" itself or starting with "/", no empty, ".", ".." or "~" component.
bool isPlainAbsolutePath (const juce::String& path);
