#include "export/ExportFolder.h"

#include "platform/SystemPaths.h"

namespace
{
// The product's own name, the same in every language: a translated name
// would move the files, and the dialogs with them, when the language changes.
constexpr const char* productFolderName = "Cantabel";

bool madeDirectory (const juce::File& folder)
{
    for (int attempt = 0; attempt < 2 && !folder.isDirectory(); ++attempt)
        folder.createDirectory();
    return folder.isDirectory();
}
} // namespace

juce::File exportFolder()
{
    // A fresh home has no documents folder yet: made here, the exports do
    // not start in the home folder and move once something else makes it.
    auto base = platform::documentsFolder();
    if (base == juce::File() || !madeDirectory (base))
        base = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (base == juce::File() || !base.isDirectory())
        base = juce::File::getCurrentWorkingDirectory();

    const auto folder = base.getChildFile (productFolderName);
    return madeDirectory (folder) ? folder : base;
}
