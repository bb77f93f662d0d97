/*
 * Runs bank downloads end to end against a loopback web server. A test packs an archive into the
 * served folder, writes a JSON catalogue that describes it, and starts the downloader, which finds
 * that catalogue through an environment variable. It then compares the final state, error code and
 * message with what is on disk. Most failure cases start from an earlier install that has to
 * survive unchanged, with no temporary files beside it. The last two tests check the rules for
 * addresses and archive entry names directly, without a server.
 */
#include "LoopbackServer.h"
#include "Sf2Builder.h"
#include "SfzFixtures.h"
#include "StoredZip.h"
#include "TempFolderTest.h"

#include "processor/CantabelProcessor.h"
#include "sound/libsound/BankArchive.h"
#include "sound/libsound/BankLookup.h"
#include "sound/libsound/DescargaBancos.h"
#include "sound/libsound/DownloadAddress.h"
#include "sound/MultiSampler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <set>
#include <sys/resource.h>

using tembrel::DescargaBancos;

namespace
{
const juce::File testData (CANTABEL_TEST_DATA);
const juce::File python ("/usr/bin/python3");
// Given as the folder name in the catalogue, so it is also the folder that an install must produce
// under the bank root.
const char* const maker = "Nivora Orquesta";

juce::String sha256sum (const juce::File& f)
{
    // The tool prints the hash, blanks and the file name, so the text before the first blank is
    // the hash. Using an outside tool keeps the expected value independent of the downloader's own
    // hashing.
    return cantabel::test::toolOutput ({ "/usr/bin/sha256sum", f.getFullPathName() })
        .upToFirstOccurrenceOf (" ", false, false);
}

// Waits for the download to end; false when it never does.
bool runToEnd (DescargaBancos& d, int timeoutMs = 60000)
{
    d.startBankDownload();
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < until)
    {
        // States from 5 up are final: these tests expect 5 after an install, 6 after a failure and
        // 7 after a cancel. The thread must have stopped too, since the callers go on to inspect
        // and delete the files it works on.
        if (d.downloadState >= 5 && !d.isThreadRunning())
            return true;
        juce::Thread::sleep (5);
    }
    return false;
}

