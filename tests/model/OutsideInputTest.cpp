/*
 * Covers input that comes from outside the program: paths inside banks, JSON text and the entry
 * names of archives. The path and JSON parts are tables of texts with the expected verdict. The
 * archive part builds real zip files and compares the folder trees before and after, because a
 * refusal must also leave nothing behind.
 */
#include "TestSupport.h"
#include "sound/StoredZip.h"

#include "model/libsound/OutsideJson.h"
#include "model/libsound/OutsidePath.h"
#include "sound/libsound/BankArchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace
{
// The two sets of rules used by the path cases: the defaults, which refuse each kind of dot
// component and absolute path tried, and one with its three switches on for the looser SFZ texts.
const OutsidePathRules strict{};
const OutsidePathRules sfz{ true, true, true };

// Lists files and folders alike, hidden ones included, which matters because the staging folder's
// name begins with a dot. Links are not followed, so the listing stays within the folder.
std::set<std::string> treeBelow (const juce::File& folder)
{
    std::set<std::string> paths;
    for (const auto& f :
         folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        paths.insert (f.getFullPathName().toStdString());
    return paths;
}
} // namespace

TEST (OutsidePath, NamesAreSplitAndJoinedBelowTheirRoot)
{
    // The folder is not created here, so the cases rest on the text of the paths alone.
    const juce::File root ("/srv/banco");
    struct Case
    {
        // A std::string with its own length is needed for the case with a zero byte. A plain C
        // string would end there and read as the valid name "a".
        std::string text;
        const OutsidePathRules& rules;
        const char* folder; // relative to the root
        const char* joined; // null: refused
    };
    // Parent steps are judged by where they lead. From Cuerdas, "../Muestras" is still inside the
    // bank, while from the root itself "../la.wav" leaves it. Tildes are refused at the start of
    // any component, since JUCE expands a leading one to a home folder.
    const Case cases[] = {
        { "a/b.wav", strict, "", "/srv/banco/a/b.wav" },
        { "a/", strict, "", "/srv/banco/a" },
        { "Nivora Orquesta", strict, "", "/srv/banco/Nivora Orquesta" },
        { "..a/a..b/.c", strict, "", "/srv/banco/..a/a..b/.c" },
        { "\xc3\xb1/\xe2\x82\xac", strict, "", "/srv/banco/\xc3\xb1/\xe2\x82\xac" },
        { "~", strict, "", nullptr },
        { "~user", strict, "", nullptr },
        { "~/x/y", strict, "", nullptr },
        { "a/~b", strict, "", nullptr },
        { "~" + std::string (100, 'a'), strict, "", nullptr },
        { "a\xaf/", strict, "", nullptr },
        { "\xf1//", strict, "", nullptr },
        { "\xff//", strict, "", nullptr },
        { "\xc0\xaf", strict, "", nullptr }, // an overlong "/"
        { std::string ("a\0b", 3), strict, "", nullptr },
        { "", strict, "", nullptr },
        { "/", strict, "", nullptr },
        { "a//b", strict, "", nullptr },
        { "./a", strict, "", nullptr },
        { "a/./b", strict, "", nullptr },
        { "..", strict, "", nullptr },
        { "a/../b", strict, "", nullptr },
        { "/etc/passwd", strict, "", nullptr },
        { "C:x", strict, "", nullptr },
        { "a\\b", strict, "", nullptr },
        // SFZ texts: "../" and loose separators between the bank's own folders.
        { "../Muestras/./la.wav", sfz, "Cuerdas", "/srv/banco/Muestras/la.wav" },
        { "Muestras//la.wav", sfz, "", "/srv/banco/Muestras/la.wav" },
        { "/srv/banco/la.wav", sfz, "Cuerdas", "/srv/banco/la.wav" },
        { "../la.wav", sfz, "", nullptr },
        { "../banco/../otro/la.wav", sfz, "", nullptr },
        { "/srv/otro/la.wav", sfz, "", nullptr },
        { "~/la.wav", sfz, "", nullptr },
        { "../../../../../../../etc/passwd", sfz, "a", nullptr },
    };
    for (const auto& c : cases)
    {
        juce::File out;
        const auto folder = *c.folder == 0 ? root : root.getChildFile (c.folder);
        const bool joined = joinOutsidePath (root, folder, c.text, c.rules, out);
        EXPECT_EQ (joined, c.joined != nullptr) << c.text;
        // The null check keeps a wrongly accepted path from being compared with a null pointer.
        // The line above has already reported that failure.
        if (joined && c.joined != nullptr)
            EXPECT_EQ (out.getFullPathName().toStdString(), c.joined) << c.text;
    }

    // Below means strictly below, so the root does not count. The folder "bancos" shares its
    // leading characters with "banco", which a bare prefix comparison would accept.
    EXPECT_TRUE (liesBelow (root, juce::File ("/srv/banco/a")));
    EXPECT_FALSE (liesBelow (root, root));
    EXPECT_FALSE (liesBelow (root, juce::File ("/srv/bancos/a")));
    EXPECT_FALSE (liesBelow (root, juce::File ("/srv")));

    for (const char* good : { "/home/u/Bancos/orquesta.sf2", "/b", "/a/b/", "/" })
        EXPECT_TRUE (isPlainAbsolutePath (good)) << good;
    // The byte length is passed along so that the invalid byte in the last entry reaches the check
    // as part of the text.
    for (const char* bad : { "~/banco.sf2", "~root/b.sf2", "/a/../b", "/a/./b", "//a", "b.sf2", "", "/a/\xff" })
        EXPECT_FALSE (isPlainAbsolutePath (juce::String::fromUTF8 (bad, (int) std::strlen (bad)))) << bad;
}

TEST (OutsideJson, DepthAndNumberWidthAreMeasuredBeforeTheParserSeesThem)
{
    const auto nested = [] (int depth, const std::string& open, const std::string& close)
    {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += open;
        for (int i = 0; i < depth; ++i)
            s += close;
        return s;
    };
    struct Case
    {
        const char* label;
        std::string text;
        bool parses;
    };
    // The limit is 64 levels, counted outside strings of either quote kind. With four closers
    // first, a counter allowed to go below zero would reach only 62 after 66 openers and let them
    // through. Digits are limited by position: 18 pass as a whole number and 400 in a plain
    // fraction, but after a minus and a point 11 pass and 12 do not.
    const Case cases[] = {
        { "64 arrays", nested (64, "[", "]"), true },
        { "65 arrays", nested (65, "[", "]"), false },
        { "100 000 arrays", nested (100000, "[", "]"), false },
        { "100 000 objects", nested (100000, "{\"a\":", "}"), false },
        { "100 000 unclosed", std::string (100000, '['), false },
        { "brackets in strings", "[\"" + std::string (1000, '[') + "\", '" + std::string (1000, '{') + "\\'']", true },
        { "an escaped quote does not end a string", "[\"\\\"" + std::string (100, '[') + "\"]", true },
        { "a quote of the other kind inside", "['\"', " + nested (100, "[", "]") + "]", false },
        { "closing too many first", "]]]]" + nested (66, "[", "]"), false },
        { "18 digits", "[999999999999999999, -999999999999999999]", true },
        { "20 digits", "{\"bytes\": 99999999999999999999}", false },
        { "20 digits after a minus and blanks", "[-  99999999999999999999]", false },
        { "20 digits before a point", "[99999999999999999999.5]", false },
        { "a minus and a point before 20 digits", "[-.00000000000000000003]", false },
        { "a minus and any character before 19 digits", "[--9999999999999999999]", false },
        { "a minus and a point before 12 digits", "[-.000000000003]", false },
        { "a minus and a point before 11 digits", "[-.00000000003, -0.25, - 7]", true },
        { "long fraction", "[0." + std::string (400, '1') + "]", true },
        { "exponent of 4 digits", "[1e-3000, 2E+300]", true },
        { "exponent of 10 digits", "[1e9999999999]", false },
        { "digits inside a string", "[\"99999999999999999999999\"]", true },
        { "invalid UTF-8", "[\"\xff\"]", false },
        { "a lone continuation byte", "[\"\x80\"]", false },
    };
    for (const auto& c : cases)
    {
        juce::var parsed;
        EXPECT_EQ (parseOutsideJson (c.text, parsed), c.parses) << c.label;
        // A refused text must leave the result void, so a caller cannot pick up a half-read value.
        EXPECT_EQ (parsed.isVoid(), !c.parses) << c.label;
    }
}

// An archive entry name that names no plain path below the staging folder
// stops the install before anything is written, and never hangs or crashes
// the framework's path code.
TEST (BankArchiveNames, HostileNamesWriteNothingAnywhere)
{
    const auto scratch = cantabel::test::makeTempFolder ("cantabel-archive");
    const auto staging = scratch.getChildFile ("raiz/.banco.nuevo");
    const auto home = cantabel::test::IsolatedHome::home();
    // Taken before the first archive is opened, as the tilde names would land in the home folder
    // if they were expanded.
    const auto homeBefore = treeBelow (home);
    BankArchiveHooks hooks;
    hooks.shouldStop = [] { return false; };
    hooks.progress = [] (double) {};
    struct Case
    {
        const char* label;
        std::string name;
    };
    const Case cases[] = {
        { "tilde and 100 letters", "~" + std::string (100, 'a') },
        { "stray byte before a slash", "a\xaf/" },
        { "truncated lead byte and two slashes", "\xf1//" },
        { "0xff and two slashes", "\xff//" },
        { "tilde alone", "~" },
        { "tilde folder", "~/x.txt" },
        { "tilde user", "~root/x.txt" },
        { "empty component", "a//b.txt" },
        { "dot component", "a/./b.txt" },
        { "overlong slash", "a\xc0\xaf..\xc0\xaf"
                            "b" },
    };
    for (const auto& c : cases)
    {
        // Each case starts from an empty staging folder, so leftovers of one cannot hide or cause
        // a failure in the next.
        staging.deleteRecursively();
        ASSERT_TRUE (staging.createDirectory().wasOk());
        // The harmless entry comes first on purpose. If names were checked one by one while
        // unpacking, bien.txt would already be on disk when the second name is refused.
        const auto zip = cantabel::test::storedZip ({ { "bien.txt", "x" }, { c.name, "escaped" } });
        const auto archive = scratch.getChildFile ("banco.zip");
        ASSERT_TRUE (archive.replaceWithData (zip.data(), zip.size()));
        cantabel::test::finishesWithin (60, c.label,
                                        [&] { EXPECT_FALSE (unpackBankArchive (archive, staging, hooks)) << c.label; });
        // Only the archive, the staging folder and its parent may exist, which also proves that
        // the staging folder is still empty.
        EXPECT_EQ (treeBelow (scratch),
                   (std::set<std::string>{ archive.getFullPathName().toStdString(),
                                           staging.getParentDirectory().getFullPathName().toStdString(),
                                           staging.getFullPathName().toStdString() }))
            << c.label;
        EXPECT_EQ (treeBelow (home), homeBefore) << c.label;
    }

    // The same archive with a plain name unpacks.
    staging.deleteRecursively();
    staging.createDirectory();
    // Shows that the refusals above come from the names and not from the archive format. It also
    // covers an entry for a folder, with its trailing slash, and a name outside ASCII.
    const auto zip =
        cantabel::test::storedZip ({ { "bien.txt", "x" }, { "carpeta/", "" }, { "carpeta/\xc3\xb1.txt", "y" } });
    const auto archive = scratch.getChildFile ("banco.zip");
    ASSERT_TRUE (archive.replaceWithData (zip.data(), zip.size()));
    EXPECT_TRUE (unpackBankArchive (archive, staging, hooks));
    EXPECT_EQ (staging.getChildFile ("bien.txt").loadFileAsString(), "x");
    EXPECT_EQ (staging.getChildFile ("carpeta/\xc3\xb1.txt").loadFileAsString(), "y");
    scratch.deleteRecursively();
}
