/*
 * Saves, opens and damages project files, and checks that a project either survives whole or is
 * refused with the open one unchanged. Most tests fill a processor with the shared rich project,
 * write or alter a file in a private folder, load it and compare the project's XML text before and
 * after. The same bad texts also go through the host state and the recipes file, because those
 * readers must refuse them too. Outside tools check the saved format independently, and a thread
 * with lowered privileges makes folder permissions count even for root.
 */
#include "ProjectFixtures.h"
#include "TestSupport.h"

#include "processor/EditedForm.h"
#include "model/ProjectFile.h"
#include "model/ProjectState.h"
#include "model/ProjectXml.h"
#include "model/libbase/XmlScreen.h"
#include "processor/Recipes.h"
#include "orchestration/OrchestrationFixtures.h"
#include "orchestration/pipeline/GenerationHelpers.h"

#include <cmath>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
using cantabel::test::fillRichProject;

// Gives each test a folder of its own and a message loop, which the tests need to see whether a
// load sends a late change notice.
class ProjectFileTest : public cantabel::test::MessageLoopTest
{
protected:
    ProjectFileTest()
    {
        // The sibling call picks an unused name if the folder is already there, so files from
        // another test are not mixed in.
        folder = cantabel::test::IsolatedHome::home().getChildFile ("proyectos").getNonexistentSibling();
        folder.createDirectory();
    }
    // The mode is reset first because a failed assertion can leave a test while the folder is
    // still read-only, and then its files could not be deleted.
    ~ProjectFileTest() override
    {
        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
        folder.deleteRecursively();
    }

    // Turns the stored state into one string, so two projects can be compared whole; a field that
    // writeProjectState leaves out is not covered by such a comparison.
    juce::String xmlOf (CantabelProcessor& p) { return projectXmlText (writeProjectState (p)); }

    // Replaces whatever an earlier round left under that name, which lets the loops below reuse a
    // single file.
    juce::File fileWith (const juce::String& name, const void* data, size_t size)
    {
        const auto f = folder.getChildFile (name);
        f.replaceWithData (data, size);
        return f;
    }

    // Passes the string's own length, so a zero byte inside the text reaches the file instead of
    // ending it.
    juce::File fileWith (const juce::String& name, const std::string& text)
    {
        return fileWith (name, text.data(), text.size());
    }

    // Returns the command's output and error text together, so a failed expectation can print the
    // tool's complaint. The exit code stays -1 if the command cannot be started.
    static juce::String run (const juce::StringArray& command, int& exitCode)
    {
        juce::ChildProcess child;
        exitCode = -1;
        if (!child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return {};
        // Output is drained before the wait; a child with more to say than the pipe holds would
        // otherwise block while this side waited for it to end.
        const auto out = child.readAllProcessOutput();
        child.waitForProcessToFinish (30000);
        exitCode = (int) child.getExitCode();
        return out;
    }

    juce::File folder;
};

// Runs fn on a thread whose effective user is "nobody", so that folder
// permissions hold when the tests run as root. Credentials are per thread
// on Linux when set with the raw system call; the thread restores them.
bool runAsUnprivileged (const std::function<void()>& fn)
{
    // Stays false only if root could not give up its privileges, in which case fn has not run and
    // the caller can skip the test.
    bool ran = false;
    std::thread worker (
        [&]
        {
            const bool root = ::geteuid() == 0;
            // Only the effective user changes. The -1 arguments keep the real and saved users at
            // root, which is what allows the switch back to 0 after fn.
            if (root && ::syscall (SYS_setresuid, -1, 65534, -1) != 0)
                return;
            fn();
            ran = true;
            if (root)
                ::syscall (SYS_setresuid, -1, 0, -1);
        });
    // Joining before the return keeps the locals captured by reference alive, and makes what fn
    // wrote visible to the caller.
    worker.join();
    return ran;
}

// Writes the text that dump_lists.py must print for the same project: parts, controllers, melody,
// then imported parts. Order and spacing are part of the comparison, so a change here needs the
// same change in the script. A note of pitch 60, velocity 100, start 0 and length 480 in part 3
// gives "Part 3 N 60 100 0 480".
std::string expectedDump (const CantabelProcessor& p)
{
    std::string out;
    const auto note = [&out] (const char* owner, size_t index, const Note& n)
    {
        out += std::string (owner) + " " + std::to_string (index) + " N " + std::to_string (n.pitch) + " " +
               std::to_string (n.velocity) + " " + std::to_string (n.start) + " " + std::to_string (n.length) + "\n";
    };
    for (size_t part = 0; part < p.parts.size(); ++part)
        for (const auto& n : p.parts[part])
            note ("Part", part, n);
    for (size_t part = 0; part < p.partControllers.size(); ++part)
        for (const auto& e : p.partControllers[part])
            out += "CCs " + std::to_string (part) + " C " + std::to_string (e.tick) + " " +
                   std::to_string (e.controller) + " " + std::to_string (e.value) + "\n";
    for (const auto& n : p.melody.notes)
        note ("Melody", 0, n);
    for (size_t i = 0; i < p.importedParts.size(); ++i)
        for (const auto& n : p.importedParts[i].notes)
            note ("ImportedPart", i, n);
    return out;
}
} // namespace

