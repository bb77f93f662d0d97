#include "plugins/instrument/InstrumentStatus.h"

#include "plugins/instrument/InstrumentTexts.h"
#include "sound/DownloadServer.h"

namespace mirelune
{
namespace
{
juce::String errorText (int error)
{
    switch (error)
    {
    case 1:
        return tr (tembrel::cannotReachHostText.c_str());
    case 3:
        return tr ("No hay espacio en el disco: hacen falta unos 1,2 GB libres.");
    case 4:
        return tr ("La descarga se cortó. Vuelve a pulsar \"Descargar sonidos\".");
    case 5:
    case 6:
        return tr ("Lo descargado llegó dañado. Vuelve a pulsar \"Descargar sonidos\".");
    case 7:
        return tr ("No se pudieron instalar los sonidos en la carpeta de Mirelune.");
    default:
        return tr (tembrel::unreadableHostListText.c_str());
    }
}
} // namespace

juce::String instrumentBankStatusText (int state, int error, int64_t bytesDone, int64_t bytesTotal, double progress)
{
    switch (state)
    {
    case 0:
        return {};
    case 1:
        return tr (tembrel::searchingHostText.c_str());
    case 2:
        return tr ("Descargando sonidos:") + " " + juce::String (bytesDone / 1048576) + " / " +
               juce::String (bytesTotal / 1048576) + " MB";
    case 3:
        return tr ("Comprobando la descarga...");
    case 4:
        return tr ("Instalando los sonidos:") + " " + juce::String ((int) (progress * 100.0)) + " %";
    case 5:
        return tr ("Sonidos instalados.");
    case 7:
        return tr ("Descarga cancelada.");
    default:
        return errorText (error);
    }
}

int computerKeyNote (juce::juce_wchar key, int octave)
{
    static const char* const keys = "awsedftgyhujkolp";
    const auto lower = juce::CharacterFunctions::toLowerCase (key);
    for (int semitone = 0; keys[semitone] != 0; ++semitone)
        if (lower == (juce::juce_wchar) keys[semitone])
            return juce::jlimit (0, 127, semitone + octave * 12 + 12);
    return -1;
}
} // namespace mirelune
