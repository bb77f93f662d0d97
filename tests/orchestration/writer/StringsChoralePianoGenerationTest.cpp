// "Generar" from an imported file as a user runs it, read at the part
// writer's output (before the pipeline moves notes away from the melody) and
// in the finished orquesta.mid.

#include "TestSupport.h"
#include "export/MidoFileNotes.h"
#include "export/MidoReader.h"
#include "form/FormTemplates.h"
#include "model/libbase/PartCatalogue.h"
#include "orchestration/pipeline/GenerationStages.h"
#include "orchestration/writer/ChordWriterRun.h"
#include "orchestration/writer/PartWriter.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <tuple>

using cantabel::test::choraleFaults;

namespace
{
// Eight bars in A flat major, lowest note A flat 4, written by mido.
juce::File writeMelodyWithMido (const juce::File& folder)
{
    const std::vector<std::pair<int, int>> beats{ { 72, 1 }, { 70, 1 }, { 68, 1 }, { 70, 1 }, { 72, 1 }, { 75, 1 },
                                                  { 75, 2 }, { 77, 1 }, { 75, 1 }, { 73, 1 }, { 72, 1 }, { 70, 2 },
                                                  { 72, 2 }, { 73, 1 }, { 75, 1 }, { 77, 1 }, { 80, 1 }, { 79, 2 },
                                                  { 77, 2 }, { 75, 1 }, { 73, 1 }, { 72, 1 }, { 70, 1 }, { 68, 2 },
                                                  { 70, 2 }, { 72, 1 }, { 70, 1 }, { 68, 2 } };
    std::vector<std::pair<int, int>> notes;
    for (auto [pitch, count] : beats)
        notes.emplace_back (pitch, count * 480);
    return cantabel::test::writeMidoTune (folder.getChildFile ("coral_lab.mid"), notes, 84);
}

class StringsChoralePianoGeneration : public cantabel::test::MessageLoopTest
{
protected:
    void SetUp() override
    {
        folder = cantabel::test::makeTempFolder ("cantabel-strings");
        melodyFile = writeMelodyWithMido (folder);
        ASSERT_TRUE (melodyFile.existsAsFile());
    }
    void TearDown() override { folder.deleteRecursively(); }

    // "Generar" at a fixed clock, then the part writer's output for the
    // same melody, chords, key and plan. The chorale's voice leading is read
    // without the suspension pass, whose inner-voice dissonances may cross
    // the voice above for half a note.
    std::vector<NoteList> generate (CantabelProcessor& p, Style style, bool whole, int64_t seed, const juce::File& file,
                                    const std::function<void (CantabelProcessor&)>& adjust = {})
    {
        p.generationClock = [seed] { return seed; };
        if (!p.importMidiFile (file))
            return {};
        if (adjust)
            adjust (p);
        p.style = style;
        p.melodiaCompleta = whole;
        p.fullOrchestra = true;
        if (!p.generatePiece())
            return {};
        const Melody melody = whole ? p.prepareMelodyForForm() : p.melody;
        auto steps = defaultPartWriterSteps();
        // The chorale's own voice leading is what these tests measure: the
        // suspensions and the refinement's clash repair (a voice an octave
        // down) would change it afterwards.
        if (style == 0)
            steps.suspensions = {}, steps.refinement = {};
        return orchestratePartsWith (melody, p.chords, style, p.key, p.formPlan, p.percussionMap, p.copyPartRanges(),
                                     steps);
    }

    juce::File folder, melodyFile;
};
} // namespace

TEST_F (StringsChoralePianoGeneration, EveryStyleWritesStringsHarpAndPianoInRange)
{
    const std::set<int> harpStyles{ 1, 4, 5, 6, 7, 8, 9, 10, 11 };
    const std::set<int> pianoStyles{ 2, 3, 4, 7, 10, 12, 15, 16, 17, 18, 19, 20, 21 };
    const auto catalogue = partCatalogue();
    for (Style style = 0; style < styleCount; ++style)
    {
        CantabelProcessor p;
        // The chorale takes the melody whole: its lowest note, A flat 4,
        // leaves the lower voices room inside their ranges.
        const auto parts = generate (p, style, style == 0, 7000 + style, melodyFile);
        ASSERT_EQ (parts.size(), 45u) << style;
        // Where every section is a solo without accompaniment (style 14),
        // only the strings that take a solo keep notes.
        std::set<int> soloists;
        bool allSolo = !p.formPlan.sections.empty();
        for (const auto& section : p.formPlan.sections)
        {
            soloists.insert (section.soloPart);
            allSolo = allSolo && section.soloPart >= 0;
        }
        for (int part = 11; part <= 15; ++part)
            if (!allSolo || style != 14 || soloists.count (part) == 1)
                EXPECT_FALSE (parts[(size_t) part].empty()) << style << " part " << part;
        if (harpStyles.count (style) == 1)
            EXPECT_FALSE (parts[9].empty()) << style;
        EXPECT_EQ (!parts[10].empty(), pianoStyles.count (style) == 1) << style;
        for (int part = 9; part <= 15; ++part)
            for (const auto& n : parts[(size_t) part])
            {
                EXPECT_GE (n.pitch, catalogue[(size_t) part].lowNote) << style << " part " << part;
                EXPECT_LE (n.pitch, catalogue[(size_t) part].highNote) << style << " part " << part;
            }
        if (style == 0)
        {
            ASSERT_FALSE (parts[16].empty());
            const auto lowest = std::min_element (parts[16].begin(), parts[16].end(),
                                                  [] (const Note& a, const Note& b) { return a.pitch < b.pitch; });
            EXPECT_EQ (lowest->pitch, 68); // the melody itself
            EXPECT_EQ (choraleFaults (parts, p.chords).crossings, 0);
        }
    }
}

