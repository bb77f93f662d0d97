/*
 * Tests the part writer by swapping its steps for small lambdas and reading back the 45 note lists
 * it returns. Most cases go through orchestratePartsWith: the frame sets up a shared
 * PartWriterState, calls the per-chord writers for one chord after another, then runs the passes
 * over the whole piece, and afterStage lets a test look at the state in between. Clipping, tie
 * merging, the range table and the note invariant are also called directly on hand-made data. Two
 * cases run the real steps and the whole processor in each style and look for broken notes.
 */
#include "orchestration/writer/PartWriter.h"
#include "orchestration/OrchestrationFixtures.h"
#include "TestSupport.h"
#include "form/FormFitting.h"
#include "form/FormTemplates.h"
#include "form/SectionRoles.h"
#include "orchestration/writer/BeatsAndTuning.h"
#include "orchestration/development/MelodicDevelopment.h"
#include "orchestration/pipeline/NoteInvariant.h"
#include "orchestration/writer/PitchPlacement.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using cantabel::test::chordOf;
using cantabel::test::noteOf;
using cantabel::test::planOf;
using cantabel::test::scaleMelody;

namespace
{
// One chord per bar of the plan, roots walking round the circle of fifths.
ChordList chordsForPlan (const FormPlan& plan, int ppq = 480)
{
    const BarMap map = buildBarMap (plan, ppq, 4, 4);
    ChordList chords;
    // Each chord takes its bar's start and length, so chord index and bar number agree. Roots
    // climb seven semitones a bar: bars 0, 1, 2 and 3 get pitch classes 0, 7, 2 and 9.
    for (size_t b = 0; b < map.barStarts.size(); ++b)
        chords.push_back (chordOf ((int) (b * 7) % 12, map.barStarts[b], map.barLengths[b]));
    return chords;
}

// Fixes the key at 0 and uses the default percussion map, so that a test varies only the music,
// the style, the plan, the steps and the ranges.
std::vector<NoteList> run (const Melody& m, const ChordList& chords, Style style, const FormPlan& plan,
                           const PartWriterSteps& steps, const PartRanges& ranges = {})
{
    return orchestratePartsWith (m, chords, style, 0, plan, defaultPercussionMap(), ranges, steps);
}

// Steps that only write their name (and the chord index) into a log.
PartWriterSteps loggingSteps (std::vector<std::string>& log)
{
    // The lambdas hold the log by reference, so the caller's vector must outlive the returned
    // steps. Names are kept as plain pointers, which works because string literals live as long as
    // the program.
    PartWriterSteps s;
    // The index tells one writer's calls apart, so a chord that is skipped or visited twice shows
    // up in the log. A pass runs once for the piece and needs no index.
    const auto writer = [&log] (const char* name) {
        return [&log, name] (PartWriterState&, const ChordContext& c)
        { log.push_back (name + std::to_string (c.index)); };
    };
    const auto pass = [&log] (const char* name) { return [&log, name] (PartWriterState&) { log.push_back (name); }; };
    s.strings = writer ("strings");
    s.chorale = writer ("chorale");
    s.piano = writer ("piano");
    s.winds = writer ("winds");
    s.percussionLayers = writer ("percussion");
    s.brass = writer ("brass");
    s.timpaniAndDrums = writer ("timpani");
    s.remainingPercussion = writer ("remaining");
    s.suspensionChains = pass ("chains");
    s.suspensions = pass ("suspensions");
    s.lineCliche = pass ("cliche");
    s.transitionBreath = pass ("breath");
    s.heldDominant = pass ("dominant");
    s.themeVariations = pass ("variations");
    s.choralePassingTones = pass ("passing");
    s.finalChord = pass ("final");
    s.timpaniRepitch = pass ("repitch");
    s.melodyDoublings = pass ("doublings");
    s.counterLines = pass ("counter");
    s.refinement = pass ("refinement");
    return s;
}

// Reduces notes to start and length, so the clipping and merging tests can compare whole lists
// without spelling out pitch, velocity and part.
std::vector<std::pair<int, int>> startsAndLengths (const NoteList& notes)
{
    std::vector<std::pair<int, int>> out;
    for (const auto& n : notes)
        out.emplace_back (n.start, n.length);
    return out;
}
} // namespace

