/*
 * Checks how a form plan is derived from a finished melody. The melody is split into phrases at
 * bar lines, similar phrases get the same group, and the groups become named sections with levels
 * and a climax. The last cases test the parts beneath: the one-voice line, the slot grid sampled
 * from it and the similarity of two grids. Unlike a fitted template, the resulting plan is
 * literal, and its bars must add up to the melody's own bar count. The helpers write melodies bar
 * by bar and reduce phrases and plans to short values that compare easily.
 */
#include "form/FormFromMelody.h"
#include "form/SectionTimeline.h"

#include <gtest/gtest.h>

namespace
{
Note noteAt (int pitch, int start, int length)
{
    Note n;
    n.pitch = pitch;
    n.start = start;
    n.length = length;
    return n;
}

// A bar is a list of (pitch, eighths); pitch -1 is a rest.
using Bar = std::vector<std::pair<int, int>>;

// Each bar starts on its own bar line whatever the one before it holds: a short bar leaves a gap
// and an overfull one overlaps the next. With firstBar above 0 the melody begins after that many
// empty bars.
Melody melodyOfBars (const std::vector<Bar>& bars, int num = 4, int den = 4, int firstBar = 0, int root = 0,
                     int scale = 0)
{
    Melody m;
    m.timeNum = num;
    m.timeDen = den;
    m.root = root;
    m.scale = scale;
    const int barTicks = 480 * 4 * num / den;
    for (size_t b = 0; b < bars.size(); ++b)
    {
        // An eighth is 240 ticks, so eight of them fill a 4/4 bar of 1920 and six a 6/8 bar of
        // 1440.
        int tick = (firstBar + (int) b) * barTicks;
        for (const auto& [pitch, eighths] : bars[b])
        {
            if (pitch >= 0)
                m.notes.push_back (noteAt (pitch, tick, eighths * 240));
            // Rests advance the position as well, though they add no note.
            tick += eighths * 240;
        }
    }
    return m;
}

// Three four-bar phrases of clearly different rhythm and contour, each
// ending with a beat of rest.
const std::vector<Bar> phraseA{ { { 60, 2 }, { 62, 2 }, { 64, 2 }, { 65, 2 } },
                                { { 67, 2 }, { 69, 2 }, { 67, 2 }, { 65, 2 } },
                                { { 64, 2 }, { 62, 2 }, { 60, 2 }, { 62, 2 } },
                                { { 60, 6 }, { -1, 2 } } };
const std::vector<Bar> phraseB{ { { 72, 4 }, { 67, 4 } },
                                { { 69, 1 }, { 71, 1 }, { 72, 1 }, { 74, 1 }, { 76, 4 } },
                                { { 74, 4 }, { 72, 4 } },
                                { { 71, 6 }, { -1, 2 } } };
const std::vector<Bar> phraseC{ { { 64, 3 }, { 65, 1 }, { 67, 3 }, { 69, 1 } },
                                { { 71, 3 }, { 72, 1 }, { 74, 4 } },
                                { { 72, 3 }, { 71, 1 }, { 69, 3 }, { 67, 1 } },
                                { { 65, 6 }, { -1, 2 } } };

std::vector<Bar> concat (std::initializer_list<std::vector<Bar>> parts)
{
    std::vector<Bar> out;
    for (const auto& p : parts)
        out.insert (out.end(), p.begin(), p.end());
    return out;
}

// Reduces phrases to pairs of first bar and end bar. The end is exclusive, so { 0, 4 } covers bars
// 0 to 3.
std::vector<std::pair<int, int>> phraseBars (const std::vector<MelodyPhrase>& phrases)
{
    std::vector<std::pair<int, int>> out;
    for (const auto& p : phrases)
        out.emplace_back (p.firstBar, p.endBar);
    return out;
}

// Sixteen bars of quarter notes; a beat of rest ends every fourth bar when asked.
Melody sixteenQuarterBars (bool restsAtPhraseEnds)
{
    const std::vector<std::vector<int>> bars{
        { 60, 62, 64, 65 }, { 67, 69, 67, 65 }, { 64, 62, 60, 62 }, { 60, 60, 60, 60 },
        { 72, 71, 69, 67 }, { 65, 64, 62, 60 }, { 71, 72, 74, 72 }, { 71, 69, 67, 67 },
        { 60, 62, 64, 65 }, { 67, 69, 67, 65 }, { 64, 62, 60, 62 }, { 60, 60, 60, 60 },
        { 64, 64, 69, 69 }, { 71, 71, 72, 72 }, { 74, 72, 71, 69 }, { 67, 67, 67, 67 },
    };
    std::vector<Bar> out;
    for (size_t b = 0; b < bars.size(); ++b)
    {
        Bar bar;
        // Only the fourth beat of bars 3, 7, 11 and 15, counted from 0, becomes a rest. The other
        // notes are the same in both versions, so a different split can come only from the rests.
        for (size_t k = 0; k < 4; ++k)
            bar.emplace_back (restsAtPhraseEnds && b % 4 == 3 && k == 3 ? -1 : bars[b][k], 2);
        out.push_back (bar);
    }
    return melodyOfBars (out);
}

int32_t planBars (const FormPlan& plan)
{
    int32_t sum = 0;
    for (const auto& s : plan.sections)
        sum += s.bars;
    return sum;
}

// Writes each section as name, bars and level, for example "A 4 L0; ", with the separator after
// the last one too. Expected strings therefore end in a space.
std::string describe (const FormPlan& plan)
{
    std::string out;
    for (const auto& s : plan.sections)
        out += s.name + " " + std::to_string (s.bars) + " L" + std::to_string (s.level) + "; ";
    return out;
}
} // namespace

