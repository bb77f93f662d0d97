#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <sys/mman.h>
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
        // The meters' shared block of this test process alone (see sharedBlockSystemName).
        meterBlock = "CantabelTest" + std::to_string (::getpid());
        ::setenv ("CANTABEL_TEST_METER_BLOCK", meterBlock.c_str(), 1);
    }

    void TearDown() override
    {
        root.deleteRecursively();
        const auto shm = "/" + meterBlock + "-" + std::to_string (::geteuid());
        ::shm_unlink (shm.c_str());
    }

    static juce::File home() { return juce::File (juce::String (std::getenv ("HOME"))); }

private:
    juce::File root;
    std::string meterBlock;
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

// Runs the call on a thread of its own and fails the test when it has not
// returned after the given seconds: a reader caught in an endless loop
// cannot be stopped, so the process ends there with the failure.
template <typename Fn> void finishesWithin (int seconds, const char* what, Fn&& fn)
{
    std::packaged_task<void()> task (std::forward<Fn> (fn));
    auto done = task.get_future();
    std::thread worker (std::move (task));
    if (done.wait_for (std::chrono::seconds (seconds)) == std::future_status::ready)
    {
        worker.join();
        done.get();
        return;
    }
    ADD_FAILURE() << what << " still running after " << seconds << " s";
    std::fprintf (stderr, "FAILED: %s still running after %d s\n", what, seconds);
    std::fflush (nullptr);
    std::_Exit (1);
}

// Runs the JUCE message loop for tests that need message-thread delivery.
class MessageLoopTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInit;

    // Runs the message loop until the predicate holds or the wait ends.
    template <typename Pred> bool runUntil (Pred pred, int timeoutMs = 5000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (!pred() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return pred();
    }
};
} // namespace cantabel::test