class BankDownload : public cantabel::test::TempFolderTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because the folder used below comes from it.
        TempFolderTest::SetUp();
        ::unsetenv ("MIRELUNE_SIN_DESCARGADOS");
        served = folder.getChildFile ("served");
        served.createDirectory();
        root = bankRootFolder();
        // Removes what an interrupted earlier run may have left, which would otherwise be found as
        // an installed bank.
        root.deleteRecursively();
        // The server has to be running before the catalogue variable is set, because the next line
        // asks it for its address.
        ASSERT_TRUE (server.start (served));
        ::setenv ("NIVORA_CATALOGO", address ("files/bancos.json").toRawUTF8(), 1);
    }

    // The environment belongs to the whole process, so both variables are removed here, or they
    // would reach the tests that run afterwards.
    void TearDown() override
    {
        ::unsetenv ("NIVORA_CATALOGO");
        ::unsetenv ("MIRELUNE_SIN_DESCARGADOS");
        root.deleteRecursively();
        TempFolderTest::TearDown();
    }

    juce::String address (const juce::String& route) const { return server.address (route); }

    // A playable SoundFont, an SFZ preset over a sox tone, and a sample file
    // of incompressible noise, so that the archive spans several 64 KiB blocks.
    juce::StringArray bankEntries (const juce::String& prefix, int noiseBytes = 300000)
    {
        const auto sf2 = cantabel::test::Sf2Builder::simple().writeTo (folder.getChildFile ("bank.sf2"));
        juce::MemoryBlock noise ((size_t) noiseBytes);
        // A fixed seed gives the same noise in each run, so a failure can be repeated.
        juce::Random r (7);
        r.fillBitsRandomly (noise.getData(), noise.getSize());
        const auto noiseFile = folder.getChildFile ("noise.bin");
        noiseFile.replaceWithData (noise.getData(), noise.getSize());
        const auto tone = folder.getChildFile ("la.wav");
        // The tone is generated once per test folder; later calls in the same test reuse it.
        if (!tone.existsAsFile())
            EXPECT_TRUE (cantabel::test::writeTone (tone, 44100, { "440" }, 0.5));
        const auto sfz = folder.getChildFile ("orquesta.sfz");
        // The sample path uses a backslash while the archive entry uses a forward slash, so the
        // preset plays only if the loader accepts both. The 440 Hz tone is centred on a4, which is
        // key 69.
        sfz.replaceWithText ("<region> sample=muestras\\la.wav pitch_keycenter=a4");
        // Each item maps an entry name to the file that supplies its content. The prefix is either
        // empty or a folder name ending in a slash.
        return { prefix + "bank.sf2=" + sf2.getFullPathName(),
                 prefix + "muestras/ruido.bin=" + noiseFile.getFullPathName(),
                 prefix + "muestras/la.wav=" + tone.getFullPathName(),
                 prefix + "orquesta.sfz=" + sfz.getFullPathName() };
    }

    // Writes the archive straight into the served folder, where it is reachable as "files/" plus
    // its name. Besides "name=path", the specs used below take the forms "name:text=",
    // "name:zeros=" and "name:link=".
    juce::File makeZip (const juce::String& name, const juce::StringArray& specs)
    {
        const auto zip = served.getChildFile (name);
        juce::StringArray args{ python.getFullPathName(),
                                testData.getChildFile ("download/make_zip.py").getFullPathName(),
                                zip.getFullPathName() };
        args.addArray (specs);
        cantabel::test::toolOutput (args);
        EXPECT_TRUE (zip.existsAsFile()) << specs.joinIntoString (" ");
        return zip;
    }

    static juce::String entryJson (const juce::String& url, const juce::String& carpeta, const juce::String& sha,
                                   const juce::String& bytes)
    {
        // The byte count is inserted as raw JSON text, without quotes, so that a case can pass
        // 1e300, a fraction or a quoted string. The other values go through the JSON writer, which
        // escapes them.
        return "{\"id\": \"nivora-orquesta\", \"version\": 3, \"url\": " + juce::JSON::toString (url) +
               ", \"carpeta\": " + juce::JSON::toString (carpeta) + ", \"sha256\": " + juce::JSON::toString (sha) +
               ", \"bytes\": " + bytes + "}";
    }

    void writeCatalogue (const juce::String& text) { served.getChildFile ("bancos.json").replaceWithText (text); }

    // The catalogue of a served archive, under the maker's folder name.
    void catalogueFor (const juce::File& zip, const juce::String& route = {})
    {
        // Hash and size are taken from the real file even when another route is given. A
        // redirected, slow or stalled address thus still announces the right archive, and only the
        // transfer differs.
        writeCatalogue ("{\"bancos\": [" +
                        entryJson (address (route.isEmpty() ? "files/" + zip.getFileName() : route), maker,
                                   sha256sum (zip), juce::String (zip.getSize())) +
                        "]}");
    }

    // Leaves a bank that can be told from a new one: its marker has another id, and old.txt is in
    // none of the archives.
    juce::File earlierInstall()
    {
        const auto bank = root.getChildFile (maker);
        bank.createDirectory();
        bank.getChildFile (".instalado").replaceWithText ("{\"id\": \"antes\"}");
        bank.getChildFile ("old.txt").replaceWithText ("earlier bank");
        return bank;
    }

    // Checks both directions: the old files are intact and bank.sf2, which the archives bring, has
    // not been mixed in. The lookup must still return the folder, so a bank left under a temporary
    // name would fail.
    void expectEarlierKept (const juce::String& label)
    {
        const auto bank = root.getChildFile (maker);
        EXPECT_EQ (bank.getChildFile ("old.txt").loadFileAsString(), "earlier bank") << label;
        EXPECT_EQ (bank.getChildFile (".instalado").loadFileAsString(), "{\"id\": \"antes\"}") << label;
        EXPECT_FALSE (bank.getChildFile ("bank.sf2").exists()) << label;
        EXPECT_EQ (findInstalledBank(), bank) << label;
    }

    void expectNoLeftovers (const juce::String& label)
    {
        // The scan skips hidden files, so the two temporary folders whose names begin with a dot
        // are looked for by name below. An empty root passes.
        for (const auto& f :
             root.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*"))
            EXPECT_EQ (f.getFileName(), maker) << label;
        for (const char* name : { ".Nivora Orquesta.nuevo", ".Nivora Orquesta.viejo", "Nivora Orquesta.zip.part" })
            EXPECT_FALSE (root.getChildFile (name).exists()) << label << " " << name;
    }

    juce::File served, root;
    cantabel::test::LoopbackServer server;
};
} // namespace

