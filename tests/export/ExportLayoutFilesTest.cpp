/*
 * Exports whole projects to MIDI files and reads them back with mido, so that track order, note
 * ticks, controllers and chord texts are checked as another program sees them. The first test
 * fills a project by hand with fillProject and can therefore name exact ticks; the second
 * generates its music and checks how tracks and keyswitches stand to each other. Both also read
 * the version without the melody, which must lack the chord track.
 */
#include "ExportFolderTest.h"
#include "MidiTestSupport.h"
#include "MidoReader.h"
#include "export/MidiExports.h"
#include "model/libbase/PartCatalogue.h"
#include "orchestration/OrchestrationFixtures.h"
#include "orchestration/score/ChordSymbol.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <tuple>

using cantabel::test::coded;
using cantabel::test::latinHex;
using cantabel::test::ReadFile;
using cantabel::test::readWithMido;
using cantabel::test::trackNamed;

namespace
{
constexpr int violins = 11;

// pitch, on, off of a track's notes as mido read them, in the order they end.
std::vector<std::tuple<int, int, int>> notesOf (const ReadFile& file, int track)
{
    std::vector<std::tuple<int, int, int>> out;
    for (const auto& n : file.notes)
        if (n.track == track)
            out.emplace_back (n.pitch, (int) n.on, (int) n.off);
    return out;
}

std::vector<std::tuple<int, int, int>> controlsOf (const ReadFile& file, int track)
{
    std::vector<std::tuple<int, int, int>> out;
    for (const auto& c : file.controls)
        if (c.track == track)
            out.emplace_back ((int) c.tick, c.number, c.value);
    return out;
}

std::string name (int part, const char* suffix = "")
{
    return partLabel (part).toStdString() + suffix;
}

// Chords C C G7 over 120 bpm, violins with long and short notes, the
// melody, a timpani roll; split, layer and chord track on, keyswitches for
// the violins' legato and staccato and the timpani's roll, lead times and
// volumes for the violins' long and short tracks.
void fillProject (CantabelProcessor& p)
{
    p.melody.ppq = 480;
    p.tempo = 120;
    p.fullOrchestra = false;
    p.parts.assign (partCount, {});
    p.partControllers.assign (partCount, {});
    // Two long notes (3) that touch at tick 1920, then two short ones (2), so the long and short
    // tracks carry two notes each and need one keyswitch each.
    p.parts[violins] = { coded (67, 960, 960, 3, 90, violins), coded (69, 1920, 960, 3, 90, violins),
                         coded (71, 2880, 100, 2, 90, violins), coded (72, 3000, 100, 2, 90, violins) };
    p.parts[melodyGuidePart] = { coded (72, 0, 960, 1, 90, melodyGuidePart),
                                 coded (74, 960, 960, 1, 90, melodyGuidePart) };
    // Four strokes, 100 ticks apart, are enough to be joined into one roll from 4000 to 4300 + 90
    // = 4390; three would stay single.
    for (int i = 0; i < 4; ++i)
        p.parts[timpaniPart].push_back (coded (45, 4000 + i * 100, 90, 1, 90, timpaniPart));
    p.partControllers[violins] = { { 0, 11, 100, violins }, { 960, 1, 80, violins } };

    // The first chord keeps its default root and quality, which come out as C major. The second
    // repeats it, so the chord track has to merge the two into one block of 3840 ticks; root 7 is
    // G, seven semitones above C.
    Chord c;
    c.length = 1920;
    Chord c2 = c;
    c2.start = 1920;
    Chord g7 = c;
    g7.root = 7;
    g7.start = 3840;
    g7.seventh = true;
    g7.dominant = true;
    p.chords = { c, c2, g7 };

    auto& b = p.bounce;
    b.bounceSplit = true;
    b.bounceCapa = true;
    b.bounceAcordes = true;
    b.bounceTechs[violins][0].note = 24;     // Legato
    b.bounceTechs[violins][3].note = 27;     // Staccato
    b.bounceTechs[timpaniPart][4].note = 30; // Redoble
    b.adelantar = true;
    // NaN marks a track with nothing set. Zero could not do that, since 0.0 is a real value in
    // equilibrio, where it gives volume 100. Long tracks are indexed by part, short ones by
    // partCount + part; at 0.96 ticks per millisecond, 50 ms are 48 ticks.
    b.retrasos.assign (trackCount, std::numeric_limits<double>::quiet_NaN());
    b.retrasos[violins] = 50.0;             // 48 ticks at 120 bpm
    b.retrasos[partCount + violins] = 25.0; // 24 ticks
    b.equilibrioCC7 = true;
    b.equilibrio.assign (trackCount, std::numeric_limits<double>::quiet_NaN());
    b.equilibrio[violins] = 0.0;
    b.equilibrio[partCount + violins] = 0.0;
}
} // namespace

