#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace cantabel::test
{
// Every test process runs with HOME and the XDG folders in a fresh
// temporary folder, so no test reads or writes the user's own files.
class IsolatedHome : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // mkdtemp, not a "free name" probe: parallel test processes would race for it.
        char pattern[] = "/tmp/cantabel-test-home-XXXXXX";
        const char* made = ::mkdtemp (pattern);
        root = juce::File (juce::String (made != nullptr ? made : "/tmp/cantabel-test-home-fallback"));
        root.createDirectory();
        ::setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", root.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
        // A documents folder set by the desktop session would lead exports out of the temporary home.
        ::unsetenv ("XDG_DOCUMENTS_DIR");
        ::setenv ("LANGUAGE", "", 1);
        ::setenv ("LC_ALL", "es_ES.UTF-8", 1);
    }

    void TearDown() override { root.deleteRecursively(); }

    static juce::File home() { return juce::File (juce::String (std::getenv ("HOME"))); }

private:
    juce::File root;
};

// A fresh folder of its own under /tmp. Parallel test processes probing for
// a "free" name can pick the same one and delete each other's files.
inline juce::File makeTempFolder (const char* prefix)
{
    std::string pattern = std::string ("/tmp/") + prefix + "-XXXXXX";
    const char* made = ::mkdtemp (pattern.data());
    return made != nullptr ? juce::File (juce::String (made)) : juce::File();
}

// Sets an environment variable (or unsets it for nullptr) for one scope.
class ScopedEnv
{
public:
    ScopedEnv (const char* n, const char* value) : name (n)
    {
        if (const char* old = std::getenv (n))
        {
            had = true;
            previous = old;
        }
        if (value != nullptr)
            ::setenv (n, value, 1);
        else
            ::unsetenv (n);
    }
    ~ScopedEnv()
    {
        if (had)
            ::setenv (name, previous.c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    bool had = false;
    std::string previous;
};

// Runs the JUCE message loop for tests that need message-thread delivery.
class MessageLoopTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInit;

    // Runs the message loop until the predicate holds or the wait ends.
    template <typename Pred>
    bool runUntil (Pred pred, int timeoutMs = 5000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! pred() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return pred();
    }
};
} // namespace cantabel::test
