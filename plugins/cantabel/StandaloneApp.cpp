// Our own standalone application: the framework's window and plug-in holder,
// opened with 44100 Hz and 512-sample blocks before the device starts.
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "model/libbase/XmlScreen.h"
#if CANTABEL_TEST_HOOKS
#include "plugins/cantabel/ComponentBoundsFile.h"
#endif

#include <memory>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

namespace
{
// The framework parses its settings file without a screen of its own: one
// the XML screen refuses is put aside, kept for the user, and the program
// starts with fresh settings instead of hanging at every start.
void setAsideRefusedSettings (const juce::File& file)
{
    // A missing or empty file holds nothing to refuse.
    if (!file.existsAsFile() || file.getSize() == 0)
        return;
    XmlScreenLimits limits;
    limits.maxBytes = (size_t) 1 << 30; // the saved project rides along in base64
    juce::MemoryBlock bytes;
    // The size is tested first, so a file over 1 GiB (1073741824 bytes) is not read into memory. A
    // file that cannot be read counts as refused, like one the screen rejects.
    if (file.getSize() <= (int64_t) limits.maxBytes && file.loadFileAsData (bytes) &&
        isScreenedXml (static_cast<const char*> (bytes.getData()), bytes.getSize(), limits))
        return;
    // Takes a name that is still free, so files put aside earlier are kept.
    file.moveFileTo (file.getSiblingFile (file.getFileName() + ".rechazado").getNonexistentSibling());
}

// Owns the settings, the window and, with test hooks, the bounds file. The constructor prepares
// the settings, initialise opens the window on them, and shutdown takes things down in the reverse
// order.
class CantabelStandaloneApp final : public juce::JUCEApplication
{
public:
    CantabelStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        appProperties.setStorageParameters (options);
        // Must come before the getUserSettings call in initialise, where the framework opens and
        // parses the file.
        setAsideRefusedSettings (options.getDefaultFile());
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.sampleRate = 44100.0;
        setup.bufferSize = 512;

        // The false leaves the settings with appProperties: the window only borrows the pointer
        // and must not outlive them.
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            appProperties.getUserSettings(), false, juce::String(), &setup);
        mainWindow->setVisible (true);
#if CANTABEL_TEST_HOOKS
        boundsFile = ComponentBoundsFile::fromEnvironment();
#endif
    }

    void shutdown() override
    {
#if CANTABEL_TEST_HOOKS
        // Goes first, because its timer walks the components that the window is about to destroy.
        boundsFile = nullptr;
#endif
        mainWindow = nullptr;
        // Saved after the window has gone, so that values it stores while closing reach the disk
        // too.
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        // Done before dialogs are cancelled and the window goes. A repeated quit request passes
        // here again and saves again.
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        // Cancelled dialogs need the message loop to unwind, so quitting waits: the request is
        // repeated after 100 ms until a pass finds none open.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             // The application may have ended within the delay, so
                                             // it is looked up afresh instead of captured.
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
            return;
        }
        quit();
    }

private:
    // Declared before the window and therefore destroyed after it.
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
#if CANTABEL_TEST_HOOKS
    std::unique_ptr<ComponentBoundsFile> boundsFile;
#endif
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
// The framework's start-up code links to this name, so it has to stay outside the unnamed
// namespace.
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new CantabelStandaloneApp();
}
