#include "orchestration/passes/NoteEdits.h"
#include "orchestration/passes/RefinementFixtures.h"
#include "orchestration/passes/RefinementPasses.h"

#include <gtest/gtest.h>

using namespace cantabel::test;

namespace
{
constexpr int bar = 1920;

void fillBars (PartWriterState& s, int part, int pitch, int fromBar, int toBar)
{
    for (int b = fromBar; b < toBar; ++b)
        addNote (s, part, pitch, b * bar, bar);
}

bool playsIn (const NoteList& notes, int barIndex)
{
    return !notesStartingIn (notes, barIndex * bar, (barIndex + 1) * bar).empty();
}

std::vector<int> emptyBars (const NoteList& notes, int bars)
{
    std::vector<int> out;
    for (int b = 0; b < bars; ++b)
        if (!playsIn (notes, b))
            out.push_back (b);
    return out;
}

std::vector<int> velocitiesOf (const NoteList& notes)
{
    std::vector<int> out;
    for (const auto& n : notes)
        out.push_back (n.velocity);
    return out;
}
} // namespace

TEST (FormShaping, BrassRestAfterLongRunsButNeverOnASectionStart)
{
    PartWriterState s = refinementState (1, planOf ({ { 8, 1 }, { 13, 1 } }));
    fillBars (s, 4, 60, 0, 20);
    fillBars (s, 6, 48, 0, 10);
    fillBars (s, 7, 36, 7, 10); // the tuba rested up to bar 6
    RefinementState r = withSpans (s);
    writeBrassRests (r);
    // Bar 8 would end a run of 9 but starts a section: bar 9 rests, then bar 18.
    EXPECT_EQ (emptyBars (s.parts[4], 20), (std::vector<int>{ 9, 18 }));
    // The trombones rest on bar 9 too and take the tuba with them.
    EXPECT_EQ (emptyBars (s.parts[6], 10), (std::vector<int>{ 9 }));
    EXPECT_EQ (emptyBars (s.parts[7], 10), (std::vector<int>{ 0, 1, 2, 3, 4, 5, 6, 9 }));
}

TEST (FormShaping, WindRestsFallOnTheLatestFreeBar)
{
    PartWriterState s = refinementState (1, planOf ({ { 9, 1 }, { 8, 1 } }));
    fillBars (s, 1, 70, 0, 16);
    RefinementState r = withSpans (s);
    writeWindRests (r);
    // The run passes 8 on bar 8; bar 8 is taken; bar 9 starts a section and
    // is never emptied, so the next run is counted from bar 8 again.
    EXPECT_EQ (emptyBars (s.parts[1], 16), (std::vector<int>{ 8 }));
}

