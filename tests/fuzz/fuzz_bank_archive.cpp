// A bank archive unpacked into a staging folder under a scratch bank root,
// as the download installs it: nothing may land outside the staging folder.
// The input is a ZIP archive when it starts like one; otherwise zero bytes
// split it into entry names and contents, stored as they are.
#include "FuzzSupport.h"
#include "sound/StoredZip.h"

#include "model/libsound/OutsidePath.h"
#include "sound/libsound/BankArchive.h"

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

using namespace cantabel::fuzz;
namespace fs = std::filesystem;

namespace
{
// Errors end the walk without throwing, so a missing folder gives an empty set. Links to folders
// are listed but not entered.
std::set<std::string> treeBelow (const fs::path& folder)
{
    std::set<std::string> paths;
    std::error_code ec;
    for (fs::recursive_directory_iterator it (folder, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment (ec))
        paths.insert (it->path().string());
    return paths;
}

// True for paths strictly below the folder. The slash test keeps "/a/bc" from counting as inside
// "/a/b", and the folder itself gives false, so callers compare it separately.
bool startsWith (const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() && path.compare (0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    isolate();
    const auto scratch = scratchFile ("archivo");
    const auto root = scratch.getChildFile ("Bancos");
    const auto staging = root.getChildFile (".banco.nuevo");
    const auto archive = scratch.getChildFile ("banco.zip");
    const auto home = juce::File (juce::String (std::getenv ("HOME")));
    // Taken once, on the first input and after isolate() has made the home folder. Later inputs
    // are held against this same snapshot.
    static const auto homeBefore = treeBelow (home.getFullPathName().toStdString());

    std::string bytes (reinterpret_cast<const char*> (data), size);
    if (bytes.compare (0, 4, "PK\x03\x04") != 0)
    {
        std::vector<std::pair<std::string, std::string>> entries;
        size_t start = 0;
        // The bound includes the end of the input, so an empty input still gives one entry, with
        // an empty name. At most 16 entries are made.
        while (start <= bytes.size() && entries.size() < 16)
        {
            // For the bytes a, 0, b, 0, c the first pass gives name "a" with content "b" and moves
            // start to 4. The second finds no zero, gives name "c" with empty content, and start
            // becomes 6, past the size of 5, which ends the loop.
            auto end = bytes.find ('\0', start);
            if (end == std::string::npos)
                end = bytes.size();
            auto next = bytes.find ('\0', end + 1);
            if (next == std::string::npos)
                next = bytes.size();
            const auto name = bytes.substr (start, end - start);
            // Without the test, a name that runs to the end would ask substr for a position past
            // the string, which throws.
            const auto content = end < bytes.size() ? bytes.substr (end + 1, next - end - 1) : std::string();
            entries.emplace_back (name, content);
            start = next + 1;
        }
        bytes = cantabel::test::storedZip (entries);
    }

    std::error_code ec;
    // Cleared before the staging folder is made, so that what the walk below finds comes from this
    // input and not from an earlier one.
    fs::remove_all (scratch.getFullPathName().toStdString(), ec);
    check (staging.createDirectory().wasOk(), "the staging folder is made");
    check (archive.replaceWithData (bytes.data(), bytes.size()), "the archive is written");

    BankArchiveHooks hooks;
    hooks.shouldStop = [] { return false; };
    hooks.progress = [] (double) {};
    // A fixed 67108864 bytes, so that an input gives the same result whatever the machine's disk
    // holds.
    hooks.freeBytes = [] (const juce::File&) { return (int64_t) 64 << 20; };
    // The result is not looked at: an archive may be refused or unpacked, and the checks below
    // apply either way.
    unpackBankArchive (archive, staging, hooks);

    const auto top = scratch.getFullPathName().toStdString();
    const auto inside = staging.getFullPathName().toStdString();
    for (const auto& path : treeBelow (top))
        check (path == archive.getFullPathName().toStdString() || path == root.getFullPathName().toStdString() ||
                   path == inside || startsWith (path, inside),
               "nothing lands outside the staging folder");
    // The parent also holds the home folder, so its known contents and the folder itself are let
    // through.
    for (const auto& path : treeBelow (scratch.getParentDirectory().getFullPathName().toStdString()))
        check (startsWith (path, top) || path == top || homeBefore.count (path) > 0 ||
                   path == home.getFullPathName().toStdString(),
               "nothing lands beside the scratch folder");
    check (treeBelow (home.getFullPathName().toStdString()) == homeBefore, "nothing lands in the home folder");
    return 0;
}
