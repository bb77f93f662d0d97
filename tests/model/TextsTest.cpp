/*
 * Checks the Spanish and English interface texts: how the language is chosen, how a text is looked
 * up and what the table of pairs must keep. The choice comes from a file, or else from the system
 * language, and ends in one shared flag that decides what tr returns. The Spanish text itself is
 * the key, so a string changed where it is used but not in the table stays in Spanish without any
 * error. File and flag outlive a single test, so the tests that touch them use the fixture that
 * resets both.
 */
#include "model/libbase/Texts.h"
#include "TestSupport.h"
#include "model/libbase/TextTable.h"
#include "platform/SystemPaths.h"
#include "sound/libbase/DownloadServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace
{
using cantabel::test::ScopedEnv;

// The system language as the locale variables give it, LANG alone deciding.
struct ScopedLang
{
    // The three variables emptied here come before LANG in the usual locale rules, so a value set
    // on the machine running the tests would otherwise decide the outcome.
    explicit ScopedLang (const char* lang) :
        language ("LANGUAGE", ""), all ("LC_ALL", ""), messages ("LC_MESSAGES", ""), langVar ("LANG", lang)
    {
    }
    ScopedEnv language, all, messages, langVar;
};

// Tests start and end in Spanish with no language file.
class Texts : public ::testing::Test
{
protected:
    // Resetting before as well as after keeps a file left by an interrupted run out of the first
    // test. JUCE does not treat deleting an absent file as an error.
    void SetUp() override
    {
        languageFile().deleteFile();
        setEnglishActive (false);
    }
    void TearDown() override
    {
        languageFile().deleteFile();
        setEnglishActive (false);
    }

    // Folder and name have to be those that readLanguageChoice opens for "Cantabel"; with any
    // other path the cases below would all read as having no file.
    static juce::File languageFile() { return platform::productDataFolder ("Cantabel").getChildFile ("idioma.txt"); }

    // The folder is created first because it may not exist yet. A fatal assertion leaves only this
    // helper, so the calling test goes on and may report further failures.
    static void writeLanguageFile (const std::string& bytes)
    {
        ASSERT_TRUE (languageFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (languageFile().replaceWithData (bytes.data(), bytes.size()));
    }
};

// Counts occurrences that do not overlap. The part must not be empty: the search would then resume
// at the same place and never end.
int countOf (const std::string& text, const std::string& part)
{
    int n = 0;
    for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + part.size()))
        ++n;
    return n;
}

// For " notas" this gives one space. A string of nothing but blanks comes back whole, here and
// from trailingBlanks.
std::string leadingBlanks (const std::string& s)
{
    return s.substr (0, s.find_first_not_of (" \t\r\n"));
}

std::string trailingBlanks (const std::string& s)
{
    const auto last = s.find_last_not_of (" \t\r\n");
    return last == std::string::npos ? s : s.substr (last + 1);
}
} // namespace

TEST_F (Texts, LanguageFileContentsGiveTheChoice)
{
    struct Case
    {
        const char* bytes;
        const char* choice;
    };
    // Letter case and blanks at the ends are ignored, but what remains must be exactly en or es,
    // or the choice is auto. So "En-GB" does not count as English, and "es\nen" is not read by its
    // first line.
    const Case cases[] = {
        { " EN\n", "en" },  { "en", "en" },    { "\tes \r\n", "es" }, { "ES", "es" },
        { "auto", "auto" }, { "", "auto" },    { "english", "auto" }, { "En-GB", "auto" },
        { "fr", "auto" },   { "e n", "auto" }, { "es\nen", "auto" },
    };
    for (const auto& c : cases)
    {
        writeLanguageFile (c.bytes);
        EXPECT_EQ (readLanguageChoice ("Cantabel"), juce::String (c.choice)) << "file: [" << c.bytes << "]";
    }

    languageFile().deleteFile();
    EXPECT_EQ (readLanguageChoice ("Cantabel"), "auto");

    // A folder where the file should be reads as no file.
    ASSERT_TRUE (languageFile().createDirectory());
    EXPECT_EQ (readLanguageChoice ("Cantabel"), "auto");
    // Removed at once, as a folder here would stand in the way of a later language file.
    languageFile().deleteRecursively();
}

