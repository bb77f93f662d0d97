#include "balance/StagePublishing.h"
#include "model/ProjectFile.h"
#include "model/ProjectState.h"
#include "model/ProjectXml.h"
#include "processor/CantabelProcessor.h"

#include <cstring>
#include <string_view>

namespace
{
// The text of a block made by copyXmlToBinary, up to its terminating zero
// as the framework unpacks it; empty for any other block.
std::string_view blockText (const void* data, int sizeInBytes)
{
    constexpr uint32_t magicXmlNumber = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};
    const auto* text = static_cast<const char*> (data) + 8;
    const auto available = (size_t) juce::jmin (sizeInBytes - 8, length);
    const auto* end = static_cast<const char*> (std::memchr (text, 0, available));
    return { text, end != nullptr ? (size_t) (end - text) : available };
}
} // namespace

void CantabelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const StateLock::Scoped sl (stateLock);
    lastState = writeProjectState (*this);
    if (auto xml = lastState.createXml())
        copyXmlToBinary (*xml, destData);
}

void CantabelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Screened, bytes and all, before the framework's parser sees it.
    const auto text = blockText (data, sizeInBytes);
    const auto xml = parseProjectXml (text.data(), text.size());
    // A block of another program's XML would otherwise read as an empty project.
    if (xml == nullptr || !xml->hasTagName ("CantabelProject"))
        return;
    {
        const StateLock::Scoped sl (stateLock);
        readProjectState (*this, juce::ValueTree::fromXml (*xml));
    }
    publishPartMask (*this);
    notifyStateChanged();
}

bool CantabelProcessor::saveProjectFile (const juce::File& file)
{
    return ::saveProjectFile (*this, file);
}

bool CantabelProcessor::loadProjectFile (const juce::File& file)
{
    return ::loadProjectFile (*this, file);
}
