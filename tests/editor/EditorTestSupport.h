/*
 * Gives editor tests one processor that outlives the editors opened on it, and resets the language
 * file and the English switch so that one test's language does not reach the next.
 */
#pragma once

#include "TestSupport.h"

#include "editor/CantabelEditor.h"
#include "model/libbase/Texts.h"
#include "platform/SystemPaths.h"
#include "processor/CantabelProcessor.h"

#include <memory>

namespace cantabel::test
{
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
        // An editor still open is destroyed only once the new one is built; references to it then
        // dangle.
        editorPtr = std::make_unique<CantabelEditor> (processor);
        return *editorPtr;
    }

    void closeEditor() { editorPtr.reset(); }

    CantabelProcessor processor;
    std::unique_ptr<CantabelEditor> editorPtr;
};
} // namespace cantabel::test