// Installs over an earlier bank in three ways, then follows the result from the files and the
// marker up to a note played by a new processor.
TEST_F (BankDownload, AGoodArchiveInstallsWithItsMarkerAndIsFoundAndLoaded)
{
    // Declared outside the loop so that JUCE stays initialised until the processors created inside
    // it are gone.
    juce::ScopedJuceInitialiser_GUI juce;
    struct Case
    {
        const char* label;
        juce::String prefix; // the archive holds the folder itself, or its content
        bool viaRedirect;
    };
    // Whether or not the archive wraps its files in the maker's folder, they must end up directly
    // in that folder and not one level deeper.
    for (const auto& c : { Case{ "folder itself", juce::String (maker) + "/", false },
                           Case{ "content only", "", false }, Case{ "through a loopback redirect", "", true } })
    {
        earlierInstall();
        const auto zip = makeZip ("bank.zip", bankEntries (c.prefix));
        // An empty route means the archive's own address. The redirect leads to the same file, so
        // hash and size stay valid.
        catalogueFor (zip, c.viaRedirect ? "redirect?to=/files/bank.zip" : "");
        DescargaBancos d;
        ASSERT_TRUE (runToEnd (d)) << c.label;
        EXPECT_EQ (d.downloadState, 5) << c.label << " " << d.lastDownloadMessage();
        EXPECT_EQ (d.downloadError, 0) << c.label;
        EXPECT_EQ (d.downloadProgress.load(), 1.0) << c.label;
        EXPECT_EQ (d.bytesDone, zip.getSize()) << c.label;
        EXPECT_EQ (d.bytesTotal, zip.getSize()) << c.label;

        const auto bank = root.getChildFile (maker);
        EXPECT_EQ (d.installedBankFolder(), bank.getFullPathName()) << c.label;
        EXPECT_FALSE (bank.getChildFile ("old.txt").exists()) << c.label << ": the earlier install is replaced";
        EXPECT_TRUE (bank.getChildFile ("muestras/ruido.bin").existsAsFile()) << c.label;
        // The noise is 300 000 bytes, more than four blocks of 64 KiB, so equal hashes show that
        // the blocks were written completely and in order.
        EXPECT_EQ (sha256sum (bank.getChildFile ("muestras/ruido.bin")), sha256sum (folder.getChildFile ("noise.bin")))
            << c.label;
        expectNoLeftovers (c.label);

        // The marker: id, version, sha256, instalado; CR LF; no byte-order mark.
        juce::MemoryBlock raw;
        ASSERT_TRUE (bank.getChildFile (".instalado").loadFileAsData (raw)) << c.label;
        // Built from the raw bytes, because reading the file as text could hide a byte-order mark
        // or change the line ends that are checked next.
        const juce::String text (juce::CharPointer_UTF8 ((const char*) raw.getData()), raw.getSize());
        // A UTF-8 byte-order mark would put 0xEF here instead of the brace.
        EXPECT_EQ (((const char*) raw.getData())[0], '{') << c.label;
        EXPECT_TRUE (text.contains ("\r\n")) << c.label;
        // Once the CR LF pairs are taken out, a line feed that remains must have stood alone.
        EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << c.label;
        auto marker = juce::JSON::parse (text);
        auto* props = marker.getDynamicObject();
        ASSERT_NE (props, nullptr) << c.label;
        // The property set keeps the order in which the keys were read, so indexing it checks the
        // order in the file as well as the names.
        const auto& values = props->getProperties();
        ASSERT_EQ (values.size(), 4) << c.label;
        EXPECT_EQ (values.getName (0).toString(), "id");
        EXPECT_EQ (values.getName (1).toString(), "version");
        EXPECT_EQ (values.getName (2).toString(), "sha256");
        EXPECT_EQ (values.getName (3).toString(), "instalado");
        EXPECT_EQ (marker["id"].toString(), "nivora-orquesta");
        EXPECT_EQ ((int) marker["version"], 3);
        EXPECT_EQ (marker["sha256"].toString(), sha256sum (zip));
        // Text that is not a valid ISO 8601 time parses to 0, so a positive value shows that the
        // date can be read back.
        EXPECT_GT (juce::Time::fromISO8601 (marker["instalado"].toString()).toMilliseconds(), 0);

        EXPECT_EQ (findInstalledBank(), bank) << c.label;
        EXPECT_EQ (findDefaultSoundBank(), bank) << c.label;
        // Opens the SoundFont by itself, because the processor below takes its only preset from
        // the SFZ file in the same folder.
        MultiSampler s (false);
        EXPECT_TRUE (s.loadSoundBank (bank.getChildFile ("bank.sf2").getFullPathName())) << s.statusText();
        EXPECT_EQ (s.presetCount(), 1);

        // A processor started next loads the installed folder and plays its preset.
        CantabelProcessor processor;
        // An empty status together with a current bank means that the processor found and loaded
        // the folder with no call from the test.
        EXPECT_EQ (processor.sampler.statusText(), "") << c.label;
        ASSERT_NE (processor.sampler.currentBank(), nullptr) << c.label;
        EXPECT_EQ (processor.sampler.currentBank()->path, bank.getFullPathName()) << c.label;
        ASSERT_EQ (processor.sampler.presetCount(), 1) << c.label;
        EXPECT_EQ (processor.sampler.currentBank()->presets[0].name, "orquesta") << c.label;
        // Key 81 is 12 semitones above the sample's a4, so the 440 Hz tone must sound at 440 * 2 =
        // 880 Hz. A wrong root key or an unpitched sample would miss the 3 Hz tolerance.
        const auto played = cantabel::test::playNote (processor.sampler, 0, 81, 24);
        EXPECT_NEAR (cantabel::test::zeroCrossingFrequency (played, 0, 2048, 8192, 44100.0), 880.0, 3.0) << c.label;
    }

    ::setenv ("MIRELUNE_SIN_DESCARGADOS", "1", 1);
    // With the variable set, the bank is still on disk but must not be reported. The default
    // lookup may find some other bank, so it is only required not to return this one.
    EXPECT_EQ (findInstalledBank(), juce::File());
    EXPECT_NE (findDefaultSoundBank(), root.getChildFile (maker));
}

