/*
 * Chooses a reader from the path alone, never from the content: folders are searched for SFZ
 * files, and single files go by their extension.
 */
#include "sound/libsound/BankReader.h"

#include "sound/libsound/SfzBankReader.h"
#include "sound/libsound/SfzFolderSearch.h"
#include "sound/libsound/SoundFontReader.h"

namespace tembrel
{

bool readBank (SF2File& target, const juce::File& path, juce::String& error)
{
    error.clear();
    if (!path.isDirectory())
        return path.hasFileExtension ("sfz") ? readSfzBank (target, path, error) : readSf2 (target, path, error);
    auto search = findSfzFiles (path);
    // A search cut short is an error, so a bank is never loaded with some of its presets silently
    // absent.
    if (!search.complete)
    {
        error = "La carpeta tiene demasiados archivos o niveles para leerla como banco.";
        return false;
    }
    if (search.files.empty())
    {
        error = "La carpeta no tiene ningun .sfz.";
        return false;
    }
    return readSfzFiles (target, path, std::move (search.files), path, error);
}
} // namespace tembrel
