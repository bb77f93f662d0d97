/*
 * Exports a prepared piece to MIDI files, reads them back with mido and compares names, channels
 * and notes with what the model's own part lists predict. fillPiece loads the processor, an export
 * call writes into the test folder, and scoreTracks turns the same lists into the expected tracks.
 * expectFileHolds checks the file as a whole and hands each track to expectSameNotes, which places
 * the expected ticks in seconds through secondsAt, so an error in the tempo map shows up as
 * shifted notes. Further tests cover exports without notes, targets that cannot be written and a
 * FluidSynth rendering.
 */
#include "export/MidiExports.h"
#include "ExportFolderTest.h"
#include "MidiTestSupport.h"
#include "MidoReader.h"
#include "TestSupport.h"
#include "export/ExportFolder.h"
#include "export/ExportSettings.h"
#include "export/MetaText.h"
#include "export/MidiChannels.h"
#include "model/SamePitchOverlaps.h"
#include "form/SectionTimeline.h"
#include "model/libbase/PartCatalogue.h"
#include "orchestration/score/ForegroundShaping.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <tuple>

using cantabel::test::latinHex;
using cantabel::test::note;
using cantabel::test::ReadFile;
using cantabel::test::readWithMido;

namespace
{
// A small piece in A minor: three sections (the middle one in 6/8 at 90
// bpm), a final ritardando, a melody doubled by the flutes in its first
// bars, strings with controller curves, timpani and percussion.
void fillPiece (CantabelProcessor& p)
{
    p.melody.ppq = 480;
    p.melody.timeNum = 3;
    p.melody.timeDen = 4;
    p.melody.beats = 3;
    p.melody.scale = 1;
    p.tempo = 100;
    p.key = 9;
    FormPlan plan;
    plan.name = "prueba";
    plan.sections = { makeSection ("A", 4, 1, 0), makeSection ("B", 4, 1, 3), makeSection ("A", 4, 2, 0) };
    plan.sections[1].tempo = 90;
    plan.sections[1].meterNum = 6;
    plan.sections[1].meterDen = 8;
    plan.endingKind = 0;
    p.formPlan = plan;
    p.timeline = buildSectionTimeline (plan, p.tempo, 3, 4, 480, 9, true);
    const int end = p.timeline.sectionTimes.back().startTick +
                    p.timeline.sectionTimes.back().bars * p.timeline.sectionTimes.back().barTicks;

    p.parts.assign (45, {});
    p.partControllers.assign (45, {});
    const int pitches[] = { 69, 71, 72, 74, 76, 72, 71, 69 };
    // 24 quarters fill the first eight bars (24 * 480 = 11520 ticks). Each stops 40 ticks before
    // the next attack, so the repeated 69 at every turn of the pattern does not overlap.
    for (int i = 0; i < 24; ++i)
        p.parts[16].push_back (note (pitches[i % 8], i * 480, 440, 80 + i % 30, 16));
    // The first six melody notes an octave higher on the same ticks: two bars of doubling, which
    // withoutMelodyDoublings is expected to remove along with the melody part.
    for (int i = 0; i < 6; ++i)
        p.parts[0].push_back (note (pitches[i % 8] + 12, i * 480, 440, 70, 0));
    // At 480 ticks a quarter, a 3/4 bar is 3 * 480 and a 6/8 bar 6 * 240 ticks. Both are 1440, so
    // one step walks the bars of every section.
    for (int t = 0; t < end; t += 1440)
    {
        p.parts[11].push_back (note (64, t, 1440, 64, 11));
        p.parts[11].push_back (note (69, t, 1600, 60, 11)); // overlaps its own next attack
        p.parts[14].push_back (note (45, t, 1400, 70, 14));
        p.parts[8].push_back (note (45, t, 120, 110, 8));
        p.parts[24].push_back (note (36, t + 480, 60, 127, 24));
        // 24 values a bar for each of controllers 1 and 11, the first climbing from 40 to 40 +
        // 1380 / 30 = 86. The event counts expected of part 11 depend on this step and on the
        // three single events after the loop.
        for (int k = 0; k < 1440; k += 60)
        {
            p.partControllers[11].push_back ({ t + k, 1, 40 + k / 30, 11 });
            p.partControllers[11].push_back ({ t + k, 11, 90, 11 });
        }
        p.partControllers[11].push_back ({ t, 21, 30, 11 });
        p.partControllers[11].push_back ({ t, 128, 60, 11 });
        p.partControllers[11].push_back ({ t + 30, 128, 64, 11 });
    }
    p.parts[40].push_back (note (40, 0, 0, 90, 40)); // zero length
    // Starts 10 ticks before the end and sounds 470 ticks past it, with a velocity that has to
    // come back as 127.
    p.parts[40].push_back (note (40, end - 10, 480, 200, 40));

    for (int i = 0; i < 8; ++i)
        p.melody.notes.push_back (note (pitches[i], i * 240, 200, 90, 16));
}

// Seconds of a tick through the settings' own tempo map as the file states it.
double secondsAt (const ExportSettings& s, int64_t tick)
{
    auto tempos = s.tempos;
    // An empty map means one tempo from tick 0, with 112 bpm in place of a tempo below 1.
    if (tempos.empty())
        tempos.push_back ({ 0, s.tempo < 1 ? 112 : s.tempo });
    // Stable, so of two changes on one tick the later one in the list is applied last and holds.
    std::stable_sort (tempos.begin(), tempos.end(), [] (auto& a, auto& b) { return a.tick < b.tick; });
    const int division = s.division < 1 ? 480 : s.division;
    double total = 0.0;
    int64_t last = 0;
    // Until its first tempo event a MIDI file runs at 500000 microseconds a quarter, which is 120
    // bpm.
    double micros = 500000.0;
    for (const auto& t : tempos)
    {
        const int64_t at = std::max (0, t.tick);
        if (at > tick)
            break;
        total += (double) (at - last) / division * micros / 1e6;
        last = at;
        const int bpm = std::min (t.bpm, 300) < 21 ? 20 : std::min (t.bpm, 300);
        // Integer division, because a tempo event stores whole microseconds: 90 bpm gives 666666.
        // Keeping the fraction would let the expected times drift away from the file's over a long
        // piece.
        micros = (double) (60000000 / bpm);
    }
    return total + (double) (tick - last) / division * micros / 1e6;
}

// What one part track of a file should hold. The channel counts from 0, and the notes are kept as
// the model has them, before trimming and clamping.
struct ExpectedTrack
{
    int part;
    std::string name;
    int channel;
    NoteList notes;
};

using NoteKey = std::tuple<double, int, double, int, int>;

// Compares the notes of one file track with the expected ones as sorted lists, so the order of
// events on the same tick does not matter. Times may differ by a microsecond; pitch, velocity and
// channel must match exactly.
void expectSameNotes (const ReadFile& read, int fileTrack, const ExpectedTrack& want, const ExportSettings& s)
{
    std::vector<NoteKey> ours, theirs;
    auto notes = want.notes;
    // The expected notes need the same trimming as the written ones, or the second strings note,
    // 1600 ticks long in a bar of 1440, would end later here than in the file.
    trimSamePitchOverlaps (notes, s.division);
    for (const auto& n : notes)
    {
        const int64_t start = std::max (0, n.start);
        // The end is counted from the unclamped start, so a note at -30 with length 50 lasts from
        // 0 to 20. The minimum of one tick covers the zero-length note.
        const int64_t end = std::max<int64_t> (start + 1, (int64_t) n.start + n.length);
        ours.emplace_back (secondsAt (s, start), n.pitch, secondsAt (s, end), std::clamp (n.velocity, 1, 127),
                           want.channel);
    }
    for (const auto& n : read.notes)
        if (n.track == fileTrack)
            theirs.emplace_back (n.on, n.pitch, n.off, n.velocity, n.channel);
    std::sort (ours.begin(), ours.end());
    std::sort (theirs.begin(), theirs.end());
    // Stops here on a different count, since the loop indexes both lists with the same i.
    ASSERT_EQ (theirs.size(), ours.size()) << want.name;
    for (size_t i = 0; i < ours.size(); ++i)
    {
        EXPECT_NEAR (std::get<0> (theirs[i]), std::get<0> (ours[i]), 1e-6) << want.name << " note " << i;
        EXPECT_NEAR (std::get<2> (theirs[i]), std::get<2> (ours[i]), 1e-6) << want.name << " note " << i;
        EXPECT_EQ (std::get<1> (theirs[i]), std::get<1> (ours[i])) << want.name;
        EXPECT_EQ (std::get<3> (theirs[i]), std::get<3> (ours[i])) << want.name;
        EXPECT_EQ (std::get<4> (theirs[i]), std::get<4> (ours[i])) << want.name;
    }
}

// Every part of 45 in score order, its channel from the part's notes.
std::vector<ExpectedTrack> scoreTracks (const std::vector<NoteList>& parts, bool keepEmpty)
{
    // Channels are assigned over all the given parts before any are skipped. The result can be
    // shorter than the part list, and a part beyond its end is expected on channel 0.
    const auto channels = assignMidiChannels (parts);
    std::vector<ExpectedTrack> tracks;
    for (int part : scoreOrder())
        if (keepEmpty || !parts[(size_t) part].empty())
            tracks.push_back ({ part, partLabel (part).toStdString(),
                                part < (int) channels.size() ? channels[(size_t) part] : 0, parts[(size_t) part] });
    return tracks;
}

void expectFileHolds (const juce::File& file, const std::vector<ExpectedTrack>& tracks, const ExportSettings& s)
{
    const auto read = readWithMido (file);
    ASSERT_TRUE (read.ok) << read.output;
    EXPECT_EQ (read.type, 1);
    EXPECT_EQ (read.division, 480);
    // One more than the parts, because track 0 is the conductor track. For the same reason the
    // notes of tracks[i] are looked up in file track i + 1.
    ASSERT_EQ (read.trackCount, (int) tracks.size() + 1);
    ASSERT_EQ (read.namesHex.size(), tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        EXPECT_EQ (read.namesHex[i], latinHex (tracks[i].name)) << i;
        expectSameNotes (read, (int) i + 1, tracks[i], s);
        EXPECT_EQ (read.counts[i][2], 0) << tracks[i].name << " leaves notes sounding";
    }
}

// Position of a part among the expected tracks, or -1 if it has none; check for that before using
// the result as an index.
int trackIndexOf (const std::vector<ExpectedTrack>& tracks, int part)
{
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].part == part)
            return (int) i;
    return -1;
}
} // namespace

