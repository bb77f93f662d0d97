#pragma once

#include "TestSupport.h"

#include <cstdlib>

namespace cantabel::test
{
// Exports go to a fresh documents folder of the test home.
class ExportFolderTest : public MessageLoopTest
{
protected:
    void SetUp() override
    {
        docs = IsolatedHome::home().getChildFile ("Documentos");
        docs.deleteRecursively();
        docs.createDirectory();
        ::setenv ("XDG_DOCUMENTS_DIR", docs.getFullPathName().toRawUTF8(), 1);
    }
    void TearDown() override { ::unsetenv ("XDG_DOCUMENTS_DIR"); }

    juce::File folder() const { return docs.getChildFile ("Cantabel"); }

    juce::File docs;
};
} // namespace cantabel::test
