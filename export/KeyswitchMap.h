#pragma once

#include "model/BounceSettings.h"
#include "model/PercussionMap.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CantabelProcessor;

// The key-map text file: keyswitches per part, the percussion notes, the
// note range per part and the keyswitch lead and length, shared with
// Quillet. Note names as Cubase writes them ("C3" = 60, "-" = none).

struct KeyswitchEntry
{
    int32_t part = 0;
    int32_t technique = 0; // position in the part's technique name list
    int32_t note = -1;

    bool operator== (const KeyswitchEntry&) const = default;
};

struct PercussionEntry
{
    int32_t instrument = 0;
    int32_t technique = 0;
    int32_t note = -1;

    bool operator== (const PercussionEntry&) const = default;
};

struct RangeEntry
{
    int32_t part = 0;
    int32_t lowest = -1;
    int32_t highest = -1;

    bool operator== (const RangeEntry&) const = default;
};

// One parsed text: what it sets, and one "línea N: ..." per rejected line
// or pair in file order.
struct KeyswitchMapFile
{
    int32_t antelacion = -1;
    int32_t duracion = -1;
    std::vector<KeyswitchEntry> keyswitches;
    std::vector<PercussionEntry> percussion;
    std::vector<RangeEntry> ranges;
    std::vector<std::string> errors;
};

// The file's note spelling: "C#-1", "G8"; "-" outside 0..127.
std::string keyMapNoteName (int note);

// The whole text with LF line ends; percussion parts have no lines of
// their own in the part sections.
std::string writeKeyswitchMap (const std::vector<std::vector<TechniqueKey>>& techniques, const PercussionMap& map,
                               int lead, int length, const std::vector<std::pair<int32_t, int32_t>>& ranges);
// Never fails as a whole: bad lines and pairs become errors, the rest is
// kept. parts is the number of technique lists of the project.
KeyswitchMapFile readKeyswitchMap (const std::string& text, int parts);

// False when the file could not be replaced; the project is never changed.
bool saveKeyswitchMapFile (CantabelProcessor& processor, const juce::File& file);

struct KeyswitchMapLoad
{
    juce::String message;
    bool changed = false;
};

// Files above this are refused unread: no hand-made map comes near it.
constexpr int64_t maxKeyswitchMapBytes = 1024 * 1024;

// Reads, parses and applies the file as one undo step "cargar mapa de
// teclas"; the message is the status line's text.
KeyswitchMapLoad loadKeyswitchMapFile (CantabelProcessor& processor, const juce::File& file);
