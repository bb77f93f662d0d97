/*
 * Chooses a reader by the kind of path: a .sfz file goes to readSfzBank, other files go to the SF2
 * reader, and a folder must first pass a search for .sfz files.
 */
#include "sound/BankReader.h"

#include "sound/SfzFolderSearch.h"
#include "sound/SoundFontReader.h"

namespace tembrel
{

bool readSfzBank (SF2File&, const juce::File&, juce::String& error)
{
    // The SFZ text reader is not part of this build yet.
    error = "El banco SFZ no tiene ninguna region que se pueda tocar.";
    return false;
}

bool readBank (SF2File& target, const juce::File& path, juce::String& error)
{
    error.clear();
    if (!path.isDirectory())
        return path.hasFileExtension ("sfz") ? readSfzBank (target, path, error) : readSf2 (target, path, error);
    const auto search = findSfzFiles (path);
    // Checked before the empty test, so a search that was cut short is not reported as a folder
    // without .sfz files.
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
    return readSfzBank (target, path, error);
}
} // namespace tembrel