class ExportLayoutFiles : public cantabel::test::ExportFolderTest
{
};

TEST_F (ExportLayoutFiles, SplitLayerAndChordTracksReadByMido)
{
    CantabelProcessor p;
    fillProject (p);
    ASSERT_TRUE (exportOrchestraMidi (p));
    const auto read = readWithMido (folder().getChildFile ("orquesta.mid"), true, true);
    ASSERT_TRUE (read.ok) << read.output;

    using N = std::tuple<int, int, int>;
    const int longTrack = trackNamed (read, name (violins, " (largo)"));
    const int shortTrack = trackNamed (read, name (violins, " (corto)"));
    const int layerTrack = trackNamed (read, name (violins, " (capa)"));
    const int timpani = trackNamed (read, name (timpaniPart));
    const int chords = trackNamed (read, "Acordes");
    ASSERT_GT (longTrack, 0) << read.output;
    EXPECT_EQ (shortTrack, longTrack + 1);
    EXPECT_EQ (layerTrack, longTrack + 2);
    ASSERT_GT (timpani, 0);
    EXPECT_EQ (chords, read.trackCount - 1); // the last track
    EXPECT_EQ (trackNamed (read, name (timpaniPart, " (largo)")), -1);

    // Each keyswitch 10 ticks before its note; the notes moved earlier by
    // their track's lead time (48 and 24 ticks), the layer by none.
    EXPECT_EQ (notesOf (read, longTrack), (std::vector<N>{ { 24, 902, 913 }, { 67, 912, 1872 }, { 69, 1872, 2832 } }));
    EXPECT_EQ (notesOf (read, shortTrack),
               (std::vector<N>{ { 27, 2846, 2857 }, { 71, 2856, 2956 }, { 72, 2976, 3076 } }));
    // Made from the long notes, but with the staccato keyswitch 27. Of the two touching notes just
    // the first, 67, has a layer note, 115 ticks long.
    EXPECT_EQ (notesOf (read, layerTrack), (std::vector<N>{ { 27, 950, 961 }, { 67, 960, 1075 } }));
    EXPECT_EQ (notesOf (read, timpani), (std::vector<N>{ { 30, 3990, 4001 }, { 45, 4000, 4390 } }));

    // The volume at tick 0 where one is set; controllers moved like the notes.
    using C = std::tuple<int, int, int>;
    // All three tracks carry the part's controllers. The event at tick 0 cannot move earlier and
    // stays there, while the one at 960 goes to 912 in the long track and 936 in the short one.
    EXPECT_EQ (controlsOf (read, longTrack), (std::vector<C>{ { 0, 7, 100 }, { 0, 11, 100 }, { 912, 1, 80 } }));
    EXPECT_EQ (controlsOf (read, shortTrack), (std::vector<C>{ { 0, 7, 100 }, { 0, 11, 100 }, { 936, 1, 80 } }));
    EXPECT_EQ (controlsOf (read, layerTrack), (std::vector<C>{ { 0, 11, 100 }, { 960, 1, 80 } }));

    // The chord track on channel 16: one block and one text per chord change.
    std::set<int> channels;
    for (const auto& n : read.notes)
        if (n.track == chords)
            channels.insert (n.channel);
    EXPECT_EQ (channels, std::set<int>{ 15 });
    // Each block is a bass note with the chord above it: 36 with C E G, then 43 with G B D F.
    EXPECT_EQ (notesOf (read, chords), (std::vector<N>{ { 36, 0, 3840 },
                                                        { 60, 0, 3840 },
                                                        { 64, 0, 3840 },
                                                        { 67, 0, 3840 },
                                                        { 43, 3840, 5760 },
                                                        { 55, 3840, 5760 },
                                                        { 59, 3840, 5760 },
                                                        { 62, 3840, 5760 },
                                                        { 65, 3840, 5760 } }));
    std::vector<std::pair<int64_t, std::string>> texts;
    for (const auto& t : read.texts)
        texts.emplace_back (t.tick, t.hex);
    // chords[1] has no text because it repeats chords[0]. The texts are not filtered by track, so
    // one elsewhere would fail too.
    EXPECT_EQ (texts, (std::vector<std::pair<int64_t, std::string>>{ { 0, latinHex (chordSymbol (p.chords[0])) },
                                                                     { 3840, latinHex (chordSymbol (p.chords[2])) } }));

    const auto without = readWithMido (folder().getChildFile ("orquesta_sin_melodia.mid"), true);
    ASSERT_TRUE (without.ok);
    EXPECT_EQ (trackNamed (without, "Acordes"), -1);
    EXPECT_GT (trackNamed (without, name (violins, " (capa)")), 0);

    const auto run = cantabel::test::renderWithFluidSynth (folder().getChildFile ("orquesta.mid"),
                                                           folder().getChildFile ("capas.wav"));
    ASSERT_TRUE (run.ran);
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_FALSE (run.output.containsIgnoreCase ("warning")) << run.output;
    EXPECT_FALSE (run.output.containsIgnoreCase ("error")) << run.output;
}

