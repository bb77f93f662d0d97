#include "model/ProjectFile.h"

#include "model/ReplaceFile.h"
#include "model/ProjectState.h"
#include "model/ProjectXml.h"

#include <cstring>
#include <filesystem>

namespace
{
// The whole file, or nothing for a file that is not a regular file, is too
// large or cannot be read.
bool readProjectBytes (const juce::File& file, juce::MemoryBlock& bytes)
{
    std::error_code ec;
    const std::filesystem::path path (file.getFullPathName().toStdString());
    if (!std::filesystem::is_regular_file (path, ec) || ec)
        return false;
    const auto size = std::filesystem::file_size (path, ec);
    if (ec || size > (uintmax_t) maxProjectFileBytes)
        return false;

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return false;
    // One byte past the limit tells a file that grew since it was measured.
    return in.readIntoMemoryBlock (bytes, maxProjectFileBytes + 1) <= maxProjectFileBytes && !in.getStatus().failed();
}
} // namespace

bool saveProjectFile (CantabelProcessor& processor, const juce::File& file)
{
    const auto text = projectXmlText (writeProjectState (processor));
    if (text.isEmpty())
        return false;
    const char* utf8 = text.toRawUTF8();
    return writeFileReplacing (file, reinterpret_cast<const uint8_t*> (utf8), std::strlen (utf8));
}

bool loadProjectFile (CantabelProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!readProjectBytes (file, bytes))
        return false;
    auto* data = static_cast<const char*> (bytes.getData());
    auto length = bytes.getSize();
    // A byte-order mark written by another editor.
    if (length >= 3 && (uint8_t) data[0] == 0xEF && (uint8_t) data[1] == 0xBB && (uint8_t) data[2] == 0xBF)
    {
        data += 3;
        length -= 3;
    }
    // Only a project's own root: another program's XML, or a recipes file
    // chosen by mistake, would otherwise empty the project and report success.
    const auto xml = parseProjectXml (data, length);
    if (xml == nullptr || !xml->hasTagName ("CantabelProject"))
        return false;
    readProjectState (processor, juce::ValueTree::fromXml (*xml));
    return true;
}
