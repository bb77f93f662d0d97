/*
 * Runs the whole generation from an imported MIDI melody and checks the notes at three points: the
 * part writer's output, the processor's finished parts and the MIDI file on disk. The fixture
 * writes the tune to a temporary folder; its helper imports it, generates a piece and then calls
 * the part writer again with the chords, key and form plan that run left in the processor. The
 * writer's output is held to the catalogue's ranges, while the file is read back and compared with
 * the finished parts and the melody guide in part 16.
 */
#include "TestSupport.h"
#include "export/MidoFileNotes.h"
#include "model/libbase/PartCatalogue.h"
#include "orchestration/pipeline/GenerationStages.h"
#include "processor/CantabelProcessor.h"

#include "orchestration/writer/PartWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <vector>

using cantabel::test::Onset;
using cantabel::test::readInTicks;

namespace
{
// Sixteen bars of a tune in C written by mido, as a user's file would be.
juce::File writeMidoMelody (const juce::File& folder)
{
    const int steps[] = { 0, 2, 4, 5, 7, 9, 7, 5, 4, 2, 0, 4, 7, 12, 11, 7 };
    // Read with the same index as steps, whose size alone bounds the loop, so both arrays must
    // keep the same number of entries.
    const int lengths[] = { 480, 480, 960, 480, 480, 960, 480, 480, 480, 480, 960, 480, 480, 960, 480, 1440 };
    std::vector<std::pair<int, int>> notes;
    // Each round adds the whole phrase; odd rounds sit two semitones higher, so the first note is
    // 60, 62, 60, 62.
    for (int bar = 0; bar < 4; ++bar)
        for (size_t i = 0; i < std::size (steps); ++i)
            notes.emplace_back (60 + steps[i] + (bar % 2 != 0 ? 2 : 0), lengths[i]);
    return cantabel::test::writeMidoTune (folder.getChildFile ("tema.mid"), notes, 88);
}

class WindsGeneration : public cantabel::test::MessageLoopTest
{
protected:
    void SetUp() override
    {
        folder = cantabel::test::makeTempFolder ("cantabel-winds");
        melodyFile = writeMidoMelody (folder);
    }
    void TearDown() override { folder.deleteRecursively(); }

    // Generates the style from the imported tune with a fixed seed and
    // returns the part writer's own output for the same inputs.
    std::vector<NoteList> generate (CantabelProcessor& p, Style style)
    {
        p.generationClock = [] { return (int64_t) 4242; };
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one. After a failed import the helper therefore still runs on.
        EXPECT_TRUE (p.importMidiFile (melodyFile));
        p.style = style;
        p.fullOrchestra = true;
        p.melodiaCompleta = false;
        EXPECT_TRUE (p.generatePiece()) << style;
        // Must follow generatePiece, which leaves the chords, key and form plan read here. The
        // result is separate from p.parts, which holds the finished piece.
        return orchestrateParts (p.melody, p.chords, style, p.key, p.formPlan, p.percussionMap, p.copyPartRanges());
    }

    juce::File folder, melodyFile;
};
} // namespace

TEST_F (WindsGeneration, GenerarWritesWoodwindsHornsAndBrassInTheirRanges)
{
    ASSERT_TRUE (melodyFile.existsAsFile());
    // The parts each style must at least write; notes in a part not listed here do not fail the
    // test.
    const std::map<Style, std::vector<int>> expected = {
        { 1, { 0, 1, 2, 3, 4 } },
        { 8, { 0, 1, 2, 3, 4, 5, 6, 7, 18, 20, 22 } },
        { 9, { 0, 2, 3, 4, 5, 6, 7 } },
        { 17, { 0, 1, 2, 3, 4, 9, 36 } },
        { 22, { 0, 1, 2, 3, 4, 5, 6, 7, 9, 19, 41, 42 } },
    };
    const auto catalogue = partCatalogue();
    for (const auto& [style, parts] : expected)
    {
        CantabelProcessor p;
        const auto written = generate (p, style);
        ASSERT_EQ (written.size(), 45u);
        for (int part : parts)
        {
            EXPECT_FALSE (written[(size_t) part].empty()) << "style " << style << " part " << part;
            for (const auto& n : written[(size_t) part])
            {
                EXPECT_GE (n.pitch, catalogue[(size_t) part].lowNote) << "style " << style << " part " << part;
                EXPECT_LE (n.pitch, catalogue[(size_t) part].highNote) << "style " << style << " part " << part;
            }
        }
        // The bass clarinet copies the cellos note for note in the trailer,
        // before the refinement passes may lend the cellos the melody.
        if (style == 8)
        {
            PartWriterSteps steps = defaultPartWriterSteps();
            steps.refinement = nullptr;
            const auto unrefined = orchestratePartsWith (p.melody, p.chords, style, p.key, p.formPlan, p.percussionMap,
                                                         p.copyPartRanges(), steps);
            // Compares the number of notes, not their pitches or onsets.
            EXPECT_EQ (unrefined[20].size(), unrefined[14].size());
        }
        // The finished piece keeps winds and brass too.
        for (int part : { 0, 4 })
            EXPECT_FALSE (p.parts[(size_t) part].empty()) << "style " << style << " part " << part;
    }
}