// With either input empty the writer returns early, yet still with the full number of lists, so
// that code indexing by part number, as these tests do, stays in bounds. Not even the set-up stage
// is reported.
TEST (PartWriter, NoMelodyOrNoChordsGive45EmptyListsAndRunNothing)
{
    const FormPlan plan = planOf ({ { 4, 1 } });
    std::vector<std::string> log;
    auto steps = loggingSteps (log);
    int observed = 0;
    steps.afterStage = [&] (const char*, const PartWriterState&) { ++observed; };

    // Each pair leaves out one input and keeps the other usable, so the early return is tested for
    // the melody and for the chords separately.
    for (const auto& [melody, chords] :
         { std::pair{ Melody{}, chordsForPlan (plan) }, std::pair{ scaleMelody (8), ChordList{} } })
    {
        const auto parts = run (melody, chords, 4, plan, steps);
        ASSERT_EQ (parts.size(), 45u);
        for (const auto& p : parts)
            EXPECT_TRUE (p.empty());
    }
    EXPECT_TRUE (log.empty());
    EXPECT_EQ (observed, 0);
    EXPECT_EQ (orchestrateParts (scaleMelody (8), {}, 4, 0, plan, defaultPercussionMap(), {}).size(), 45u);
}

TEST (PartWriter, WritersAndPassesRunInTheirFixedOrder)
{
    const std::vector<std::string> band{ "strings", "piano", "winds", "percussion", "brass", "timpani", "remaining" };
    const std::vector<std::string> noPiano{ "strings", "winds", "percussion", "brass", "timpani", "remaining" };
    const std::vector<std::string> chorale{ "chorale", "winds", "percussion", "brass", "timpani", "remaining" };
    const std::vector<std::string> lines{ "chains", "suspensions", "cliche", "breath", "dominant" };
    const std::vector<std::string> tail{ "final", "repitch", "doublings", "counter", "refinement" };
    struct Case
    {
        Style style;
        std::string planName;
        std::vector<std::string> perChord;
        std::vector<std::string> middle; // between the line passes and the final chord
    };
    // The style picks the per-chord list: style 0 has the chorale in place of strings and piano,
    // and styles 1 and 22 go without the piano. The plan's name switches on the variations pass
    // and style 0 the passing tones; where both apply, the variations come first.
    const Case cases[] = {
        { 4, "Forma", band, {} },
        { 2, "Forma", band, {} },
        { 21, "Forma", band, {} },
        { 1, "Forma", noPiano, {} },
        { 22, "Forma", noPiano, {} },
        { 0, "Forma", chorale, { "passing" } },
        { 13, "Tema y variaciones (4)", band, { "variations" } },
        { 0, "Tema y variaciones", chorale, { "variations", "passing" } },
        { 13, "Un Tema y variaciones", band, {} }, // the name must start with it
    };
    const FormPlan shape = planOf ({ { 2, 1 } });
    for (const auto& c : cases)
    {
        FormPlan plan = shape;
        plan.name = c.planName;
        std::vector<std::string> log;
        run (scaleMelody (8), chordsForPlan (plan), c.style, plan, loggingSteps (log));
        std::vector<std::string> expected;
        // The chord is the outer loop: the writers finish chord 0 before the first of them sees
        // chord 1, giving strings0, piano0 and so on to remaining0, then strings1. The passes
        // follow once, after the last chord.
        for (int chord = 0; chord < 2; ++chord)
            for (const auto& w : c.perChord)
                expected.push_back (w + std::to_string (chord));
        expected.insert (expected.end(), lines.begin(), lines.end());
        expected.insert (expected.end(), c.middle.begin(), c.middle.end());
        expected.insert (expected.end(), tail.begin(), tail.end());
        EXPECT_EQ (log, expected) << c.style << " " << c.planName;
    }
}