class MidiExports : public cantabel::test::ExportFolderTest
{
};

TEST_F (MidiExports, OrchestraFilesReadBackNoteForNote)
{
    CantabelProcessor p;
    fillPiece (p);
    ASSERT_TRUE (exportOrchestraMidi (p));
    const auto full = folder().getChildFile ("orquesta.mid");
    EXPECT_EQ (p.lastOrchestraMidiFile, full.getFullPathName());

    const auto settings = buildExportSettings (p, "Cantabel");
    // Removing the doublings further down works on these bar starts.
    ASSERT_FALSE (settings.barStarts.empty());
    const auto tracks = scoreTracks (p.parts, true);
    expectFileHolds (full, tracks, settings);

    const auto read = readWithMido (full);
    const int strings = trackIndexOf (tracks, 11);
    ASSERT_GE (strings, 0);
    // 24 controllers 1 and 11 per bar group plus vibrato, and two bends, in each of 12 bars.
    EXPECT_EQ (read.counts[(size_t) strings][0], 12 * (2 * 24 + 1));
    EXPECT_EQ (read.counts[(size_t) strings][1], 12 * 2);

    // Both the melody part and the part that doubled it end up empty, yet the second file still
    // has a track for each, hence keepEmpty when its tracks are built.
    const auto without = withoutMelodyDoublings (p.parts, settings.barStarts, 480);
    EXPECT_TRUE (without[16].empty());
    EXPECT_TRUE (without[0].empty());
    expectFileHolds (folder().getChildFile ("orquesta_sin_melodia.mid"), scoreTracks (without, true), settings);
}

