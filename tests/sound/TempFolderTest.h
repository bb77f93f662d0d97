#pragma once

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace cantabel::test
{
// A fixture whose every test gets a fresh folder of its own, removed after it.
class TempFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = makeTempFolder ("cantabel-sound");
        folder.createDirectory();
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
};
} // namespace cantabel::test