TEST (FormFromMelody, EmptyAndSingleBarMelodies)
{
    const auto empty = formFromMelody (Melody{}, 4);
    EXPECT_EQ (empty.name, "De la melodia");
    EXPECT_TRUE (empty.literal);
    // Even without notes the plan has one section of one bar, so code that reads the first section
    // finds one.
    EXPECT_EQ (describe (empty), "A 1 L1; ");
    EXPECT_EQ (empty.sections[0].modeChange, 1);
    // Not a position in the piece: real ones are fractions of its length.
    EXPECT_EQ (empty.climaxPosition, -1.0);

    const auto oneBar = melodyOfBars ({ { { 60, 2 }, { 64, 2 }, { 67, 4 } } });
    EXPECT_EQ (phraseBars (splitMelodyIntoPhrases (oneBar)), (std::vector<std::pair<int, int>>{ { 0, 1 } }));
    EXPECT_EQ (describe (formFromMelody (oneBar, 4)), "A 1 L1; ");
    EXPECT_EQ (describe (formFromMelody (oneBar, 16)), "Estrofa 1 L1; ");
    EXPECT_EQ (describe (formFromMelody (oneBar, 17)), "A 1 L1; "); // jazz keeps letters
}

TEST (FormFromMelody, PhrasesFollowRestsAtBarLines)
{
    using Bars = std::vector<std::pair<int, int>>;
    EXPECT_EQ (phraseBars (splitMelodyIntoPhrases (sixteenQuarterBars (true))),
               (Bars{ { 0, 4 }, { 4, 8 }, { 8, 12 }, { 12, 16 } }));
    // Without the rests the splits at bars 4 and 12 disappear and only the one at bar 8 remains.
    EXPECT_EQ (phraseBars (splitMelodyIntoPhrases (sixteenQuarterBars (false))), (Bars{ { 0, 8 }, { 8, 16 } }));
}