TEST_F (ExportLayoutFiles, GenerationWritesTheLayout)
{
    CantabelProcessor p;
    p.generationClock = [] { return (int64_t) 1234567; };
    p.melody = cantabel::test::scaleMelody (16);
    auto& b = p.bounce;
    b.bounceSplit = true;
    b.bounceCapa = true;
    b.bounceAcordes = true;
    // Keyswitches far below every instrument: C-2 up.
    for (int part = 0; part < partCount; ++part)
        for (size_t i = 0; i < b.bounceTechs[(size_t) part].size(); ++i)
            b.bounceTechs[(size_t) part][i].note = (int) i;
    // Writes the MIDI files itself, so no export call follows. The keyswitch pitches run from 0
    // up, and the checks below take every pitch under 8 as a keyswitch and the rest as music.
    ASSERT_TRUE (p.generateOrchestration (5));

    const auto read = readWithMido (folder().getChildFile ("orquesta.mid"), true);
    ASSERT_TRUE (read.ok) << read.output;
    EXPECT_GT (trackNamed (read, "Acordes"), 0);
    int splitParts = 0, keyswitches = 0;
    for (int part = 0; part < partCount; ++part)
    {
        const int longTrack = trackNamed (read, name (part, " (largo)"));
        if (longTrack < 0)
            continue;
        ++splitParts;
        EXPECT_EQ (trackNamed (read, name (part, " (corto)")), longTrack + 1) << part;
        EXPECT_EQ (trackNamed (read, name (part, " (capa)")), longTrack + 2) << part;
        for (int track = longTrack; track <= longTrack + 2; ++track)
        {
            std::set<int> onsets;
            for (const auto& n : read.notes)
                if (n.track == track && n.pitch >= 8)
                    onsets.insert ((int) n.on);
            for (const auto& n : read.notes)
                if (n.track == track && n.pitch < 8)
                {
                    ++keyswitches;
                    // Normally a note starts exactly 10 ticks, the lead, after the keyswitch. When
                    // a note starts sooner than that after tick 0, the keyswitch is held at 0: for
                    // a note at tick 4 it lasts 5 ticks, which the second half allows.
                    EXPECT_TRUE (onsets.count ((int) n.on + 10) == 1 || (n.on == 0 && n.off - n.on <= 10))
                        << part << " " << n.on;
                }
        }
    }
    // Parts without a long track are skipped above, so these counts prove that the loop checked
    // something: over three split parts, with more than one keyswitch each on average.
    EXPECT_GT (splitParts, 3);
    EXPECT_GT (keyswitches, splitParts);

    const auto without = readWithMido (folder().getChildFile ("orquesta_sin_melodia.mid"), true);
    ASSERT_TRUE (without.ok);
    EXPECT_EQ (trackNamed (without, "Acordes"), -1);
}
