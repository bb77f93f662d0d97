#include "orchestration/passes/NoteEdits.h"
#include "orchestration/passes/RefinementFixtures.h"
#include "orchestration/passes/RefinementPasses.h"

#include <gtest/gtest.h>

#include <set>

using namespace cantabel::test;

namespace
{
constexpr int bar = 1920;

// The guide plays C D E F in every bar of the piece; the theme is `themeBars` long.
PartWriterState fugueState (const FormPlan& plan, int themeBars, bool withChords)
{
    PartWriterState s = refinementState (5, plan);
    s.melody.bars = themeBars;
    const int bars = (int) s.barMap.barStarts.size();
    for (int b = 0; b < bars; ++b)
    {
        for (int i = 0; i < 4; ++i)
            addNote (s, melodyGuidePart, (int[]){ 60, 62, 64, 65 }[i], b * bar + i * 480, 480, 80);
        if (withChords)
            s.chords.push_back (chordOf (0, b * bar, bar));
    }
    return s;
}

std::set<int> onsetsIn (const NoteList& notes, int from, int to)
{
    std::set<int> out;
    for (const auto& n : notesStartingIn (notes, from, to))
        out.insert (n.start);
    return out;
}

std::set<int> shifted (const std::set<int>& ticks, int by)
{
    std::set<int> out;
    for (int t : ticks)
        out.insert (t + by);
    return out;
}

int firstBarWithNotes (const NoteList& notes)
{
    int first = -1;
    for (const auto& n : notes)
        if (first < 0 || n.start / bar < first)
            first = n.start / bar;
    return first;
}
} // namespace

TEST (FugueSections, EntriesByTheThemeLengthStrettoCloserEpisodeCounterLine)
{
    // Exposicion 0..7, Episodio 8..9, Stretto 10..13, closing 14..15.
    const FormPlan plan = namedPlan ({ { "Exposicion", 8 }, { "Episodio I", 2 }, { "Stretto", 4 }, { "Coda", 2 } });
    PartWriterState s = fugueState (plan, 2, true);
    addNote (s, 13, 50, 14 * bar, bar); // the closing section keeps what it had
    RefinementState r (s);
    writeFugueSections (r);

    const std::set<int> subject = onsetsIn (s.parts[melodyGuidePart], 0, 2 * bar);
    for (int k = 1; k <= 3; ++k)
    {
        const int part = 11 + k;
        SCOPED_TRACE ("entry " + std::to_string (k));
        EXPECT_EQ (firstBarWithNotes (notesStartingIn (s.parts[(size_t) part], 0, 8 * bar)), 2 * k);
        EXPECT_EQ (onsetsIn (s.parts[(size_t) part], 2 * k * bar, (2 * k + 2) * bar), shifted (subject, 2 * k * bar));
    }
    // The guide turns into the countersubject while the first answer sounds.
    EXPECT_NE (onsetsIn (s.parts[melodyGuidePart], 2 * bar, 4 * bar), shifted (subject, 2 * bar));
    // Violins II rest once the cellos have entered, to the section's last bar.
    EXPECT_TRUE (notesStartingIn (s.parts[12], 6 * bar, 7 * bar).empty());
    // The two-bar episode gets one counter-line in violins II.
    EXPECT_FALSE (notesStartingIn (s.parts[12], 8 * bar, 10 * bar).empty());
    // Stretto entries one bar apart: 2 / 4 rounds to 0 and is raised to 1.
    EXPECT_EQ (firstBarWithNotes (notesStartingIn (s.parts[12], 10 * bar, 14 * bar)), 11);
    EXPECT_EQ (firstBarWithNotes (notesStartingIn (s.parts[13], 10 * bar, 14 * bar)), 12);
    EXPECT_EQ (firstBarWithNotes (notesStartingIn (s.parts[14], 10 * bar, 14 * bar)), 13);
    EXPECT_EQ (notesStartingIn (s.parts[13], 14 * bar, 16 * bar).size(), 1u);
    EXPECT_TRUE (notesStartingIn (s.parts[12], 14 * bar, 16 * bar).empty());
}

TEST (FugueSections, SectionsThatGetNoEntryOrShortenedDistances)
{
    struct Case
    {
        const char* name;
        int bars;
        int theme;
        int firstEntryBar; // -1: nothing written
    };
    const Case cases[] = {
        { "Exposicion", 4, 4, -1 },        // the first entry would fall on bar 4, past the section
        { "Exposicion stretto", 8, 4, 1 }, // both: the stretto's distance 4 / 4
        { "EXPOSICIÓN", 8, 2, 2 },         // lower-cased before the match
        { "Exposicion", 8, 160, -1 },      // a theme longer than the piece
        { "Allegro", 8, 2, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name + std::string (" theme ") + std::to_string (c.theme));
        PartWriterState s = fugueState (namedPlan ({ { c.name, c.bars }, { "Coda", 1 } }), c.theme, true);
        const NoteList guide = s.parts[melodyGuidePart];
        RefinementState r (s);
        writeFugueSections (r);
        EXPECT_EQ (firstBarWithNotes (s.parts[12]), c.firstEntryBar);
        if (c.firstEntryBar < 0)
            EXPECT_EQ (s.parts[melodyGuidePart], guide);
    }
}

TEST (FugueSections, EightBarEpisodeAlternatesAThirdDownAndASixthUp)
{
    PartWriterState s = fugueState (namedPlan ({ { "Episodio", 8 }, { "Coda", 1 } }), 2, false);
    addNote (s, 12, 70, 0, bar); // the episode replaces what violins II had
    RefinementState r (s);
    writeFugueSections (r);
    const NoteList& v = s.parts[12];
    ASSERT_FALSE (v.empty());
    EXPECT_EQ (v.front().start, bar);
    // Chunks start on bars 1, 3 and 5 (the section's second, fourth and
    // sixth); each answers C a bar late: A3 a third down, A4 a sixth up.
    for (int chunk = 0; chunk < 3; ++chunk)
    {
        const auto notes = notesStartingIn (v, (1 + 2 * chunk) * bar, (1 + 2 * chunk) * bar + 1);
        ASSERT_EQ (notes.size(), 1u) << chunk;
        EXPECT_EQ (notes[0].pitch, chunk % 2 == 0 ? 57 : 69) << chunk;
        EXPECT_EQ (notes[0].velocity, 78);
    }
    EXPECT_TRUE (notesStartingIn (v, 7 * bar, 9 * bar).size() == notesStartingIn (v, 7 * bar, 8 * bar).size());
}