TEST (PartWriter, AFourBeatFigureIsClippedToItsChord)
{
    // Two chords of 960 ticks; the writer lays a bar-long figure under each.
    const ChordList chords{ chordOf (0, 0, 960), chordOf (7, 960, 960) };
    PartWriterSteps steps;
    steps.strings = [] (PartWriterState& s, const ChordContext& c)
    {
        // The notes start 0, 480, 960 and 1440 ticks into a chord that is only 960 long, so the
        // last two are dropped. Left in, those of the first chord would double the second chord's
        // notes at 960 and 1440.
        for (int i = 0; i < 4; ++i)
            writeNote (s, 11, 72, c.start + i * 480, 480, 80);
        // Starts inside the chord but runs over its end: 720 + 420 = 1140, so 180 ticks are cut
        // and 240 remain.
        writeNote (s, 12, 67, c.start + 720, 420, 80);
        writeNote (s, 16, 90, c.start, 5000, 80); // the melody guide is never clipped
    };
    const auto parts = run (scaleMelody (4), chords, 4, planOf ({ { 1, 1 } }), steps);
    using Spans = std::vector<std::pair<int, int>>;
    EXPECT_EQ (startsAndLengths (parts[11]), (Spans{ { 0, 480 }, { 480, 480 }, { 960, 480 }, { 1440, 480 } }));
    EXPECT_EQ (startsAndLengths (parts[12]), (Spans{ { 720, 240 }, { 1680, 240 } }));
    // Part 16 already holds the four notes of the melody line before the writers run, so the two
    // guide notes land at indexes 4 and 5.
    ASSERT_EQ (parts[16].size(), 6u);
    EXPECT_EQ (parts[16][4].length, 5000);
    EXPECT_EQ (parts[16][5].length, 5000);
}

TEST (PartWriter, ClippingTouchesOnlyTheNotesOfTheChord)
{
    std::vector<NoteList> parts (45);
    parts[3] = { noteOf (50, 0, 5000, 3), noteOf (52, 100, 2000, 3), noteOf (53, 960, 10, 3), noteOf (55, 959, 480, 3),
                 noteOf (57, -100, 480, 3) };
    parts[16] = { noteOf (70, 100, 2000, 16) };
    std::vector<size_t> counts (45, 0);
    // The count is the number of notes the part had before the chord, so index 0 keeps its 5000
    // ticks and the other four are measured against the end at 960. The note from 100 is cut to
    // 860, the one starting at 960 goes, the one from 959 keeps a single tick, and the one from
    // -100 ends at 380 and stays whole.
    counts[3] = 1;
    clipChordNotes (parts, counts, 960);
    using Spans = std::vector<std::pair<int, int>>;
    EXPECT_EQ (startsAndLengths (parts[3]), (Spans{ { 0, 5000 }, { 100, 860 }, { 959, 1 }, { -100, 480 } }));
    // The count for this part is 0, so the note would be cut to 860 if part 16 were not exempt.
    EXPECT_EQ (parts[16][0].length, 2000);
    // Counts beyond a list, or missing, clip nothing and read nothing out of bounds.
    std::vector<size_t> large (45, 99);
    // An end of 0 would drop three of the four remaining notes if they counted as the chord's, so
    // the unchanged size shows they were left alone.
    clipChordNotes (parts, large, 0);
    EXPECT_EQ (parts[3].size(), 4u);
    clipChordNotes (parts, {}, 0);
    EXPECT_EQ (parts[3].size(), 4u);
}