// Runs one table of bad catalogues, transfers and archives. Each case must end with its own error
// code and leave the earlier bank, the rest of the root and the home folder as they were.
TEST_F (BankDownload, HostileOrBrokenDownloadsFailWithTheirCodeAndKeepTheEarlierBank)
{
    const auto good = makeZip ("bank.zip", bankEntries (""));
    const auto sha = sha256sum (good);
    const auto size = juce::String (good.getSize());
    juce::MemoryBlock thousand (1000);
    served.getChildFile ("mil.bin").replaceWithData (thousand.getData(), thousand.getSize());
    const auto thousandSha = sha256sum (served.getChildFile ("mil.bin"));

    // Announces the true hash and size of the bad archive, so the download and the hash check pass
    // and the failure has to come from unpacking.
    const auto hostile = [&] (const juce::String& name, const juce::StringArray& specs)
    {
        const auto zip = makeZip (name, specs);
        return entryJson (address ("files/" + name), maker, sha256sum (zip), juce::String (zip.getSize()));
    };
    const auto wrap = [] (const juce::String& entries) { return "{\"bancos\": [" + entries + "]}"; };
    const auto sfx = bankEntries ("");
    auto withEntry = [&] (const juce::String& spec)
    {
        // Works on a copy, so that each archive holds the good bank plus just one bad entry and
        // the cases do not add up.
        auto specs = sfx;
        specs.add (spec);
        return specs;
    };
    // A refused catalogue is reported with its own address as the message, so many rows below
    // share this value.
    const auto cat = address ("files/bancos.json");
    // An archive whose last entry name is the given bytes, beside a good bank.
    const auto rawHostile = [&] (const juce::String& name, const std::string& entryName)
    {
        // The entry name is passed as plain bytes, which allows names that are not valid UTF-8,
        // such as one starting with 0xFF.
        const auto zip = cantabel::test::storedZip ({ { "bank.sf2", "x" }, { entryName, "escaped" } });
        const auto file = served.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (zip.data(), zip.size()));
        return entryJson (address ("files/" + name), maker, sha256sum (file), juce::String (file.getSize()));
    };
    // Builds valid but deeply nested JSON: a depth of 3 gives [[[]]]. At 100 000 levels, a parser
    // that recurses without a limit would run out of stack.
    const auto deep = [] (int depth)
    { return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth); };

    // The codes, as the cases use them: 1 for a catalogue or archive that could not be fetched, 2
    // for a catalogue that is refused, 4 for a wrong length, 5 for a wrong hash and 6 for an
    // archive that cannot be unpacked. Codes 3 and 7, for lack of space and a failed swap, have
    // their own tests.
    struct Case
    {
        const char* label;
        juce::String catalogue;
        int error;
        juce::String message; // empty: not checked
    };
    // Some rows need a closer look. The refused redirect reports 302, the answer that was not
    // followed. In "63-character sha first" the second entry is good, so a bad first entry must
    // not be skipped in favour of the next. The huge byte count 9223372036854775807 fits in 64
    // bits, but adding to it or doubling it would overflow. The oversize catalogue stays valid
    // JSON, since only blanks follow it, so its length beyond 1 MiB is the sole reason to refuse
    // it.
    const std::vector<Case> cases{
        { "archive answers 404", wrap (entryJson (address ("status/404"), maker, sha, size)), 1, "HTTP 404" },
        { "archive server gone", wrap (entryJson ("http://127.0.0.1:9/x.zip", maker, sha, size)), 1, "HTTP 0" },
        { "redirect to file://", wrap (entryJson (address ("redirect?to=file:///etc/passwd"), maker, sha, size)), 1,
          "HTTP 302" },
        { "archive over ftp", wrap (entryJson ("ftp://127.0.0.1/x.zip", maker, sha, size)), 1, "HTTP 0" },
        { "999 of 1000 bytes", wrap (entryJson (address ("cut/mil.bin?n=999"), maker, thousandSha, "1000")), 4,
          "999 / 1000 bytes" },
        { "body longer than announced",
          wrap (entryJson (address ("files/bank.zip"), maker, sha, juce::String (good.getSize() - 100))),
          4,
          {} },
        { "bad hash",
          wrap (entryJson (address ("files/bank.zip"), maker, juce::String::repeatedString ("0", 64), size)), 5, sha },
        { "63-character sha first",
          wrap (entryJson (address ("files/bank.zip"), maker, sha.dropLastCharacters (1), size) + ", " +
                entryJson (address ("files/bank.zip"), maker, sha, size)),
          2, cat },
        { "carpeta ..", wrap (entryJson (address ("files/bank.zip"), "..", sha, size)), 2, cat },
        { "carpeta .", wrap (entryJson (address ("files/bank.zip"), ".", sha, size)), 2, cat },
        { "carpeta hidden", wrap (entryJson (address ("files/bank.zip"), ".oculto", sha, size)), 2, cat },
        { "carpeta of slashes", wrap (entryJson (address ("files/bank.zip"), "///", sha, size)), 2, cat },
        { "carpeta ~", wrap (entryJson (address ("files/bank.zip"), "~", sha, size)), 2, cat },
        { "carpeta ~user", wrap (entryJson (address ("files/bank.zip"), "~root", sha, size)), 2, cat },
        { "carpeta ~/x", wrap (entryJson (address ("files/bank.zip"), "~/x", sha, size)), 2, cat },
        { "catalogue 100 000 deep", deep (100000), 2, cat },
        { "entry 100 000 deep", wrap (entryJson (address ("files/bank.zip"), maker, sha, size) + ", " + deep (100000)),
          2, cat },
        { "bytes of 20 digits", wrap (entryJson (address ("files/bank.zip"), maker, sha, "99999999999999999999")), 2,
          cat },
        { "bytes as text", wrap (entryJson (address ("files/bank.zip"), maker, sha, "\"" + size + "\"")), 2, cat },
        { "bytes fractional", wrap (entryJson (address ("files/bank.zip"), maker, sha, size + ".5")), 2, cat },
        { "bytes huge", wrap (entryJson (address ("files/bank.zip"), maker, sha, "1e300")), 2, cat },
        { "bytes overflowing", wrap (entryJson (address ("files/bank.zip"), maker, sha, "9223372036854775807")), 2,
          cat },
        { "bytes zero", wrap (entryJson (address ("files/bank.zip"), maker, sha, "0")), 2, cat },
        { "invalid JSON", "{\"bancos\": [" + entryJson (address ("files/bank.zip"), maker, sha, size), 2, cat },
        { "no bancos", "{\"banks\": []}", 2, cat },
        { "oversize catalogue",
          wrap (entryJson (address ("files/bank.zip"), maker, sha, size)) + juce::String::repeatedString (" ", 1 << 20),
          2, cat },
        { "empty catalogue", "", 1, cat },
        { "entry ..\\x", wrap (hostile ("a.zip", withEntry ("..\\x:text=escaped"))), 6, "Nivora Orquesta.zip.part" },
        { "entry /abs", wrap (hostile ("b.zip", withEntry ("/tmp/abs:text=escaped"))), 6, {} },
        { "entry C:x", wrap (hostile ("c.zip", withEntry ("C:x:text=escaped"))), 6, {} },
        { "entry a/../../x", wrap (hostile ("d.zip", withEntry ("a/../../x:text=escaped"))), 6, {} },
        { "symlink entry", wrap (hostile ("e.zip", withEntry ("enlace:link=/etc"))), 6, {} },
        { "entry ~aaa...", wrap (rawHostile ("g.zip", "~" + std::string (100, 'a'))), 6, "Nivora Orquesta.zip.part" },
        { "entry a\\xaf/", wrap (rawHostile ("h.zip", "a\xaf/")), 6, "Nivora Orquesta.zip.part" },
        { "entry \\xf1//", wrap (rawHostile ("i.zip", "\xf1//")), 6, "Nivora Orquesta.zip.part" },
        { "entry \\xff//", wrap (rawHostile ("j.zip", "\xff//")), 6, "Nivora Orquesta.zip.part" },
        { "entry ~/x", wrap (rawHostile ("k.zip", "~/x")), 6, "Nivora Orquesta.zip.part" },
        { "zip bomb", wrap (hostile ("f.zip", withEntry ("bomba:zeros=" + juce::String (64 << 20)))), 6, {} },
    };

    // Nothing of a download lands outside the bank root, the home folder included.
    const auto home = cantabel::test::IsolatedHome::home();
    // A file with known content, to notice an entry beginning with "~" that is expanded to the
    // home folder and overwrites or removes something there.
    home.getChildFile ("mio.txt").replaceWithText ("mine");
    const auto homeNames = [&]
    {
        juce::StringArray names;
        for (const auto& f : home.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        // Directory listings come in no fixed order, so the names are sorted to make two listings
        // comparable.
        names.sort (false);
        return names.joinIntoString ("|");
    };
    earlierInstall();
    // Taken after an install exists, so that folders created for the bank root itself do not count
    // as a change.
    const auto homeBefore = homeNames();
    for (const auto& c : cases)
    {
        // Each case starts from the same earlier bank, so damage done by one case cannot show up
        // under the label of another.
        root.deleteRecursively();
        earlierInstall();
        writeCatalogue (c.catalogue);
        DescargaBancos d;
        // The bomb's 64 MiB must not fit; everything else does.
        d.freeDiskBytes = [] (const juce::File&) { return (int64_t) 32 << 20; };
        ASSERT_TRUE (runToEnd (d)) << c.label;
        EXPECT_EQ (d.downloadState, 6) << c.label;
        // The bomb's archive is small because zeros compress well. It passes the space check made
        // before the download and has to fail with 6 while unpacking, not with 3.
        EXPECT_EQ (d.downloadError, c.error) << c.label << ": " << d.lastDownloadMessage();
        if (c.message.isNotEmpty())
            EXPECT_EQ (d.lastDownloadMessage(), c.message) << c.label;
        expectEarlierKept (c.label);
        expectNoLeftovers (c.label);
        // Unpacking happens in a folder directly below the root, so an entry such as a/../../x
        // would land here if its name were followed.
        EXPECT_FALSE (root.getChildFile ("x").exists()) << c.label;
        EXPECT_FALSE (juce::File ("/tmp/abs").exists()) << c.label;
        EXPECT_EQ (homeNames(), homeBefore) << c.label;
        EXPECT_EQ (home.getChildFile ("mio.txt").loadFileAsString(), "mine") << c.label;
    }
}

