/*
 * Walks a bank folder level by level and collects its SFZ files. A queue holds the folders still
 * to list; each is read whole, sorted, and its entries then become results or new queue items.
 * Device and inode numbers keep a folder from being queued twice, which also ends link loops. One
 * entry count runs across all folders, and passing a limit stops the walk with complete false and
 * the files found so far.
 */
#include "sound/libsound/SfzFolderSearch.h"

#include "sound/libsound/SfzPaths.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <set>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <utility>

namespace tembrel
{
namespace
{
// The kernel's views of the machine: endless trees, links back to "/" and
// files that block when read.
bool isSystemView (const std::string& path)
{
    for (const char* root : { "/proc", "/sys", "/dev" })
    {
        const size_t n = std::strlen (root);
        // The character after the prefix decides: /proc and /proc/1 match, /process does not.
        if (path.compare (0, n, root) == 0 && (path.size() == n || path[n] == '/'))
            return true;
    }
    return false;
}

std::string joined (const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() != '/' ? folder + "/" + name : folder + name;
}

bool hasSfzExtension (const std::string& name)
{
    // A name that is only ".sfz" does not count.
    return name.size() > 4 && ::strcasecmp (name.c_str() + name.size() - 4, ".sfz") == 0;
}

// The path is spelled as the walk reached it and goes into the results; the canonical one has its
// links resolved and serves the system-view test.
struct Folder
{
    std::string path;
    std::string canonical;
    int depth = 0;
};
} // namespace

SfzFolderSearch findSfzFiles (const juce::File& folder, SfzFolderLimits limits)
{
    SfzFolderSearch result;
    const std::string top = folder.getFullPathName().toStdString();
    const std::string topCanonical = realPathOf (top);
    struct stat info;
    // A missing or refused top folder gives no files but stays complete, so it differs from a
    // limit passed.
    if (topCanonical.empty() || isSystemView (top) || isSystemView (topCanonical) || ::stat (top.c_str(), &info) != 0 ||
        !S_ISDIR (info.st_mode))
        return result;

    // Folders by identity, so that no link leads into one a second time.
    std::set<std::pair<dev_t, ino_t>> searched{ { info.st_dev, info.st_ino } };
    std::deque<Folder> pending{ { top, topCanonical, 0 } };
    int entries = 0;
    std::vector<std::pair<std::string, unsigned char>> names;
    while (!pending.empty())
    {
        const Folder current = std::move (pending.front());
        pending.pop_front();
        DIR* dir = ::opendir (current.path.c_str());
        if (dir == nullptr)
            continue;
        // The listing is copied and closed before any entry is followed, so just one directory is
        // open at a time.
        names.clear();
        while (const dirent* e = ::readdir (dir))
        {
            if (std::strcmp (e->d_name, ".") == 0 || std::strcmp (e->d_name, "..") == 0)
                continue;
            if (++entries > limits.maxEntries)
            {
                ::closedir (dir);
                result.complete = false;
                return result;
            }
            names.emplace_back (e->d_name, e->d_type);
        }
        ::closedir (dir);
        std::sort (names.begin(), names.end());

        for (const auto& [name, type] : names)
        {
            const auto path = joined (current.path, name);
            if (type == DT_REG)
            {
                if (hasSfzExtension (name))
                    result.files.push_back (fileFromBytes (path));
                continue;
            }
            // Some file systems report no type, and a link's type says nothing of its target; stat
            // settles both.
            if (type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN)
                continue;
            if (::stat (path.c_str(), &info) != 0)
                continue;
            if (S_ISREG (info.st_mode))
            {
                if (hasSfzExtension (name))
                    result.files.push_back (fileFromBytes (path));
                continue;
            }
            if (!S_ISDIR (info.st_mode))
                continue;
            // A plain folder under a canonical one is canonical already, which saves a realpath
            // call.
            const auto canonical = type == DT_DIR ? joined (current.canonical, name) : realPathOf (path);
            if (canonical.empty() || isSystemView (canonical) || !searched.insert ({ info.st_dev, info.st_ino }).second)
                continue;
            // Tested after the repeat check, so a link back to a searched folder at the deepest
            // level does not fail the search.
            if (current.depth >= limits.maxDepth)
            {
                result.complete = false;
                return result;
            }
            pending.push_back ({ path, canonical, current.depth + 1 });
        }
    }
    return result;
}
} // namespace tembrel
