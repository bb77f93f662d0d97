/*
 * Compares the MIDI file in the export folder with the piece a processor shows, as text that
 * outside tools read back. The expected text for piece A and four variations comes first, each
 * from a lone processor given the same melody and seed. The processor under test then goes through
 * choosing, toggling and reopening a saved project. All processors write the same "orquesta.mid",
 * so a listing speaks only for the latest write and has to be taken before the next one.
 */
#include "TestSupport.h"
#include "export/ExportFolder.h"
#include "orchestration/OrchestrationFixtures.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Every note of "orquesta.mid" (track, channel, pitch, on and off seconds,
// velocity) as mido reads it, and the key signatures.
std::string listing()
{
    const auto file = exportFolder().getChildFile ("orquesta.mid");
    const auto script = juce::File (CANTABEL_TEST_DATA).getChildFile ("midi_notes.py");
    juce::ChildProcess notes, keys;
    if (!notes.start (juce::StringArray{ "/usr/bin/python3", script.getFullPathName(), file.getFullPathName() }))
        return "no python";
    auto text = notes.readAllProcessOutput().toStdString();
    if (!keys.start (juce::StringArray{ "/usr/bin/python3", "-c",
                                        "import mido, sys\n"
                                        "for t in mido.MidiFile(sys.argv[1]).tracks:\n"
                                        "    for m in t:\n"
                                        "        if m.type == 'key_signature': print('key', m.key)\n",
                                        file.getFullPathName() }))
        return "no python";
    return text + keys.readAllProcessOutput().toStdString();
}

int exitCodeOf (const juce::StringArray& command)
{
    juce::ChildProcess child;
    if (!child.start (command))
        return -1;
    // Reading to the end of the output waits for the child, and its exit code means nothing until
    // it has ended.
    child.readAllProcessOutput();
    return (int) child.getExitCode();
}
} // namespace

// What the processor shows is always what "orquesta.mid" holds: each
// piece's file is first written by a fresh processor generating it alone.
TEST (VariationsOnFiles, TheFileHoldsWhatIsShownAndTheProjectReopens)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    constexpr int64_t clockA = 41000, clockSet = 977000;
    CantabelProcessor p;
    int64_t now = clockA;
    // Captured by reference, so setting now later moves the seed of the next generation.
    p.generationClock = [&now] { return now; };
    p.melody = cantabel::test::scaleMelody (8);
    p.melody.root = 2;
    ASSERT_TRUE (p.generatePiece());
    const auto melodyA = p.melody;
    const int keyA = p.key;
    // The variations are of another key, so a file written for A must carry A's.
    p.melody.root = 7;

    // EXPECT rather than ASSERT, since a fatal assertion cannot return from a lambda that yields a
    // value. The listing is taken before another processor replaces the file.
    const auto fileOf = [] (const Melody& melody, int seed)
    {
        CantabelProcessor alone;
        alone.melody = melody;
        EXPECT_TRUE (alone.generateOrchestration (seed));
        return listing();
    };
    const auto expectedA = fileOf (melodyA, (int) clockA);
    std::vector<std::string> expected;
    // The same spacing as generateVariations uses: 977000, 984919, 992838 and 1000757.
    for (int i = 0; i < 4; ++i)
        expected.push_back (fileOf (p.melody, (int) (clockSet + i * 7919)));
    // Equal files would let a choice that rewrites nothing pass. It also stops the test when
    // python does not start, as every listing is then the same fixed text.
    for (int i = 1; i < 4; ++i)
        ASSERT_NE (expected[(size_t) i], expected[0]);
    ASSERT_NE (expectedA.find ("key D"), std::string::npos);

    now = clockSet;
    ASSERT_TRUE (p.generateVariations (4));
    ASSERT_EQ (p.variations.size(), 4);
    EXPECT_NE (p.key, keyA);
    EXPECT_EQ (listing(), expected[(size_t) p.variations.active]) << "the best one";

    std::vector<std::vector<NoteList>> shown (4);
    // Ending on 1 again returns to a variation after others have overwritten the file.
    for (int i : { 0, 1, 2, 3, 1 })
    {
        SCOPED_TRACE (i);
        p.selectVariation (i);
        EXPECT_EQ (listing(), expected[(size_t) i]);
        shown[(size_t) i] = p.parts;
        ASSERT_TRUE (p.toggleAB());
        EXPECT_EQ (p.key, keyA);
        EXPECT_EQ (listing(), expectedA);
        ASSERT_TRUE (p.toggleAB());
        EXPECT_EQ (listing(), expected[(size_t) i]);
    }
    // Choosing while A shows leaves A.
    ASSERT_TRUE (p.toggleAB());
    p.selectVariation (2);
    EXPECT_FALSE (p.abShowingPrevious);
    EXPECT_EQ (listing(), expected[2]);
    ASSERT_TRUE (p.toggleAB());
    EXPECT_EQ (listing(), expectedA);
    ASSERT_TRUE (p.toggleAB());
    EXPECT_EQ (p.parts, shown[2]);
    EXPECT_EQ (p.lastOrchestraMidiFile, exportFolder().getChildFile ("orquesta.mid").getFullPathName());

    const auto folder = cantabel::test::makeTempFolder ("variations-project");
    const auto project = folder.getChildFile ("variaciones.cantabelproj");
    ASSERT_TRUE (p.saveProjectFile (project));
    EXPECT_EQ (exitCodeOf ({ "xmllint", "--noout", project.getFullPathName() }), 0);

    CantabelProcessor reopened;
    ASSERT_TRUE (reopened.loadProjectFile (project));
    ASSERT_EQ (reopened.variations.size(), 4);
    EXPECT_EQ (reopened.activeVariation, 2);
    EXPECT_EQ (reopened.variations.active, 2);
    EXPECT_EQ (reopened.parts, shown[2]);
    // Variation 2 is already active after loading, so it comes last and each step is a real
    // change.
    for (int i : { 0, 1, 3, 2 })
    {
        SCOPED_TRACE (i);
        reopened.selectVariation (i);
        EXPECT_EQ (reopened.parts, shown[(size_t) i]);
        EXPECT_EQ (listing(), expected[(size_t) i]);
    }
    folder.deleteRecursively();
}