TEST_F (MidiExports, PartAndBaseMelodyFiles)
{
    CantabelProcessor p;
    fillPiece (p);
    const auto settings = buildExportSettings (p, "x");
    // Part 44 has no notes in the piece, so its export must return false and leave no file.
    for (int part : { 0, 11, 24, 44 })
    {
        const bool hasNotes = !p.parts[(size_t) part].empty();
        ASSERT_EQ (exportPartMidiFile (p, part), hasNotes) << part;
        // File names count from 1: part 11 is written to pista_12.mid.
        const auto file = folder().getChildFile ("pista_" + juce::String (part + 1) + ".mid");
        EXPECT_EQ (file.existsAsFile(), hasNotes);
        if (!hasNotes)
            continue;
        EXPECT_EQ (p.lastPartMidiFile, file.getFullPathName());
        // The part sits alone in a full-length list, so its index and name stay the same while its
        // channel is worked out as if no other part existed.
        std::vector<NoteList> alone (45);
        alone[(size_t) part] = p.parts[(size_t) part];
        expectFileHolds (file, scoreTracks (alone, false), settings);
    }
    EXPECT_FALSE (exportPartMidiFile (p, -1));
    EXPECT_FALSE (exportPartMidiFile (p, 45));

    ASSERT_TRUE (exportBaseMelodyMidi (p));
    const auto base = folder().getChildFile ("melodia_base.mid");
    EXPECT_EQ (p.lastPartMidiFile, base.getFullPathName());
    auto melody = p.melody.notes;
    for (auto& n : melody)
        n.part = 0;
    expectFileHolds (base, { { 0, "Base", 0, melody } }, makeExportSettings (p, "Melodia base"));
}

