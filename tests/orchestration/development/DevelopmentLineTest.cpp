/*
 * Checks developMelody on small melodies and plans built by hand, without a processor or a file.
 * Most tests go through lineFor, which derives the bar map from the same plan and the melody's own
 * metre, and then through expectSoundLine, which holds the limits common to the developed lines.
 * On top of those limits, single tests fix literal forms, silent introductions, the effect of the
 * seed, the chorus span and blue notes, and one pins the output as a hash.
 */
#include "form/BarMap.h"
#include "form/FormTemplates.h"
#include "model/libbase/PartCatalogue.h"
#include "orchestration/OrchestrationFixtures.h"
#include "orchestration/development/MelodicDevelopment.h"
#include "orchestration/development/PhraseTreatments.h"

#include <gtest/gtest.h>

using cantabel::test::scaleMelody;

namespace
{
// The seed comes before the name here, the reverse of namedPlan, so that most tests can leave the
// name out.
FormPlan planOf (std::initializer_list<std::pair<const char*, int>> sections, int seed = 5, const char* name = "Prueba")
{
    return cantabel::test::namedPlan (sections, name, seed);
}

// Style comes before key here, while developMelody takes key before style.
NoteList lineFor (const Melody& melody, const FormPlan& plan, int style = 1, int key = 0)
{
    return developMelody (melody, plan, buildBarMap (plan, melody.ppq, melody.timeNum, melody.timeDen), key, style);
}

// An eight-bar tune in C major with a rhythm of its own.
Melody tune()
{
    Melody m;
    const int pitches[] = { 64, 62, 60, 62, 64, 64, 64, 62, 62, 62, 64, 67, 67, 64, 62, 60 };
    for (int i = 0; i < 16; ++i)
    {
        Note n;
        n.pitch = pitches[i];
        // Notes 1, 4, 7, 10 and 13 start 240 ticks late: note 1 starts at 1200 instead of 960.
        // Even these end 940 ticks after their half-note position, so no note overlaps the next.
        n.start = i * 960 + (i % 3 == 1 ? 240 : 0);
        n.length = 700;
        n.velocity = 80 + i;
        m.notes.push_back (n);
    }
    m.bars = 8;
    return m;
}

// An empty line passes, so a test that needs notes has to ask for them itself. Starts may be equal
// but may not go backwards.
void expectSoundLine (const NoteList& line)
{
    for (size_t i = 0; i < line.size(); ++i)
    {
        const auto& n = line[i];
        EXPECT_EQ (n.part, melodyGuidePart);
        EXPECT_GE (n.pitch, 36);
        EXPECT_LE (n.pitch, 96);
        EXPECT_GE (n.length, 1);
        EXPECT_GE (n.velocity, 1);
        EXPECT_LE (n.velocity, 127);
        if (i > 0)
            EXPECT_LE (line[i - 1].start, n.start);
    }
}
} // namespace

TEST (DevelopmentLine, LiteralFormsKeepTheMelody)
{
    auto m = tune();
    // The swap puts the note of tick 4800 first and that of tick 0 sixth. The checks on line[0]
    // and line[5] therefore prove that the result is sorted by start, and the velocity of 0 has to
    // come out as at least 1.
    std::swap (m.notes[0], m.notes[5]);
    m.notes[3].velocity = 0;
    auto plan = planOf ({ { "A", 8 } });
    plan.literal = true;
    for (int style : { 0, 4, 13, 17 })
    {
        const auto line = lineFor (m, plan, style);
        ASSERT_EQ (line.size(), m.notes.size());
        EXPECT_EQ (line[0].start, 0);
        EXPECT_EQ (line[5].start, 5 * 960);
        expectSoundLine (line);
    }
    EXPECT_TRUE (lineFor (Melody{}, plan).empty());
}

TEST (DevelopmentLine, IntroductionsStaySilentAndSectionsFill)
{
    const auto plan = planOf ({ { "Intro", 4 }, { "A", 8 }, { "B", 8 }, { "Desarrollo", 8 }, { "A", 8 } });
    const auto line = lineFor (tune(), plan);
    ASSERT_FALSE (line.empty());
    EXPECT_GE (line.front().start, 4 * 1920);
    const auto map = buildBarMap (plan, 480, 4, 4);
    // Section 0 is the four-bar introduction, so both the loop and the bar count start after it.
    int bar = 4;
    for (size_t i = 1; i < plan.sections.size(); ++i)
    {
        const int from = barStartTick (map, bar);
        bar += plan.sections[i].bars;
        const int to = barStartTick (map, bar);
        EXPECT_TRUE (
            std::any_of (line.begin(), line.end(), [&] (const Note& n) { return n.start >= from && n.start < to; }))
            << plan.sections[i].name;
    }
    expectSoundLine (line);
}