TEST (PartWriter, AWriterThatRaisesItsCountKeepsItsNoteAcrossChords)
{
    const ChordList chords{ chordOf (0, 0, 960), chordOf (7, 960, 960), chordOf (0, 1920, 960) };
    for (bool raise : { false, true })
    {
        PartWriterSteps steps;
        steps.winds = [raise] (PartWriterState& s, const ChordContext& c)
        {
            // Only the first chord writes; otherwise each chord would add a note and the
            // single-note check below would fail.
            if (c.index != 0)
                return;
            writeNote (s, 4, 55, 0, 2880, 70);
            // Moves the chord's starting count past the new note, so the clipping that follows
            // takes it for an older one. Without this, its 2880 ticks, three chords long, are cut
            // to the first chord's 960.
            if (raise)
                s.chordNoteCounts[4] = s.parts[4].size();
        };
        const auto parts = run (scaleMelody (4), chords, 1, planOf ({ { 2, 1 } }), steps);
        ASSERT_EQ (parts[4].size(), 1u);
        EXPECT_EQ (parts[4][0].length, raise ? 2880 : 960);
    }
}

TEST (PartWriter, TouchingBassNotesMergeOnlyUnderChordsWithABass)
{
    ChordList chords{ chordOf (0, 0, 960), chordOf (0, 960, 960), chordOf (0, 1920, 960), chordOf (5, 2880, 960),
                      chordOf (5, 3840, 960) };
    // A pedal on the first three chords, neither pedal nor bass on the fourth and a slash bass on
    // the fifth: these are the cases that decide whether a repeated note may be tied.
    chords[0].pedal = 0;
    chords[1].pedal = 0;
    chords[2].pedal = 0;
    chords[4].bass = 9;
    // The four notes at pitch 36 touch end to end, so only the chord over the last one can keep it
    // apart. The two at 41 lie inside one chord, from 3840 to 4800.
    NoteList part{ noteOf (36, 0, 960, 15),    noteOf (36, 960, 960, 15),  noteOf (36, 1920, 960, 15),
                   noteOf (36, 2880, 960, 15), noteOf (41, 3840, 480, 15), noteOf (41, 4320, 480, 15) };
    mergeTiedNotes (part, chords);
    using Spans = std::vector<std::pair<int, int>>;
    // Three under the pedal become one; the chord without a bass stops the tie;
    // both notes under the slash chord merge.
    EXPECT_EQ (startsAndLengths (part), (Spans{ { 0, 2880 }, { 2880, 960 }, { 3840, 960 } }));

    // A gap of 60 ticks, from 900 to 960, separates the first two notes and a change of pitch the
    // last two, so the pedal over these chords is not enough to join them.
    NoteList gap{ noteOf (36, 0, 900, 15), noteOf (36, 960, 960, 15), noteOf (38, 1920, 960, 15) };
    mergeTiedNotes (gap, chords);
    EXPECT_EQ (gap.size(), 3u);

    // Through the frame: parts 15, 14 and 17 are merged, part 13 is not.
    PartWriterSteps steps;
    steps.strings = [] (PartWriterState& s, const ChordContext& c)
    {
        // The same chord-long note goes to four parts, so a difference in the result can come only
        // from the part number: where ties are merged, two notes of 1920 become one of 3840.
        for (int p : { 13, 14, 15, 17 })
            writeNote (s, p, 40, c.start, c.length, 80);
    };
    ChordList pedals{ chordOf (0, 0, 1920), chordOf (0, 1920, 1920) };
    pedals[0].pedal = 4;
    pedals[1].pedal = 4;
    const auto parts = run (scaleMelody (4), pedals, 4, planOf ({ { 2, 1 } }), steps);
    EXPECT_EQ (parts[13].size(), 2u);
    for (int p : { 14, 15, 17 })
    {
        ASSERT_EQ (parts[(size_t) p].size(), 1u) << p;
        EXPECT_EQ (parts[(size_t) p][0].length, 3840);
    }
}