TEST_F (BankDownload, TooLittleFreeSpaceFailsBeforeDownloading)
{
    earlierInstall();
    const auto zip = makeZip ("bank.zip", bankEntries (""));
    catalogueFor (zip);
    DescargaBancos d;
    // Room for twice the archive still counts as too little, as the archive and its unpacked files
    // are on disk at the same time.
    d.freeDiskBytes = [&] (const juce::File&) { return zip.getSize() * 2; };
    ASSERT_TRUE (runToEnd (d));
    EXPECT_EQ (d.downloadError, 3);
    EXPECT_EQ (d.lastDownloadMessage(), "0 MB");
    // Nothing was transferred, so the check ran on the size in the catalogue before the archive
    // was requested.
    EXPECT_EQ (d.bytesDone, 0);
    expectEarlierKept ("free space");
}

// Breaks the last steps of an install, the two folder moves and the writing of the marker, when
// the archive has already been downloaded and unpacked.
TEST_F (BankDownload, AFailedSwapOrMarkerKeepsTheEarlierBank)
{
    const auto zip = makeZip ("bank.zip", bankEntries (""));
    catalogueFor (zip);
    struct Case
    {
        const char* label;
        int failingMove; // 1: moving the earlier bank aside, 2: moving the new one in
    };
    for (const auto& c : { Case{ "earlier bank cannot move aside", 1 }, Case{ "new bank cannot move in", 2 } })
    {
        root.deleteRecursively();
        earlierInstall();
        DescargaBancos d;
        int moves = 0;
        // Counts the moves and refuses only the chosen one, without touching the disk. With
        // failingMove 2, the first call really moves the earlier bank aside, the second fails, and
        // later calls work again, so the earlier bank can be put back.
        d.moveFolder = [&] (const juce::File& from, const juce::File& to)
        { return ++moves == c.failingMove ? false : from.moveFileTo (to); };
        ASSERT_TRUE (runToEnd (d)) << c.label;
        EXPECT_EQ (d.downloadError, 7) << c.label;
        // The message is the path of the destination folder in both cases, whichever move failed.
        EXPECT_EQ (d.lastDownloadMessage(), root.getChildFile (maker).getFullPathName()) << c.label;
        expectEarlierKept (c.label);
        expectNoLeftovers (c.label);
    }

    // A marker that cannot be written: the archive brings a folder in its place.
    root.deleteRecursively();
    earlierInstall();
    catalogueFor (makeZip ("marker.zip", { ".instalado/nota.txt:text=y", "bank.sf2:text=x" }));
    DescargaBancos d;
    ASSERT_TRUE (runToEnd (d));
    // Same code as a failed move: a bank without its marker does not count as installed, so the
    // new folder must not replace the earlier one.
    EXPECT_EQ (d.downloadError, 7);
    expectEarlierKept ("marker");
    expectNoLeftovers ("marker");
}