TEST (FormFromMelody, SectionsNamedFromRepeatedPhrases)
{
    const auto m = melodyOfBars (concat ({ phraseA, phraseB, phraseA, phraseC }));
    const auto phrases = splitMelodyIntoPhrases (m);
    ASSERT_EQ (phrases.size(), 4u);
    std::vector<int32_t> groups;
    for (const auto& p : phrases)
        groups.push_back (p.group);
    // Groups are numbered in order of first appearance, and the third phrase takes the number of
    // the first, which it repeats exactly.
    EXPECT_EQ (groups, (std::vector<int32_t>{ 0, 1, 0, 2 }));
    EXPECT_FALSE (phrases[2].variant);

    // B is the highest and densest section, so it is the climax and the tutti.
    const auto letters = formFromMelody (m, 4);
    EXPECT_EQ (describe (letters), "A 4 L0; B 4 L2; A 4 L0; Coda 4 L1; ");
    EXPECT_TRUE (letters.literal);
    // The middle of the climax section: B covers bars 4 to 8, so its centre is bar 6 of 16.
    EXPECT_DOUBLE_EQ (letters.climaxPosition, 6.0 / 16.0);
    for (const auto& s : letters.sections)
    {
        EXPECT_EQ (s.phraseLengths, (std::vector<int32_t>{ 4 }));
        EXPECT_EQ (s.keyOffset, 0);
        EXPECT_EQ (s.modeChange, 1);
        EXPECT_EQ (s.soloPart, -1);
    }

    // In style 16 the names follow the role: the section that returns is the chorus, and it takes
    // the top level in place of B.
    EXPECT_EQ (describe (formFromMelody (m, 16)), "Estribillo 4 L2; Puente 4 L1; Estribillo 4 L2; Outro 4 L1; ");

    // Played from bar 2 on, the same melody gets an introduction.
    const auto late = melodyOfBars (concat ({ phraseA, phraseB, phraseA, phraseC }), 4, 4, 2);
    EXPECT_EQ (describe (formFromMelody (late, 4)), "Introduccion 2 L0; A 4 L0; B 4 L2; A 4 L0; Coda 4 L1; ");
    // A match of rfind at position 0 means that the text begins this way; the sections after the
    // introduction are not compared here.
    EXPECT_EQ (describe (formFromMelody (late, 19)).rfind ("Intro 2 L0; ", 0), 0u);
}

TEST (FormFromMelody, TransposedRepetitionJoinsItsGroup)
{
    auto up = phraseA;
    for (auto& bar : up)
        for (auto& [pitch, eighths] : bar)
            if (pitch >= 0)
                pitch += 7;
    const auto m = melodyOfBars (concat ({ phraseA, up }));
    const auto phrases = splitMelodyIntoPhrases (m);
    ASSERT_EQ (phrases.size(), 2u);
    EXPECT_EQ (phrases[1].group, 0);
    // The shift in semitones from the group's first phrase to this one.
    EXPECT_EQ (phrases[1].transposition, 7);

    int32_t transposition = 0;
    EXPECT_NEAR (barRangeSimilarity (m, 0, 4, 4, 8, transposition), 1.0, 1e-12);
    EXPECT_EQ (transposition, 7);
    // With the ranges swapped the similarity stays the same, but the shift changes sign, as it is
    // measured from the first range to the second.
    EXPECT_NEAR (barRangeSimilarity (m, 4, 8, 0, 4, transposition), 1.0, 1e-12);
    EXPECT_EQ (transposition, -7);
    // Both halves fit C major as well as G major, so no key area is kept.
    EXPECT_EQ (describe (formFromMelody (m, 4)), "A 8 L1; ");
}

