#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
juce::String base64Text (const void* data, size_t size);

// Strict reading: every character from the alphabet, whole four-character
// groups, padding only at the very end. False leaves out unchanged.
bool decodeBase64 (const juce::String& text, std::string& out);
