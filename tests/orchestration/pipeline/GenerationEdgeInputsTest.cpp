#include "TestSupport.h"
#include "form/BarMap.h"
#include "orchestration/pipeline/GenerationHelpers.h"
#include "orchestration/pipeline/NoteInvariant.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

namespace
{
Melody probeMelody (int notes, int num, int den, int scale, int root)
{
    Melody m;
    m.timeNum = num;
    m.timeDen = den;
    m.scale = scale;
    m.root = root;
    const int pitches[] = { 60, 62, 64, 65, 67, 69, 71, 72, 70, 68, 66, 63, 61 };
    for (int i = 0; i < notes; ++i)
    {
        Note n;
        n.pitch = pitches[(i * 5) % 13] + (i % 3 == 0 ? 12 : 0);
        n.start = i * 360;
        n.length = (i % 4 == 0) ? 720 : 300;
        n.velocity = 80;
        m.notes.push_back (n);
    }
    const int bar = 480 * num * 4 / den;
    m.bars = (notes * 360 + 720 + bar - 1) / bar;
    return m;
}

class GenerationEdgeInputs : public cantabel::test::MessageLoopTest
{
};
} // namespace

// Odd metres, fixed durations, the whole melody, edited forms with bad values,
// extreme ticks per quarter and pitches: every run must leave sound notes.
TEST_F (GenerationEdgeInputs, EveryStyleKeepsItsNotesSound)
{
    struct Case
    {
        int num, den, scale, root;
        bool whole;
        int fixed;
        bool userForm;
        int texture;
    };
    const Case cases[] = {
        { 4, 4, 0, 0, false, 0, false, -1 },  { 6, 8, 1, 9, false, 30, false, 0 },
        { 3, 4, 5, 2, true, 0, false, 2 },    { 7, 8, 4, 4, false, 0, true, 1 },
        { 5, 4, 10, -1, true, 60, true, -1 }, { 2, 2, 12, 11, false, 90, false, -1 },
    };
    for (int style = 0; style <= 22; ++style)
        for (const auto& c : cases)
        {
            CantabelProcessor p;
            p.generationClock = [] { return (int64_t) 777; };
            p.melody = probeMelody (24, c.num, c.den, c.scale, c.root);
            p.style = style;
            p.melodiaCompleta = c.whole;
            p.duracionFija = c.fixed;
            p.textureTarget = c.texture;
            if (c.userForm)
            {
                FormPlan f;
                for (int i = 0; i < 4; ++i)
                {
                    Section s;
                    s.name = i == 2 ? "A" : (i == 3 ? "Coda" : "B");
                    s.bars = i == 3 ? 1 : 3 + i;
                    s.level = i;
                    s.keyOffset = i * 5 - 7;
                    s.soloPart = i == 1 ? 60 : -1;
                    s.meterNum = i == 2 ? 3 : 0;
                    s.meterDen = i == 2 ? 8 : 0;
                    f.sections.push_back (s);
                }
                p.formEdit = f;
                p.formEditActive = true;
            }
            EXPECT_TRUE (p.generateOrchestration (1000 + style)) << style;
            const auto check = [&p, style] (const char* run)
            {
                ASSERT_EQ (p.parts.size(), 45u) << style << run;
                EXPECT_EQ (noteInvariantViolation (p.parts), "") << style << run;
                EXPECT_FALSE (p.parts[16].empty()) << style << run;
            };
            check ("first");
            // Edge inputs on the same processor.
            p.melody.ppq = style % 3 == 0 ? 96 : (style % 3 == 1 ? 1 : 960);
            p.melody.notes[0].pitch = 0;
            p.melody.notes[1].pitch = 127;
            p.melody.notes[3].start = p.melody.notes[3].start + 7;
            p.melody.notes[2].length = 1;
            p.melody.themes.clear();
            p.bounce.rangos.assign (45, { -1, -1 });
            p.bounce.rangos[11] = { 70, 50 };
            p.bounce.rangos[14] = { 60, 65 };
            ImportedPart imp;
            imp.notes = p.melody.notes;
            imp.notes[0].pitch = 2;
            p.importedParts = { imp, imp };
            if (c.userForm)
                p.formEdit.sections[3].bars = style % 2 == 0 ? 0 : 1;
            p.generateOrchestration (-5 - style);
            check ("edge values");
            // Whole melody with an edited form of the melody's own length, one section empty.
            {
                p.melodiaCompleta = true;
                const auto own = p.formPlan;
                p.formEdit = own;
                if (!p.formEdit.sections.empty())
                {
                    Section empty;
                    empty.bars = 0;
                    empty.soloPart = 99;
                    empty.level = 7;
                    p.formEdit.sections.insert (p.formEdit.sections.begin() + 1, empty);
                }
                p.formEditActive = true;
                p.melody.timeNum = 0;
                p.melody.timeDen = 0;
                p.generateOrchestration (123 + style);
                check ("whole with an empty section");
            }
        }
}

