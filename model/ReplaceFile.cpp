/*
 * Replaces a file's contents by writing a temporary in the same folder and renaming it over the
 * target. The route is chosen first: folders and empty paths are refused, and existing targets
 * that are not regular files are written directly. Streaming callers can take the same steps
 * themselves: replaceRouteFor, createTemporaryBeside, their own writing, then
 * moveTemporaryIntoPlace.
 */
#include "model/ReplaceFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// One write may take only part of the data, so the loop continues from where it stopped. An
// interrupted call is repeated; a write of zero bytes counts as failure, so the loop cannot spin.
bool writeAll (int fd, const uint8_t* data, size_t size)
{
    while (size > 0)
    {
        const auto n = ::write (fd, data, size);
        if (n < 0)
        {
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
    // No O_CREAT: this route is chosen only for a target that already exists.
    const int fd = ::open (path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = writeAll (fd, data, size);
    // Closing comes first in the condition so that the descriptor is released even after a failed
    // write.
    return ::close (fd) == 0 && written;
}

// Shared by all threads, so two saves in one process try different names; the process id in the
// name separates processes.
std::atomic<uint32_t> tempCounter{ 0 };

// -1 when no temporary could be made.
int openTemporaryBeside (const juce::File& target, std::string& temp)
{
    const std::string folder = target.getParentDirectory().getFullPathName().toStdString();
    const std::string stem = folder + "/." + target.getFileName().toStdString() + ".tmp-" + std::to_string (::getpid());
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        temp = stem + "-" + std::to_string (tempCounter.fetch_add (1));
        const int fd = ::open (temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        // Only a name already in use is worth another try; other errors would meet the next name
        // too.
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

bool statOf (const std::string& path, struct stat& st)
{
    return ::stat (path.c_str(), &st) == 0;
}
} // namespace

ReplaceRoute replaceRouteFor (const juce::File& target)
{
    const std::string path = target.getFullPathName().toStdString();
    if (path.empty())
        return ReplaceRoute::refused;
    struct stat existing
    {
    };
    // A path that cannot be examined is treated as a new file.
    if (!statOf (path, existing))
        return ReplaceRoute::throughTemporary;
    if (S_ISDIR (existing.st_mode))
        return ReplaceRoute::refused;
    return S_ISREG (existing.st_mode) ? ReplaceRoute::throughTemporary : ReplaceRoute::inPlace;
}

juce::File createTemporaryBeside (const juce::File& target)
{
    std::string temp;
    const int fd = openTemporaryBeside (target, temp);
    if (fd < 0)
        return {};
    if (::close (fd) != 0)
    {
        ::unlink (temp.c_str());
        return {};
    }
    return juce::File (juce::String (temp));
}

bool moveTemporaryIntoPlace (const juce::File& temporary, const juce::File& target)
{
    const std::string temp = temporary.getFullPathName().toStdString();
    const std::string path = target.getFullPathName().toStdString();
    struct stat existing
    {
    };
    bool ok = true;
    // Permissions are set before the rename, so the target never appears under its name with the
    // temporary's own.
    if (statOf (path, existing))
        ok = ::chmod (temp.c_str(), existing.st_mode & 07777) == 0;
    ok = ok && ::rename (temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink (temp.c_str());
    return ok;
}

bool writeFileReplacing (const juce::File& target, const uint8_t* data, size_t size, ReplaceDurability durability)
{
    const auto route = replaceRouteFor (target);
    if (route == ReplaceRoute::refused)
        return false;
    const std::string path = target.getFullPathName().toStdString();
    if (route == ReplaceRoute::inPlace)
        return writeInPlace (path, data, size);

    std::string temp;
    const int fd = openTemporaryBeside (target, temp);
    if (fd < 0)
        return false;

    bool ok = writeAll (fd, data, size);
    // The sync and the close stand before "&& ok" so that both run even when an earlier step
    // failed.
    if (durability == ReplaceDurability::durable)
        ok = ::fsync (fd) == 0 && ok;
    else
        ::sync_file_range (fd, 0, 0, SYNC_FILE_RANGE_WRITE); // a hint: its failure loses nothing
    ok = ::close (fd) == 0 && ok;
    if (!ok)
    {
        ::unlink (temp.c_str());
        return false;
    }
    return moveTemporaryIntoPlace (juce::File (juce::String (temp)), target);
}
