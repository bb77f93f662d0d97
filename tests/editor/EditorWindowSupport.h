#pragma once

#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>

namespace cantabel::test
{
// JUCE makes X errors harmless only inside a JUCEApplication; a test process
// takes Xlib's default handler, which quits on the first query of a window
// manager property that no window manager has defined under Xvfb.
inline void ignoreXErrorsAsTheStandaloneDoes()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    static const bool installed = []
    {
        if (auto* x11 = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
            if (auto set = reinterpret_cast<SetHandler> (::dlsym (x11, "XSetErrorHandler")))
            {
                set ([] (void*, void*) { return 0; });
                return true;
            }
        return false;
    }();
    EXPECT_TRUE (installed);
}

// The editor in a real desktop window, as the standalone program shows it.
class EditorWindowTest : public EditorTest
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display; scripts/test.sh runs the tests under Xvfb";
        ignoreXErrorsAsTheStandaloneDoes();
    }

    void TearDown() override { window.reset(); }

    CantabelEditor& showEditor()
    {
        auto& editor = openEditor();
        window = std::make_unique<juce::DocumentWindow> ("Cantabel window test", juce::Colours::black, 0);
        window->setContentNonOwned (&editor, true);
        window->setTopLeftPosition (20, 20);
        window->setVisible (true);
        EXPECT_TRUE (runUntil ([&] { return editor.isShowing() && editor.getPeer() != nullptr; }));
        return editor;
    }

    // A click on the button, with time for what it sets off to run.
    void press (juce::Button& button)
    {
        button.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }

    void closeWindow()
    {
        window.reset();
        closeEditor();
    }

    static juce::File screenshotFolder()
    {
        auto folder = juce::File (CANTABEL_BINARY_DIR).getChildFile ("screenshots");
        folder.createDirectory();
        return folder;
    }

    static void save (const juce::Image& image, const juce::String& name)
    {
        const auto file = screenshotFolder().getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        EXPECT_TRUE (out.openedOk() && png.writeImageToStream (image, out)) << file.getFullPathName();
    }

    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace cantabel::test