TEST (PartWriter, RangeTableTakesTheUsersSetBoundsInOrder)
{
    const auto catalogue = partCatalogue();
    PartRanges user (45, { -1, -1 });
    // Rows 0 to 3 cover the cases: bounds in the wrong order are swapped, -1 is an unset bound and
    // takes the catalogue's value, -5 counts as unset too, and 300 is capped at 127.
    user[0] = { 70, 50 };
    user[1] = { -1, 60 };
    user[2] = { 40, -1 };
    user[3] = { -5, 300 };
    const auto table = partRangeTable (user);
    ASSERT_EQ (table.size(), catalogue.size());
    EXPECT_EQ (table[0], (PartRange{ 50, 70 }));
    EXPECT_EQ (table[1], (PartRange{ catalogue[1].lowNote, 60 }));
    EXPECT_EQ (table[2], (PartRange{ 40, catalogue[2].highNote }));
    EXPECT_EQ (table[3], (PartRange{ catalogue[3].lowNote, 127 }));
    EXPECT_EQ (table[44], (PartRange{ catalogue[44].lowNote, catalogue[44].highNote }));
    // A short or empty list leaves the other rows to the catalogue.
    const auto fromShort = partRangeTable ({ { 30, 20 } });
    // The table keeps its full length although only one row came in, and that row still has its
    // bounds put in order.
    ASSERT_EQ (fromShort.size(), 45u);
    EXPECT_EQ (fromShort[0], (PartRange{ 20, 30 }));
    EXPECT_EQ (fromShort[9], (PartRange{ catalogue[9].lowNote, catalogue[9].highNote }));
}

TEST (PartWriter, SetUpAndChordContextAsTheWritersSeeThem)
{
    // Sections of 2, 4 and 2 bars at levels 0, 2 and 1; a half-bar chord in bar 3.
    FormPlan plan = planOf ({ { 2, 0 }, { 4, 2 }, { 2, 1 } });
    // With key 2 the middle section's tonic becomes (2 + 7) % 12 = 9, which sets it apart in the
    // tonic list below.
    plan.sections[1].keyOffset = 7;
    ChordList chords = chordsForPlan (plan);
    // Splits bar 3, which starts at 5760: the first chord now ends at 6720 and the inserted one
    // runs on to 7680. With nine chords over eight bars, chord index and bar number differ from
    // the inserted chord on.
    chords[3].length = 960;
    chords.insert (chords.begin() + 4, chordOf (2, 3 * 1920 + 960, 960));
    PercussionMap map = defaultPercussionMap();
    map.notes[0][1] = map.notes[0][0]; // a repeated note the set-up must repair
    map.notes[2][0] = 200;

    PartWriterState seen;
    std::vector<ChordContext> contexts;
    PartWriterSteps steps;
    steps.strings = [&] (PartWriterState&, const ChordContext& c) { contexts.push_back (c); };
    // Copies the state at the set-up stage, before writers and passes change it. Keeping a
    // reference instead would show whatever the later steps had made of it.
    steps.afterStage = [&] (const char* stage, const PartWriterState& s)
    {
        if (std::string (stage) == "set-up")
            seen = s;
    };
    const Melody melody = scaleMelody (12);
    orchestratePartsWith (melody, chords, 1, 2, plan, map, {}, steps);

    EXPECT_EQ (seen.percussion, repairPercussionMap (map));
    EXPECT_EQ (seen.timpani, timpaniTuning (2));
    // The state holds the plan as liftFinalChorusKey returns it, so the melody development below
    // has to be given seen.plan rather than the plan passed in.
    EXPECT_EQ (seen.plan, liftFinalChorusKey (plan, melody, 1));
    EXPECT_EQ (seen.barMap, buildBarMap (plan, 480, 4, 4));
    EXPECT_EQ (seen.voicings.size(), chords.size());
    EXPECT_EQ (seen.chorale.previousChord, initChord());
    // Part 16 is the developed line, every note of it in part 16.
    NoteList line = developMelody (melody, seen.plan, seen.barMap, 2, 1);
    // The comparison covers whole notes, part number included, so the expected copy needs the same
    // number before the lists can match.
    for (auto& n : line)
        n.part = 16;
    ASSERT_FALSE (line.empty());
    EXPECT_EQ (seen.parts[16], line);
    // Classical style: the local tonic of each chord's section.
    const std::vector<int> tonics{ 2, 2, 9, 9, 9, 9, 9, 2, 2 };
    EXPECT_EQ (seen.tonics, tonics);

    ASSERT_EQ (contexts.size(), chords.size());
    struct Expected
    {
        int bar, section, level;
        bool edge, barStart;
        int end;
    };
    // The two chords of bar 3 differ only in barStart and end. Bar, section and level are those of
    // the bar the chord starts in.
    const Expected expected[] = {
        { 0, 0, 0, true, true, 1920 },  { 1, 0, 0, true, true, 3840 },  { 2, 1, 2, true, true, 5760 },
        { 3, 1, 2, true, true, 6720 },  { 3, 1, 2, true, false, 7680 }, { 4, 1, 2, true, true, 9600 },
        { 5, 1, 2, true, true, 11520 }, { 6, 2, 1, true, true, 13440 }, { 7, 2, 1, true, true, 15360 },
    };
    for (size_t i = 0; i < contexts.size(); ++i)
    {
        const auto& c = contexts[i];
        const auto& e = expected[i];
        EXPECT_EQ (c.index, i);
        EXPECT_EQ (c.bar, e.bar) << i;
        EXPECT_EQ (c.section, e.section) << i;
        EXPECT_EQ (c.level, e.level) << i;
        EXPECT_EQ (c.loud, e.level == 2) << i;
        EXPECT_EQ (c.edge, e.edge) << i;
        EXPECT_EQ (c.barStart, e.barStart) << i;
        EXPECT_EQ (c.end, e.end) << i;
        // The low pitch class follows the voiced bass while the root follows the chord symbol, so
        // under an inversion the two need not agree.
        EXPECT_EQ (c.lowPc, pitchClassOf (seen.voicings[i].bass)) << i;
        EXPECT_EQ (c.tones.root, pitchClassOf (chords[i].root)) << i;
    }

    // Outside the classical styles and the fugue there is no tonic list.
    steps.strings = {};
    // With no strings writer this run leaves the recorded contexts alone, while afterStage still
    // replaces seen with the new state.
    orchestratePartsWith (melody, chords, 4, 2, plan, map, {}, steps);
    EXPECT_TRUE (seen.tonics.empty());
}