TEST_F (ProjectFileTest, SavedFileIsUtf8XmlWithCrLfAndOpensAgain)
{
    CantabelProcessor p;
    fillRichProject (p);
    const auto file = folder.getChildFile ("proyecto.cantabelproj");
    ASSERT_TRUE (saveProjectFile (p, file));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    // Searching backwards from position 0 can match only at the start, so this tests that the file
    // begins with exactly this header.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<CantabelProject partesVersion=\"6\"", 0),
               0u)
        << text.substr (0, 80);
    size_t lines = 0;
    // Checks line ends in both directions, as each half alone would miss the other's stray
    // character. The bounds tests come first so that the first and last bytes do not index outside
    // the text.
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\n')
        {
            ++lines;
            EXPECT_TRUE (i > 0 && text[i - 1] == '\r') << "bare line feed at byte " << i;
        }
        if (text[i] == '\r')
            EXPECT_TRUE (i + 1 < text.size() && text[i + 1] == '\n') << "bare carriage return at byte " << i;
    }
    // Without a minimum number of lines, the loop above would also pass on a file that has no line
    // ends.
    EXPECT_GT (lines, 10u);
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size()));
    EXPECT_NE ((uint8_t) text[0], 0xEF); // no byte-order mark

    // A second, unrelated parser reads the file, so an error shared by this program's writer and
    // reader would still show.
    int exitCode = -1;
    const auto lint = run ({ "xmllint", "--noout", file.getFullPathName() }, exitCode);
    EXPECT_EQ (exitCode, 0) << lint;

    CantabelProcessor opened;
    int notified = 0;
    opened.onStateChanged = [&notified] { ++notified; };
    ASSERT_TRUE (loadProjectFile (opened, file));
    EXPECT_EQ (xmlOf (opened), xmlOf (p));
    // The predicate never holds, so this only gives the message loop time to deliver a notice
    // posted by the load before the count is checked.
    runUntil ([] { return false; }, 50);
    EXPECT_EQ (notified, 0);

    // The processor's own entry points are the same operations.
    const auto viaProcessor = folder.getChildFile ("otro.cantabelproj");
    // Saved from the loaded project, not the first one, so identical bytes mean the trip through
    // the file lost nothing that is stored.
    ASSERT_TRUE (opened.saveProjectFile (viaProcessor));
    EXPECT_TRUE (viaProcessor.hasIdenticalContentTo (file));
    EXPECT_TRUE (opened.loadProjectFile (viaProcessor));
}

// Decodes the packed note and controller lists outside the program, which pins down their layout:
// a matching change to both encoder and decoder would pass a plain round trip but fail here.
TEST_F (ProjectFileTest, BlocksReadTheSameWithPythonsBase64)
{
    CantabelProcessor p;
    fillRichProject (p);
    const auto file = folder.getChildFile ("bloques.cantabelproj");
    ASSERT_TRUE (saveProjectFile (p, file));

    int exitCode = -1;
    const auto dump = run (
        { "/usr/bin/python3", juce::String (CANTABEL_TEST_DATA) + "/project/dump_lists.py", file.getFullPathName() },
        exitCode);
    ASSERT_EQ (exitCode, 0) << dump;
    EXPECT_EQ (dump.toStdString(), expectedDump (p));
}