// An edited form with empty sections, over the whole melody: the piece keeps
// the melody's own sections and the bar map, the timeline and the plan agree.
TEST_F (GenerationEdgeInputs, EmptySectionsOfAnEditedFormCountNoBars)
{
    for (const int bars : { 0, -3 })
    {
        CantabelProcessor p;
        p.generationClock = [] { return (int64_t) 777; };
        p.melody = probeMelody (24, 4, 4, 0, 0);
        p.melodiaCompleta = true;
        ASSERT_TRUE (p.generateOrchestration (41));
        const auto own = p.formPlan;
        ASSERT_FALSE (own.sections.empty());

        p.formEdit = own;
        p.formEdit.sections[0].level = own.sections[0].level == 2 ? 0 : 2; // marks the edit as used
        Section empty;
        empty.name = "Vacia";
        empty.bars = bars;
        p.formEdit.sections.insert (p.formEdit.sections.begin() + 1, empty);
        p.formEditActive = true;
        ASSERT_TRUE (p.generateOrchestration (41));

        ASSERT_EQ (p.formPlan.sections.size(), own.sections.size()) << bars;
        EXPECT_EQ (p.formPlan.sections[0].level, p.formEdit.sections[0].level) << bars;
        for (const auto& s : p.formPlan.sections)
            EXPECT_GE (s.bars, 1) << bars;
        const auto map = buildBarMap (p.formPlan, p.melody.ppq, p.melody.timeNum, p.melody.timeDen);
        EXPECT_EQ ((int) map.barStarts.size(), planTotalBars (p.formPlan)) << bars;
        EXPECT_EQ (p.timeline.totalBars, planTotalBars (p.formPlan)) << bars;
        EXPECT_EQ (noteInvariantViolation (p.parts), "") << bars;
    }
}

// A piece holds at most maxPieceBars bars. The melody taken whole counts to
// the end of its last note; a stray note far into a file makes it too long,
// and the run refuses at once, changing nothing.
TEST_F (GenerationEdgeInputs, PiecesPastTheLargestLengthAreRefusedUnchanged)
{
    const int bar = 1920;
    struct Case
    {
        const char* name;
        int64_t lastStart; // of a last note one bar long
        bool whole;
        int formBars; // the user's form in force, 0 none
        bool tooLong;
    };
    const Case cases[] = {
        { "ends on the last bar", (int64_t) (maxPieceBars - 1) * bar, true, 0, false },
        { "a bar more", (int64_t) maxPieceBars * bar, true, 0, true },
        // The end of the last note is what counts, not silence after it.
        { "a stray note at tick 10^8", 100000000, true, 0, true },
        { "the same from a template", 100000000, false, 0, false },
        { "a form of the largest length", 32 * bar, false, maxPieceBars, false },
        { "a form a bar longer", 32 * bar, false, maxPieceBars + 1, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CantabelProcessor p;
        p.generationClock = [] { return (int64_t) 99; };
        p.melody = probeMelody (24, 4, 4, 0, 0);
        p.melody.notes.push_back (Note{ 67, (int32_t) c.lastStart, bar - 120, 80, 0, 0 });
        p.melodiaCompleta = c.whole;
        if (c.formBars > 0)
        {
            p.formEdit.sections = { makeSection ("A", c.formBars - 1, 1, 0), makeSection ("B", 1, 2, 0) };
            p.formEditActive = true;
        }
        EXPECT_EQ (p.pieceTooLong(), c.tooLong);
        if (!c.tooLong)
            continue;
        const auto parts = p.parts;
        const auto plan = p.formPlan;
        const int tempo = p.tempo;
        EXPECT_FALSE (p.generatePiece());
        EXPECT_EQ (p.lastGenerationOutcome, CantabelProcessor::GenerationOutcome::tooLong);
        EXPECT_FALSE (p.generateVariations (4));
        EXPECT_EQ (p.lastGenerationOutcome, CantabelProcessor::GenerationOutcome::tooLong);
        EXPECT_FALSE (p.generateOrchestration (5));
        EXPECT_EQ (p.lastGenerationOutcome, CantabelProcessor::GenerationOutcome::tooLong);
        EXPECT_EQ (p.parts, parts);
        EXPECT_EQ (p.formPlan, plan);
        EXPECT_EQ (p.tempo, tempo);
        EXPECT_TRUE (p.undoHistory.empty());
        EXPECT_EQ (p.variations.size(), 0);
    }
}

// From a template the melody is developed over the form's bars: a stray note
// far into the file costs nothing.
TEST_F (GenerationEdgeInputs, AStrayNoteFarAwayLeavesATemplateFormItsLength)
{
    CantabelProcessor p;
    p.generationClock = [] { return (int64_t) 99; };
    p.melody = probeMelody (24, 4, 4, 0, 0);
    p.melody.notes.push_back (Note{ 67, 100000000, 480, 80, 0, 0 });
    ASSERT_TRUE (p.generatePiece());
    EXPECT_LE (planTotalBars (p.formPlan), 160);
}
