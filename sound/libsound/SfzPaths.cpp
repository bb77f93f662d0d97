/*
 * Turns the paths written in SFZ text into files of the bank, and reads regular files up to a size
 * cap. The resolver joins a text to its folder, and when nothing has that exact spelling it walks
 * down from the root matching names without regard to case. If a confinement is set, the outcome
 * must also lie inside it by real path. Listings and outcomes, failures included, are kept in the
 * resolver, so later changes on disk may go unseen.
 */
#include "sound/libsound/SfzPaths.h"

#include "model/libsound/OutsidePath.h"
#include "model/libbase/Utf8Text.h"
#include "sound/libsound/SfzFolderSearch.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tembrel
{
namespace
{
bool exists (const std::string& path)
{
    // Follows links, so a link whose target is gone counts as missing.
    struct stat info;
    return ::stat (path.c_str(), &info) == 0;
}

std::string joined (const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() != '/' ? folder + "/" + name : folder + name;
}

} // namespace

juce::File fileFromBytes (const std::string& path)
{
    return juce::File (textFromOutsideBytes (path.data(), path.size()));
}

std::string realPathOf (const std::string& path)
{
    // Given null, realpath allocates the result, which must be freed here. It fails for a path
    // that does not exist, and the caller then gets an empty string.
    char* resolved = ::realpath (path.c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    std::string result (resolved);
    std::free (resolved);
    return result;
}

SfzPathResolver::SfzPathResolver (const juce::File& bankFolder, const juce::File& confineTo) : root (bankFolder)
{
    // An empty confinedTo means no confinement, so a failed resolution below must store something
    // else.
    if (confineTo == juce::File())
        return;
    // The closing slash keeps /banks/piano from admitting /banks/piano2. Real paths begin with a
    // slash, so none can match the newline.
    const auto real = realPathOf (confineTo.getFullPathName().toStdString());
    // A bank folder that cannot be resolved admits nothing.
    confinedTo = real.empty() ? std::string ("\n") : joined (real, "");
}

bool SfzPathResolver::admits (const juce::File& file) const
{
    // The spelled path is checked first; the real path then catches links that lead out of the
    // confinement. Under one, a missing file is refused, since it has no real path.
    if (!liesBelow (root, file))
        return false;
    if (confinedTo.empty())
        return true;
    const auto real = realPathOf (file.getFullPathName().toStdString());
    return !real.empty() && real.size() > confinedTo.size() && real.compare (0, confinedTo.size(), confinedTo) == 0;
}

const std::vector<std::string>& SfzPathResolver::namesIn (const std::string& folder)
{
    if (const auto found = listings.find (folder); found != listings.end())
        return found->second;
    // The entry is made before the folder is opened, so one that cannot be opened is remembered as
    // empty and not tried again.
    auto& names = listings[folder];
    if (DIR* dir = ::opendir (folder.c_str()))
    {
        // As bounded as a bank folder search: a text may name any folder.
        const int limit = SfzFolderLimits{}.maxEntries;
        while (const dirent* e = ::readdir (dir))
        {
            if (std::strcmp (e->d_name, ".") == 0 || std::strcmp (e->d_name, "..") == 0)
                continue;
            // Past the limit the listing is cut short, not refused, so a name beyond it cannot be
            // matched loosely.
            if ((int) names.size() >= limit)
                break;
            names.emplace_back (e->d_name);
        }
        ::closedir (dir);
    }
    // Makes the choice repeatable when names differ only in case: Kick.wav sorts before kick.wav
    // and is found first.
    std::sort (names.begin(), names.end());
    return names;
}

juce::File SfzPathResolver::resolve (const juce::File& folder, const juce::String& text)
{
    // Many regions name the same file; a bank is read at one moment.
    auto key = folder.getFullPathName().toStdString();
    // A zero byte cannot occur in a path, so it keeps the two parts apart; without it "/a" with
    // "bc" and "/ab" with "c" would share a key.
    key += '\0';
    key += text.toStdString();
    if (const auto found = resolved.find (key); found != resolved.end())
        return found->second;
    const auto result = resolveUncached (folder, text);
    resolved.emplace (std::move (key), result);
    return result;
}

juce::File SfzPathResolver::resolveUncached (const juce::File& folder, const juce::String& text)
{
    // Real banks write "./", "//" and "../" between the bank's own folders.
    OutsidePathRules rules;
    rules.parentSteps = rules.looseComponents = rules.absolute = true;
    juce::File spelled;
    if (!joinOutsidePath (root, folder, text.toStdString(), rules, spelled))
        return {};
    // Stays the answer if no loose match is found, so without a confinement the caller gets the
    // missing file as spelled.
    juce::File found = spelled;
    if (!exists (spelled.getFullPathName().toStdString()))
    {
        // The joined path has no "." or ".." left, and lies below the root.
        const auto top = root.getFullPathName().toStdString();
        // With the root /b, /b/Samples/kick.wav leaves /Samples/kick.wav, whose leading slash may
        // yield an empty piece, skipped below.
        const auto below = spelled.getFullPathName().toStdString().substr (top.size());
        std::string current = top;
        bool matched = true;
        for (const auto& piece :
             juce::StringArray::fromTokens (juce::String::fromUTF8 (below.data(), (int) below.size()), "/", ""))
        {
            if (piece.isEmpty())
                continue;
            const auto name = piece.toStdString();
            auto next = joined (current, name);
            // An exact name wins at each level. If the disk has samples/Kick.wav, Samples is
            // matched to samples, and kick.wav is then sought in that folder.
            if (!exists (next))
            {
                const auto& names = namesIn (current);
                const auto loose =
                    std::find_if (names.begin(), names.end(),
                                  [&] (const std::string& n)
                                  { return textFromOutsideBytes (n.data(), n.size()).equalsIgnoreCase (piece); });
                if (loose == names.end())
                {
                    matched = false;
                    break;
                }
                next = joined (current, *loose);
            }
            current = std::move (next);
        }
        if (matched)
            found = fileFromBytes (current);
    }
    if (confinedTo.empty())
        return found;
    if (!admits (found))
        return {};
    // Hands back the path with its links resolved, the form that admits compared with the
    // confinement.
    return fileFromBytes (realPathOf (found.getFullPathName().toStdString()));
}

bool isRegularFile (const juce::File& file)
{
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool readRegularFile (const juce::File& file, size_t maxBytes, std::string& out)
{
    out.clear();
    // Non-blocking, so that a FIFO cannot hold the open; refused just below.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    // Asks the open descriptor, not the name, so the file checked is the one read. A size equal to
    // the cap is accepted.
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (uint64_t) info.st_size <= maxBytes;
    if (ok)
    {
        out.resize ((size_t) info.st_size);
        size_t done = 0;
        while (done < out.size())
        {
            const auto n = ::read (fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // A file that shrank ends the loop early, and the text is trimmed to what was read.
            if (n <= 0)
                break;
            done += (size_t) n;
        }
        out.resize (done);
        // A file that grew while read is past the cap all the same.
        char extra = 0;
        ok = ::read (fd, &extra, 1) == 0;
    }
    ::close (fd);
    if (!ok)
        out.clear();
    return ok;
}
} // namespace tembrel