TEST (DevelopmentLine, SeedsRepeatAndDiffer)
{
    const auto a = planOf ({ { "A", 8 }, { "Desarrollo", 16 }, { "B", 8 }, { "Coda", 4 } }, 1234);
    const auto first = lineFor (tune(), a);
    EXPECT_EQ (lineFor (tune(), a), first);
    bool differs = false;
    // The last seed is the lowest int, written as a subtraction because 2147483648 does not fit in
    // an int. Its sign cannot be flipped without overflow, which makes it a hard case for seed
    // arithmetic.
    for (int seed : { 1, 99, -7, -2147483647 - 1 })
    {
        auto b = a;
        b.seed = seed;
        const auto other = lineFor (tune(), b);
        expectSoundLine (other);
        differs = differs || other != first;
    }
    EXPECT_TRUE (differs);

    // The developed sections are more than a bar-by-bar copy of the melody.
    const auto developed = lineFor (tune(), planOf ({ { "A", 8 }, { "Desarrollo", 8 } }, 3));
    NoteList copy;
    for (int half = 0; half < 2; ++half)
        for (auto n : tune().notes)
        {
            n.start += half * 8 * 1920;
            copy.push_back (n);
        }
    EXPECT_NE (developed, copy);
}

TEST (DevelopmentLine, PinnedLine)
{
    // A regression value: any change to the development shows here first.
    const auto line = lineFor (tune(), planOf ({ { "A", 8 }, { "Desarrollo", 8 }, { "A", 8 } }, 42), 1, 2);
    // Each value is mixed into the result of those before it, so moving a note changes the hash as
    // surely as altering one. The cast gives negative values a fixed 32-bit pattern, and unsigned
    // overflow wraps by definition. The part number is not mixed in.
    uint64_t hash = 1469598103934665603ULL;
    for (const auto& n : line)
        for (int v : { n.pitch, n.start, n.length, n.velocity })
            hash = (hash ^ (uint32_t) v) * 1099511628211ULL;
    EXPECT_EQ (line.size(), 64u);
    EXPECT_EQ (hash, 8430686957470050797ULL);
}

TEST (DevelopmentLine, SongChorusIsLiftedWithinTheSpan)
{
    auto m = tune();
    NoteList chorus;
    for (int i = 0; i < 8; ++i)
    {
        Note n;
        n.pitch = 60 + (i % 4) * 2;
        n.start = i * 960;
        n.length = 900;
        chorus.push_back (n);
    }
    m.themes = { chorus };
    m.scale = 0;
    const auto plan = planOf ({ { "Estrofa", 8 }, { "Estribillo", 8 }, { "Estrofa", 8 }, { "Estribillo", 8 } });
    for (int style : { 16, 19 })
    {
        const auto line = lineFor (m, plan, style);
        expectSoundLine (line);
        // The span is measured over the whole line, verses and choruses together. With the two
        // semitones of tolerance the limit is 18 for style 19 and 26 for style 16.
        const int span = style == 19 ? 16 : 24;
        EXPECT_LE (highestPitch (line) - lowestPitch (line), span + 2) << style;
    }
}

TEST (DevelopmentLine, BadInputsGiveASoundLine)
{
    const auto m = tune();
    EXPECT_TRUE (lineFor (m, FormPlan{}).empty());
    auto zero = planOf ({ { "A", 0 }, { "B", 0 } });
    expectSoundLine (lineFor (m, zero));
    // These names are an empty one, a variation number too large for any built-in integer, a
    // reprise with no exposition before it, and a lower-case word. The variations form name
    // matters because "V" names restate the theme only in such a form.
    const auto odd = planOf ({ { "", 4 }, { "v99999999999999999999", 4 }, { "Recap", 2 }, { "retransit", 1 } }, -3,
                             "Tema y variaciones 40");
    expectSoundLine (lineFor (m, odd));
    auto noPpq = m;
    noPpq.ppq = 0;
    // Called directly, because lineFor would build a bar map from the plan. Here the map is empty,
    // the resolution is 0 and the key is negative, all at once.
    expectSoundLine (developMelody (noPpq, planOf ({ { "A", 4 } }), BarMap{}, -14, 3));
    for (int style = 0; style < 23; ++style)
        for (const auto& plan : templatesForStyle (style))
        {
            auto p = plan;
            // The seeds run from 0 down to -21494, so nearly every template is also tried with a
            // negative seed.
            p.seed = -style * 977;
            expectSoundLine (lineFor (m, p, style, 11));
        }
}

TEST (DevelopmentLine, ABluesStatesTheTuneBeforeItsBlueNotes)
{
    // Four bars in C with the major seventh on the downbeats of bars 1 and 3.
    Melody m;
    const int pitches[] = { 71, 72, 74, 72, 71, 69, 67, 72 };
    for (int i = 0; i < 8; ++i)
        m.notes.push_back (cantabel::test::noteOf (pitches[i], i * 960, 900, 0));
    m.bars = 4;
    const auto plan = planOf ({ { "Tema", 12 }, { "Tema", 12 } }, 3, "Blues de 12 compases 72");
    const auto line = lineFor (m, plan, 18);
    expectSoundLine (line);
    // Returns -1 when no note starts exactly on the tick, which none of the expected pitches can
    // match.
    const auto at = [&line] (int tick)
    {
        for (const auto& n : line)
            if (n.start == tick)
                return n.pitch;
        return -1;
    };
    // The first chorus plays the tune as written; the second bends B to B flat
    // over the tonic's dominant seventh.
    EXPECT_EQ (at (0), 71);
    // The four-bar tune is played three times in a twelve-bar chorus, so bar 8 is again its first
    // bar and must still give 71. Bar 12 opens the second chorus, where the same note drops one
    // semitone to 70.
    EXPECT_EQ (at (8 * 1920), 71);
    EXPECT_EQ (at (12 * 1920), 70);
}
