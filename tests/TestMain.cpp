/*
 * Runs the registered tests inside a temporary home folder.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new cantabel::test::IsolatedHome());
    return RUN_ALL_TESTS();
}
