/*
 * Runs MIDI files through importMidiFile and compares the processor's state before and after. The
 * fixture seeds a melody, one part and a callback counter, so a test can tell replaced, restored
 * and untouched state apart. An accepted file must swap melody and parts as one undo step and feed
 * the learned style while learning is on. A refused file must leave all of that as it was. The
 * last test repeats imports while another thread saves the state.
 */
#include "TestSupport.h"

#include "form/LearnedStyle.h"
#include "processor/CantabelProcessor.h"

#include <atomic>
#include <thread>
#include <unistd.h>

namespace
{
juce::File fixture (const char* name)
{
    return juce::File (CANTABEL_TEST_DATA).getChildFile ("midi").getChildFile (name);
}

class ProcessorImportTest : public cantabel::test::MessageLoopTest
{
protected:
    ProcessorImportTest()
    {
        // The learned style lives outside the processor, so pairs counted in one test would
        // otherwise carry over into the next.
        resetLearnedStyle();
        processor.melody.notes = { { 60, 0, 480 }, { 62, 480, 480 }, { 64, 960, 480 }, { 65, 1440, 480 } };
        // The root differs from the 7 that the first test expects after import, so a value left
        // over from the seed shows up.
        processor.melody.root = 2;
        processor.melody.bars = 9;
        processor.importedParts = { ImportedPart{ { Note{} }, "antes", false } };
        processor.onStyleLearned = [this] { ++styleLearned; };
    }

    CantabelProcessor processor;
    int styleLearned = 0;
};
} // namespace

TEST_F (ProcessorImportTest, ImportReplacesMelodyAndPartsAsOneUndoStep)
{
    const Melody before = processor.melody;
    const auto partsBefore = processor.importedParts;

    ASSERT_TRUE (processor.importMidiFile (fixture ("pistas_bateria.mid")));
    EXPECT_EQ (processor.melody.notes.size(), 12u);
    EXPECT_EQ (processor.melody.timeNum, 3);
    EXPECT_EQ (processor.melody.root, 7); // G major: G A B C D F#
    EXPECT_EQ (processor.melody.scale, 0);
    // Must stop the test on failure, because the next line reads the second part.
    ASSERT_EQ (processor.importedParts.size(), 2u);
    EXPECT_TRUE (processor.importedParts[1].drum);
    EXPECT_EQ (processor.lastImportStatus, "Importados 12 notas");
    ASSERT_EQ (processor.undoHistory.size(), 1u);
    EXPECT_EQ (processor.lastUndoDescription(), juce::String::fromUTF8 ("importar MIDI"));

    // 12 one-step notes of the violin: 11 pairs, all within a fifth.
    EXPECT_EQ (learnedStyleCount(), 11);
    // Listeners hear once per import, not once for each of the 11 pairs.
    EXPECT_EQ (styleLearned, 1);

    ASSERT_TRUE (processor.undo());
    EXPECT_EQ (processor.melody, before);
    EXPECT_EQ (processor.importedParts, partsBefore);
}

TEST_F (ProcessorImportTest, LearningOffTeachesNothing)
{
    processor.learn = false;
    ASSERT_TRUE (processor.importMidiFile (fixture ("impares_960.mid")));
    EXPECT_EQ (learnedStyleCount(), 0);
    EXPECT_EQ (styleLearned, 0);
}

TEST_F (ProcessorImportTest, RefusedFilesChangeNothing)
{
    // The process id keeps test runs that overlap from sharing a folder.
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("cantabel-import-" + juce::String ((int) ::getpid()));
    ASSERT_TRUE (dir.createDirectory());
    juce::MemoryBlock good;
    ASSERT_TRUE (fixture ("pistas_bateria.mid").loadFileAsData (good));
    const auto truncated = dir.getChildFile ("cortado.mid");
    // Cuts the tail only, so the file still starts as a proper MIDI file and the reader has to
    // notice the missing end.
    ASSERT_TRUE (truncated.replaceWithData (good.getData(), good.getSize() - 20));
    const auto text = dir.getChildFile ("texto.mid");
    ASSERT_TRUE (text.replaceWithText ("no MIDI"));

    const Melody before = processor.melody;
    const auto partsBefore = processor.importedParts;
    for (const auto& file : { truncated, text, dir.getChildFile ("falta.mid"), fixture ("sin_notas.mid") })
    {
        SCOPED_TRACE (file.getFileName());
        // Each pass expects the same message, so one left from the pass before would hide a
        // missing update.
        processor.lastImportStatus.clear();
        EXPECT_FALSE (processor.importMidiFile (file));
        EXPECT_EQ (processor.lastImportStatus, "Import fallido");
        EXPECT_EQ (processor.melody, before);
        EXPECT_EQ (processor.importedParts, partsBefore);
        EXPECT_TRUE (processor.undoHistory.empty());
        EXPECT_EQ (styleLearned, 0);
    }
    dir.deleteRecursively();
}

// A host may save from its own thread while an import runs; everything the
// import writes, themes included, must change under the state lock. Run
// under ThreadSanitizer this reports any write left outside it.
TEST_F (ProcessorImportTest, AHostSavingMeanwhileNeverRacesTheImport)
{
    // Both threads touch these two, so they are atomic to keep the test itself free of races.
    std::atomic<bool> done{ false };
    std::atomic<int> saves{ 0 };
    std::thread host (
        [&]
        {
            while (!done.load())
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
                saves.fetch_add (1);
            }
        });
    for (int i = 0; i < 20; ++i)
    {
        // Alternates two files so that successive imports bring different content.
        ASSERT_TRUE (processor.importMidiFile (fixture (i % 2 == 0 ? "pistas_bateria.mid" : "impares_960.mid")));
        EXPECT_FALSE (processor.melody.themes.empty());
    }
    // Has to come before join, since the host loop ends only when it sees the flag.
    done.store (true);
    host.join();
    // With no save at all, the run would have proved nothing about locking.
    EXPECT_GT (saves.load(), 0);
}
