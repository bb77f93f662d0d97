/*
 * Drives the processor's host interface, getStateInformation and setStateInformation, with whole
 * projects, damaged blocks and empty ones. A block that is taken calls onStateChanged once; a
 * refused one leaves the project text as it was and sends no call. Each test therefore compares
 * the text from xmlOf before and after and counts notifications. The counter is attached after the
 * fixture has filled the processor, so filling does not count.
 */
#include "TestSupport.h"
#include "model/ProjectFixtures.h"

#include "model/ProjectState.h"
#include "model/ProjectXml.h"
#include "processor/CantabelProcessor.h"

namespace
{
class HostStateTest : public cantabel::test::MessageLoopTest
{
protected:
    static juce::String xmlOf (CantabelProcessor& p) { return projectXmlText (writeProjectState (p)); }

    static juce::MemoryBlock blockOf (const juce::String& xmlText)
    {
        return cantabel::test::hostStateBlock (xmlText.toStdString());
    }
};
} // namespace

TEST_F (HostStateTest, StateRestoresTheWholeProject)
{
    CantabelProcessor source;
    cantabel::test::fillRichProject (source);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    // Saving must leave in lastState the same tree that a fresh writeProjectState gives.
    EXPECT_EQ (projectXmlText (source.lastState), xmlOf (source));

    CantabelProcessor restored;
    int notified = 0;
    restored.onStateChanged = [&notified] { ++notified; };
    restored.setStateInformation (state.getData(), (int) state.getSize());
    // Checked without running the message loop, so the notification has to come before
    // setStateInformation returns.
    EXPECT_EQ (notified, 1);
    EXPECT_EQ (xmlOf (restored), xmlOf (source));

    juce::MemoryBlock again;
    restored.getStateInformation (again);
    // Comparing the blocks byte by byte also fixes key order and number format: saving a restored
    // project changes nothing.
    EXPECT_EQ (again, state);
}

TEST_F (HostStateTest, StateThatIsNotUtf8IsRefusedBeforeAnythingIsRead)
{
    CantabelProcessor p;
    cantabel::test::fillRichProject (p);
    const auto before = xmlOf (p);
    int notified = 0;
    p.onStateChanged = [&notified] { ++notified; };

    // Each of these corrupted the heap once read: a lone 0x80 | separator
    // byte inside a list the reader splits.
    const char* refused[] = {
        "<CantabelProject partesVersion=\"6\" mapaPercusion=\"a\xAC"
        "b\"/>",
        "<CantabelProject partesVersion=\"6\" equilibrio=\"3:1\xAC"
        "4:2\"/>",
        "<CantabelProject partesVersion=\"6\" bounceTechs=\"0:a\tb\xBB"
        "1:c\"/>",
        "<CantabelProject partesVersion=\"6\"><Variacion index=\"0\" score=\"0.5\xAC"
        "0.7\"/></CantabelProject>",
        "<CantabelProject partesVersion=\"6\" report=\"\xC3\"/>",
    };
    for (const char* text : refused)
    {
        // These raw bytes go straight to hostStateBlock, whereas blockOf would first carry them
        // through a juce::String.
        const auto block = cantabel::test::hostStateBlock (text);
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (xmlOf (p), before) << text;
    }
    // The condition never holds, so the loop runs to its limit and a notification posted for later
    // would still be counted.
    runUntil ([] { return false; }, 50);
    EXPECT_EQ (notified, 0);

    // Valid text beyond ASCII is read as ever.
    const auto accented = blockOf (juce::String::fromUTF8 ("<CantabelProject report=\"Canci\xC3\xB3n\"/>"));
    p.setStateInformation (accented.getData(), (int) accented.getSize());
    EXPECT_EQ (juce::String::fromUTF8 (p.report.c_str()), juce::String::fromUTF8 ("Canci\xC3\xB3n"));
    EXPECT_EQ (notified, 1);
}

TEST_F (HostStateTest, BlocksThatAreNotOurProjectChangeNothing)
{
    CantabelProcessor p;
    cantabel::test::fillRichProject (p);
    const auto before = xmlOf (p);
    int notified = 0;
    p.onStateChanged = [&notified] { ++notified; };

    // JUCE's own base64 text begins with the decoded size before a dot, so the third text
    // announces 2000000000 bytes and then brings four characters.
    const juce::String refused[] = {
        "<CantabelRecipes tempo=\"90\"/>",
        "<!DOCTYPE CantabelProject [<!ENTITY a \"x\">]><CantabelProject tempo=\"90\" report=\"&a;\"/>",
        "<CantabelProject base64:report=\"2000000000.AAAA\"/>",
        "<CantabelProject tempo=\"90\"",
    };
    for (const auto& text : refused)
    {
        const auto block = blockOf (text);
        p.setStateInformation (block.getData(), (int) block.getSize());
    }
    const char shortBlock[] = { 0x56, 0x43, 0x32, 0x21, 0x7f, 0x7f, 0x7f, 0x7f, '<' };
    // The short and empty blocks come before the single check below, which covers them together
    // with the texts.
    p.setStateInformation (shortBlock, (int) sizeof (shortBlock));
    p.setStateInformation (nullptr, 0);
    p.setStateInformation ("", 0);
    runUntil ([] { return false; }, 50);
    EXPECT_EQ (notified, 0);
    EXPECT_EQ (xmlOf (p), before);

    // Our own root with no keys reads as an empty project.
    const auto empty = blockOf ("<CantabelProject/>");
    p.setStateInformation (empty.getData(), (int) empty.getSize());
    EXPECT_EQ (notified, 1);
    EXPECT_TRUE (p.melody.notes.empty());
    // The melody is content and is replaced, while tempo is a setting that stays when its key is
    // absent.
    EXPECT_EQ (p.tempo, 96); // kept
}
