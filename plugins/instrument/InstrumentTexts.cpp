/*
 * Keeps the instrument's texts, with the Spanish wording serving both as the default text and as
 * the key of its English counterpart. tr() checks an atomic flag on each call, so a text already
 * on screen stays as it was until someone asks again. The flag comes from a small settings file:
 * initEnglishFlag() reads it, wantsEnglish() resolves it and setEnglishActive() stores the result.
 * writeLanguageSetting() changes just the file, so a new choice reaches tr() once
 * initEnglishFlag() runs again.
 */
#include "plugins/instrument/InstrumentTexts.h"

#include "model/libbase/Texts.h"
#include "model/libbase/Utf8Text.h"
#include "platform/SystemPaths.h"
#include "sound/libbase/DownloadServer.h"

#include <atomic>
#include <cstring>
#include <map>
#include <string>

namespace mirelune
{
namespace
{
// Atomic, since one thread may set it while another calls tr(). Until it is set, tr() gives back
// its Spanish keys.
std::atomic<bool> englishFlag{ false };

struct TextPair
{
    // Both pointers are borrowed, from literals or from strings that must outlive the table.
    const char* spanish;
    const char* english;
};

// Named objects, not temporaries, because the table keeps their c_str() pointers. They must stand
// above it: objects in one source file are initialised from top to bottom.
const auto lookingEnglish = tembrel::withDownloadServerHost ("Looking for the sounds on ", "...");
const auto cannotReachEnglish =
    tembrel::withDownloadServerHost ("Can't connect to ", ". Check your internet connection.");
const auto unreadableEnglish =
    tembrel::withDownloadServerHost ("The sound list on ", " can't be read. Try again later.");

// A key must match the text given to tr() byte for byte. Some words stand here with and without
// their accent because callers differ: the parameter layout asks for "Liberacion", the editor for
// "Liberación".
const TextPair pairs[] = {
    { "Selecciona un SoundFont (.sf2)", "Choose a SoundFont (.sf2)" },
    { "Selecciona un banco de sonido (.sf2 o .sfz)", "Choose a sound bank (.sf2 or .sfz)" },
    { "Error al cargar el SoundFont.", "Could not load the SoundFont." },
    { "La carpeta no tiene ningun .sfz.", "The folder has no .sfz files." },
    { "No se pudo leer el archivo.", "The file could not be read." },
    { "El archivo no es un SoundFont valido (.sf2).", "The file is not a valid SoundFont (.sf2)." },
    { "SoundFont incompleto: faltan chunks obligatorios.", "Incomplete SoundFont: required chunks are missing." },
    { "SoundFont invalido: registros de cabecera corruptos.", "Invalid SoundFont: corrupt header records." },
    { "SoundFont invalido: indices de zona corruptos.", "Invalid SoundFont: corrupt zone indices." },
    { "El SoundFont no contiene presets.", "The SoundFont has no presets." },
    { "El banco pesa mas de 600 MB, el limite de Mirelune.", "The bank is larger than 600 MB, Mirelune's limit." },
    { "El banco SFZ no tiene ninguna region que se pueda tocar.", "The SFZ bank has no playable region." },
    { "Sin SoundFont cargado", "No SoundFont loaded" },
    { "Volumen", "Volume" },
    { "Ataque", "Attack" },
    { "Liberación", "Release" },
    { "Liberacion", "Release" },
    { "Reverberación", "Reverb" },
    { "Reverberacion", "Reverb" },
    { "Sala", "Room" },
    { "Transposición", "Transpose" },
    { "Transposicion", "Transpose" },
    { "Teclado del ordenador: A..L = notas, Z/X = octava", "Computer keyboard: A..L = notes, Z/X = octave" },
    { " instrumentos", " instruments" },
    { "Sin SoundFont: pulsa \"Cargar SoundFont...\"", "No SoundFont: press \"Load SoundFont...\"" },
    { "Cargar SoundFont...", "Load SoundFont..." },
    { "Descargar sonidos", "Download sounds" },
    { "Cancelar descarga", "Cancel download" },
    { "Volver a descargar sonidos", "Download sounds again" },
    { tembrel::searchingHostText.c_str(), lookingEnglish.c_str() },
    { "Descargando sonidos:", "Downloading sounds:" },
    { "Comprobando la descarga...", "Checking the download..." },
    { "Instalando los sonidos:", "Installing the sounds:" },
    { "Sonidos instalados.", "Sounds installed." },
    { "Descarga cancelada.", "Download cancelled." },
    { tembrel::cannotReachHostText.c_str(), cannotReachEnglish.c_str() },
    { "No hay espacio en el disco: hacen falta unos 1,2 GB libres.",
      "Not enough disk space: about 1.2 GB free is needed." },
    { "La descarga se cortó. Vuelve a pulsar \"Descargar sonidos\".",
      "The download was interrupted. Press \"Download sounds\" again." },
    { "Lo descargado llegó dañado. Vuelve a pulsar \"Descargar sonidos\".",
      "The download arrived damaged. Press \"Download sounds\" again." },
    { "No se pudieron instalar los sonidos en la carpeta de Mirelune.",
      "The sounds could not be installed in Mirelune's folder." },
    { tembrel::unreadableHostListText.c_str(), unreadableEnglish.c_str() },
    { "Sin sonidos: pulsa \"Descargar sonidos\" (o carga un .sf2 o .sfz tuyo)",
      "No sounds: press \"Download sounds\" (or load your own .sf2 or .sfz)" },
    { "Instrumento:", "Instrument:" },
    { "Salida", "Output" },
    { "Idioma: automático", "Language: automatic" },
    { "El idioma del plugin. Se aplica al volver a abrir la ventana.",
      "The plugin language. It applies when the window is reopened." },
};

const std::map<std::string, const char*>& table()
{
    // Built on the first English lookup, and once even if two threads arrive together. The
    // std::string keys make the search compare contents instead of addresses.
    static const std::map<std::string, const char*> built = []
    {
        std::map<std::string, const char*> m;
        // emplace() keeps the first of two equal keys, so a duplicate further down the table has
        // no effect.
        for (const auto& p : pairs)
            m.emplace (p.spanish, p.english);
        return m;
    }();
    return built;
}

juce::String languageIn (const juce::File& file)
{
    juce::String read;
    if (!readUtf8File (file, 4096, read))
        return "auto";
    // Trimming drops the CR LF that writeLanguageSetting() adds, so "EN\r\n" reads as "en". Other
    // content counts as "auto", like an unreadable file.
    const auto text = read.trim().toLowerCase();
    return text == "es" || text == "en" ? text : juce::String ("auto");
}
} // namespace

juce::String tr (const char* spanishUtf8)
{
    if (spanishUtf8 == nullptr)
        return {};
    // A key that the table lacks falls through to its Spanish text, so an untranslated message
    // still shows.
    if (englishFlag.load())
    {
        const auto& t = table();
        const auto found = t.find (std::string (spanishUtf8));
        if (found != t.end())
            return juce::String::fromUTF8 (found->second);
    }
    return juce::String::fromUTF8 (spanishUtf8);
}

bool englishActive()
{
    return englishFlag.load();
}

void setEnglishActive (bool english)
{
    englishFlag.store (english);
}

juce::File languageFilePath()
{
    return platform::roamingAppDataFolder().getChildFile ("Mirelune").getChildFile ("idioma.txt");
}

juce::File legacyLanguageFilePath()
{
    return platform::roamingAppDataFolder().getChildFile ("Tembrel").getChildFile ("idioma.txt");
}

juce::String loadLanguageSetting()
{
    const auto own = languageFilePath();
    // Writing goes to the product's own file, so the first saved choice outranks the legacy one
    // from then on.
    return languageIn (own.existsAsFile() ? own : legacyLanguageFilePath());
}

bool wantsEnglish (const juce::String& setting)
{
    // The program's rule: the system's code, an empty one meaning English.
    return languageIndex (setting) == 1;
}

void initEnglishFlag()
{
    setEnglishActive (wantsEnglish (loadLanguageSetting()));
}

bool writeLanguageSetting (const juce::String& code)
{
    const auto file = languageFilePath();
    if (!file.getParentDirectory().createDirectory())
        return false;
    // The temporary file lies beside the target, which is replaced once the text is fully written;
    // a failed write leaves the old setting whole.
    const juce::TemporaryFile temp (file);
    return temp.getFile().replaceWithText (code + "\r\n", false, false, nullptr) &&
           temp.overwriteTargetFileWithTemporary();
}

int textPairCount()
{
    return (int) std::size (pairs);
}
} // namespace mirelune
