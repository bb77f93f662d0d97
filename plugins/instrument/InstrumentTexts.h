#pragma once

#include <juce_core/juce_core.h>

// The instrument's own texts and language file, apart from the program's:
// one process-wide English flag shared by every instance in a host.
namespace mirelune
{
// The English text of a Spanish key while English is active; otherwise the
// text itself. Null gives empty text.
juce::String tr (const char* spanishUtf8);
bool englishActive();
void setEnglishActive (bool english);

// Mirelune/idioma.txt in the roaming folder, and the legacy Tembrel one.
juce::File languageFilePath();
juce::File legacyLanguageFilePath();
// "es", "en" or "auto": the product's file, else the legacy one when the
// product's is missing or a folder.
juce::String loadLanguageSetting();
// "es" false, "en" true, anything else asks the system (empty code: English).
bool wantsEnglish (const juce::String& setting);
// Reads the file again and sets the flag.
void initEnglishFlag();
// Replaces the language file with the code, CR LF, through a temporary file.
bool writeLanguageSetting (const juce::String& code);

// How many pairs the table holds.
int textPairCount();
} // namespace mirelune