TEST_F (BankDownload, AFullDiskFailsMidArchiveAndMidUnpack)
{
    // The file size limit stands in for a full disk; the server and the tools
    // were started before it.
    const auto noisy = makeZip ("noisy.zip", bankEntries ("", 600000));
    // Two MiB of zeros compress to far less than the 256 KiB limit set below, so this archive
    // arrives whole and only its unpacked file hits the limit. The noise does not compress, so its
    // 600 000 bytes hit it during the download.
    const auto packed = makeZip ("packed.zip", { "bank.sf2:text=x", "ceros.bin:zeros=" + juce::String (2 << 20) });
    const auto noisySha = sha256sum (noisy), packedSha = sha256sum (packed);
    struct Case
    {
        const char* label;
        juce::File zip;
        juce::String sha;
        int error;
    };
    for (const auto& c : { Case{ "mid-archive", noisy, noisySha, 3 }, Case{ "mid-unpack", packed, packedSha, 6 } })
    {
        root.deleteRecursively();
        earlierInstall();
        writeCatalogue (
            "{\"bancos\": [" +
            entryJson (address ("files/" + c.zip.getFileName()), maker, c.sha, juce::String (c.zip.getSize())) + "]}");
        rlimit previous{};
        // The old limit is needed to undo the change, so the test stops here if it cannot be read.
        ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &previous), 0);
        auto limited = previous;
        // Only the soft limit is lowered. The hard limit stays, so the process can raise the soft
        // one again without special rights.
        limited.rlim_cur = 256 * 1024;
        // Writing past the limit raises SIGXFSZ, which ends the process by default. While it is
        // ignored, the write fails with an error that the downloader can handle.
        const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        ::setrlimit (RLIMIT_FSIZE, &limited);
        DescargaBancos d;
        // The result is kept and asserted only after the limit and the handler are restored. A
        // failed ASSERT returns from the test at once and would leave both changed for later
        // tests.
        const bool ended = runToEnd (d);
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, oldHandler);
        ASSERT_TRUE (ended) << c.label;
        EXPECT_EQ (d.downloadState, 6) << c.label;
        EXPECT_EQ (d.downloadError, c.error) << c.label << ": " << d.lastDownloadMessage();
        expectEarlierKept (c.label);
        expectNoLeftovers (c.label);
    }
}

