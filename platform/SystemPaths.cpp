/*
 * Finds the user's and the machine's folders, the system language, the file the running code came
 * from and the disk space left. The folder lookups ask an environment variable first, then fall
 * back to a path under the home folder or, for the shared data, to fixed system folders. Nothing
 * is cached, so a changed environment shows in the next call. The documents lookup also reads a
 * file in the roaming folder and so depends on that lookup.
 */
#include "platform/SystemPaths.h"

#include <cstdlib>
#include <dlfcn.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform
{
namespace
{
juce::String envValue (const char* name)
{
    const char* v = std::getenv (name);
    return v != nullptr ? juce::String::fromUTF8 (v) : juce::String();
}

juce::File homeFolder()
{
    const auto home = envValue ("HOME");
    if (home.isNotEmpty() && juce::File::isAbsolutePath (home))
        return juce::File (home);
    // The framework would take an empty or relative HOME as it is, which puts
    // the folders under "/" or the working directory; the account's entry knows.
    passwd entry = {};
    // getpwuid_r can return 0 with found still null when the account has no entry, so both are
    // tested. The strings of the entry lie in buffer, so the path has to become a File before this
    // function returns.
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r (::getuid(), &entry, buffer, sizeof (buffer), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && juce::File::isAbsolutePath (juce::String::fromUTF8 (found->pw_dir)))
        return juce::File (juce::String::fromUTF8 (found->pw_dir));
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

// XDG says a relative value is invalid and must be ignored.
juce::File xdgFolder (const char* variable, const char* fallbackUnderHome)
{
    const auto v = envValue (variable);
    if (v.isNotEmpty() && juce::File::isAbsolutePath (v))
        return juce::File (v);
    return homeFolder().getChildFile (fallbackUnderHome);
}

juce::File documentsFromUserDirs()
{
    const auto file = roamingAppDataFolder().getChildFile ("user-dirs.dirs");
    juce::StringArray lines;
    file.readLines (lines);
    for (auto line : lines)
    {
        line = line.trim();
        if (!line.startsWith ("XDG_DOCUMENTS_DIR="))
            continue;
        auto value = line.fromFirstOccurrenceOf ("=", false, false).trim().unquoted();
        // For "$HOME/Papers" and the home folder /home/u, cutting the five characters of $HOME
        // leaves /Papers, which gives /home/u/Papers.
        if (value.startsWith ("$HOME"))
            value = homeFolder().getFullPathName() + value.substring (5);
        // A relative value is passed over and the search goes on, so the first usable line wins. A
        // missing file yields no lines and ends in the empty File below.
        if (juce::File::isAbsolutePath (value))
            return juce::File (value);
    }
    return {};
}

juce::String codeOf (juce::String value)
{
    // de_AT.UTF-8@euro becomes de_AT and then de. The cuts come before the test for C, so C.UTF-8
    // counts as C too.
    value = value.trim();
    value = value.upToFirstOccurrenceOf (":", false, false);
    value = value.upToFirstOccurrenceOf (".", false, false);
    value = value.upToFirstOccurrenceOf ("@", false, false);
    value = value.upToFirstOccurrenceOf ("_", false, false);
    value = value.upToFirstOccurrenceOf ("-", false, false);
    if (value == "C" || value == "POSIX")
        return {};
    return value.toLowerCase();
}
} // namespace

juce::File roamingAppDataFolder()
{
    return xdgFolder ("XDG_CONFIG_HOME", ".config");
}

juce::File localAppDataFolder()
{
    return xdgFolder ("XDG_DATA_HOME", ".local/share");
}

juce::File documentsFolder()
{
    const auto v = envValue ("XDG_DOCUMENTS_DIR");
    if (v.isNotEmpty() && juce::File::isAbsolutePath (v))
        return juce::File (v);
    const auto fromDirs = documentsFromUserDirs();
    if (fromDirs != juce::File())
        return fromDirs;
    return homeFolder().getChildFile ("Documents");
}

juce::Array<juce::File> systemDataFolders()
{
    auto list = envValue ("XDG_DATA_DIRS");
    if (list.isEmpty())
        list = "/usr/local/share:/usr/share";
    juce::Array<juce::File> result;
    // Keeps the order of the list, which is the order of preference. Empty items between two
    // colons fail the test as well.
    for (const auto& part : juce::StringArray::fromTokens (list, ":", ""))
        if (juce::File::isAbsolutePath (part))
            result.add (juce::File (part));
    return result;
}

juce::File productDataFolder (const juce::String& productFolderName)
{
    return roamingAppDataFolder().getChildFile (productFolderName);
}

// LANGUAGE may be a list such as de:en, where de counts. A list that begins with a colon has an
// empty first item and leaves the decision to lcAll; blank values count as unset.
juce::String languageCodeFrom (const juce::String& language, const juce::String& lcAll, const juce::String& lcMessages,
                               const juce::String& lang)
{
    // The first variable that is set decides, even when it says "C".
    for (const auto& v : { language.upToFirstOccurrenceOf (":", false, false), lcAll, lcMessages, lang })
        if (v.trim().isNotEmpty())
            return codeOf (v);
    return {};
}

juce::String systemLanguageCode()
{
    return languageCodeFrom (envValue ("LANGUAGE"), envValue ("LC_ALL"), envValue ("LC_MESSAGES"), envValue ("LANG"));
}

juce::File executableFile()
{
    char buffer[4096] = {};
    // readlink adds no terminating zero, so the length it returns bounds the string.
    const auto n = ::readlink ("/proc/self/exe", buffer, sizeof (buffer) - 1);
    if (n > 0)
        return juce::File (juce::String::fromUTF8 (buffer, (int) n));
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

juce::File moduleFile()
{
    // Asks the loader which object holds the address of this very function, so a plug-in gets its
    // own .so and not the host's executable. A name that leads to no existing file falls back to
    // the executable.
    Dl_info info{};
    if (::dladdr (reinterpret_cast<const void*> (&moduleFile), &info) != 0 && info.dli_fname != nullptr)
    {
        const juce::File f (juce::String::fromUTF8 (info.dli_fname));
        if (juce::File::isAbsolutePath (f.getFullPathName()) && f.existsAsFile())
            return f;
    }
    return executableFile();
}

int64_t freeDiskBytes (const juce::File& path)
{
    auto probe = path;
    // Only an existing path can be queried, so the walk climbs to the nearest one: for
    // /data/new/a.wav with only /data present it asks /data. The root is its own parent, which
    // ends the loop.
    while (!probe.exists() && probe.getParentDirectory() != probe)
        probe = probe.getParentDirectory();
    struct statvfs s
    {
    };
    if (::statvfs (probe.getFullPathName().toRawUTF8(), &s) != 0)
        return -1;
    // f_bavail counts blocks of f_frsize bytes: 1000 blocks of 4096 give 4096000.
    return (int64_t) s.f_bavail * (int64_t) s.f_frsize;
}
} // namespace platform
