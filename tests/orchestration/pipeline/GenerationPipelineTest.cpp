/*
 * Checks the generation pipeline from its small arithmetic helpers up to full runs that write MIDI
 * files. The fixture holds one processor with a fixed clock, so a run asked for without a seed
 * gets a known one. Most tests set a melody and options on it, call generateOrchestration with a
 * seed or generatePiece without one, and read the plan, parts, tempo and outcome left on the
 * processor. A later run overwrites those results, so tests that compare two runs copy the first
 * beforehand. Part 16 is the guide that carries the melody, and imported layers take places from
 * part 17 on.
 */
#include "orchestration/OrchestrationFixtures.h"
#include "TestSupport.h"
#include "export/ChordTrack.h"
#include "form/BarMap.h"
#include "form/Style.h"
#include "orchestration/pipeline/GenerationHelpers.h"
#include "orchestration/pipeline/GenerationStages.h"
#include "orchestration/pipeline/MelodyHash.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using cantabel::test::scaleMelody;

namespace
{
class GenerationTest : public cantabel::test::MessageLoopTest
{
protected:
    // The clock supplies the seed when none is given, so generatePiece and generateOrchestration
    // (0) both run with 1234567 here.
    void SetUp() override { p.generationClock = [] { return (int64_t) 1234567; }; }
    CantabelProcessor p;
};

// The user's own form, every section marked ff.
void useFormMarkedFf (CantabelProcessor& p, std::vector<std::pair<int, int>> barsAndLevels)
{
    p.formEdit = cantabel::test::planOf (std::move (barsAndLevels));
    for (auto& s : p.formEdit.sections)
        s.dynamics = 6;
    p.formEditActive = true;
}
} // namespace