TEST_F (BankDownload, CancelInTheDownloadOrTheHashLeavesNothing)
{
    const auto zip = makeZip ("bank.zip", bankEntries ("", 400000));
    struct Case
    {
        const char* label;
        const char* route;
        // Selects who cancels: the hash callback on the download thread, or the test itself while
        // the archive is still arriving.
        bool inHash;
    };
    for (const auto& c : { Case{ "download", "slow/bank.zip?ms=30", false },
                           Case{ "stalled server", "stall/bank.zip", false }, Case{ "hash", "files/bank.zip", true } })
    {
        root.deleteRecursively();
        earlierInstall();
        catalogueFor (zip, c.route);
        DescargaBancos d;
        // Atomic because the download thread counts while the test thread reads.
        std::atomic<int> hashBlocks{ 0 };
        if (c.inHash)
            d.onHashBlock = [&]
            {
                // Cancels on the first block only. The check at the end wants the count still at
                // 1, so the hash loop has to notice the cancel before it goes on to another block.
                if (++hashBlocks == 1)
                    d.cancelBankDownload();
            };
        d.startBankDownload();
        if (!c.inHash)
        {
            // Waits for the first bytes, so that the cancel meets a transfer in progress and not
            // one about to start. Checking the thread as well ends the wait if the download stops
            // early.
            while (d.bytesDone == 0 && d.isThreadRunning())
                juce::Thread::sleep (2);
            // The stalled server has sent all it will.
            juce::Thread::sleep (300);
            d.cancelBankDownload();
        }
        // In the hash case the cancel comes later, from the callback, so the 3 seconds allowed
        // below also cover the download.
        const auto asked = juce::Time::getMillisecondCounter();
        // Waits longer than the 3 seconds allowed, so a slow stop is reported as a failed check
        // instead of holding up the test.
        while (d.isThreadRunning() && juce::Time::getMillisecondCounter() - asked < 8000)
            juce::Thread::sleep (2);
        EXPECT_FALSE (d.isThreadRunning()) << c.label;
        EXPECT_LT (juce::Time::getMillisecondCounter() - asked, 3000u) << c.label;
        // A cancel is not a failure: it has its own final state, error code 0 and an empty
        // message.
        EXPECT_EQ (d.downloadState, 7) << c.label;
        EXPECT_EQ (d.downloadError, 0) << c.label;
        EXPECT_EQ (d.lastDownloadMessage(), "") << c.label;
        if (c.inHash)
            EXPECT_EQ (hashBlocks, 1) << c.label;
        expectEarlierKept (c.label);
        expectNoLeftovers (c.label);
    }
}

// Covers the two ways out of a request that receives no more data: the downloader's own timeout,
// and its destruction by the owner.
TEST_F (BankDownload, AStalledServerEndsWithoutTheJoinKillingTheThread)
{
    const auto zip = makeZip ("bank.zip", bankEntries (""));
    earlierInstall();

    // With a short stall timeout the download itself gives up: a short body.
    catalogueFor (zip, "stall/bank.zip");
    {
        DescargaBancos d;
        // Set before the start, since the thread may read it as soon as it runs. Two seconds keeps
        // the test short.
        d.archiveTimeoutMs = 2000;
        ASSERT_TRUE (runToEnd (d, 30000));
        // The bytes received before the stall make this a body of the wrong length, code 4, not an
        // unreachable server, code 1.
        EXPECT_EQ (d.downloadError, 4) << d.lastDownloadMessage();
        expectEarlierKept ("stall timeout");
        expectNoLeftovers ("stall timeout");
    }

    // Destroyed while stalled: the destructor cancels the request at once.
    const auto start = juce::Time::getMillisecondCounter();
    {
        DescargaBancos d;
        d.startBankDownload();
        // The block may end only once data has arrived and the server has gone quiet, since
        // leaving it runs the destructor that is being tested.
        while (d.bytesDone == 0 && d.isThreadRunning())
            juce::Thread::sleep (2);
    }
    // The 5 seconds include connecting and receiving the first bytes, not just the destructor.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 5000u);
    expectEarlierKept ("destroyed");
}

// Samples state and progress from outside while the thread changes them. The two values are not
// read as one, so the loop has to tell a change of phase from a real step back.
TEST_F (BankDownload, ProgressNeverFallsWithinAPhaseAndEndsAtOne)
{
    const auto zip = makeZip ("bank.zip", bankEntries ("", 300000));
    catalogueFor (zip, "slow/bank.zip?ms=5");
    DescargaBancos d;
    d.startBankDownload();
    int lastState = 1;
    double last = 0.0;
    std::set<int> seen;
    while (true)
    {
        const int state = d.downloadState;
        const double p = d.downloadProgress;
        // The progress read with a new state may belong to either phase, so it is dropped and the
        // comparison starts again from 0.
        if (state != lastState)
        {
            // A new phase may start from 0; the next reading belongs to it.
            lastState = state;
            last = 0.0;
            continue;
        }
        if (p < last)
        {
            // The next phase may have reset the progress just before its state.
            juce::Thread::sleep (20);
            // If the state has changed after the pause, the drop was the reset of the next phase.
            // If not, progress really fell, and the check below reports it.
            if (d.downloadState != state)
                continue;
        }
        seen.insert (state);
        EXPECT_GE (p, last) << "state " << state;
        EXPECT_LE (p, 1.0);
        last = p;
        // The final state may be visible before the thread has ended, so both are needed before
        // leaving the loop.
        if (state >= 5 && !d.isThreadRunning())
            break;
        juce::Thread::sleep (1);
    }
    EXPECT_EQ (d.downloadState, 5) << d.lastDownloadMessage();
    EXPECT_EQ (d.downloadProgress.load(), 1.0);
    // Makes sure that state 2 was sampled at least once; a run seen only at its end would satisfy
    // the other checks. The slow route makes the transfer last long enough for that.
    EXPECT_TRUE (seen.count (2));
}

