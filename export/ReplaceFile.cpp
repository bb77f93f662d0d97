/*
 * Replaces a file's contents by writing a temporary in the same folder, syncing it and renaming it
 * over the target, so a reader finds either the old bytes or the new ones. Devices and pipes
 * cannot be replaced that way and are written directly.
 */
#include "export/ReplaceFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool writeAll (int fd, const uint8_t* data, size_t size)
{
    // One write may take only part of the bytes, so the loop goes on from where it stopped.
    while (size > 0)
    {
        const auto n = ::write (fd, data, size);
        if (n < 0)
        {
            // A signal interrupted the call before anything was written; the same bytes are tried
            // again.
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;
        data += n;
        size -= (size_t) n;
    }
    return true;
}

bool writeInPlace (const std::string& path, const uint8_t* data, size_t size)
{
    const int fd = ::open (path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = writeAll (fd, data, size);
    return ::close (fd) == 0 && written;
}

// Keeps names apart between threads of one process; the process id in the name does so between
// processes.
std::atomic<uint32_t> tempCounter{ 0 };
} // namespace

bool writeFileReplacing (const juce::File& target, const uint8_t* data, size_t size)
{
    const std::string path = target.getFullPathName().toStdString();
    if (path.empty())
        return false;

    struct stat existing
    {
    };
    const bool exists = ::stat (path.c_str(), &existing) == 0;
    if (exists && S_ISDIR (existing.st_mode))
        return false;
    if (exists && !S_ISREG (existing.st_mode))
        return writeInPlace (path, data, size);

    const std::string folder = target.getParentDirectory().getFullPathName().toStdString();
    const std::string stem = folder + "/." + target.getFileName().toStdString() + ".tmp-" + std::to_string (::getpid());
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temp = stem + "-" + std::to_string (tempCounter.fetch_add (1));
        fd = ::open (temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already in use is worth another try; a missing folder or denied access would
        // fail again.
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    bool ok = writeAll (fd, data, size);
    // The mode given to open is cut by the umask, so the old permissions are set explicitly.
    if (ok && exists)
        ok = ::fchmod (fd, existing.st_mode & 07777) == 0;
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete contents.
    ok = ::fsync (fd) == 0 && ok;
    ok = ::close (fd) == 0 && ok;
    ok = ok && ::rename (temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink (temp.c_str());
    return ok;
}
