#include "sound/BankReader.h"

#include "sound/SoundFontReader.h"

namespace tembrel
{
namespace
{
bool folderHasSfz (const juce::File& folder)
{
    return juce::RangedDirectoryIterator (folder, true, "*.sfz", juce::File::findFiles) !=
           juce::RangedDirectoryIterator();
}
} // namespace

bool readSfzBank (SF2File&, const juce::File&, juce::String& error)
{
    // The SFZ text reader is not part of this build yet.
    error = "El banco SFZ no tiene ninguna region que se pueda tocar.";
    return false;
}

bool readBank (SF2File& target, const juce::File& path, juce::String& error)
{
    error.clear();
    const bool folder = path.isDirectory();
    if ((folder && folderHasSfz (path)) || (!folder && path.hasFileExtension ("sfz")))
        return readSfzBank (target, path, error);
    if (!folder)
        return readSf2 (target, path, error);
    error = "La carpeta no tiene ningun .sfz.";
    return false;
}
} // namespace tembrel
