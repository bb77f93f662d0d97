#pragma once

#include "sound/SfzPaths.h"
#include "sound/SfzPresetStore.h"

#include <map>
#include <string>
#include <vector>

namespace tembrel
{
// Case-insensitive order of opcode and define names (ASCII, as SFZ is).
struct SfzNameLess
{
    bool operator() (const std::string& a, const std::string& b) const;
};

using SfzOpcodeMap = std::map<std::string, std::string>;

// Defines of one ".sfz" file and every file it includes: name as last
// spelled and value, keyed ignoring case.
using SfzDefineTable = std::map<std::string, std::pair<std::string, std::string>, SfzNameLess>;

// What one preprocess may read and produce. Self-includes and chained
// defines fan out exponentially within the nesting allowed; past a cap the
// file reads as empty.
struct SfzTextLimits
{
    size_t maxFileBytes = size_t (16) << 20;
    size_t maxTotalBytes = size_t (32) << 20;
};

struct SfzPreprocess
{
    SfzPreprocess (SfzPathResolver& resolver, SfzTextLimits caps) : paths (resolver), limits (caps) {}

    SfzPathResolver& paths;
    SfzTextLimits limits;
    size_t produced = 0; // bytes of text made so far, kept or not, plus a toll per include
    uint64_t work = 0;   // bytes scanned for define names
    bool exhausted = false;
    // Each file is read once per preprocess, however often it is included.
    std::map<juce::String, std::string> texts;
    // The defines in replacement order, and their indexes there by the
    // first two bytes of the name (one byte for one-byte names); rebuilt
    // when one is added.
    std::vector<const std::pair<std::string, std::string>*> replacementOrder;
    std::map<uint32_t, std::vector<uint32_t>> byStart;
    bool definesChanged = true;
};

// The text of the file with comments removed, defines replaced and
// includes merged in; empty at depth 9 and beyond.
std::string preprocessSfz (const juce::File& file, SfzDefineTable& defines, int depth, SfzPreprocess& context);

// The parser's state over one merged text.
struct SfzParse
{
    SfzParse (const juce::File& base, SfzPathResolver& resolver) : sampleBase (base), paths (resolver) {}

    juce::File sampleBase;
    SfzPathResolver& paths;
    SfzOpcodeMap control, global, master, group, region;
    SfzOpcodeMap* current = nullptr;
    bool regionPending = false;
    std::vector<SfzRegion> regions;
};

void parseSfzText (const std::string& text, SfzParse& parse);
void flushSfzRegion (SfzParse& parse);
bool sfzRegionToZone (const SfzOpcodeMap& merged, const juce::File& sampleBase, int noteOffset, SfzPathResolver& paths,
                      SfzRegion& region);

// The regions of one ".sfz" file.
std::vector<SfzRegion> readSfzFile (const juce::File& file, SfzPathResolver& paths, SfzTextLimits limits = {});

// The value as a number (text that is not a finite number reads as 0), else the default.
double sfzOpcodeNumber (const SfzOpcodeMap& map, const char* name, double absent);
std::string sfzOpcodeText (const SfzOpcodeMap& map, const char* name);
int sfzNoteOpcode (const SfzOpcodeMap& map, const char* name, int absent, int noteOffset);
// "c4" is 60, "a#3" 58, "61" 61; -1 when invalid.
int parseSfzNote (const std::string& text);
bool isSfzOpcodeStart (const std::string& line, size_t position);
} // namespace tembrel
