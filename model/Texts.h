#pragma once

#include <juce_core/juce_core.h>
#include <string>

// Spanish-to-English text lookup. Every visible text is written in Spanish
// and passed through tr where it is shown.
const char* tr (const char* spanishUtf8);
juce::String trString (const char* spanishUtf8);
juce::String trString (const std::string& spanishUtf8);

void setEnglishActive (bool english);
bool englishActive();

juce::String readLanguageChoice (const juce::String& folderName);
void loadLanguageSetting (const juce::String& folderName);
