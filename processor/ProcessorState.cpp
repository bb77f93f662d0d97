#include "balance/StagePublishing.h"
#include "model/ProjectFile.h"
#include "model/ProjectState.h"
#include "model/ProjectXml.h"
#include "processor/CantabelProcessor.h"

namespace
{
// The text of a block made by copyXmlToBinary, unpacked as the framework
// unpacks it; empty for any other block.
juce::String blockText (const void* data, int sizeInBytes)
{
    constexpr uint32_t magicXmlNumber = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};
    return juce::String::fromUTF8 (static_cast<const char*> (data) + 8, juce::jmin (sizeInBytes - 8, length));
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
    // Screened before the framework's parser sees it.
    const auto xml = parseProjectXml (blockText (data, sizeInBytes));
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