TEST_F (ProjectFileTest, FailedSavesKeepThePreviousFile)
{
    // The test home is private to its owner; the unprivileged user needs a
    // folder it can reach.
    char pattern[] = "/tmp/cantabel-readonly-XXXXXX";
    // The template must be a writable array, because mkdtemp puts the chosen name into it in
    // place.
    ASSERT_NE (::mkdtemp (pattern), nullptr);
    // The old folder goes now, since the destructor removes only the one that the member names at
    // the end.
    folder.deleteRecursively();
    folder = juce::File (juce::String (pattern));
    CantabelProcessor old;
    const auto file = folder.getChildFile ("proyecto.cantabelproj");
    const std::string folderPath = folder.getFullPathName().toStdString();
    const char* path = folderPath.c_str();

    // The unprivileged user can save while the folder is open to it...
    ASSERT_EQ (::chmod (path, 0777), 0);
    bool saved = false;
    if (!runAsUnprivileged ([&] { saved = saveProjectFile (old, file); }))
        GTEST_SKIP() << "cannot drop privileges to test folder permissions";
    ASSERT_TRUE (saved);
    juce::MemoryBlock before;
    file.loadFileAsData (before);

    // ...and not once the folder is read-only.
    CantabelProcessor p;
    fillRichProject (p);
    ASSERT_EQ (::chmod (path, 0555), 0);
    // The flag is still true from the first save. If this run could not drop its privileges it
    // would stay true and fail the check below, so a save that was never tried is not taken for a
    // refused one.
    runAsUnprivileged ([&] { saved = saveProjectFile (p, file); });
    // The folder is writable again before the next step, so that only the size limit can make the
    // following save fail.
    ASSERT_EQ (::chmod (path, 0755), 0);
    EXPECT_FALSE (saved);

    // A disk that fills up halfway through the write: the process may not
    // grow any file past 4 KiB, far less than the project needs.
    struct rlimit limit
    {
    };
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &limit), 0);
    // Passing the limit raises SIGXFSZ, which ends the process by default; with the signal
    // ignored, the write returns an error that the save has to handle.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    struct rlimit tight = limit;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    tight.rlim_cur = 4096;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &tight), 0);
    // The result is kept and checked after the limit and the handler are restored, because the
    // limit holds for the whole process, including the test's own output files.
    const bool savedWhenFull = saveProjectFile (p, file);
    ::setrlimit (RLIMIT_FSIZE, &limit);
    std::signal (SIGXFSZ, previousHandler);
    EXPECT_FALSE (savedWhenFull);

    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_EQ (after, before);
    // The first count leaves hidden files out and the second looks for them alone, so a leftover
    // temporary shows up whether or not its name starts with a dot.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
               1);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0); // no temporary left behind

    // The last two targets cannot be written by anyone: one has no parent folder, the other is a
    // folder itself.
    EXPECT_FALSE (saveProjectFile (p, folder.getChildFile ("no/existe/proyecto.cantabelproj")));
    EXPECT_FALSE (saveProjectFile (p, folder));
}

