#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <optional>

// Values of a stored project tree. Every value is read through its text, as
// the framework's var conversions read it (leading blanks, sign, digits;
// text that does not convert reads as 0), except that numbers saturate
// instead of overflowing and a double that is not finite ("nan", "inf",
// 1e999) counts as missing.

int32_t intFromStoredText (const juce::String& text);
// Digits only; saturates at the largest 64-bit value.
uint64_t unsignedFromStoredText (const juce::String& text);
// Empty for a value that is not finite.
std::optional<double> doubleFromStoredText (const juce::String& text);
bool boolFromStoredText (const juce::String& text);

bool hasStored (const juce::ValueTree& tree, const char* key);
int32_t storedInt (const juce::ValueTree& tree, const char* key, int32_t absent);
int32_t storedInt (const juce::ValueTree& tree, const char* key, int32_t absent, int32_t low, int32_t high);
// Absent or not finite gives the fallback; a present value is then held to low..high.
double storedDouble (const juce::ValueTree& tree, const char* key, double absent, double low, double high);
bool storedBool (const juce::ValueTree& tree, const char* key, bool absent);
juce::String storedText (const juce::ValueTree& tree, const char* key);

// Pieces of a stored list, each trimmed, split as the framework's tokenizer
// splits (quoted separators stay inside their piece) but on the text's
// bytes, so text that is not UTF-8 cannot misplace a cut; a piece holds its
// characters as the framework decodes them. Separators and quotes are ASCII.
juce::StringArray storedPieces (const juce::String& text, const char* separators, const char* quotes = "");