TEST (FormShaping, RollsIntoAndOutOfLoudSections)
{
    struct Case
    {
        Style style;
        std::vector<std::pair<int, int>> sections;
        int crescendoBar;  // -1 none
        int diminuendoBar; // -1 none
        int silentBar;     // -1 none
    };
    const Case cases[] = {
        // A loud section after a quiet one, fewer than 5 sections: a roll, no silent bar.
        { 4, { { 4, 1 }, { 4, 2 }, { 4, 0 }, { 2, 1 } }, 3, 7, -1 },
        // Five sections: the bar before the climax falls silent, earlier loud entries still roll.
        { 4, { { 4, 1 }, { 4, 2 }, { 4, 1 }, { 4, 2 }, { 4, 1 }, { 2, 1 } }, 3, -1, 11 },
        // Style 9 writes no silent bar but rolls into both loud sections.
        { 9, { { 4, 1 }, { 4, 2 }, { 4, 1 }, { 4, 2 }, { 4, 1 }, { 2, 1 } }, 11, -1, -1 },
        // A loud section of no bars: the quiet section after it would roll down
        // in the grand-pause bar, so nothing is written and no subito recorded.
        { 4, { { 4, 2 }, { 4, 1 }, { 4, 0 }, { 4, 1 }, { 0, 2 }, { 4, 0 }, { 2, 1 } }, -1, -1, 15 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("style " + std::to_string (c.style) + " sections " + std::to_string (c.sections.size()));
        PartWriterState s = refinementState (c.style, planOf (c.sections));
        const int bars = (int) s.barMap.barStarts.size();
        s.chords = { chordOf (0, 0, bars * bar) };
        fillBars (s, 11, 72, 0, bars);
        fillBars (s, 5, 67, 0, bars);
        RefinementState r = withSpans (s);
        prepareClimax (r);
        const NoteList& timpani = s.parts[8];
        if (c.crescendoBar >= 0)
        {
            const auto roll = notesStartingIn (timpani, c.crescendoBar * bar, (c.crescendoBar + 1) * bar);
            ASSERT_EQ (roll.size(), 16u);
            std::vector<int> expected;
            for (int k = 0; k < 16; ++k)
                expected.push_back (50 + k * 4);
            EXPECT_EQ (velocitiesOf (roll), expected);
            EXPECT_EQ (roll[0].pitch, 48); // C, the tonic drum
            EXPECT_FALSE (playsIn (s.parts[5], c.crescendoBar));
            EXPECT_TRUE (playsIn (s.parts[11], c.crescendoBar));
        }
        if (c.diminuendoBar >= 0)
        {
            const auto roll = notesStartingIn (timpani, c.diminuendoBar * bar, (c.diminuendoBar + 1) * bar);
            ASSERT_EQ (roll.size(), 16u);
            EXPECT_EQ (roll.front().velocity, 100);
            EXPECT_EQ (roll.back().velocity, 40);
            EXPECT_EQ (r.subitoTicks, (std::vector<int32_t>{ (c.diminuendoBar + 1) * bar }));
        }
        else
            EXPECT_TRUE (r.subitoTicks.empty());
        if (c.silentBar >= 0)
        {
            EXPECT_EQ (r.grandPauseStart, c.silentBar * bar);
            EXPECT_EQ (r.grandPauseEnd, (c.silentBar + 1) * bar);
            EXPECT_FALSE (playsIn (s.parts[11], c.silentBar));
            const auto held = notesStartingIn (s.parts[15], c.silentBar * bar, (c.silentBar + 1) * bar);
            ASSERT_EQ (held.size(), 1u);
            EXPECT_EQ (held[0].pitch, 36);
            EXPECT_EQ (held[0].length, bar);
            // Style 4 has cymbals but no piatti: they roll over the bar and crash on the climax.
            EXPECT_EQ (notesStartingIn (s.parts[32], c.silentBar * bar, (c.silentBar + 1) * bar + 1).size(), 2u);
        }
        else
            EXPECT_EQ (r.grandPauseStart, -1);
    }
}

TEST (FormShaping, SubitoPianoSilencesAllButTheStringsForABeat)
{
    PartWriterState s = refinementState (4, planOf ({ { 4, 2 }, { 4, 0 } }));
    fillBars (s, 11, 72, 0, 8);
    fillBars (s, 0, 79, 0, 8);
    addNote (s, 0, 79, 4 * bar + 480, 480);
    RefinementState r = withSpans (s);
    r.subitoTicks = { 4 * bar };
    writeSubitoPiano (r);
    EXPECT_FALSE (playsIn (notesStartingIn (s.parts[0], 4 * bar, 4 * bar + 480), 4));
    EXPECT_EQ (notesStartingIn (s.parts[0], 4 * bar, 5 * bar).size(), 1u);
    EXPECT_TRUE (playsIn (s.parts[11], 4));
}

TEST (FormShaping, PercussionThinningBySection)
{
    const int cymbalsPart = 32, piattiPart = 33, tamTamPart = 35, bassDrumPart = 24;
    // Style 8, a loud span: cymbals keep one stroke bar in two, the tam-tam
    // only the strokes of its first bar.
    {
        PartWriterState s = refinementState (8, planOf ({ { 8, 2 }, { 1, 1 } }));
        for (int b = 0; b < 8; ++b)
        {
            addNote (s, cymbalsPart, percussionNote (s.percussion, 8, 0), b * bar, 480);
            addNote (s, tamTamPart, percussionNote (s.percussion, 11, 0), b * bar + 960, 480);
            addNote (s, tamTamPart, percussionNote (s.percussion, 11, 0), b * bar + 1440, 480);
        }
        RefinementState r = withSpans (s);
        thinPercussion (r);
        EXPECT_EQ (emptyBars (s.parts[cymbalsPart], 8), (std::vector<int>{ 1, 3, 5, 7 }));
        EXPECT_EQ (s.parts[tamTamPart].size(), 2u);
        EXPECT_EQ (emptyBars (s.parts[tamTamPart], 8), (std::vector<int>{ 1, 2, 3, 4, 5, 6, 7 }));
    }
    // Style 2, a normal span: bass drum, piatti and tam-tam go, the cymbals
    // keep their muted strokes; then the bass drum strokes lightly where the
    // double basses start on every second bar.
    {
        PartWriterState s = refinementState (2, planOf ({ { 6, 1 }, { 1, 1 } }));
        const int muted = percussionNote (s.percussion, 8, 2);
        for (int b = 0; b < 6; ++b)
        {
            addNote (s, bassDrumPart, percussionNote (s.percussion, 0, 0), b * bar + 480, 240);
            addNote (s, piattiPart, percussionNote (s.percussion, 9, 0), b * bar, 240);
            addNote (s, tamTamPart, percussionNote (s.percussion, 11, 0), b * bar, 240);
            addNote (s, cymbalsPart, percussionNote (s.percussion, 8, 0), b * bar, 240);
            addNote (s, cymbalsPart, muted, b * bar + 960, 240);
            addNote (s, 15, 36, b * bar, bar);
        }
        RefinementState r = withSpans (s);
        thinPercussion (r);
        EXPECT_TRUE (s.parts[piattiPart].empty());
        EXPECT_TRUE (s.parts[tamTamPart].empty());
        EXPECT_TRUE (s.parts[bassDrumPart].empty());
        ASSERT_EQ (s.parts[cymbalsPart].size(), 6u);
        for (const auto& n : s.parts[cymbalsPart])
            EXPECT_EQ (n.pitch, muted);
        writeBassDrumUnderBasses (r);
        std::vector<int> strokes;
        for (const auto& n : s.parts[bassDrumPart])
        {
            strokes.push_back (n.start / bar);
            EXPECT_EQ (n.velocity, 36);
            EXPECT_EQ (n.length, 480);
        }
        EXPECT_EQ (strokes, (std::vector<int>{ 0, 2, 4 }));
    }
}

TEST (FormShaping, DeceptiveCadenceHushesTheOrchestra)
{
    // The last long section that does not close the piece: bars 0..7.
    PartWriterState s = refinementState (1, planOf ({ { 8, 1 }, { 2, 1 } }));
    for (int b = 0; b < 10; ++b)
        s.chords.push_back (chordOf (b == 5 ? 8 : b == 4 ? 7 : 0, b * bar, bar));
    s.chords[5].planned = true;
    fillBars (s, 5, 67, 0, 10);
    fillBars (s, 11, 72, 0, 10);
    fillBars (s, 26, 40, 0, 10);
    addNote (s, 12, 60, 5 * bar, bar, 30);
    addNote (s, melodyGuidePart, 72, 5 * bar, bar, 90);
    RefinementState r = withSpans (s);
    hushDeceptiveCadences (r);
    EXPECT_EQ (emptyBars (s.parts[5], 10), (std::vector<int>{ 5 }));
    EXPECT_EQ (emptyBars (s.parts[26], 10), (std::vector<int>{ 5 }));
    EXPECT_EQ (notesStartingIn (s.parts[11], 5 * bar, 6 * bar)[0].velocity, 66);
    EXPECT_EQ (notesStartingIn (s.parts[12], 5 * bar, 6 * bar)[0].velocity, 24);
    EXPECT_EQ (s.parts[melodyGuidePart][0].velocity, 80);
    EXPECT_EQ (notesStartingIn (s.parts[11], 4 * bar, 5 * bar)[0].velocity, 90);
}

TEST (FormShaping, SoloSectionsAccompanyTheSoloist)
{
    struct Case
    {
        int solo;
        int chordRoot;
        int innerPart;
        int innerLow;
        int bassPart;
        int bassPitch;
    };
    const Case cases[] = {
        { 13, 0, 12, 55, 15, 36 }, // violas: the held chord tones go to violins II, from 55 up
        { 0, 0, 13, 48, 15, 36 },   { 15, 10, 13, 48, 14, 46 }, // double basses: the cellos take B-flat at 46, not 34
        { 15, 11, 13, 48, 14, 47 },                             // ... and B at 47, not 35
        { 15, 9, 13, 48, 14, 45 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("solo " + std::to_string (c.solo) + " root " + std::to_string (c.chordRoot));
        FormPlan plan = planOf ({ { 2, 1 }, { 2, 1 }, { 1, 1 } });
        plan.sections[1].soloPart = c.solo;
        PartWriterState s = refinementState (1, plan);
        s.chords = { chordOf (0, 0, 2 * bar), chordOf (c.chordRoot, 2 * bar, 2 * bar), chordOf (0, 4 * bar, bar) };
        addNote (s, c.solo, 79, 2 * bar, 2 * bar);
        addNote (s, melodyGuidePart, 84, 2 * bar, 2 * bar);
        fillBars (s, 11, 72, 0, 5);
        fillBars (s, c.bassPart, 40, 0, 5);
        RefinementState r = withSpans (s);
        writeSoloSections (r);
        EXPECT_EQ (emptyBars (s.parts[11], 5), (std::vector<int>{ 2, 3 }));
        const auto inner = notesStartingIn (s.parts[(size_t) c.innerPart], 2 * bar, 4 * bar);
        ASSERT_EQ (inner.size(), 2u); // third and fifth, held over the chord
        for (const auto& n : inner)
        {
            EXPECT_GE (n.pitch, c.innerLow);
            EXPECT_LE (n.pitch, 79 - 8);
            EXPECT_EQ (n.length, 2 * bar);
            EXPECT_EQ (n.velocity, 48);
        }
        const auto bass = notesStartingIn (s.parts[(size_t) c.bassPart], 2 * bar, 4 * bar);
        std::vector<int> onsets;
        for (const auto& n : bass)
        {
            onsets.push_back (n.start);
            EXPECT_EQ (n.pitch, c.bassPitch);
            EXPECT_EQ (n.length, 240);
            EXPECT_EQ (n.velocity, 58);
            EXPECT_EQ (n.articulation, articulationStaccato);
        }
        EXPECT_EQ (onsets, (std::vector<int>{ 2 * bar, 2 * bar + 960, 3 * bar, 3 * bar + 960 }));
    }
}

TEST (FormShaping, OpeningSoloLeavesTheDoublingPartAlone)
{
    // Over many transpositions the solo opens some pieces and not others;
    // either way violins I keep their doubling, and a solo clears the
    // accompaniment's first four bars.
    int solos = 0, plain = 0;
    for (int shift = 0; shift < 24; ++shift)
    {
        PartWriterState s = refinementState (2, planOf ({ { 8, 1 }, { 2, 1 } }));
        for (int i = 0; i < 32; ++i)
            addNote (s, melodyGuidePart, 60 + shift + (i * 2) % 12, i * 480, 480);
        for (const auto& m : s.parts[melodyGuidePart])
            addNote (s, 11, m.pitch + 12, m.start, m.length);
        fillBars (s, 13, 55, 0, 10);
        fillBars (s, 24, 36, 0, 10);
        RefinementState r = withSpans (s);
        writeOpeningSolo (r);
        EXPECT_EQ (s.parts[11].size(), 32u) << shift;
        const auto violas = emptyBars (s.parts[13], 10), low = emptyBars (s.parts[24], 10);
        EXPECT_EQ (violas, low) << shift;
        if (violas.empty())
        {
            ++plain;
            continue;
        }
        ++solos;
        EXPECT_EQ (violas, (std::vector<int>{ 0, 1, 2, 3 })) << shift;
    }
    EXPECT_GT (solos, 0);
    EXPECT_GT (plain, 0);
}

TEST (FormShaping, CadenzaGivesTheSectionToViolinsI)
{
    PartWriterState s = refinementState (1, namedPlan ({ { "A", 2 }, { "Cadenza 1", 3 }, { "B", 1 } }));
    fillBars (s, 11, 60, 0, 6);
    fillBars (s, 13, 55, 0, 6);
    addNote (s, melodyGuidePart, 50, 2 * bar, 480, 124);
    addNote (s, melodyGuidePart, 100, 3 * bar, 480, 90);
    RefinementState r = withSpans (s);
    writeCadenzaSections (r);
    // The orchestra plays the cadenza's first bar, violins I take the melody at once.
    EXPECT_EQ (emptyBars (s.parts[13], 6), (std::vector<int>{ 3, 4 }));
    const auto solo = notesStartingIn (s.parts[11], 2 * bar, 5 * bar);
    ASSERT_EQ (solo.size(), 2u);
    EXPECT_EQ (solo[0].pitch, 62);
    EXPECT_EQ (solo[0].velocity, 127);
    EXPECT_EQ (solo[1].pitch, 88);
    EXPECT_TRUE (playsIn (s.parts[11], 5));
}

TEST (FormShaping, CellosCarryingTheMelodyThinTheQuietBar)
{
    PartWriterState s = refinementState (1, planOf ({ { 2, 0 }, { 1, 1 } }));
    for (int i = 0; i < 4; ++i)
    {
        addNote (s, melodyGuidePart, 60 + i, i * 480, 480);
        if (i < 3)
            addNote (s, 14, 60 + i, i * 480, 480);
    }
    addNote (s, melodyGuidePart, 60, bar, 480);
    fillBars (s, 15, 36, 0, 2);
    fillBars (s, 13, 55, 0, 2);
    addNote (s, 12, 58, 0, 480, 25);
    RefinementState r = withSpans (s);
    carryMelodyInCellos (r);
    EXPECT_EQ (emptyBars (s.parts[15], 2), (std::vector<int>{ 0 }));
    EXPECT_EQ (velocitiesOf (s.parts[13]), (std::vector<int>{ 80, 90 }));
    EXPECT_EQ (s.parts[12][0].velocity, 20);
}

TEST (FormShaping, ShortFinalChordLetsTheTamTamRing)
{
    FormPlan plan = planOf ({ { 2, 1 } });
    plan.endingKind = 1;
    PartWriterState s = refinementState (1, plan);
    addNote (s, 11, 72, 0, 2 * bar);
    addNote (s, 11, 72, bar, bar);
    addNote (s, 11, 74, bar + 480, 480);
    addNote (s, 35, 50, bar, bar);
    addNote (s, melodyGuidePart, 72, bar, bar);
    RefinementState r = withSpans (s);
    writeShortFinalChord (r);
    EXPECT_EQ (spansOf (s.parts[11]), (std::vector<std::pair<int, int>>{ { 0, bar }, { bar, 240 } }));
    EXPECT_EQ (spansOf (s.parts[35]), (std::vector<std::pair<int, int>>{ { bar, bar } }));
    EXPECT_EQ (spansOf (s.parts[melodyGuidePart]), (std::vector<std::pair<int, int>>{ { bar, bar } }));
}
