/*
 * Passes visible texts on as UTF-8 and keeps the active language in one atomic flag.
 * loadLanguageSetting sets that flag from a stored choice or, without one, from the system
 * language.
 */
#include "model/Texts.h"

#include "platform/SystemPaths.h"

#include <atomic>

namespace
{
std::atomic<int32_t> englishFlag { 0 };
}

const char* tr (const char* spanishUtf8)
{
    return spanishUtf8;
}

juce::String trString (const char* spanishUtf8)
{
    return juce::String::fromUTF8 (tr (spanishUtf8));
}

juce::String trString (const std::string& spanishUtf8)
{
    return trString (spanishUtf8.c_str());
}

void setEnglishActive (bool english)
{
    englishFlag.exchange (english ? 1 : 0);
}

bool englishActive()
{
    return englishFlag.load() != 0;
}

juce::String readLanguageChoice (const juce::String& folderName)
{
    // A file that cannot be read gives an empty text and so ends as "auto". Blanks and case do not
    // matter: " EN " reads as "en".
    const auto text = platform::productDataFolder (folderName).getChildFile ("idioma.txt").loadFileAsString();
    const auto choice = text.trim().toLowerCase();
    return choice == "es" || choice == "en" ? choice : juce::String ("auto");
}

void loadLanguageSetting (const juce::String& folderName)
{
    const auto choice = readLanguageChoice (folderName);
    // A stored choice wins over the system. Otherwise "es-MX" gives Spanish, and a code such as
    // "fr" gives English.
    if (choice == "es")
        setEnglishActive (false);
    else if (choice == "en")
        setEnglishActive (true);
    else
        setEnglishActive (! platform::systemLanguageCode().startsWithIgnoreCase ("es"));
}
