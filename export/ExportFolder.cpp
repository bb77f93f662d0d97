#include "export/ExportFolder.h"

#include "model/Texts.h"
#include "platform/SystemPaths.h"

juce::File exportFolder()
{
    auto base = platform::documentsFolder();
    if (base == juce::File() || !base.isDirectory())
        base = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (base == juce::File() || !base.isDirectory())
        base = juce::File::getCurrentWorkingDirectory();

    const auto folder = base.getChildFile (trString ("Cantabel"));
    for (int attempt = 0; attempt < 2 && !folder.isDirectory(); ++attempt)
        folder.createDirectory();
    return folder.isDirectory() ? folder : base;
}
