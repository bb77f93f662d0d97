#include "export/LayerNotes.h"
#include "MidiTestSupport.h"

#include <gtest/gtest.h>

using cantabel::test::coded;

namespace
{
ExportSettings at120()
{
    ExportSettings s;
    s.tempo = 120;
    return s;
}

// count legato notes of one pitch, spacing ticks apart and as long.
NoteList legatoLine (int count, int spacing)
{
    NoteList notes;
    for (int i = 0; i < count; ++i)
        notes.push_back (coded (60 + (i % 2) * 2, i * spacing, spacing, 3, 80));
    return notes;
}
} // namespace

TEST (LayerNotes, FastLegatoRuns)
{
    // Semiquavers at 120 bpm (0.125 s): every note a layer note of 0.6 x 120 ticks.
    const auto run = buildLayerNotes (legatoLine (8, 120), at120());
    ASSERT_EQ (run.size(), 8u);
    for (size_t i = 0; i < run.size(); ++i)
    {
        EXPECT_EQ (run[i].start, (int) i * 120);
        EXPECT_EQ (run[i].length, 72);
        EXPECT_EQ (run[i].velocity, 60);
        EXPECT_EQ (run[i].articulation, 2);
        EXPECT_EQ (run[i].part, 11);
    }
    // Quavers (0.25 s) are no run, and too short for an attack of their own.
    EXPECT_TRUE (buildLayerNotes (legatoLine (8, 240), at120()).empty());
    // Three fast notes are no run; the fourth makes all four one.
    EXPECT_TRUE (buildLayerNotes (legatoLine (3, 120), at120()).empty());
    EXPECT_EQ (buildLayerNotes (legatoLine (4, 120), at120()).size(), 4u);
    // Given out of order, the same run.
    auto shuffled = legatoLine (4, 120);
    std::swap (shuffled[0], shuffled[3]);
    EXPECT_EQ (buildLayerNotes (shuffled, at120()), buildLayerNotes (legatoLine (4, 120), at120()));
}

TEST (LayerNotes, Attacks)
{
    struct Case
    {
        const char* what;
        NoteList notes;
        NoteList expected;
    };
    const Case cases[] = {
        { "an entry of 1 s: 0.12 s at 80 %", { coded (60, 0, 960, 1) }, { coded (60, 0, 115, 2, 72) } },
        { "an entry of 0.25 s: none", { coded (60, 0, 240, 1) }, {} },
        { "accent 80 to 92",
          { coded (60, 0, 960, 1, 80), coded (62, 960, 960, 1, 92) },
          { coded (60, 0, 115, 2, 64), coded (62, 960, 115, 2, 74) } },
        { "80 to 91 is no accent",
          { coded (60, 0, 960, 1, 80), coded (62, 960, 960, 1, 91) },
          { coded (60, 0, 115, 2, 64) } },
        { "112 always is one",
          { coded (60, 0, 960, 1, 120), coded (62, 960, 960, 1, 112) },
          { coded (60, 0, 115, 2, 96), coded (62, 960, 115, 2, 90) } },
        { "a leap of a fifth",
          { coded (60, 0, 960, 1, 80), coded (67, 960, 960, 1, 80) },
          { coded (60, 0, 115, 2, 64), coded (67, 960, 115, 2, 64) } },
        { "an entry half a beat after the last end",
          { coded (60, 0, 720, 1, 80), coded (62, 960, 960, 1, 80) },
          { coded (60, 0, 115, 2, 64), coded (62, 960, 115, 2, 64) } },
        { "short notes get none but make the next an attack",
          { coded (60, 0, 960, 1, 80), coded (61, 960, 100, 2, 120), coded (62, 1060, 960, 1, 80) },
          { coded (60, 0, 115, 2, 64), coded (62, 1060, 115, 2, 64) } },
        { "a leap down of a fifth, 0.3 s long",
          { coded (67, 0, 960, 1, 80), coded (60, 960, 288, 1, 80) },
          { coded (67, 0, 115, 2, 64), coded (60, 960, 115, 2, 64) } },
        { "a leap of a fourth is none",
          { coded (67, 0, 960, 1, 80), coded (62, 960, 960, 1, 80) },
          { coded (67, 0, 115, 2, 64) } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (buildLayerNotes (c.notes, at120()), c.expected) << c.what;

    // The tempo at the note: at 60 bpm 0.12 s is 58 ticks; a division below 1 counts as 480.
    auto slow = at120();
    slow.division = 0;
    slow.tempos = { { 0, 120 }, { 960, 60 } };
    EXPECT_EQ (buildLayerNotes ({ coded (60, 960, 960, 1) }, slow), (NoteList{ coded (60, 960, 58, 2, 72) }));
}
