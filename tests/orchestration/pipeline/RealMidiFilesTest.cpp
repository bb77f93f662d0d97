#include "TestSupport.h"
#include "form/SectionTimeline.h"
#include "model/MidiImport.h"
#include "model/libbase/PartCatalogue.h"
#include "processor/CantabelProcessor.h"

#include "orchestration/OrchestrationFixtures.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

// Song files as General MIDI players write them, written by mido
// (tests/data/midi/make_fixtures.py).
using cantabel::test::pitchesOf;

namespace
{
juce::File midiFixture (const char* name)
{
    return juce::File (CANTABEL_TEST_DATA).getChildFile ("midi").getChildFile (name);
}

const std::vector<int> tune = { 72, 74, 76, 77, 79, 77, 76, 74, 72, 76, 79, 84, 83, 79, 76, 72 };

// The developed guide varies the tune by scale degrees and moves sections to
// other keys, so it is held to the tune's scale by majority: a drum pattern
// (key numbers 36, 38, 42) fails both checks.
template <typename Classes> void expectTuneClasses (const Classes& classes)
{
    const std::set<int> diatonic = { 0, 2, 4, 5, 7, 9, 11 };
    const std::set<int> tuneClasses = { 0, 2, 4, 5, 7, 11 };
    ASSERT_FALSE (classes.empty());
    size_t inScale = 0;
    std::set<int> tuneHeard;
    for (int c : classes)
    {
        inScale += diatonic.count (c);
        if (tuneClasses.count (c) != 0)
            tuneHeard.insert (c);
    }
    EXPECT_GE ((double) inScale / (double) classes.size(), 0.75);
    EXPECT_GE (tuneHeard.size(), 5u);
}

class RealMidiFiles : public cantabel::test::MessageLoopTest
{
protected:
    void SetUp() override
    {
        p.generationClock = [] { return (int64_t) 4242; };
    }
    CantabelProcessor p;
};
} // namespace

TEST (RealMidiImport, TheTuneLeadsAndTheDrumKitStaysALayer)
{
    const auto song = readMidiImportFile (midiFixture ("cancion_bateria.mid"));
    ASSERT_TRUE (song.ok);
    EXPECT_EQ (pitchesOf (song.melody.notes), tune);
    ASSERT_EQ (song.importedParts.size(), 2u);
    EXPECT_TRUE (song.importedParts[0].drum);
    EXPECT_EQ (song.importedParts[0].notes.size(), 64u);
    EXPECT_FALSE (song.importedParts[1].drum);

    // With nothing else to choose, the drum kit is still the melody.
    const auto drumsOnly = readMidiImportFile (midiFixture ("solo_bateria.mid"));
    ASSERT_TRUE (drumsOnly.ok);
    EXPECT_EQ (drumsOnly.melody.notes.size(), 16u);
    EXPECT_TRUE (drumsOnly.importedParts.empty());
}

TEST_F (RealMidiFiles, LayersEndWithThePieceInsideTheirRanges)
{
    ASSERT_TRUE (p.importMidiFile (midiFixture ("capas_largas.mid")));
    ASSERT_EQ (p.melody.notes.size(), 4 * tune.size());
    ASSERT_TRUE (p.generatePiece()) << (int) p.lastGenerationOutcome;
    ASSERT_EQ (p.importedLayerParts.size(), 1u);
    const int layer = p.importedLayerParts[0];
    const auto* info = partInfo (layer);
    ASSERT_NE (info, nullptr);

    const int64_t end = pieceEndTick (p.timeline);
    ASSERT_GT (end, 0);
    // The file's layer is 400 bars; the piece is far shorter.
    ASSERT_LT (end, 400 * 1920);
    ASSERT_FALSE (p.parts[(size_t) layer].empty());
    for (int part = 0; part < partCount; ++part)
        for (const auto& n : p.parts[(size_t) part])
            ASSERT_LT (n.start, end) << "part " << part;
    for (const auto& n : p.parts[(size_t) layer])
    {
        EXPECT_LE ((int64_t) n.start + n.length, end);
        EXPECT_GE (n.pitch, info->lowNote);
        EXPECT_LE (n.pitch, info->highNote);
    }

    // Another program's reading of the written file: it ends with the piece,
    // and the melody guide plays the tune's pitch classes.
    const juce::File written (p.lastOrchestraMidiFile);
    ASSERT_TRUE (written.existsAsFile());
    juce::ChildProcess mido;
    ASSERT_TRUE (mido.start (juce::StringArray{
        "/usr/bin/python3", "-c",
        "import mido,sys\n"
        "f=mido.MidiFile(sys.argv[1])\n"
        "print('length', f.length)\n"
        "for t in f.tracks:\n"
        "  name=next((m.name for m in t if m.type=='track_name'),'')\n"
        "  if name.startswith('Gu'):\n"
        "    print('guide', ' '.join(str(m.note%12) for m in t if m.type=='note_on' and m.velocity>0))\n",
        written.getFullPathName() }));
    const auto out = mido.readAllProcessOutput().toStdString();
    ASSERT_EQ (mido.getExitCode(), 0u) << out;
    std::istringstream lines (out);
    std::string word;
    double length = -1.0;
    std::multiset<int> guideClasses;
    while (lines >> word)
    {
        if (word == "length")
            lines >> length;
        else if (word != "guide")
            guideClasses.insert (std::stoi (word));
    }
    EXPECT_GT (length, 0.0);
    EXPECT_LE (length, p.timeline.totalSeconds + 2.0) << out;
    expectTuneClasses (guideClasses);
}

TEST_F (RealMidiFiles, ASongFileGeneratesOnItsTune)
{
    ASSERT_TRUE (p.importMidiFile (midiFixture ("cancion_bateria.mid")));
    EXPECT_EQ (pitchesOf (p.melody.notes), tune);
    ASSERT_TRUE (p.generatePiece()) << (int) p.lastGenerationOutcome;
    // The drum kit never becomes a pitched layer; the bass does.
    EXPECT_EQ (p.importedLayerParts.size(), 1u);
    EXPECT_NE (p.report.find ("2 capas, 1 reincorporadas a la orquestación (1 pista de batería: no se toca como "
                              "capa)\n"),
               std::string::npos)
        << p.report;
    EXPECT_EQ (p.report.find ("sin sitio"), std::string::npos);
    std::multiset<int> classes;
    for (const auto& n : p.parts[16])
        classes.insert (n.pitch % 12);
    expectTuneClasses (classes);
}
