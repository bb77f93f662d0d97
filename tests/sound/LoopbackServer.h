/*
 * Runs a Python server as a child process for as long as the object lives. start must succeed
 * before address is used, because the port is known only once the child has printed it.
 */
#pragma once

#include <juce_core/juce_core.h>

namespace cantabel::test
{
// tests/data/download/bank_server.py on 127.0.0.1 with a port of the
// system's choosing, serving the files of a folder.
class LoopbackServer
{
public:
    bool start (const juce::File& served, const juce::StringArray& extra = {})
    {
        juce::StringArray args{
            "/usr/bin/python3",
            juce::File (CANTABEL_TEST_DATA).getChildFile ("download/bank_server.py").getFullPathName(),
            served.getFullPathName()
        };
        args.addArray (extra);
        if (!process.start (args, juce::ChildProcess::wantStdOut))
            return false;
        juce::String line;
        char c = 0;
        // Byte by byte, so that reading stops at the newline instead of waiting for more output
        // from a server that keeps running.
        while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
            line += c;
        // An empty line gives 0, which counts as a failed start.
        port = line.trim().getIntValue();
        return port > 0;
    }
    ~LoopbackServer() { process.kill(); }

    juce::String address (const juce::String& route) const
    {
        return "http://127.0.0.1:" + juce::String (port) + "/" + route;
    }

    int port = 0;

private:
    juce::ChildProcess process;
};
} // namespace cantabel::test
