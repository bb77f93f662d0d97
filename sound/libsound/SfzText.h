#pragma once

#include "sound/libsound/SfzPaths.h"
#include "sound/libsound/SfzPresetStore.h"

#include <array>
#include <bitset>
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

// The opcodes the voice can use; the others are read past.
enum class SfzOpcode : uint8_t
{
    ampeg_attack,
    ampeg_decay,
    ampeg_delay,
    ampeg_hold,
    ampeg_release,
    ampeg_sustain,
    amplitude,
    default_path,
    end,
    hikey,
    hivel,
    key,
    lokey,
    loop_end,
    loop_mode,
    loop_start,
    loopend,
    loopmode,
    loopstart,
    lorand,
    lovel,
    note_offset,
    octave_offset,
    offset,
    pan,
    pitch_keycenter,
    pitch_keytrack,
    sample,
    seq_position,
    transpose,
    trigger,
    tune,
    volume,
    count
};
constexpr size_t sfzOpcodeCount = (size_t) SfzOpcode::count;
// The opcode of a lower-case name; false for one the voice cannot use.
bool sfzOpcodeOf (const std::string& name, SfzOpcode& out);

// One header level's opcodes: name to value text.
struct SfzOpcodeMap
{
    std::array<std::string, sfzOpcodeCount> values;
    std::bitset<sfzOpcodeCount> given;

    void clear() { given.reset(); }
    void set (SfzOpcode o, std::string value);
};

// The levels of a region laid over each other, later ones winning.
struct SfzMergedOpcodes
{
    std::array<const std::string*, sfzOpcodeCount> values{};

    void overlay (const SfzOpcodeMap& level);
    const std::string* find (SfzOpcode o) const { return values[(size_t) o]; }
};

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
    bool startsName[256] = {};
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
bool sfzRegionToZone (const SfzMergedOpcodes& merged, const juce::File& sampleBase, int noteOffset,
                      SfzPathResolver& paths, SfzRegion& region);

// The regions of one ".sfz" file.
std::vector<SfzRegion> readSfzFile (const juce::File& file, SfzPathResolver& paths, SfzTextLimits limits = {});

// The value as a number (text that is not a finite number reads as 0), else the default.
double sfzOpcodeNumber (const SfzMergedOpcodes& map, SfzOpcode name, double absent);
std::string sfzOpcodeText (const SfzMergedOpcodes& map, SfzOpcode name);
int sfzNoteOpcode (const SfzMergedOpcodes& map, SfzOpcode name, int absent, int noteOffset);
// "c4" is 60, "a#3" 58, "61" 61; -1 when invalid.
int parseSfzNote (const std::string& text);
bool isSfzOpcodeStart (const std::string& line, size_t position);
} // namespace tembrel
