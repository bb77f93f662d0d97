/*
 * Passes the project to and from the host as binary XML, and to and from files through free
 * functions. Both host calls hold stateLock while they touch the project.
 */
#include "balance/StagePublishing.h"
#include "model/ProjectFile.h"
#include "model/ProjectState.h"
#include "model/ProjectXml.h"
#include "model/libbase/XmlScreen.h"
#include "processor/CantabelProcessor.h"

void CantabelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const StateLock::Scoped sl (stateLock);
    lastState = writeProjectState (*this);
    // When no XML can be made, destData is left untouched.
    if (auto xml = savableProjectXml (lastState))
        copyXmlToBinary (*xml, destData);
}

void CantabelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Screened, bytes and all, before the framework's parser sees it.
    const auto text = xmlBlockText (data, sizeInBytes);
    const auto xml = parseProjectXml (text.data(), text.size());
    // A block of another program's XML would otherwise read as an empty project.
    if (xml == nullptr || !xml->hasTagName ("CantabelProject"))
        return;
    {
        const StateLock::Scoped sl (stateLock);
        readProjectState (*this, juce::ValueTree::fromXml (*xml));
    }
    // Follows the read, so the mask reflects the loaded project, and runs with the lock already
    // released.
    publishPartMask (*this);
    notifyStateChanged();
}

bool CantabelProcessor::saveProjectFile (const juce::File& file)
{
    // The :: is needed because the method hides the free function of the same name.
    return ::saveProjectFile (*this, file);
}

bool CantabelProcessor::loadProjectFile (const juce::File& file)
{
    return ::loadProjectFile (*this, file);
}