TEST (PartWriter, ChordsAreVoicedWithTheStylesFlags)
{
    FormPlan plan = planOf ({ { 4, 1 }, { 4, 2 } });
    plan.sections[1].keyOffset = 5;
    // Each chord a planned dominant a fifth above the one before: the
    // cadence rules have work to do.
    ChordList chords = chordsForPlan (plan);
    for (auto& c : chords)
        c.planned = c.dominant = true;
    const Melody melody = scaleMelody (32);
    struct Case
    {
        Style style;
        bool resolve;
    };
    // Cadence rules stay off in the chorale, film, trailer and band styles.
    const Case cases[] = { { 0, false }, { 1, true },  { 2, true },   { 4, false },  { 5, false },  { 8, false },
                           { 9, true },  { 13, true }, { 15, false }, { 18, false }, { 21, false }, { 22, true } };
    bool flagMatters = false;
    for (const auto& c : cases)
    {
        PartWriterState seen;
        PartWriterSteps steps;
        steps.afterStage = [&] (const char* stage, const PartWriterState& s)
        {
            if (std::string (stage) == "set-up")
                seen = s;
        };
        orchestratePartsWith (melody, chords, c.style, 0, plan, defaultPercussionMap(), {}, steps);
        // Voices the same chords again over the part 16 line and the tonics that the set-up really
        // used, so that the resolve flag is the only thing left open.
        const auto voiced = [&] (bool resolve)
        { return voiceChords (chords, seen.parts[16], c.style != 0, c.style == 4, seen.tonics, resolve); };
        EXPECT_EQ (seen.voicings, voiced (c.resolve)) << c.style;
        // One style where the two settings give different voicings is enough to prove that the
        // flag has an effect on these chords.
        flagMatters = flagMatters || voiced (true) != voiced (false);
    }
    EXPECT_TRUE (flagMatters); // else the table above would test nothing
}

