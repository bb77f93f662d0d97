/*
 * Looks up the English text for a Spanish key behind one atomic flag, and sets that flag from a
 * language file or the system language. loadLanguageSetting chains the steps: the stored choice
 * becomes an index, and the index becomes the flag. tr reads the flag again at each call, so a
 * text fetched before a switch stays in its old language until it is fetched anew.
 */
#include "model/libbase/Texts.h"

#include "model/libbase/TextTable.h"
#include "model/libbase/Utf8Text.h"
#include "platform/SystemPaths.h"

#include <atomic>
#include <cstdint>

namespace
{
std::atomic<int32_t> englishFlag{ 0 };
}

TranslationTable buildTranslationTable()
{
    TranslationTable table (8);
    table.max_load_factor (1.0f);
    // emplace leaves a key that is already present alone, so table order decides between
    // duplicates.
    for (const auto& pair : textPairs())
        table.emplace (pair.spanish, pair.english);
    return table;
}

const TranslationTable& translationTable()
{
    // The language initializes a local static once even when threads race here; the table is const
    // afterwards, so lookups need no lock.
    static const TranslationTable table = buildTranslationTable();
    return table;
}

const char* tr (const char* spanishUtf8)
{
    // Null has to leave here, before a std::string is built from the pointer. While Spanish is
    // active the table is not even built.
    if (spanishUtf8 == nullptr || englishFlag.load() == 0)
        return spanishUtf8;
    const auto& table = translationTable();
    const auto found = table.find (std::string (spanishUtf8));
    return found != table.end() ? found->second : spanishUtf8;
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
    juce::String text;
    // A missing, oversized or badly encoded file counts as no choice.
    if (!readUtf8File (platform::productDataFolder (folderName).getChildFile ("idioma.txt"), 4096, text))
        return "auto";
    const auto choice = text.trim().toLowerCase();
    return choice == "es" || choice == "en" ? choice : juce::String ("auto");
}

bool wantsEnglish (const std::string& code)
{
    const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
    // "ES-mx" gives false; "fr", "e" and an empty code give true, so an unknown language falls to
    // English.
    return !(code.size() >= 2 && lower (code[0]) == 'e' && lower (code[1]) == 's');
}

int languageIndex (const juce::String& choice)
{
    if (choice == "es")
        return 0;
    if (choice == "en")
        return 1;
    return wantsEnglish (platform::systemLanguageCode().toStdString()) ? 1 : 0;
}

void loadLanguageSetting (const juce::String& folderName)
{
    setEnglishActive (languageIndex (readLanguageChoice (folderName)) == 1);
}
