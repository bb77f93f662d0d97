/*
 * Turns the downloader's numeric state into one line for the user. States 0 to 5 and 7 have their
 * own wording; state 6 and unknown values go on to errorText, which picks a sentence by error code
 * and falls back to unreadableHostListText. The wording goes through translate before the numbers
 * and units are joined on, so a translation needs no placeholders.
 */
#include "sound/libsound/DownloadStatusText.h"

#include "sound/libbase/DownloadServer.h"

namespace tembrel
{
namespace
{
const char* errorText (int error)
{
    switch (error)
    {
    case 1:
        return cannotReachHostText.c_str();
    case 3:
        return "No hay espacio en el disco: hacen falta unos 1,2 GB libres.";
    case 4:
        return "La descarga se cortó. Vuelve a pulsar \"Descargar sonidos\".";
    case 5:
    case 6:
        return "Lo descargado llegó dañado. Vuelve a pulsar \"Descargar sonidos\".";
    case 7:
        return "No se pudieron instalar los sonidos en la carpeta de Mirelune.";
    default:
        return unreadableHostListText.c_str();
    }
}
} // namespace

juce::String downloadStatusText (int state, int error, int64_t bytesDone, int64_t bytesTotal, double progress,
                                 juce::String (*translate) (const char*))
{
    switch (state)
    {
    case 0:
        return {};
    case 1:
        return translate (searchingHostText.c_str());
    case 2:
        // Both sizes are whole units of 1048576 bytes, rounded down: 5000000 bytes show as 4.
        return translate ("Descargando sonidos:") + " " + juce::String (bytesDone / 1048576) + " / " +
               juce::String (bytesTotal / 1048576) + " MB";
    case 3:
        return translate ("Comprobando la descarga...");
    case 4:
        return translate ("Instalando los sonidos:") + " " + juce::String ((int) (progress * 100.0)) + " %";
    case 5:
        return translate ("Sonidos instalados.");
    case 7:
        return translate ("Descarga cancelada.");
    default:
        return translate (errorText (error));
    }
}
} // namespace tembrel