TEST_F (StringsChoralePianoGeneration, ChoraleParallelsAreRareOverTwentySeeds)
{
    // Template forms; each seed also takes another of the style's forms and
    // moves the melody to another key, so the harmony differs from run to run.
    cantabel::test::ChoraleFaults total;
    std::vector<ChordList> progressions;
    const int forms = (int) templatesForStyle (0).size();
    for (int seed = 1; seed <= 20; ++seed)
    {
        CantabelProcessor p;
        const auto vary = [&] (CantabelProcessor& q)
        {
            q.structure = seed % forms;
            q.melody.root = -1;
            for (auto& n : q.melody.notes)
                n.pitch += seed % 7 - 3;
        };
        const auto parts = generate (p, 0, false, 31 * seed, melodyFile, vary);
        ASSERT_EQ (parts.size(), 45u) << seed;
        if (std::find (progressions.begin(), progressions.end(), p.chords) == progressions.end())
            progressions.push_back (p.chords);
        const auto f = choraleFaults (parts, p.chords);
        EXPECT_EQ (f.crossings, 0) << seed;
        total.changes += f.changes;
        total.parallels += f.parallels;
        total.bassTenor += f.bassTenor;
    }
    ASSERT_GT (total.changes, 200);
    EXPECT_GE (progressions.size(), 10u);
    // At most one parallel fifth or octave among alto, tenor and bass per 50 chord changes.
    EXPECT_LE (total.parallels * 50, total.changes) << total.parallels << " in " << total.changes;
    RecordProperty ("chordChanges", total.changes);
    RecordProperty ("parallels", total.parallels);
    RecordProperty ("bassTenorParallels", total.bassTenor);
}

TEST_F (StringsChoralePianoGeneration, OrchestraFileHoldsTheStringHarpAndPianoNotes)
{
    // The mido melody and a file written by another program (96 ticks a
    // quarter note, 3/4, a drum track beside the melody).
    const auto bateria = juce::File (CANTABEL_TEST_DATA).getChildFile ("midi/pistas_bateria.mid");
    struct Case
    {
        Style style;
        juce::File file;
        std::vector<int> parts;
    };
    const Case cases[] = {
        { 1, melodyFile, { 9, 11, 12, 13, 14, 15 } },
        { 16, melodyFile, { 10, 11, 12, 13, 14, 15 } },
        { 1, bateria, { 9, 11, 12, 13, 14, 15 } },
        { 16, bateria, { 10 } },
    };
    for (const auto& c : cases)
    {
        CantabelProcessor p;
        ASSERT_EQ (generate (p, c.style, false, 4711, c.file).size(), 45u) << c.style;
        const auto read = cantabel::test::readWithMido (juce::File (p.lastOrchestraMidiFile), true);
        ASSERT_TRUE (read.ok) << read.output;
        for (int part : c.parts)
        {
            const int track = cantabel::test::trackNamed (read, partLabel (part).toStdString());
            ASSERT_GE (track, 1) << partName (part) << " in style " << c.style;
            using Key = std::tuple<int, int, int>;
            std::vector<Key> ours, theirs;
            for (const auto& n : p.parts[(size_t) part])
                ours.emplace_back (n.start, n.pitch, n.velocity);
            for (const auto& n : read.notes)
                if (n.track == track)
                    theirs.emplace_back ((int) n.on, n.pitch, n.velocity);
            std::sort (ours.begin(), ours.end());
            std::sort (theirs.begin(), theirs.end());
            ASSERT_FALSE (ours.empty()) << partName (part);
            EXPECT_EQ (theirs, ours) << partName (part) << " in style " << c.style;
        }
    }
}
