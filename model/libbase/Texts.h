#pragma once

#include <juce_core/juce_core.h>
#include <string>

// Spanish-to-English text lookup. Every visible text is written in Spanish
// and passed through tr where it is shown.

// The English text of a Spanish key while English is active; otherwise, for
// null and for any text the table lacks, the argument itself.
const char* tr (const char* spanishUtf8);
juce::String trString (const char* spanishUtf8);
juce::String trString (const std::string& spanishUtf8);

void setEnglishActive (bool english);
bool englishActive();

// "es", "en" or "auto" from "idioma.txt" in the product's data folder.
juce::String readLanguageChoice (const juce::String& folderName);
// 0 Spanish, 1 English; "auto" asks the system language.
int languageIndex (const juce::String& choice);
// False exactly for a code beginning with "es" in either case.
bool wantsEnglish (const std::string& code);
// Sets the English flag from the language file of the product folder.
void loadLanguageSetting (const juce::String& folderName);