TEST_F (ProjectFileTest, BrokenAndHostileFilesAreRefusedWithoutChanges)
{
    // The file exists and can be read, so the entity cases cannot be refused merely because their
    // target is missing.
    const auto secret = folder.getChildFile ("secreto.txt");
    secret.replaceWithText ("contenido privado");
    // Opens 200000 elements and closes none, about 600 KB; a parser that calls itself once per
    // level could run out of stack.
    const std::string deep = []
    {
        std::string s = "<CantabelProject>";
        for (int i = 0; i < 200000; ++i)
            s += "<a>";
        return s;
    }();
    // Each entity multiplies the one below it: a is 10 characters, b is ten of a and c is eight of
    // b, so report would expand to 800 characters.
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE CantabelProject [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
        "<CantabelProject report=\"&c;\"/>";

    struct Case
    {
        const char* name;
        // A std::string rather than a C string, because the NUL case must keep what follows its
        // zero byte; its length of 35 counts the literal's own final zero.
        std::string text;
    };
    // In a base64: attribute the number before the dot is the decoded size, which the framework
    // reserves before it reads the data, so 2000000000.AAAA would ask for 2 GB from a few
    // characters.
    const Case cases[] = {
        { "external entity", "<?xml version=\"1.0\"?>\n<!DOCTYPE CantabelProject SYSTEM \"" +
                                 secret.getFullPathName().toStdString() + "\">\n<CantabelProject report=\"&x;\"/>" },
        { "parameter entity", "<!DOCTYPE p [<!ENTITY % e SYSTEM \"" + secret.getFullPathName().toStdString() +
                                  "\"> %e;]><CantabelProject/>" },
        { "entity expansion", laughs },
        { "deep nesting", deep },
        { "other root", "<CantabelRecipes tempo=\"90\"/>" },
        { "broken", "<CantabelProject tempo=\"90\"" },
        { "unclosed comment", "<CantabelProject tempo=\"90\"/><!-- " },
        { "empty", "" },
        { "not UTF-8", "<CantabelProject report=\"\xC3\x28\"/>" },
        { "NUL byte", std::string ("<CantabelProject tempo=\"90\"/>\0<x/>", 35) },
        { "binary attribute of 2 GB", "<CantabelProject base64:report=\"2000000000.AAAA\"/>" },
        { "binary attribute without space", "<CantabelProject a=\"1\"base64:b=\"900.AA\"/>" },
    };

    CantabelProcessor p;
    fillRichProject (p);
    // Taken once and compared after each case on the same processor, so a refused load that
    // changes even one stored field shows up at the case that caused it.
    const auto before = xmlOf (p);
    for (const auto& c : cases)
    {
        const auto file = fileWith ("hostil.cantabelproj", c.text);
        EXPECT_FALSE (loadProjectFile (p, file)) << c.name;
        EXPECT_EQ (xmlOf (p), before) << c.name;
    }

    // Things that are not a file of text at all.
    const auto huge = folder.getChildFile ("enorme.cantabelproj");
    {
        // The inner scope closes the stream, so its buffered bytes are on disk before the file is
        // stretched.
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        out.write ("<CantabelProject/>", 18);
    }
    // Growing the file by truncate adds a hole instead of data, so a file one byte over the limit
    // costs almost no disk space.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) maxProjectFileBytes + 1), 0);
    // The device reports no useful size and never ends, so a reader that simply read to the end
    // would not come back.
    for (const auto& file : { huge, folder, juce::File ("/dev/zero"), folder.getChildFile ("falta.cantabelproj") })
    {
        EXPECT_FALSE (loadProjectFile (p, file)) << file.getFullPathName();
        EXPECT_EQ (xmlOf (p), before);
    }
}

// The counterpart of the refusals: the screening must not be so strict that valid files fail. The
// value 3.AAAA is consistent because three bytes take four characters of six bits each.
TEST_F (ProjectFileTest, ScreeningKeepsOrdinaryXml)
{
    // Comments, processing instructions before the root, CDATA, quoted ">"
    // and a binary attribute backed by its text all pass the screening.
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<?pi x?><!-- guardado <a> -->\r\n"
                             "<CantabelProject partesVersion=\"6\" tempo=\"90\" report=\"a &gt; b\" "
                             "base64:extra=\"3.AAAA\"><Ventana ancho=\"900\"/><x><![CDATA[<y>]]></x>"
                             "</CantabelProject>";
    CantabelProcessor p;
    ASSERT_TRUE (loadProjectFile (p, fileWith ("bueno.cantabelproj", text)));
    EXPECT_EQ (p.tempo, 90);
    EXPECT_EQ (p.ancho, 900);
    EXPECT_EQ (p.report, "a > b");

    // A byte-order mark written by another editor is accepted.
    ASSERT_TRUE (loadProjectFile (p, fileWith ("bom.cantabelproj", "\xEF\xBB\xBF<CantabelProject tempo=\"70\"/>")));
    EXPECT_EQ (p.tempo, 70);

    // The quoted ">" in each start tag must not end the tag, or the levels would be miscounted.
    // The two checks below fix the limit exactly: 32 nested elements pass and 33 do not.
    const auto nested = [] (int depth)
    {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += "<a x='>'>";
        for (int i = 0; i < depth; ++i)
            s += "</a>";
        return juce::String (s);
    };
    EXPECT_TRUE (isAcceptableProjectXml (nested (32)));
    EXPECT_FALSE (isAcceptableProjectXml (nested (33)));
}

TEST_F (ProjectFileTest, InstructionsAfterThePrologAreRefusedByEveryReader)
{
    // The framework's parser skips an instruction inside an element as if it
    // were blank, finds text, rolls back and loops for ever; the recipes file
    // is read at every start.
    const char* texts[] = {
        "<a><?x?>b</a>",
        "<CantabelProject tempo=\"90\"><?x?>b</CantabelProject>",
        "<?xml version=\"1.0\"?>\r\n<CantabelProject>\r\n<?x?>\r\nb</CantabelProject>",
        "<CantabelProject>b<?x?>c</CantabelProject>",
        "<CantabelRecipes><Recipes><Recipe name=\"r\"><?x?>b</Recipe></Recipes></CantabelRecipes>",
        "<CantabelProject><Ventana ancho=\"900\"/></CantabelProject><?x?>",
        "<CantabelProject <?x?> tempo=\"90\"/>",
    };
    CantabelProcessor p;
    fillRichProject (p);
    const auto before = xmlOf (p);
    int notified = 0;
    p.onStateChanged = [&notified] { ++notified; };
    for (const char* text : texts)
    {
        EXPECT_FALSE (isAcceptableProjectXml (text)) << text;
        // A reader that accepts such a text would hang instead of returning a wrong value, so all
        // readers run under a time limit that names the text.
        cantabel::test::finishesWithin (30, text,
                                        [&]
                                        {
                                            EXPECT_FALSE (loadProjectFile (p, fileWith ("pi.cantabelproj", text)));
                                            EXPECT_TRUE (parseRecipesText (text).empty());

                                            const auto block = cantabel::test::hostStateBlock (text);
                                            // This entry point returns nothing, so the comparison
                                            // of the project's XML after the block is what shows
                                            // that the state was refused.
                                            p.setStateInformation (block.getData(), (int) block.getSize());

                                            recipesFile().getParentDirectory().createDirectory();
                                            ASSERT_TRUE (recipesFile().replaceWithText (text));
                                            loadRecipes (p);
                                            EXPECT_TRUE (p.recipes.empty());
                                        });
        EXPECT_EQ (xmlOf (p), before) << text;
    }
    runUntil ([] { return false; }, 50);
    EXPECT_EQ (notified, 0);
}

// Beside the stray quotes, the texts repeat an attribute, close an element under another name, use
// an undefined entity, refer to character zero and add a second root.
TEST_F (ProjectFileTest, TextThatIsNotWellFormedIsRefusedByEveryReader)
{
    // A quote inside a tag where no value opens: the framework's parser ends
    // the tag there and then loops for ever on the "<?"; the recipes file is
    // read at every start. The rest are other faults only a tokenizer sees.
    const std::string texts[] = {
        std::string ("\x3c\x43\x3e\x3c\x72\x22\x3c\x3f\x22\x3f\x3e\x78"), // <C><r"<?"?>x
        "<CantabelProject tempo=\"90\"><r\"<?\"?>x</CantabelProject>",
        "<CantabelRecipes><Recipes><Recipe name=\"r\" s'<?'?>b</Recipe></Recipes></CantabelRecipes>",
        "<CantabelProject tempo=\"90\" \"<?x?>\"/>",
        "<CantabelProject tempo=\"90\" tempo=\"80\"/>",
        "<CantabelProject tempo=\"90\"></CantabelProjec>",
        "<CantabelProject report=\"&desconocida;\"/>",
        "<CantabelProject report=\"&#0;\"/>",
        "<CantabelProject tempo=\"90\"/><CantabelProject/>",
    };
    CantabelProcessor p;
    fillRichProject (p);
    const auto before = xmlOf (p);
    int notified = 0;
    p.onStateChanged = [&notified] { ++notified; };
    for (const auto& text : texts)
    {
        // Given with its length, so the screening judges exactly the bytes that are then written
        // to the file.
        EXPECT_FALSE (isAcceptableProjectXml (text.data(), text.size())) << text;
        EXPECT_FALSE (loadProjectFile (p, fileWith ("roto.cantabelproj", text))) << text;
        EXPECT_TRUE (parseRecipesText (juce::String::fromUTF8 (text.data(), (int) text.size())).empty()) << text;

        const auto block = cantabel::test::hostStateBlock (text);
        p.setStateInformation (block.getData(), (int) block.getSize());

        recipesFile().getParentDirectory().createDirectory();
        // Written as raw bytes, so the recipes reader sees the same text as the other readers.
        ASSERT_TRUE (recipesFile().replaceWithData (text.data(), text.size()));
        loadRecipes (p);
        EXPECT_TRUE (p.recipes.empty()) << text;
        EXPECT_EQ (xmlOf (p), before) << text;
    }
    runUntil ([] { return false; }, 50);
    // Checked once after all texts, when the loop has had time to run: a refused read must not
    // announce a change either.
    EXPECT_EQ (notified, 0);
}

// Applies one to four random edits per round and allows two outcomes: the file is refused, or it
// yields a project that is within range and can be saved. The generator is seeded with a constant,
// so a failing round comes back on the next run.
TEST_F (ProjectFileTest, MutatedFilesNeverBreakTheProject)
{
    CantabelProcessor source;
    fillRichProject (source);
    const auto original = projectXmlText (writeProjectState (source)).toStdString();
    // Chosen to land on number parsing and markup: 1e999 is too large for a double, 2147483648 is
    // one more than the largest int, and the separators split or join list entries.
    const char* snippets[] = { "nan", "-1", "99999999999", "1e999",   "<a>",   "\"",      ":",    ";",
                               ",",   "\t", "=",           "</Part>", "&amp;", "base64:", "<!--", "2147483648" };

    cantabel::test::Counter c;
    // One processor serves all rounds, so the ranges must also hold when a file is loaded over an
    // earlier mutated one.
    CantabelProcessor p;
    int accepted = 0;
    for (int round = 0; round < 300; ++round)
    {
        auto text = original;
        for (int m = c.next (1, 4); m > 0; --m)
        {
            // Needs a text that is not empty. Four erasures remove at most 256 bytes, far less
            // than the rich project holds, so the upper bound cannot reach -1.
            const auto at = (size_t) c.next (0, (int) text.size() - 1);
            switch (c.next (0, 3))
            {
            case 0:
                text[at] = (char) c.next (32, 126);
                break;
            case 1:
                text.erase (at, (size_t) c.next (1, 64));
                break;
            case 2:
                // Doubles a stretch of the text in place, which yields repeated attributes,
                // elements and list entries; substr stops at the end of the text by itself.
                text.insert (at, text.substr (at, (size_t) c.next (1, 200)));
                break;
            default:
                text.insert (at, snippets[c.next (0, (int) std::size (snippets) - 1)]);
                break;
            }
        }
        if (!loadProjectFile (p, fileWith ("mutado.cantabelproj", text)))
            continue;
        ++accepted;
        // Whatever was read holds to the ranges every later stage relies on.
        ASSERT_EQ (p.parts.size(), (size_t) partCount);
        ASSERT_EQ (p.partControllers.size(), (size_t) partCount);
        ASSERT_EQ (p.bounce.eq.size(), (size_t) trackCount);
        ASSERT_EQ (p.bounce.retrasos.size(), (size_t) trackCount);
        ASSERT_LE (p.bounce.ajusteExpresion.size(), (size_t) trackCount);
        ASSERT_LE (p.variations.size(), 65);
        for (const auto& notes : p.parts)
            for (const auto& n : notes)
                ASSERT_TRUE (n.pitch >= 0 && n.pitch <= 127 && n.velocity >= 0 && n.velocity <= 127 && n.start >= 0 &&
                             n.length >= 1);
        ASSERT_TRUE (p.tempo >= 40 && p.tempo <= 240);
        ASSERT_TRUE (std::isfinite (p.sampler.reverbMix.load()) && std::isfinite (p.bounce.cantidadSala));
        ASSERT_GE (p.activeVariation, -1);
        ASSERT_LT (p.activeVariation, p.variations.size());
        // And it saves again.
        ASSERT_FALSE (projectXmlText (writeProjectState (p)).isEmpty());
    }
    // Requires at least 31 accepted files out of 300; with nearly all refused, the range checks
    // above would hardly run.
    EXPECT_GT (accepted, 30);
}

// A 140 KB project naming 10 000 sections of 4096 bars (40 960 000 bars) as
// the piece's form, the edited form and a variation's: each is read up to
// the largest piece, so the bar grid the views draw stays that long.
TEST_F (ProjectFileTest, AHugeFormIsReadUpToTheLargestPiece)
{
    CantabelProcessor p;
    p.melody = cantabel::test::scaleMelody (16);
    // The edited form needs a section of its own, so that the saved file has a value to be
    // replaced below.
    p.formEdit = makeFormTemplate ("Forma", { makeSection ("A", 8, 1, 0) }, 0.0);
    const auto file = folder.getChildFile ("larga.cantabelproj");
    ASSERT_TRUE (saveProjectFile (p, file));

    std::string huge;
    // Each section takes 13 characters, so with the separators one form is 139999 characters long.
    for (int i = 0; i < 10000; ++i)
        huge += (i > 0 ? ";" : "") + std::string ("S|4096|0|1|-1");
    auto text = file.loadFileAsString().toStdString();
    int replaced = 0;
    for (const std::string key : { "formaObra=\"", "formEdit=\"" })
        for (size_t at = text.find (key); at != std::string::npos; at = text.find (key, at + 1))
        {
            // Replaces only what lies between the quotes. The new text does not contain the key,
            // so the search moves on to the next real attribute.
            const auto from = at + key.size();
            text.replace (from, text.find ('"', from) - from, huge);
            ++replaced;
        }
    // If the attributes were renamed, nothing would be replaced and the load below would test an
    // ordinary small form.
    ASSERT_GE (replaced, 2);
    ASSERT_GE (text.size(), (size_t) 140000);
    const auto edited = fileWith ("larga2.cantabelproj", text);

    CantabelProcessor opened;
    ASSERT_TRUE (loadProjectFile (opened, edited));
    EXPECT_EQ (planTotalBars (opened.formPlan), maxPieceBars);
    EXPECT_EQ (planTotalBars (opened.formEdit), maxPieceBars);
    EXPECT_EQ (opened.timeline.totalBars, maxPieceBars);
    // The grid holds one start per bar, so its size shows that the limit reaches the views and not
    // just the stored plans.
    EXPECT_EQ (currentBarStarts (opened).size(), (size_t) maxPieceBars);
}

// A MIDI file whose track name holds control characters (found by fuzzing):
// its project saves, opens again and keeps the name without them, through the
// file and through the host state.
TEST_F (ProjectFileTest, ANameWithControlCharactersSavesAndOpensAgain)
{
    juce::MemoryOutputStream midi;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (
        midi, "TVRoZAAAAAYAAQADA8BNVHJrAAAAMQD/AwlDb25kdWN0b3IA/1gEBgQYCAD/UQMHoSCPAP9YBAMCGAgA/1EDBhqAnGD/"
              "LwBNVHJrAAAAMwD/AwcBAAAAAAAAAJA8ZIdAgDwAh0GQy6V4vsH/ib9QCkAAh15BRodoQzyDYEMAeP8vAE1UcmsAAAAcAP8D"
              "BEJham8AkSRkjwErZASBJACOfCsAAP8vAA=="));
    const auto input = folder.getChildFile ("nombres.mid");
    ASSERT_TRUE (input.replaceWithData (midi.getData(), midi.getDataSize()));

    CantabelProcessor p;
    ASSERT_TRUE (p.importMidiFile (input));
    const auto file = folder.getChildFile ("nombres.cantabelproj");
    ASSERT_TRUE (saveProjectFile (p, file));
    CantabelProcessor reopened;
    ASSERT_TRUE (reopened.loadProjectFile (file));

    juce::MemoryBlock state;
    p.getStateInformation (state);
    // The host block is unpacked to its text and parsed again, because it is written by another
    // path than the file.
    const auto stateText = xmlBlockText (state.getData(), (int) state.getSize());
    EXPECT_NE (parseProjectXml (stateText.data(), stateText.size()), nullptr);

    // The literal is split because a hex escape takes in all hex digits that follow, and the
    // letters b and c would become part of it.
    for (const auto* text : { "a\x01" "b\x1f" "c", "plain" })
    {
        juce::ValueTree tree ("CantabelProject");
        tree.setProperty ("nombre", juce::String::fromUTF8 (text), nullptr);
        const auto xml = parseProjectXml (projectXmlText (tree));
        ASSERT_NE (xml, nullptr) << text;
        // Control characters are dropped, not replaced, so the three letters close up to "abc",
        // while a name without them is unchanged.
        EXPECT_EQ (xml->getStringAttribute ("nombre"), juce::String (text == std::string ("plain") ? "plain" : "abc"));
    }
}