TEST (FormFromMelody, BluesChoruses)
{
    std::vector<Bar> twelve;
    for (int b = 0; b < 12; ++b)
        twelve.push_back ({ { 60 + (b % 3) * 3, 2 }, { 63, 2 }, { 67, 2 }, { 70, 2 } });
    // Repeats the same twelve bars count times, starting at firstBar, in scale 10.
    const auto choruses = [&] (int count, int firstBar)
    {
        std::vector<Bar> bars;
        for (int c = 0; c < count; ++c)
            bars.insert (bars.end(), twelve.begin(), twelve.end());
        return melodyOfBars (bars, 4, 4, firstBar, 0, 10);
    };

    const auto one = formFromMelody (choruses (1, 0), 18);
    EXPECT_EQ (one.name, "Blues (de la melodia)");
    EXPECT_EQ (describe (one), "Tema 12 L2; ");
    EXPECT_EQ (one.sections[0].phraseLengths, (std::vector<int32_t>{ 4, 4, 4 }));
    // The first chorus is quieter than the closing ones. Only from four choruses on is one of them
    // named "Chorus 1", between the opening Temas and the last.
    EXPECT_EQ (describe (formFromMelody (choruses (3, 0), 18)), "Tema 12 L1; Tema 12 L2; Tema 12 L2; ");
    EXPECT_EQ (describe (formFromMelody (choruses (4, 0), 18)), "Tema 12 L1; Tema 12 L1; Chorus 1 12 L2; Tema 12 L2; ");

    // Outside the Blues style, or starting in bar 1, it is analysed like any melody.
    for (const auto& [melody, style] : { std::pair{ choruses (1, 0), 4 }, std::pair{ choruses (3, 1), 18 } })
    {
        const auto plan = formFromMelody (melody, style);
        EXPECT_EQ (plan.name, "De la melodia");
        EXPECT_EQ (planBars (plan), melodyBarCount (melody));
    }
}

TEST (FormFromMelody, SixEightBarsMatchTheTimeline)
{
    // Two four-bar phrases of 6/8, the first ending with an eighth of rest.
    const std::vector<Bar> first{ { { 60, 3 }, { 64, 3 } },
                                  { { 67, 2 }, { 65, 1 }, { 64, 3 } },
                                  { { 62, 3 }, { 60, 3 } },
                                  { { 60, 5 }, { -1, 1 } } };
    const std::vector<Bar> second{ { { 72, 1 }, { 71, 1 }, { 69, 1 }, { 67, 1 }, { 65, 1 }, { 64, 1 } },
                                   { { 62, 2 }, { 64, 2 }, { 65, 2 } },
                                   { { 67, 1 }, { 69, 1 }, { 71, 1 }, { 72, 3 } },
                                   { { 72, 6 } } };
    const auto m = melodyOfBars (concat ({ first, second }), 6, 8);
    EXPECT_EQ (melodyBarCount (m), 8);
    EXPECT_EQ (phraseBars (splitMelodyIntoPhrases (m)), (std::vector<std::pair<int, int>>{ { 0, 4 }, { 4, 8 } }));

    const auto plan = formFromMelody (m, 4);
    EXPECT_EQ (describe (plan), "A 4 L1; B 4 L1; ");
    // The timeline works out its own bar length from 6/8 at 480 ticks a quarter. The end of its
    // last section must fall on 8 * 1440, or the plan and the melody would drift apart.
    const auto timeline = buildSectionTimeline (plan, 100, 6, 8, 480, 0, false);
    EXPECT_EQ (timeline.sectionTimes.back().startTick + timeline.sectionTimes.back().bars * 1440, 8 * 1440);
    EXPECT_TRUE (timeline.ritardandoPoints.empty()); // a literal plan has no final ritardando
}

TEST (FormFromMelody, LiteralPlansCoverTheMelodyExactly)
{
    // The third melody starts in bar 3, so its plan must cover 19 bars. The last one puts bars of
    // eight eighths into 3/4, which has room for six, so notes run over the bar lines and the
    // count must still agree.
    for (const auto& m : { sixteenQuarterBars (true), sixteenQuarterBars (false),
                           melodyOfBars (concat ({ phraseA, phraseB, phraseA, phraseC }), 4, 4, 3),
                           melodyOfBars (concat ({ phraseC, phraseB }), 3, 4) })
        for (const Style style : { 0, 4, 16, 17, 18 })
        {
            const auto plan = formFromMelody (m, style);
            EXPECT_EQ (planBars (plan), melodyBarCount (m)) << describe (plan);
            EXPECT_TRUE (plan.literal);
        }
}