TEST (PartWriter, EveryStageKeepsTheNoteInvariant)
{
    for (Style style = 0; style < styleCount; ++style)
    {
        const FormPlan plan = fitFormToBars (templateForStyleAt (style, 0), 24);
        PartWriterSteps steps = defaultPartWriterSteps();
        std::vector<std::string> stages;
        // Checking after each stage names the stage that broke a note. A look at the finished
        // parts alone would also miss a bad note that a later stage removes.
        steps.afterStage = [&] (const char* stage, const PartWriterState& s)
        {
            stages.push_back (stage);
            EXPECT_EQ (noteInvariantViolation (s.parts), "") << "style " << style << " after " << stage;
        };
        const auto parts = run (scaleMelody (16), chordsForPlan (plan), style, plan, steps);
        EXPECT_EQ (noteInvariantViolation (parts), "") << style;
        ASSERT_FALSE (stages.empty());
        EXPECT_EQ (stages.front(), "set-up");
        EXPECT_EQ (stages.back(), "refinement");
    }
}

TEST (NoteInvariant, ReportsTheFirstBrokenNote)
{
    struct Case
    {
        Note note;
        std::string expected;
    };
    // The first three rows sit on the allowed edges: pitch 0 and 127, length 1, start 0. The
    // others step just past an edge, or carry a part number that differs from the list they stand
    // in.
    const Case cases[] = {
        { noteOf (60, 0, 480, 2), "" },
        { noteOf (0, 0, 1, 2), "" },
        { noteOf (127, 5, 1, 2), "" },
        { noteOf (-1, 0, 480, 2), "part 2 note 1: pitch -1" },
        { noteOf (128, 0, 480, 2), "part 2 note 1: pitch 128" },
        { noteOf (60, 0, 0, 2), "part 2 note 1: length 0" },
        { noteOf (60, -1, 480, 2), "part 2 note 1: start -1" },
        { noteOf (60, 0, 480, 3), "part 2 note 1: part 3" },
    };
    for (const auto& c : cases)
    {
        std::vector<NoteList> parts (4);
        // A good note stands first, so the report must name note 1 and not just the start of the
        // list.
        parts[2] = { noteOf (60, 0, 480, 2), c.note };
        EXPECT_EQ (noteInvariantViolation (parts), c.expected);
    }
    // 0 and 128 lie just outside the range 1 to 127; in MIDI a note-on with velocity 0 means
    // note-off. This form of the check takes a single list and the part number it should have.
    for (int velocity : { 0, 128, -5 })
    {
        NoteList notes{ noteOf (60, 0, 480, 7) };
        notes[0].velocity = velocity;
        EXPECT_EQ (noteInvariantViolation (notes, 7), "part 7 note 0: velocity " + std::to_string (velocity));
    }
}

// The processor is a member, so it is built after the message-loop base and destroyed before it.
class PartWriterGeneration : public cantabel::test::MessageLoopTest
{
protected:
    void SetUp() override
    {
        // Returns the same time on each call, so nothing taken from this clock varies between
        // runs.
        p.generationClock = [] { return (int64_t) 424242; };
    }
    CantabelProcessor p;
};

TEST_F (PartWriterGeneration, AWholeGenerationKeepsTheNoteInvariant)
{
    p.melody = scaleMelody (16);
    // One processor goes through the styles, so each generation starts with the parts and chords
    // the previous one left behind.
    for (Style style = 0; style < styleCount; ++style)
    {
        p.style = style;
        ASSERT_TRUE (p.generateOrchestration (1000 + style)) << style;
        // Asserted rather than expected, because part 16 is indexed below.
        ASSERT_EQ (p.parts.size(), 45u);
        EXPECT_EQ (noteInvariantViolation (p.parts), "") << style;
        EXPECT_FALSE (p.chords.empty()) << style;
        EXPECT_FALSE (p.parts[16].empty()) << style;
    }
}