TEST_F (BankDownload, HttpsIsVerifiedAgainstTheSystemsAuthorities)
{
    // A self-signed loopback server: curl must refuse its certificate, so the
    // catalogue counts as unreachable.
    if (!juce::File ("/usr/bin/openssl").existsAsFile())
        GTEST_SKIP() << "openssl is not installed";
    const auto cert = folder.getChildFile ("cert.pem"), key = folder.getChildFile ("key.pem");
    cantabel::test::toolOutput ({ "/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                                  "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                                  key.getFullPathName(), "-out", cert.getFullPathName() });
    ASSERT_TRUE (cert.existsAsFile());
    // A second server over the same folder; the one started by the fixture keeps running and
    // serves plain HTTP.
    cantabel::test::LoopbackServer tls;
    ASSERT_TRUE (tls.start (served, { "--tls", cert.getFullPathName(), key.getFullPathName() }));
    const auto zip = makeZip ("bank.zip", bankEntries (""));
    catalogueFor (zip);
    // Replaces the catalogue address set by the fixture, and TearDown removes the variable either
    // way. The catalogue is also served over plain HTTP, so falling back from HTTPS would install
    // the bank and fail the test.
    const auto https = "https://127.0.0.1:" + juce::String (tls.port) + "/files/bancos.json";
    ::setenv ("NIVORA_CATALOGO", https.toRawUTF8(), 1);
    DescargaBancos d;
    ASSERT_TRUE (runToEnd (d));
    EXPECT_EQ (d.downloadError, 1);
    EXPECT_EQ (d.lastDownloadMessage(), https);
    // No earlier bank was made in this test, so nothing at all may be found.
    EXPECT_EQ (findInstalledBank(), juce::File());
}

TEST (BankDownloadRules, OnlyHttpsOrLoopbackHttpIsOpened)
{
    struct Case
    {
        const char* address;
        bool allowed;
    };
    for (const auto& c : {
             Case{ "https://descargas.nivora.example/bancos/bancos.json", true },
             Case{ "https://10.0.0.1/x.zip", true },
             Case{ "http://127.0.0.1:8080/x.zip", true },
             Case{ "http://127.1.2.3/x", true },
             Case{ "http://[::1]:80/x", true },
             Case{ "http://descargas.nivora.example/x.zip", false },
             Case{ "http://localhost/x", false },
             Case{ "http://127.0.0.1.evil.example/x", false },
             Case{ "http://127.0.0.1@evil.example/x", false },
             Case{ "http://evil.example@127.0.0.1/x", true },
             Case{ "http://128.0.0.1/x", false },
             Case{ "http://127.0.0.256/x", false },
             Case{ "file:///etc/passwd", false },
             Case{ "ftp://127.0.0.1/x", false },
             Case{ "HTTPS://example/x", false },
             Case{ "https:///x", false },
             Case{ "https://a b/x", false },
             Case{ "https://example/x\r\nHost: y", false },
             Case{ "", false },
             Case{ "127.0.0.1/x", false },
         })
        EXPECT_EQ (isAllowedDownloadAddress (c.address), c.allowed) << c.address;

    // A target starting with one slash keeps scheme and host and replaces the whole path.
    EXPECT_EQ (resolveRedirect ("https://a.example/b/c.json", "/d.zip"), "https://a.example/d.zip");
    // A bare name replaces only the last part of the path, so c.json becomes d.zip inside /b/.
    EXPECT_EQ (resolveRedirect ("https://a.example/b/c.json", "d.zip"), "https://a.example/b/d.zip");
    // Resolving does not judge the target: a file address comes back unchanged, so the result has
    // to pass isAllowedDownloadAddress before it is opened.
    EXPECT_EQ (resolveRedirect ("https://a.example/b/c.json", "file:///etc/passwd"), "file:///etc/passwd");
    // With two slashes the target brings its own host and takes over only the scheme.
    EXPECT_EQ (resolveRedirect ("https://a.example/b", "//c.example/d"), "https://c.example/d");
}

TEST (BankDownloadRules, ArchiveEntryNamesStayInsideTheFolder)
{
    // Names that climb with "..", start at the root, contain a colon anywhere or are empty are
    // refused.
    for (const char* bad : { "../x", "a/../../x", "..", "/abs", "C:x", "a/b:c", "" })
        EXPECT_FALSE (isSafeArchiveEntryName (bad)) << bad;
    // Two dots matter only as a whole path part, so "..a" and "a..b" are ordinary names. A
    // trailing slash marks a folder entry. The marker's own name is accepted as well, which the
    // test with an unwritable marker relies on.
    for (const char* good : { "Nivora Orquesta/", "a/b.sf2", "..a/b", "a..b", ".instalado", "x/.y/z" })
        EXPECT_TRUE (isSafeArchiveEntryName (good)) << good;
}