TEST (FormFromMelody, LineGridAndSimilarity)
{
    Melody m;
    // Given out of order on purpose, with two notes starting at 0 and two at 480, so the line has
    // to sort them and choose between them.
    m.notes = { noteAt (64, 480, 960), noteAt (60, 0, 480), noteAt (67, 0, 240), noteAt (62, 480, 100),
                noteAt (65, 1200, 300) };
    const auto line = monophonicLine (m);
    ASSERT_EQ (line.size(), 3u);
    EXPECT_EQ (line[0], noteAt (67, 0, 240));   // the higher of two onsets
    EXPECT_EQ (line[1], noteAt (64, 480, 720)); // cut where the next starts
    EXPECT_EQ (line[2], noteAt (65, 1200, 300));

    // Slots of 120 ticks, rounded to the nearest slot.
    const auto grid = samplePhraseGrid (line, 0, 960, 120);
    EXPECT_EQ (grid.pitches, (std::vector<int32_t>{ 67, 67, -1, -1, 64, 64, 64, 64 }));
    EXPECT_EQ (grid.onsets, (std::vector<uint8_t>{ 1, 0, 0, 0, 1, 0, 0, 0 }));
    const auto tail = samplePhraseGrid (line, 1000, 1500, 120); // a note begun earlier sounds but has no onset
    // 500 ticks are 4.17 slots, rounded up to five. The note at 1200 starts 200 ticks in, which is
    // 1.67 slots, so its onset lands in slot 2.
    EXPECT_EQ (tail.pitches.size(), 5u);
    EXPECT_EQ (tail.pitches[0], 64);
    EXPECT_EQ (tail.onsets[0], 0);
    EXPECT_EQ (tail.onsets[2], 1);
    EXPECT_TRUE (samplePhraseGrid (line, 500, 500, 120).pitches.empty());

    // Starts at a value no result here should have, which shows that the shift is written even
    // when both grids are silent.
    int32_t t = 5;
    const PhraseGrid silent{ { -1, -1 }, { 0, 0 } };
    EXPECT_EQ (phraseSimilarity (silent, silent, t), 1.0);
    EXPECT_EQ (t, 0);
    EXPECT_EQ (phraseSimilarity (silent, grid, t), 0.0);
    EXPECT_EQ (phraseSimilarity (grid, silent, t), 0.0);
    EXPECT_DOUBLE_EQ (phraseSimilarity (grid, grid, t), 1.0);
    // Half as long: the length ratio scales the result.
    const auto half = samplePhraseGrid (line, 0, 480, 120);
    // The four slots of the shorter grid match the start of the longer one exactly, so only the
    // ratio 4 / 8 remains.
    EXPECT_NEAR (phraseSimilarity (grid, half, t), 0.5, 1e-12);
}

TEST (FormFromMelody, BarCount)
{
    Melody m;
    // An empty melody still counts as one bar.
    EXPECT_EQ (melodyBarCount (m), 1);
    m.notes = { noteAt (60, 0, 1920 * 3) };
    EXPECT_EQ (melodyBarCount (m), 3);
    m.notes = { noteAt (60, 0, 1920 * 3 + 120) }; // a sixteenth over counts as nothing
    EXPECT_EQ (melodyBarCount (m), 3);
    // One tick more than the tolerance of 120 opens a fourth bar.
    m.notes = { noteAt (60, 0, 1920 * 3 + 121) };
    EXPECT_EQ (melodyBarCount (m), 4);
    m.timeNum = 3;
    m.timeDen = 16; // counted as 3/4, as the bar map counts it
    // Real 3/16 bars of 360 ticks would make eight of these 2880 ticks; as 3/4 bars of 1440 they
    // make two.
    m.notes = { noteAt (60, 0, 1440 * 2) };
    EXPECT_EQ (melodyBarCount (m), 2);
}
