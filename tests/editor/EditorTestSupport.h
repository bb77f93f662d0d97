#pragma once

#include "TestSupport.h"

#include "editor/CantabelEditor.h"
#include "model/Texts.h"
#include "platform/SystemPaths.h"
#include "processor/CantabelProcessor.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace cantabel::test
{
// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv
{
public:
    ScopedEnv (const char* name, const char* value) : variable (name)
    {
        if (const char* old = std::getenv (name))
            previous = std::string (old);
        ::setenv (name, value, 1);
    }
    ~ScopedEnv()
    {
        if (previous)
            ::setenv (variable, previous->c_str(), 1);
        else
            ::unsetenv (variable);
    }

private:
    const char* variable;
    std::optional<std::string> previous;
};

inline juce::File languageFile()
{
    return platform::productDataFolder ("Cantabel").getChildFile ("idioma.txt");
}

// A processor and its editor, with no language file left by an earlier test.
class EditorTest : public MessageLoopTest
{
protected:
    EditorTest() { languageFile().deleteFile(); }
    ~EditorTest() override
    {
        editorPtr.reset();
        languageFile().deleteFile();
        setEnglishActive (false);
    }

    CantabelEditor& openEditor()
    {
        editorPtr = std::make_unique<CantabelEditor> (processor);
        return *editorPtr;
    }

    void closeEditor() { editorPtr.reset(); }

    CantabelProcessor processor;
    std::unique_ptr<CantabelEditor> editorPtr;
};
} // namespace cantabel::test