TEST (LanguageChoice, WantsEnglishUnlessTheCodeIsSpanish)
{
    struct Case
    {
        const char* code;
        bool english;
    };
    // Only the first two letters count, in either case, so "esperanto" passes as Spanish. Nothing
    // is trimmed at this level: " es" begins with a blank and wants English.
    const Case cases[] = {
        { "es", false },        { "ES", false }, { "eS", false },   { "es-ES", false }, { "es_MX", false },
        { "esperanto", false }, { "en", true },  { "en-GB", true }, { "eu", true },     { "ca", true },
        { "e", true },          { "s", true },   { "", true },      { "se", true },     { " es", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (wantsEnglish (c.code), c.english) << "code: [" << c.code << "]";
}

TEST_F (Texts, AutomaticChoiceFollowsTheSystemLanguage)
{
    struct Case
    {
        const char* lang;
        int index;
    };
    // Index 0 is Spanish and 1 is English, which also serves every system language here that is
    // not Spanish, and an empty one.
    const Case cases[] = {
        { "es_ES.UTF-8", 0 }, { "ES", 0 },          { "C", 1 }, { "en_US.UTF-8", 1 },
        { "eu_ES", 1 },       { "ca_ES.UTF-8", 1 }, { "e", 1 }, { "", 1 },
    };
    for (const auto& c : cases)
    {
        const ScopedLang lang (c.lang);
        EXPECT_EQ (languageIndex ("auto"), c.index) << "LANG=" << c.lang;
        // A choice that is not known behaves as auto, while es and en hold whatever the system
        // says.
        EXPECT_EQ (languageIndex ("anything"), c.index) << "LANG=" << c.lang;
        EXPECT_EQ (languageIndex ("es"), 0);
        EXPECT_EQ (languageIndex ("en"), 1);
    }

    // The first item of LANGUAGE outranks LANG.
    const ScopedLang lang ("es_ES.UTF-8");
    // Built after lang, which sets LANGUAGE too, so that this value is the one in force. The
    // result is English although es comes second in the list and LANG is Spanish.
    const ScopedEnv language ("LANGUAGE", "eu:es");
    EXPECT_EQ (languageIndex ("auto"), 1);
}

TEST_F (Texts, LoadingTheSettingSetsTheFlag)
{
    struct Case
    {
        const char* file; // nullptr: no file
        const char* lang;
        bool english;
    };
    const Case cases[] = {
        { " EN\n", "es_ES.UTF-8", true }, { "es", "en_US.UTF-8", false },
        { "auto", "es_ES.UTF-8", false }, { "auto", "C", true },
        { "auto", "en_US.UTF-8", true },  { nullptr, "es_ES.UTF-8", false },
        { nullptr, "C", true },           { "En-GB", "es_ES.UTF-8", false },
        { "fr", "en_US.UTF-8", true },
    };
    for (const auto& c : cases)
    {
        // Without this the nullptr cases would read the file written by the case before.
        languageFile().deleteFile();
        if (c.file != nullptr)
            writeLanguageFile (c.file);
        const ScopedLang lang (c.lang);
        // The flag starts at the opposite of the expected value, so a load that changed nothing
        // would fail.
        setEnglishActive (!c.english);
        loadLanguageSetting ("Cantabel");
        EXPECT_EQ (englishActive(), c.english) << "file [" << (c.file ? c.file : "none") << "] LANG=" << c.lang;
        EXPECT_STREQ (tr ("Generar"), c.english ? "Generate" : "Generar");
    }
}

TEST_F (Texts, LookupReturnsTheArgumentUnlessItIsAKey)
{
    const char* key = "Generar";
    const char* nearKey = "Generar ";
    const char* unknown = "Importados 12 notas";

    // On char pointers EXPECT_EQ compares addresses and EXPECT_STREQ contents. The addresses show
    // that an untranslated text is the very pointer passed in, so it lives only as long as the
    // caller's string.
    EXPECT_EQ (tr (nullptr), nullptr);
    EXPECT_EQ (tr (key), key);
    EXPECT_EQ (tr (nearKey), nearKey);
    EXPECT_EQ (trString ("Generar"), "Generar");

    setEnglishActive (true);
    EXPECT_EQ (tr (nullptr), nullptr);
    // The blank at the end makes this a different text from the key "Generar": the lookup neither
    // trims nor looks for the closest match.
    EXPECT_EQ (tr (nearKey), nearKey);
    EXPECT_EQ (tr (unknown), unknown);
    EXPECT_STREQ (tr (key), "Generate");

    // Lookup goes by content, and the same static English text comes back.
    const std::string copy (" notas");
    const char* english = tr (copy.c_str());
    EXPECT_STREQ (english, " notes");
    EXPECT_EQ (tr (" notas"), english);
    EXPECT_EQ (trString (copy), juce::String (" notes"));
    EXPECT_EQ (trString ("Ningún timbre"), juce::String ("No blend"));
    // The expected text goes through fromUTF8 because the plain juce::String constructor is meant
    // for ASCII, and ñ takes two bytes in UTF-8.
    EXPECT_EQ (trString ("Idioma: Español"), juce::String::fromUTF8 ("Idioma: Español"));
}

TEST (TextTable, PairsAreCompleteAndKeepTheirEdges)
{
    const auto pairs = textPairs();
    // Adding or removing a pair means changing this number and, when the pair names the product,
    // the 12 further down.
    ASSERT_EQ (pairs.size(), 1162u);

    std::set<std::string> keys;
    int withProduct = 0;
    for (const auto& pair : pairs)
    {
        // A null has to end the test here, since building a std::string from a null pointer is
        // undefined.
        ASSERT_NE (pair.spanish, nullptr);
        ASSERT_NE (pair.english, nullptr);
        const std::string es (pair.spanish), en (pair.english);
        SCOPED_TRACE ("key: [" + es + "]");
        // A key that occurs twice could take only one place in the lookup table, and the size
        // comparison below would fail as well.
        EXPECT_TRUE (keys.insert (es).second) << "repeated key";
        EXPECT_FALSE (en.empty());
        // Some texts are fragments to be joined with others, such as " notas" after a number, so a
        // blank lost at an edge would run two words together.
        EXPECT_EQ (leadingBlanks (en), leadingBlanks (es));
        EXPECT_EQ (trailingBlanks (en), trailingBlanks (es));
        EXPECT_EQ (countOf (en, "\n"), countOf (es, "\n"));
        // The placeholder keeps its Spanish spelling in the English text and has to occur there
        // just as often.
        EXPECT_EQ (countOf (en, "{producto}"), countOf (es, "{producto}"));
        EXPECT_EQ (countOf (en, tembrel::downloadServerHost), countOf (es, tembrel::downloadServerHost));
        EXPECT_EQ (countOf (en, "«") + countOf (en, "»"), 0) << en;
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (pair.english, (int) en.size())) << en;
        // Counts pairs, not occurrences: a text that names the product twice adds one.
        withProduct += countOf (es, "{producto}") > 0 ? 1 : 0;
    }
    EXPECT_EQ (withProduct, 12);

    const auto& table = translationTable();
    EXPECT_EQ (table.size(), pairs.size());
    for (const auto& pair : pairs)
        EXPECT_EQ (table.at (pair.spanish), pair.english);
}

namespace
{
struct SpanishEnglish
{
    const char* spanish;
    const char* english;
};
} // namespace

TEST_F (Texts, SpecialRenderingsAndServerTexts)
{
    setEnglishActive (true);
    // Renderings that a word-by-word translation would miss, such as the changed word order of the
    // chorale or the longer name for "Cantabel". The placeholder comes back from tr as it went in,
    // still to be filled.
    const SpanishEnglish cases[] = {
        { "1 Coral Bach", "1 Bach Chorale" },
        { "23 Banda de marcha", "23 Marching band" },
        { "Cantabel", "Symphonic Cantabel" },
        { "Idioma: automático", "Language: automatic" },
        { "Tempo en Cubase: desmarca «Ignore Master Track Events on Merge».",
          "Tempo in Cubase: untick \"Ignore Master Track Events on Merge\"." },
        { "«", "\"" },
        { "−8ª", "−8va" },
        { "Mib", "Eb" },
        { "Base: ", "Base: " },
        { "{producto} Redivivi", "{producto} Redivivi" },
        { "Sin medidas de la mezcla: pon «{producto} Redivivi» en el Stereo Out y reproduce el MIDI de calibración.",
          "No mix measurements: put '{producto} Redivivi' on the Stereo Out and play the calibration MIDI." },
        { " dB: equilibra con partes del otro lado\n", " dB: balance it with parts from the other side\n" },
    };
    for (const auto& c : cases)
        EXPECT_STREQ (tr (c.spanish), c.english);

    // The host name is part of these keys, so the table and the download texts must be built from
    // the same host. If one changed alone, tr would find no key and return the Spanish.
    const std::string host (tembrel::downloadServerHost);
    EXPECT_EQ (std::string (tembrel::searchingHostText.c_str()), "Buscando los sonidos en " + host + "...");
    EXPECT_EQ (std::string (tr (tembrel::searchingHostText.c_str())), "Looking for the sounds on " + host + "...");
    for (const auto* text : { tembrel::downloadFromHostText.c_str(), tembrel::searchingHostText.c_str(),
                              tembrel::cannotReachHostText.c_str(), tembrel::unreadableHostListText.c_str() })
    {
        const std::string english (tr (text));
        // With a std::string on one side this compares contents, so it fails when tr hands back
        // the Spanish.
        EXPECT_NE (english, text);
        EXPECT_NE (english.find (host), std::string::npos) << english;
    }
}

// The English that the window and its views name for their own texts.
TEST_F (Texts, EnglishOfTheViewsTexts)
{
    setEnglishActive (true);
    // Blanks, commas and colons at the edges belong to the keys. They must match the strings of
    // the views byte for byte, including signs outside ASCII such as the middle dot.
    const SpanishEnglish cases[] = {
        { " instrumentos · exportación multitrack para DAW", " instruments · multitrack export for DAWs" },
        { "Importa o captura al menos 4 compases de una sola voz",
          "Import or capture at least 4 bars of a single line" },
        { " partes, también las vacías", " parts, empty ones too" },
        { "Faltan notas (mínimo 4)", "Not enough notes (4 at least)" },
        { "Melodía completa", "Complete melody" },
        { "1/4 negra", "1/4 quarter" },
        { "Error al guardar", "Could not save" },
        { "Error al cargar", "Could not load" },
        { "No se pudo cargar el banco:", "The bank could not be loaded:" },
        { "Stems guardados en ", "Stems saved to " },
        { "Compás", "Meter" },
        { "Poca", "Sparse" },
        { "Mucha", "Dense" },
        { "Volver a la forma predefinida", "Back to the default form" },
        { "Sitio: ", "Seat: " },
        { "Tapada", "Covered" },
        { " negras analizadas, ", " beats analysed, " },
        { "Ajustar al destino", "Adjust to target" },
        { "bien", "good" },
        { "Un compás menos", "One bar less" },
        { "Avanzado", "Advanced" },
        { " LUFS hacen falta ", " LUFS it takes " },
        { ", la peor ", ", worst " },
        { "Ecualizar", "Equalise" },
        { "La pasada es muy corta (menos de 10 s): reproduce la obra entera.",
          "The pass is too short (under 10 s): play the whole piece." },
        { " compases con ganancia propia. Activa «Nivelar secciones» para oírlo.",
          " bars with their own gain. Turn on “Level sections” to hear it." },
    };
    for (const auto& c : cases)
        EXPECT_STREQ (tr (c.spanish), c.english);

    // Help texts that name a control use that control's English name.
    const std::string masterHelp (
        tr ("El último inserto del Stereo Out, después de «{producto} Redivivi» (en Cubase, en "
            "una ranura post-fader). Reproduce la obra entera, de principio a fin: se mide "
            "como la miden las plataformas, y «Ajustar al destino» pone la ganancia que la "
            "lleva allí. El limitador no deja pasar ningún pico del techo, ni entre muestra y "
            "muestra."));
    EXPECT_NE (masterHelp.find ("'Adjust to target'"), std::string::npos) << masterHelp;
    // The two leading blanks and the final newline are part of the key as well. A new English name
    // for a control has to be carried into the help texts that quote it, or these searches fail.
    const std::string structureHelp (tr ("  3. «Volver a la forma predefinida» descarta los cambios y recupera\n"));
    EXPECT_NE (structureHelp.find ("\"Back to the default form\""), std::string::npos) << structureHelp;
}