TEST (GenerationHelpers, TextureChoice)
{
    struct Case
    {
        int target;
        double full, thinned, reduced;
        int expected;
    };
    const Case cases[] = {
        { -1, 0.5, 0.5, 0.5, 0 }, // all equal: full
        { -1, 0.4, 0.6, 0.6, 1 }, // thinned wins the tie with reduced
        { -1, 0.4, 0.5, 0.6, 2 },  { -1, 0.7, 0.6, 0.5, 0 }, { -1, 0.5, 0.6, 0.5, 1 },
        { 0, 0.9, 0.1, 0.1, 1 },   { 1, 0.5, 0.9, 0.6, 2 },  { 1, 0.6, 0.9, 0.6, 0 },
        { 2, 0.1, 0.9, 0.9, 0 },   { 7, 0.5, 0.5, 0.6, 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (chooseTexture (c.target, c.full, c.thinned, c.reduced), c.expected)
            << c.target << " " << c.full << " " << c.thinned << " " << c.reduced;
}

TEST (GenerationHelpers, Arithmetic)
{
    // Zeros fall back to a 4/4 bar of 480 ticks a quarter, 4 * 480 = 1920. In 6/8 the bar is 480 *
    // 6 * 4 / 8 = 1440. A 1/32 bar at one tick a quarter would round down to 0, and a bar of no
    // length is not allowed, so it gives 1.
    EXPECT_EQ (barTicks (0, 0, 0), 1920);
    EXPECT_EQ (barTicks (480, 6, 8), 1440);
    EXPECT_EQ (barTicks (1, 1, 32), 1);
    // Bars times quarters a bar, over the duration in minutes: 32 * 4 * 60 / 60 = 128, and one bar
    // more adds 4.
    EXPECT_EQ (tempoForBars (32, 4.0, 60.0), 128);
    EXPECT_EQ (tempoForBars (33, 4.0, 60.0), 132);
    EXPECT_EQ (tempoForBars (10, 4.0, 0.0), 0); // no duration never divides
    FormPlan plan;
    // A plan that sets no length of its own counts as 120 seconds.
    EXPECT_DOUBLE_EQ (planNominalSeconds (plan), 120.0);
    plan.nominalSeconds = 90.0;
    EXPECT_DOUBLE_EQ (planNominalSeconds (plan), 90.0);
    EXPECT_TRUE (isMelodyClashExempt (11, 0));
    EXPECT_TRUE (isMelodyClashExempt (5, 8));
    EXPECT_TRUE (isMelodyClashExempt (5, 9));
    EXPECT_FALSE (isMelodyClashExempt (5, 4));
}

TEST (GenerationHelpers, FrameworkRandomDrawsArePinned)
{
    // The bar count and tempo of every seeded piece hang on these two draws:
    // a 48-bit LCG (x * 0x5DEECE66D + 11), 32 bits taken from bit 16, over 2^32.
    juce::Random r ((juce::int64) 1234567);
    // The generator is worked out here a second time, without the library. If only the second
    // check fails, the library's draws have changed; if both fail, the expected number is wrong.
    uint64_t x = 1234567;
    for (double expected : { 0.59415884083136916, 0.70325797260738909 })
    {
        x = (x * 0x5DEECE66DULL + 11) & 0xFFFFFFFFFFFFULL;
        // The cast keeps bits 16 to 47 of the 48-bit state. Dividing by 2^32 puts the draw in the
        // range from 0 up to, but not including, 1.
        const double independent = (double) (uint32_t) (x >> 16) / 4294967296.0;
        EXPECT_DOUBLE_EQ (independent, expected);
        EXPECT_DOUBLE_EQ (r.nextDouble(), expected);
    }
}

TEST_F (GenerationTest, ThreeNotesAreRefusedFourAreGenerated)
{
    p.melody = scaleMelody (3);
    // A marker text: a refused run must leave the report, the parts and the undo history as they
    // were.
    p.report = "earlier";
    EXPECT_FALSE (p.generatePiece());
    EXPECT_EQ (p.lastGenerationOutcome, CantabelProcessor::GenerationOutcome::tooFewNotes);
    EXPECT_TRUE (p.parts.empty());
    EXPECT_TRUE (p.undoHistory.empty());
    EXPECT_EQ (p.report, "earlier");

    p.melody = scaleMelody (4);
    EXPECT_TRUE (p.generatePiece()) << (int) p.lastGenerationOutcome;
    EXPECT_EQ (p.lastGenerationOutcome, CantabelProcessor::GenerationOutcome::written);
    // Parts and controller lists run in parallel, one of each for the 45 parts, even where a part
    // has nothing to play.
    EXPECT_EQ (p.parts.size(), 45u);
    EXPECT_EQ (p.partControllers.size(), 45u);
    EXPECT_FALSE (p.formPlan.sections.empty());
    EXPECT_EQ (p.formPlan.seed, 1234567);
    EXPECT_EQ (p.undoHistory.size(), 1u);
    EXPECT_FALSE (p.abAvailable); // nothing was there to keep
    // The second run finds the piece of the first one, which becomes the version to compare with.
    EXPECT_TRUE (p.generatePiece());
    EXPECT_TRUE (p.abAvailable);
    EXPECT_TRUE (p.lastOrchestraMidiFile.isNotEmpty());
}

// 7 styles with 4 durations make 28 runs on one processor. The bar count is fitted first, to a
// multiple of 4 and at least 8, and the tempo is then derived from it.
TEST_F (GenerationTest, FixedDurationBarsAndTempo)
{
    p.melody = scaleMelody (16);
    for (int style : { 0, 4, 8, 9, 14, 18, 22 })
        for (int seconds : { 9, 30, 95, 400 })
        {
            p.style = style;
            p.duracionFija = seconds;
            ASSERT_TRUE (p.generateOrchestration (777)) << style << "/" << seconds;
            int bars = 0;
            for (const auto& s : p.formPlan.sections)
                bars += s.bars;
            EXPECT_GE (bars, 8) << style << "/" << seconds;
            EXPECT_EQ (bars % 4, 0) << style << "/" << seconds;
            // The tempo that plays the fitted bars (4 quarters each) in the duration less 2 s.
            const double duration = std::max (seconds - 2.0, 8.0);
            // Asked for 30 s, 16 bars would give 16 * 4 * 60 / 28 = 137.1, rounded up to 138. At 9
            // s the floor of 8 s applies, and even 8 bars then need 240, the upper limit.
            EXPECT_EQ (p.tempo, std::clamp ((int) std::ceil (bars * 4 * 60.0 / duration), 40, 240))
                << style << "/" << seconds;
            EXPECT_EQ (p.formPlan.endingKind, 1);
            EXPECT_TRUE (p.formPlan.fixedTempo);
        }
}

TEST_F (GenerationTest, TemplateTempoStaysInStyleRange)
{
    p.melody = scaleMelody (16);
    for (int style = 0; style < styleCount; ++style)
    {
        p.style = style;
        // The seed moves with the style, so the styles are not all tried on the same draws. Both
        // ends of the tempo range are allowed.
        ASSERT_TRUE (p.generateOrchestration (4242 + style));
        const auto [lo, hi] = styleTempoRange (style);
        EXPECT_GE (p.tempo, lo) << style;
        EXPECT_LE (p.tempo, hi) << style;
        int bars = 0;
        for (const auto& s : p.formPlan.sections)
            bars += s.bars;
        EXPECT_GE (bars, 8) << style;
    }
}

// A melody played whole keeps its own tempo, rounded and held within 40 to 240. A tempo that is
// zero, negative, NaN or infinite falls back to the middle of the style's range. The last two have
// to be caught before any conversion to int, which C++ leaves undefined for them.
TEST_F (GenerationTest, WholeMelodyTempo)
{
    struct Case
    {
        double bpm;
        // When true, the tempo comes from the style and expected is ignored.
        bool middle;
        int expected;
    };
    const Case cases[] = {
        { 0.0, true, 0 },          { -5.0, true, 0 }, { std::nan (""), true, 0 }, { HUGE_VAL, true, 0 },
        { 97.4, false, 97 },       { 10.0, false, 40 }, { 1000.0, false, 240 },
    };
    for (const auto& c : cases)
    {
        p.melody = scaleMelody (16);
        p.melody.bpm = c.bpm;
        p.melodiaCompleta = true;
        ASSERT_TRUE (p.generateOrchestration (99));
        const auto [lo, hi] = styleTempoRange (p.style);
        // The middle is an integer division: a range of 90 to 121 would give 105.
        EXPECT_EQ (p.tempo, c.middle ? (lo + hi) / 2 : c.expected) << c.bpm;
        EXPECT_TRUE (p.formPlan.literal);
        // The guide has one note for each melody note and no controllers, since the melody is
        // taken as it stands.
        EXPECT_EQ (p.parts[16].size(), p.melody.notes.size());
        EXPECT_TRUE (p.partControllers[16].empty());
    }
}

// Both runs use one processor, so this also shows that what the first run leaves behind does not
// steer the second.
TEST_F (GenerationTest, SameSeedSamePiece)
{
    p.melody = scaleMelody (12);
    ASSERT_TRUE (p.generateOrchestration (31337));
    // Copies, not references: the second run overwrites these members.
    const auto plan = p.formPlan;
    const auto partsFirst = p.parts;
    const int tempoFirst = p.tempo;
    ASSERT_TRUE (p.generateOrchestration (31337));
    EXPECT_EQ (p.formPlan, plan);
    EXPECT_EQ (p.parts, partsFirst);
    EXPECT_EQ (p.tempo, tempoFirst);
}

// The processors take turns, so state they share, or state kept from their own earlier run, would
// show up as a difference. Each is compared with the other after the same number of runs; the
// second run is not compared with the first.
TEST_F (GenerationTest, TwoProcessorsAgreeOnEverySeededRun)
{
    for (const int style : { 1, 4, 8, 15, 17, 18 })
    {
        CantabelProcessor a, b;
        // Both get the same clock, melody and style, leaving nothing in their inputs that could
        // explain a difference.
        for (auto* q : { &a, &b })
        {
            q->generationClock = [] { return (int64_t) 99; };
            q->melody = scaleMelody (16);
            q->style = style;
        }
        for (int run = 0; run < 2; ++run)
        {
            ASSERT_TRUE (a.generateOrchestration (424242)) << style;
            ASSERT_TRUE (b.generateOrchestration (424242)) << style;
            EXPECT_EQ (a.formPlan, b.formPlan) << style;
            EXPECT_EQ (a.chords, b.chords) << style;
            EXPECT_EQ (a.parts, b.parts) << style;
            EXPECT_EQ (a.partControllers, b.partControllers) << style;
            EXPECT_EQ (a.score, b.score) << style;
            EXPECT_EQ (a.tempo, b.tempo) << style;
            EXPECT_EQ (a.key, b.key) << style;
        }
    }
}

TEST_F (GenerationTest, AccentsStayWithinMidiRange)
{
    p.melody = scaleMelody (8, 126);
    // Marked ff throughout, so the guide leaves the performance at 127 and the
    // first-tick accent has to be capped.
    useFormMarkedFf (p, { { 4, 2 }, { 4, 2 } });
    ASSERT_TRUE (p.generateOrchestration (5));
    for (const auto& part : p.parts)
        for (const auto& n : part)
        {
            EXPECT_LE (n.velocity, 127);
            // The lower limit matters as much as the upper one: in MIDI a note-on with velocity 0
            // means note-off.
            EXPECT_GE (n.velocity, 1);
        }
    // Stops here if the guide is empty, because front() on an empty list is undefined.
    ASSERT_FALSE (p.parts[16].empty());
    EXPECT_EQ (p.parts[16].front().velocity, 127); // 126 + 4 on the first tick, capped
}

// The drum track comes first in the list but uses up no place: the strings behind it still get
// part 17, the first one for layers.
TEST_F (GenerationTest, ImportedDrumTracksAreNotLayered)
{
    p.melody = scaleMelody (8);
    ImportedPart drums;
    drums.drum = true;
    drums.notes = scaleMelody (8).notes;
    ImportedPart strings;
    strings.notes = scaleMelody (8).notes;
    p.importedParts = { drums, strings };
    ASSERT_TRUE (p.generateOrchestration (11));
    EXPECT_EQ (p.importedLayerCount, 1);
    ASSERT_EQ (p.importedLayerParts.size(), 1u);
    EXPECT_EQ (p.importedLayerParts[0], 17);
}

TEST_F (GenerationTest, UnwritableExportFolderIsAnExportFailure)
{
    // A folder where the file must go: the write cannot replace it.
    const auto docs = cantabel::test::IsolatedHome::home().getChildFile ("docs-blocked");
    // Checked before the environment variable is set, so an early return here cannot leave it set
    // for other tests.
    ASSERT_TRUE (docs.getChildFile ("Cantabel").getChildFile ("orquesta.mid").createDirectory());
    ::setenv ("XDG_DOCUMENTS_DIR", docs.getFullPathName().toRawUTF8(), 1);
    p.melody = scaleMelody (8);
    // The result is kept and the variable cleared before the checks, so later tests find the usual
    // documents folder whatever the outcome.
    const bool ok = p.generateOrchestration (3);
    ::unsetenv ("XDG_DOCUMENTS_DIR");
    EXPECT_FALSE (ok);
    EXPECT_EQ (p.lastGenerationOutcome, CantabelProcessor::GenerationOutcome::exportFailed);
    // The export comes after the parts are stored, and its failure does not take them back.
    EXPECT_FALSE (p.parts[16].empty()); // the piece itself is there
}

// The hook gets the resolved seed before any parts are stored. Returning -1 lets the run go on;
// returning 0 ends it, and generateOrchestration gives false.
TEST_F (GenerationTest, HookEndsTheRun)
{
    p.melody = scaleMelody (8);
    int seenSeed = 0;
    p.generationHook = [&] (int s) {
        seenSeed = s;
        return 0;
    };
    EXPECT_FALSE (p.generateOrchestration (0));
    EXPECT_EQ (seenSeed, 1234567);
    EXPECT_TRUE (p.parts.empty());
    p.generationHook = [] (int) { return -1; };
    EXPECT_TRUE (p.generateOrchestration (8));

    // A clock that moves between reads: the hook and the plan see one seed.
    int64_t now = 5000;
    // Two reads give two values, so a run that asked the clock once for the hook and again for the
    // plan would show them 5000 and 5001.
    p.generationClock = [&now] { return now++; };
    p.generationHook = [&] (int s)
    {
        seenSeed = s;
        return -1;
    };
    EXPECT_TRUE (p.generateOrchestration (0));
    EXPECT_EQ (p.formPlan.seed, seenSeed);
}

TEST_F (GenerationTest, BaseMelodyActions)
{
    BaseMelodySettings s;
    s.tonic = 2;
    s.scaleType = 1;
    s.meterNum = 6;
    s.meterDen = 8;
    ASSERT_TRUE (p.createBaseMelody (s));
    EXPECT_TRUE (p.undoHistory.empty()); // the melody was empty: nothing to undo to
    EXPECT_FALSE (p.melody.notes.empty());
    EXPECT_EQ (p.melody.root, 2);
    EXPECT_EQ (p.melody.scale, 1);
    EXPECT_EQ (p.melody.timeNum, 6);
    EXPECT_EQ (p.melody.timeDen, 8);
    // Beats are counted in quarters: 6/8 gives 6 * 4 / 8 = 3.
    EXPECT_EQ (p.melody.beats, 3);
    EXPECT_GT (p.melody.bars, 0);
    EXPECT_EQ (p.melody.themes.size(), 2u);

    s.meterNum = 5;
    s.meterDen = 16; // counts as 4
    ASSERT_TRUE (p.createBaseMelody (s));
    // This time there was a melody to replace, so one undo step is kept.
    EXPECT_EQ (p.undoHistory.size(), 1u);
    EXPECT_EQ (p.melody.timeDen, 4);
    EXPECT_EQ (p.melody.beats, 5);

    // The same melody always gets the same themes.
    const auto themes = p.melody.themes;
    // The seed comes from the melody instead of the clock, which is what makes the themes
    // repeatable.
    p.buildContrastingThemes (melodyHash (p.melody));
    const auto first = p.melody.themes;
    p.buildContrastingThemes (melodyHash (p.melody));
    EXPECT_EQ (p.melody.themes, first);
    // With three notes left, the old themes are dropped, not kept beside a melody they no longer
    // belong to.
    p.melody.notes.resize (3);
    p.buildContrastingThemes (1);
    EXPECT_TRUE (p.melody.themes.empty());
}

// Forgetting must reach the listener exactly once and leave an undo step, whose description is
// user-facing text and so compared word for word.
TEST_F (GenerationTest, ForgetLearnedStyleNotifies)
{
    int calls = 0;
    p.onStyleLearned = [&] { ++calls; };
    p.forgetLearnedStyle();
    EXPECT_EQ (calls, 1);
    ASSERT_EQ (p.undoHistory.size(), 1u);
    EXPECT_EQ (p.undoHistory.back().description, "olvidar tu estilo");
}

// Form planning works on a prepared copy of the melody, in which these scales are reduced to 0 or
// 1: 4 and 10 become 1, while 3, 11 and 12 become 0.
TEST_F (GenerationTest, PreparedMelodyForForm)
{
    struct Case
    {
        int scale, expected;
    };
    for (const auto& c : { Case { 4, 1 }, Case { 10, 1 }, Case { 3, 0 }, Case { 11, 0 }, Case { 12, 0 } })
    {
        p.melody = scaleMelody (16);
        p.melody.scale = c.scale;
        p.melody.root = 0;
        EXPECT_EQ (p.prepareMelodyForForm().scale, c.expected) << c.scale;
    }
    p.melody = scaleMelody (16);
    // A root of -1 means not known. The copy gets a usable one of 0 or more, and its 16 notes fill
    // 4 bars.
    p.melody.root = -1;
    const auto prepared = p.prepareMelodyForForm();
    EXPECT_GE (prepared.root, 0);
    EXPECT_EQ (prepared.bars, 4);
    EXPECT_EQ (p.melody.root, -1); // the processor's melody is untouched
    EXPECT_EQ (p.themesInUse(), 0); // nothing generated yet
}

TEST_F (GenerationTest, ImportedFileRunsEndToEnd)
{
    // A file written by another program (mido), imported as a user would.
    ASSERT_TRUE (p.importMidiFile (juce::File (CANTABEL_TEST_DATA).getChildFile ("midi/pistas_bateria.mid")));
    // Four notes are the least that generatePiece accepts.
    ASSERT_GE (p.melody.notes.size(), 4u);
    ASSERT_TRUE (p.generatePiece()) << (int) p.lastGenerationOutcome;
    EXPECT_FALSE (p.chords.empty());
    EXPECT_FALSE (p.parts[16].empty());
    EXPECT_GE (p.key, 0);
    EXPECT_FALSE (p.timeline.sectionTimes.empty());
    const juce::File written (p.lastOrchestraMidiFile);
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_TRUE (written.getSiblingFile ("orquesta_sin_melodia.mid").existsAsFile());

    // A reader nobody here wrote takes the file.
    juce::ChildProcess mido;
    // The script counts note-ons with a velocity above 0, since the format also uses velocity 0 to
    // end a note. The path is passed as an argument of its own, so spaces in it need no quoting.
    ASSERT_TRUE (mido.start (juce::StringArray { "/usr/bin/python3", "-c",
                                                 "import mido,sys; f=mido.MidiFile(sys.argv[1]); "
                                                 "print(sum(1 for t in f.tracks for m in t if m.type=='note_on' and m.velocity>0))",
                                                 written.getFullPathName() }));
    // The output is read to its end before the exit code is asked for. If the script fails, its
    // error text is in the output and appears in the message below.
    const auto out = mido.readAllProcessOutput().trim();
    EXPECT_EQ (mido.getExitCode(), 0u) << out;
    // The file holds the chord track besides the parts, so the expected count starts with the
    // chord notes.
    int total = (int) chordTrackEvents (p.chords).notes.size(); // the "Acordes" track
    for (const auto& part : p.parts)
        total += (int) part.size();
    EXPECT_EQ (out.getIntValue(), total);

    // The same seed, the same piece and harmony.
    const auto seed = p.formPlan.seed;
    const auto chordsFirst = p.chords;
    const auto partsFirst = p.parts;
    ASSERT_TRUE (p.generateOrchestration (seed));
    EXPECT_EQ (p.chords, chordsFirst);
    EXPECT_EQ (p.parts, partsFirst);
}

// Velocities are brought into 1 to 127: 0 becomes 1, because it would read as a note-off, and 300
// becomes 127. Played whole, guide and melody share their indexes, so note 2 can be checked as
// note 2.
TEST_F (GenerationTest, WholeMelodyGuideNeverCarriesSilentNotes)
{
    p.melody = scaleMelody (8);
    p.melody.notes[2].velocity = 0;
    p.melody.notes[5].velocity = 300;
    p.melodiaCompleta = true;
    ASSERT_TRUE (p.generateOrchestration (21));
    ASSERT_EQ (p.parts[16].size(), 8u);
    EXPECT_EQ (p.parts[16][2].velocity, 1);
    EXPECT_EQ (p.parts[16][5].velocity, 127);
    EXPECT_EQ (p.parts[16][0].velocity, 90); // sound notes stay as they are
}

TEST_F (GenerationTest, SamplerLayersAndGainsByTextureLevel)
{
    // Level 0 "air", 1 "balanced", 2 "tutti": g = 1.12, 1.0, 0.82 on the table's gain.
    struct Case
    {
        int target;
        bool autoInstruments;
        double g;
    };
    const Case cases[] = { { 0, true, 1.12 }, { 1, false, 1.0 }, { 2, true, 0.82 }, { 2, false, 0.82 } };
    // Part and table gain, before the level's factor: part 0 at level 0 gets 0.74 * 1.12 = 0.8288,
    // and part 15 at level 2 gets 1.25 * 0.82 = 1.025.
    const std::pair<int, double> tableGains[] = { { 0, 0.74 },  { 7, 0.62 },  { 9, 0.70 },  { 11, 0.88 },
                                                  { 14, 0.82 }, { 15, 1.25 }, { 16, 0.72 }, { 30, 0.72 } };
    for (const auto& c : cases)
    {
        CantabelProcessor q;
        q.generationClock = [] { return (int64_t) 1234567; };
        q.melody = scaleMelody (8);
        q.style = 1; // one of the styles whose upper strings play without a layer
        q.textureTarget = c.target;
        q.autoInstruments = c.autoInstruments;
        // All 45 parts start with a user layer, so a part the run changed can be told from one it
        // left alone.
        for (int j = 0; j < 45; ++j)
            q.setPartMorph (j, 3, 0.5f);
        ASSERT_TRUE (q.generateOrchestration (77));
        // The product is formed in double and rounded to float once. Exact comparison relies on
        // that: multiplying in float could differ in the last bit.
        for (const auto& [part, gain] : tableGains)
            EXPECT_EQ (q.sampler.partGain (part), (float) (gain * c.g)) << part << " level " << c.target;
        // The gain of part 5 also depends on the score of the finished run. With claridad at 0.5
        // it is 0.3 * 1.2 = 0.36; from 0.7 up it stays at 0.3.
        const double brass = 0.3 * (1.0 + std::max (0.7 - q.score.claridad, 0.0));
        EXPECT_EQ (q.sampler.partGain (5), (float) (brass * c.g)) << c.target;

        // Turning automatic instruments off protects the user's layers only; the gains above
        // follow the texture level either way.
        if (!c.autoInstruments)
        {
            EXPECT_EQ (q.sampler.partLayerProgram (0), 3); // left as the user set it
            EXPECT_EQ (q.sampler.partLayerMix (0), 0.5f);
            continue;
        }
        // The table's instrument numbers, through the loaded bank's map.
        EXPECT_EQ (q.sampler.partLayerProgram (0), q.sampler.presetForPartInstrument (0, 26));
        EXPECT_EQ (q.sampler.partLayerMix (0), 0.22f);
        EXPECT_EQ (q.sampler.partLayerProgram (43), q.sampler.presetForPartInstrument (43, 29));
        EXPECT_EQ (q.sampler.partLayerMix (43), 0.25f);
        EXPECT_EQ (q.sampler.partLayerProgram (7), -1); // a mix of 0 is no layer
        // These parts lose the user's layer because of the style chosen above, while part 14 still
        // gets one.
        for (int j : { 11, 12, 13 })
            EXPECT_EQ (q.sampler.partLayerProgram (j), -1) << j;
        EXPECT_EQ (q.sampler.partLayerProgram (14), q.sampler.presetForPartInstrument (14, 13));
    }
}

TEST_F (GenerationTest, EpicTrailerLastKeyFollowsSeedBits)
{
    // "Crescendo epico 48" ends on a loud section at key offset 0.
    p.melody = scaleMelody (16);
    p.style = 8;
    p.structure = 0;
    struct Case
    {
        int seed, lastOffset;
    };
    // In these rows a seed with bit 3 set (8, 24, 72) keeps offset 0. Without it, bit 4 decides:
    // 16 and 48 have it and give 4, while 32 and 1 do not and give 3.
    for (const auto& c :
         { Case{ 8, 0 }, Case{ 24, 0 }, Case{ 8 + 64, 0 }, Case{ 32, 3 }, Case{ 16, 4 }, Case{ 48, 4 }, Case{ 1, 3 } })
    {
        ASSERT_TRUE (p.generateOrchestration (c.seed));
        ASSERT_GE (p.formPlan.sections.size(), 3u);
        // A condition for the case, not its result: the seed's choice is tested on a loud last
        // section.
        ASSERT_GE (p.formPlan.sections.back().level, 2);
        EXPECT_EQ (p.formPlan.sections.back().keyOffset, c.lastOffset) << c.seed;
    }
}

TEST_F (GenerationTest, ImportedLayersArePlacedDampedAndAccented)
{
    p.melody = scaleMelody (16);
    for (auto& n : p.melody.notes)
        n.length = 240; // rests between the melody's notes leave layer notes undamped
    p.style = 4;
    // A first run without layers, just to learn the plan. The layer is then built on its bars,
    // which works only because the same seed gives the same plan again; that is checked after the
    // second run.
    ASSERT_TRUE (p.generateOrchestration (606));
    const auto plan = p.formPlan;
    const auto map = buildBarMap (plan, p.melody.ppq, p.melody.timeNum, p.melody.timeDen);
    const int bars = planTotalBars (plan);
    ASSERT_GE (bars, 8);

    // Two notes in every bar but the last, one on every section's first tick
    // and one held into the last bar; velocities as a file may hold.
    const int velocities[] = { 20, 60, 126, 200, 90 };
    NoteList layer;
    std::vector<int> sectionStarts;
    // first is the bar where section b starts. The step adds the length of the section just
    // handled and then moves b on: sections of 4 and 8 bars give 0 and 4.
    for (int b = 0, first = 0; b < (int) plan.sections.size(); first += plan.sections[(size_t) b++].bars)
        sectionStarts.push_back (barStartTick (map, first));
    const int lastBar = barStartTick (map, bars - 1);
    for (int b = 0; b + 1 < bars; ++b)
    {
        const int start = barStartTick (map, b);
        // Pitches run from 72 to 76. The velocity index is shifted for each note, so bar 0 has 20
        // on its second beat, 60 at tick 1200 and 126 on its first tick.
        layer.push_back ({ 72 + b % 5, start + 480, 240, velocities[b % 5], 3, 0 });
        layer.push_back ({ 73, start + 1200, 200, velocities[(b + 1) % 5], 3, 0 });
        if (std::find (sectionStarts.begin(), sectionStarts.end(), start) != sectionStarts.end())
            layer.push_back ({ 74, start, 120, velocities[(b + 2) % 5], 3, 0 });
    }
    // Starts 240 ticks before the last bar and ends 480 ticks into it.
    layer.push_back ({ 76, lastBar - 240, 720, 20, 3, 0 });
    // A section's first-tick note was added after the later notes of its bar, so the list has to
    // be put back in time order.
    std::stable_sort (layer.begin(), layer.end(), [] (const Note& a, const Note& b) { return a.start < b.start; });

    ImportedPart imported;
    imported.notes = layer;
    ImportedPart piccolo; // low notes lifted by octaves into the piccolo's range
    piccolo.notes = { { 40, 0, 480, 100, 0, 0 }, { 44, 480, 480, 100, 0, 0 } };
    ImportedPart silent;
    // Nine entries, one of them without notes. The silent one takes no place, so the piccolo layer
    // is third in line and lands on part 19.
    p.importedParts = { imported, silent, imported, piccolo, imported, imported, imported, imported, imported };
    p.useImported = true;
    ASSERT_TRUE (p.generateOrchestration (606));
    ASSERT_EQ (p.formPlan, plan);

    EXPECT_EQ (p.importedLayerCount, 7); // 8 layers with notes, 7 places
    EXPECT_EQ (p.importedLayerParts, (std::vector<int>{ 17, 18, 19, 20, 21, 22, 23 }));
    // The lifted layer joins what the piccolo already plays.
    const auto& piccoloPart = p.parts[19];
    // The performance moves onsets and lengths by a few milliseconds.
    const auto holds = [&] (int pitch, int start)
    {
        return std::any_of (piccoloPart.begin(), piccoloPart.end(),
                            [&] (const Note& n) { return n.pitch == pitch && std::abs (n.start - start) <= 120; });
    };
    // 40 and 44 both rise three octaves, to 76 and 80.
    EXPECT_TRUE (holds (76, 0));
    EXPECT_TRUE (holds (80, 480));

    const auto& guide = p.parts[16];
    // The contrabassoon also doubles the bassoons on its own, and the
    // performance moves onsets by a few milliseconds: the layer's notes are
    // those near a layer note's start, two octaves down (its range is 24..55).
    NoteList layered;
    // Takes at most one match for each layer note, so equal sizes mean that all were found and
    // layered[i] belongs to layer[i]. Layer notes start at least 480 ticks apart, so a window of
    // 120 cannot mix up two of them. One octave down would leave 60 to 64, above the range; two
    // give 48 to 52.
    for (const auto& in : layer)
        for (const auto& n : p.parts[17])
            if (n.pitch == in.pitch - 24 && std::abs (n.start - in.start) <= 120)
            {
                layered.push_back (n);
                break;
            }
    ASSERT_EQ (layered.size(), layer.size());
    int damped = 0;
    for (size_t i = 0; i < layer.size(); ++i)
    {
        const auto& in = layer[i];
        EXPECT_EQ (layered[i].part, 17);
        EXPECT_GE (layered[i].velocity, 1);
        // Counts layer notes that overlap a guide note; one that ends just where the other starts
        // does not overlap. The limits below require both kinds to occur, with and without the
        // guide sounding.
        damped += std::any_of (guide.begin(), guide.end(),
                               [&] (const Note& m)
                               { return in.start < m.start + m.length && m.start < in.start + in.length; })
                      ? 1
                      : 0;
    }
    EXPECT_GT (damped, 0);
    EXPECT_LT (damped, (int) layer.size());
}

TEST_F (GenerationTest, SectionStartsAreAccentedAfterThePerformance)
{
    // The guide keeps its onsets through the performance; at ff (x 1.034
    // on a phrase's first tick, half of it for the guide) 40 leaves it at 41.
    p.melody = scaleMelody (8, 40);
    useFormMarkedFf (p, { { 1, 2 }, { 1, 2 } });
    ASSERT_TRUE (p.generateOrchestration (5));
    const auto& guide = p.parts[16];
    const auto at = [&guide] (int tick)
    {
        const auto it = std::find_if (guide.begin(), guide.end(), [tick] (const Note& n) { return n.start == tick; });
        // -1 stands for no note at exactly that tick and cannot equal an expected velocity.
        return it != guide.end() ? it->velocity : -1;
    };
    // 40 * 1.017 = 40.68 rounds to 41, and the first tick of the piece adds 4.
    EXPECT_EQ (at (0), 41 + 4);
    // The second section starts after one bar, at tick 1920. It gains 8 as a section start and
    // loses 6 in the last bar: 43, above the floor of 30.
    EXPECT_EQ (at (1920), std::max (41 + 8 - 6, 30)); // the last section's start ends in its last bar too
}

TEST_F (GenerationTest, SmallEnsemblesLeaveImportedLayersOutOfTheirSections)
{
    // A string quartet lists only its own parts in every section.
    ImportedPart imported;
    imported.notes = scaleMelody (16).notes;
    // Both styles report part 17 as the layer's place. The difference is in the notes: with style
    // 13 that part ends up empty.
    for (const auto& [style, kept] : { std::pair{ 13, false }, std::pair{ 4, true } })
    {
        p.melody = scaleMelody (16);
        p.style = style;
        p.importedParts = { imported };
        ASSERT_TRUE (p.generateOrchestration (515));
        EXPECT_EQ (p.importedLayerParts, std::vector<int>{ 17 });
        // Kept, the layer joins the contrabassoon's own doubling.
        if (kept)
            EXPECT_GE (p.parts[17].size(), imported.notes.size()) << style;
        else
            EXPECT_TRUE (p.parts[17].empty()) << style;
    }
}

// The first piece comes from generateOrchestration, which adds no undo step, so the single step at
// the end belongs to generatePiece. Its seed from the clock differs from 4141, so the kept version
// and the new one have different sources.
TEST_F (GenerationTest, GeneratePieceKeepsThePreviousPieceAsA)
{
    p.melody = scaleMelody (8);
    ASSERT_TRUE (p.generateOrchestration (4141));
    p.report = "informe anterior";
    const auto parts = p.parts;
    const auto controllers = p.partControllers;
    const auto plan = p.formPlan;
    const auto chords = p.chords;
    const int tempo = p.tempo;
    // Leftovers of the earlier piece: a comparison in progress and two variations with one active.
    // A new piece must clear them, with -1 for no active variation.
    p.abShowingPrevious = true;
    p.variations.resize (2);
    p.variations.active = 1;
    p.activeVariation = 1;

    ASSERT_TRUE (p.generatePiece());
    EXPECT_TRUE (p.abAvailable);
    EXPECT_FALSE (p.abShowingPrevious);
    EXPECT_EQ (p.abPrevious.parts, parts);
    EXPECT_EQ (p.abPrevious.controllers, controllers);
    EXPECT_EQ (p.abPrevious.snapshot.formPlan, plan);
    EXPECT_EQ (p.abPrevious.snapshot.chords, chords);
    EXPECT_EQ (p.abPrevious.snapshot.tempo, tempo);
    EXPECT_EQ (p.abPrevious.report, "informe anterior");
    EXPECT_EQ (p.variations.size(), 0);
    EXPECT_EQ (p.variations.active, -1);
    EXPECT_EQ (p.activeVariation, -1);
    ASSERT_EQ (p.undoHistory.size(), 1u);
    EXPECT_EQ (p.undoHistory.back().description, "generación");
}

// An edited form may change the levels of a melody played whole, but not what has to follow the
// melody itself.
TEST_F (GenerationTest, WholeMelodyTakesAnEditedFormOnlyAtItsOwnLength)
{
    p.melody = scaleMelody (32);
    p.melodiaCompleta = true;
    ASSERT_TRUE (p.generateOrchestration (88));
    const auto own = p.formPlan;
    ASSERT_FALSE (own.sections.empty());

    auto edited = own;
    // Set against what the run must produce. The loop below does the same for metre, tempo, solo
    // part and phrase lengths; 60 even lies past the 45 parts. Only the level is meant to get
    // through.
    edited.literal = false;
    for (auto& s : edited.sections)
    {
        s.meterNum = 3;
        s.meterDen = 8;
        s.tempo = 77;
        s.soloPart = 60;
        s.level = 2;
        s.phraseLengths = { 1, 1 };
    }
    p.formEditActive = true;

    p.formEdit = edited;
    // One bar too many rejects the whole edit, not just the extra bar, so even the changed levels
    // are gone.
    p.formEdit.sections.back().bars += 1; // another length: the melody's own form stays
    ASSERT_TRUE (p.generateOrchestration (88));
    EXPECT_EQ (p.formPlan, own);

    p.formEdit = edited;
    ASSERT_TRUE (p.generateOrchestration (88));
    ASSERT_EQ (p.formPlan.sections.size(), own.sections.size());
    EXPECT_TRUE (p.formPlan.literal);
    EXPECT_EQ (p.formPlan.climaxPosition, own.climaxPosition);
    for (size_t i = 0; i < own.sections.size(); ++i)
    {
        const auto& s = p.formPlan.sections[i];
        EXPECT_EQ (s.level, 2) << i;
        // Metre and tempo return to 0 and the solo part to -1, the values for nothing set, while
        // the phrase lengths come from the melody's own plan.
        EXPECT_EQ (s.meterNum, 0) << i;
        EXPECT_EQ (s.meterDen, 0) << i;
        EXPECT_EQ (s.tempo, 0) << i;
        EXPECT_EQ (s.soloPart, -1) << i;
        EXPECT_EQ (s.phraseLengths, own.sections[i].phraseLengths) << i;
    }
}