TEST_F (WindsGeneration, ViolinsIPlayTheMelodyGuideInTheWrittenFile)
{
    ASSERT_TRUE (melodyFile.existsAsFile());
    int stylesWithViolins = 0;
    for (Style style = 1; style < styleCount; ++style)
    {
        CantabelProcessor p;
        generate (p, style);
        const auto read = readInTicks (juce::File (p.lastOrchestraMidiFile));
        ASSERT_TRUE (read.ok) << read.output;
        ASSERT_TRUE (read.byPart.count (16)) << style;
        std::set<std::pair<int, int>> guideNotes; // pitch class, tick
        // Pairs sort by pitch class first and tick second, which the lower_bound search below
        // relies on.
        for (const auto& [pitch, tick, velocity] : read.byPart.at (16))
            guideNotes.emplace (pitch % 12, tick);
        // The performance moves the violins' onsets by at most 21 ms (6 ms
        // ahead, 15 of jitter), 48 ticks a quarter of 480 at 240 bpm.
        const int near = 48 * std::max (1, p.melody.ppq) / 480;
        // In the fugue the guide turns into the countersubject while the
        // first answer sounds; violins I keep the subject there.
        std::vector<std::pair<int, int>> expositions;
        if (style == 5)
        {
            const BarMap map = buildBarMap (p.formPlan, std::max (1, p.melody.ppq), p.melody.timeNum, p.melody.timeDen);
            int first = 0;
            for (const auto& section : p.formPlan.sections)
            {
                if (juce::String (section.name).toLowerCase().contains ("exposic"))
                    expositions.emplace_back (barStartTick (map, first), barStartTick (map, first + section.bars));
                // Advances past other sections too, so first stays the bar where the next section
                // begins.
                first += section.bars;
            }
        }
        const auto inExposition = [&] (int tick)
        {
            // The end tick is excluded: a note on it belongs to the next section.
            return std::any_of (expositions.begin(), expositions.end(),
                                [tick] (const auto& w) { return tick >= w.first && tick < w.second; });
        };
        int checked = 0;
        if (read.byPart.count (11))
            for (const auto& [pitch, tick, velocity] : read.byPart.at (11))
            {
                if (inExposition (tick))
                {
                    // Counted without a pitch check, so that the total below still covers the
                    // whole part.
                    ++checked;
                    continue;
                }
                // Finds the earliest guide note of this pitch class from tick - near on. For pitch
                // 76 at tick 1000 with near 48 it searches from class 4 at 952 and accepts a tick
                // up to 1048; a later tick or another class means no match.
                const auto it = guideNotes.lower_bound ({ pitch % 12, tick - near });
                EXPECT_TRUE (it != guideNotes.end() && it->first == pitch % 12 && it->second <= tick + near)
                    << "style " << style << " violins I " << pitch << " at " << tick;
                ++checked;
            }
        // Every violin note of the piece is in the file; the march band has none.
        EXPECT_EQ ((size_t) checked, p.parts[11].size()) << style;
        stylesWithViolins += checked > 0 ? 1 : 0;
    }
    // Keeps the test from passing on empty violin parts, where zero notes checked would equal zero
    // notes written.
    EXPECT_GE (stylesWithViolins, 15);
}

TEST_F (WindsGeneration, TheMarchBandsWindsAndBrassReachTheFileAsWritten)
{
    ASSERT_TRUE (melodyFile.existsAsFile());
    CantabelProcessor p;
    generate (p, 22);
    const auto read = readInTicks (juce::File (p.lastOrchestraMidiFile));
    ASSERT_TRUE (read.ok) << read.output;
    for (int part : { 0, 2, 4, 5, 6, 7, 19, 41, 42 })
    {
        ASSERT_TRUE (read.byPart.count (part)) << part;
        std::vector<Onset> ours;
        // Brings our notes to what the file can hold: a start of -5 becomes 0 and a velocity of 0
        // becomes 1, since a MIDI note-on with velocity 0 ends a note.
        for (const auto& n : p.parts[(size_t) part])
            ours.emplace_back (n.pitch, std::max (0, n.start), std::clamp (n.velocity, 1, 127));
        std::vector<Onset> theirs = read.byPart.at (part);
        // Sorting both lists makes the order of simultaneous notes irrelevant, while duplicates
        // still count.
        std::sort (ours.begin(), ours.end());
        std::sort (theirs.begin(), theirs.end());
        EXPECT_FALSE (ours.empty()) << part;
        EXPECT_EQ (theirs, ours) << partName (part);
    }
}
