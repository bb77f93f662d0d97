#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace cantabel::test
{
// The shared-block peer program as a child process, driven one command line
// at a time; every answer is one line.
class MeterPeerProcess
{
public:
    explicit MeterPeerProcess (const std::string& blockName)
    {
        int toChild[2] = { -1, -1 };
        int fromChild[2] = { -1, -1 };
        // A peer that died must not take the test down with SIGPIPE.
        ::signal (SIGPIPE, SIG_IGN);
        if (::pipe2 (toChild, O_CLOEXEC) != 0 || ::pipe2 (fromChild, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2 (&actions, fromChild[1], 1);
        std::string program = CANTABEL_METER_PEER;
        char* argv[] = { program.data(), const_cast<char*> (blockName.c_str()), nullptr };
        if (::posix_spawn (&pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        ::close (toChild[0]);
        ::close (fromChild[1]);
        input = toChild[1];
        output = fromChild[0];
        opened = readLine() == "open 1";
    }

    ~MeterPeerProcess()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
        closePipes();
    }

    MeterPeerProcess (const MeterPeerProcess&) = delete;
    MeterPeerProcess& operator= (const MeterPeerProcess&) = delete;

    bool isRunning() const { return pid > 0; }
    // The peer found the block and its magic.
    bool hasBlock() const { return opened; }

    std::string send (const std::string& command, int timeoutMs = 10000)
    {
        const std::string line = command + "\n";
        if (input < 0 || ::write (input, line.data(), line.size()) != (ssize_t) line.size())
            return "write failed";
        return readLine (timeoutMs);
    }

    // Ends the peer in an orderly way and waits for it.
    int quit()
    {
        if (pid <= 0)
            return -1;
        send ("quit", 100);
        closePipes();
        int status = 0;
        ::waitpid (pid, &status, 0);
        pid = -1;
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    // As a crash would: no chance to clean up.
    void killHard()
    {
        if (pid <= 0)
            return;
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
        pid = -1;
        closePipes();
    }

private:
    std::string readLine (int timeoutMs = 10000)
    {
        std::string line;
        while (output >= 0)
        {
            pollfd p{ output, POLLIN, 0 };
            if (::poll (&p, 1, timeoutMs) <= 0)
                return line.empty() ? "timeout" : line;
            char c = 0;
            if (::read (output, &c, 1) != 1)
                return line;
            if (c == '\n')
                return line;
            line += c;
        }
        return line;
    }

    void closePipes()
    {
        if (input >= 0)
            ::close (input);
        if (output >= 0)
            ::close (output);
        input = output = -1;
    }

    pid_t pid = -1;
    int input = -1;
    int output = -1;
    bool opened = false;
};

// The slot of a "claim" answer; -2 for anything else.
inline int slotOf (const std::string& answer)
{
    return answer.rfind ("slot ", 0) == 0 ? std::atoi (answer.c_str() + 5) : -2;
}

// Byte offset of a slot's word in the block, as a peer command takes it.
inline std::string slotOffset (int slot, int word)
{
    return std::to_string (64 + 7688 * slot + 4 * word);
}
} // namespace cantabel::test