TEST_F (MidiExports, NothingToWriteOrNowhereToWrite)
{
    CantabelProcessor p;
    EXPECT_FALSE (exportOrchestraMidi (p));
    p.parts.assign (45, {});
    EXPECT_FALSE (exportOrchestraMidi (p));
    EXPECT_FALSE (exportBaseMelodyMidi (p));
    EXPECT_FALSE (folder().getChildFile ("orquesta.mid").exists());

    // A documents folder on a file system nobody can write, root included.
    fillPiece (p);
    ::setenv ("XDG_DOCUMENTS_DIR", "/proc/self", 1);
    EXPECT_FALSE (exportOrchestraMidi (p));
    EXPECT_FALSE (exportPartMidiFile (p, 11));
    EXPECT_FALSE (exportBaseMelodyMidi (p));
    EXPECT_TRUE (p.lastOrchestraMidiFile.isEmpty());

    // The flag concerns the second file; when the first one already fails, it stays down.
    EXPECT_FALSE (p.withoutMelodyMidiFailed);
    ::setenv ("XDG_DOCUMENTS_DIR", docs.getFullPathName().toRawUTF8(), 1);
}

// The piece is in "orquesta.mid": a second file that cannot be replaced (a
// DAW holding it open) leaves a written export, flagged for the status line.
TEST_F (MidiExports, ASecondFileThatCannotBeWrittenLeavesTheFirstAndATrueResult)
{
    CantabelProcessor p;
    fillPiece (p);
    ASSERT_TRUE (folder().createDirectory());
    const auto second = folder().getChildFile ("orquesta_sin_melodia.mid");
    // A directory under the second file's name is what makes replacing that file fail.
    ASSERT_TRUE (second.createDirectory());
    EXPECT_TRUE (exportOrchestraMidi (p));
    EXPECT_TRUE (p.withoutMelodyMidiFailed);
    const auto full = folder().getChildFile ("orquesta.mid");
    EXPECT_EQ (p.lastOrchestraMidiFile, full.getFullPathName());
    expectFileHolds (full, scoreTracks (p.parts, true), buildExportSettings (p, "Cantabel"));

    ASSERT_TRUE (second.deleteRecursively());
    // With the directory gone, a new export has to clear the flag left by the previous one.
    EXPECT_TRUE (exportOrchestraMidi (p));
    EXPECT_FALSE (p.withoutMelodyMidiFailed);
    EXPECT_TRUE (second.existsAsFile());
}

TEST_F (MidiExports, FluidSynthRendersTheOrchestraWithoutWarnings)
{
    CantabelProcessor p;
    fillPiece (p);
    ASSERT_TRUE (exportOrchestraMidi (p));
    const auto wav = folder().getChildFile ("out.wav");

    const auto run = cantabel::test::renderWithFluidSynth (folder().getChildFile ("orquesta.mid"), wav);
    ASSERT_TRUE (run.ran);
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_FALSE (run.output.containsIgnoreCase ("warning")) << run.output;
    EXPECT_FALSE (run.output.containsIgnoreCase ("error")) << run.output;
    // More than 1,764,000 bytes, ten seconds at 44100 frames of four bytes, so a nearly empty
    // rendering fails even when the exit code is 0.
    EXPECT_GT (wav.getSize(), 44100 * 4 * 10);
}
