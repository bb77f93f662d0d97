#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <string>
#include <vector>

constexpr int partCount = 45;
constexpr int melodyGuidePart = 16;
constexpr int timpaniPart = 8;
constexpr int firstPercussionPart = 24;
constexpr int lastPercussionPart = 35;
constexpr int trackCount = 135; // three track variants of every part

struct PartInfo
{
    std::string name;
    int32_t index = 0;
    int32_t lowNote = 0;
    int32_t highNote = 127;
};

std::vector<PartInfo> partCatalogue();
// The catalogue row without building the whole list; nullptr outside 0..44.
const PartInfo* partInfo (int part);

std::string partName (int part);
juce::String partLabel (int part);
std::string mixGroupName (int part, bool shortNotes);
std::vector<std::string> dynamicsNames();
int autoPresetNumber (int part, int style, int level);

// Part indexes in score order, top to bottom.
const std::array<int, partCount>& scoreOrder();
// Position of a part in scoreOrder; parts outside 0..44 sort last.
int scorePosition (int part);

// A part index held to the catalogue (negative gives 0).
inline int clampPart (int part)
{
    return part < 0 ? 0 : (part >= partCount ? partCount - 1 : part);
}

inline bool isPercussionPart (int part)
{
    return part >= firstPercussionPart && part <= lastPercussionPart;
}
