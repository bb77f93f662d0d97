#include "model/ProjectFile.h"

#include "export/ReplaceFile.h"
#include "model/ProjectState.h"
#include "model/ProjectXml.h"

#include <cstring>
#include <filesystem>

namespace
{
// The whole file as text, or nothing for a file that is not a regular file,
// is too large, cannot be read or is not UTF-8.
bool readProjectText (const juce::File& file, juce::String& text)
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
    juce::MemoryBlock bytes;
    // One byte past the limit tells a file that grew since it was measured.
    if (in.readIntoMemoryBlock (bytes, maxProjectFileBytes + 1) > maxProjectFileBytes || in.getStatus().failed())
        return false;

    auto* data = static_cast<const char*> (bytes.getData());
    auto length = bytes.getSize();
    if (length >= 3 && (uint8_t) data[0] == 0xEF && (uint8_t) data[1] == 0xBB && (uint8_t) data[2] == 0xBF)
    {
        data += 3;
        length -= 3;
    }
    if (length == 0 || std::memchr (data, 0, length) != nullptr ||
        !juce::CharPointer_UTF8::isValidString (data, (int) length))
        return false;
    text = juce::String::fromUTF8 (data, (int) length);
    return true;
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
    juce::String text;
    if (!readProjectText (file, text))
        return false;
    // Only a project's own root: another program's XML, or a recipes file
    // chosen by mistake, would otherwise empty the project and report success.
    const auto xml = parseProjectXml (text);
    if (xml == nullptr || !xml->hasTagName ("CantabelProject"))
        return false;
    readProjectState (processor, juce::ValueTree::fromXml (*xml));
    return true;
}
