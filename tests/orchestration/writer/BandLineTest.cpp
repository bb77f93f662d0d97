/*
 * Hand-made chords, bars and source parts go through writeBandComping, and the tests read back the
 * notes it adds to the band's parts. Styles 0 to 14 must add none there, while 17 to 22 each have
 * their own pattern. Some of the written lines derive from notes already in the parts, so a test
 * fills those sources before the call. The last argument gives one level per bar, and the jazz
 * test runs levels 1 and 2 to compare them. The final test covers the bar length lookup alone.
 */
#include "form/BarMap.h"
#include "model/libbase/PartCatalogue.h"
#include "orchestration/OrchestrationFixtures.h"
#include "orchestration/writer/BandComping.h"

#include <gtest/gtest.h>

#include <map>

using cantabel::test::chordOf;
using cantabel::test::noteOf;

namespace
{
// One list for each part number from 0 to 44, so the writer and the tests can index them directly.
std::vector<NoteList> emptyParts()
{
    return std::vector<NoteList> (45);
}

// Bars lie back to back from tick 0; the default 1920 is four beats of 480.
BarMap barsOf (int count, int length = 1920)
{
    BarMap map;
    for (int i = 0; i < count; ++i)
    {
        map.barStarts.push_back (i * length);
        map.barLengths.push_back (length);
    }
    return map;
}

// Onset -> pitches of a part.
std::map<int, std::vector<int>> onsets (const NoteList& part)
{
    // The map sorts by onset whatever order the notes were written in, while pitches on one onset
    // keep their writing order.
    std::map<int, std::vector<int>> out;
    for (const auto& n : part)
        out[n.start].push_back (n.pitch);
    return out;
}
} // namespace

TEST (BandLine, OrchestralStylesWriteNothing)
{
    const ChordList chords = { chordOf (0, 0, 1920), chordOf (7, 1920, 1920) };
    for (Style style = 0; style <= 14; ++style)
    {
        auto parts = emptyParts();
        // Parts 15 and 16 get notes so that the silence checked below comes from the style and not
        // from a lack of material to double.
        parts[15] = { noteOf (36, 0, 1920, 15) };
        parts[16] = { noteOf (72, 0, 960) };
        writeBandComping (parts, chords, barsOf (2), style, 480, { 1, 1 });
        for (int p : { 36, 37, 38, 39, 40, 43 })
            EXPECT_TRUE (parts[(size_t) p].empty()) << style << " part " << p;
    }
    auto none = emptyParts();
    // Style 17 does write comping, but without chords it has nothing to play; the empty level list
    // must be accepted too.
    writeBandComping (none, {}, barsOf (2), 17, 480, {});
    EXPECT_TRUE (none[39].empty());
}

TEST (BandLine, FunkStabsStrumsAndTheBluesShuffle)
{
    // Funk: a two-beat chord gets stabs at sixteenths 0, 3 and 6 only.
    auto parts = emptyParts();
    // A sixteenth is 120 ticks, so the stabs fall at 0, 360 and 720 from the chord's start. The
    // pattern begins again with the second chord: 960, 1320 and 1680.
    writeBandComping (parts, { chordOf (0, 0, 960), chordOf (5, 960, 960) }, barsOf (1), 20, 480, { 1 });
    const auto stabs = onsets (parts[39]);
    std::vector<int> starts;
    for (const auto& [at, pitches] : stabs)
        starts.push_back (at);
    EXPECT_EQ (starts, (std::vector<int>{ 0, 360, 720, 960, 1320, 1680 }));
    // Half a sixteenth, so each stab is cut short.
    for (const auto& n : parts[39])
        EXPECT_EQ (n.length, 60);
    EXPECT_EQ (stabs.at (0).size(), 3u);

    // Folk: a one-bar chord strums on the four beats and the off-beats of
    // beats 3 and 4 only; strong strokes have five strings.
    parts = emptyParts();
    writeBandComping (parts, { chordOf (7, 0, 1920) }, barsOf (1), 19, 480, { 1 });
    const auto strums = onsets (parts[39]);
    std::vector<std::pair<int, size_t>> strokes;
    for (const auto& [at, pitches] : strums)
        strokes.emplace_back (at, pitches.size());
    // The off-beats at 240 and 720 stay silent; those at 1200 and 1680 are the weak strokes, with
    // three strings.
    EXPECT_EQ (strokes, (std::vector<std::pair<int, size_t>>{
                            { 0, 5 }, { 480, 5 }, { 960, 5 }, { 1200, 3 }, { 1440, 5 }, { 1680, 3 } }));

    // Blues: root and fifth, then root and sixth, on alternate beats.
    parts = emptyParts();
    writeBandComping (parts, { chordOf (0, 0, 1920) }, barsOf (1), 18, 480, { 1 });
    const auto shuffle = onsets (parts[39]);
    ASSERT_EQ (shuffle.size(), 4u);
    // Differences in semitones, 7 for the fifth and 9 for the sixth. They rely on the lower note
    // being written first at each onset.
    EXPECT_EQ (shuffle.at (0)[1] - shuffle.at (0)[0], 7);
    EXPECT_EQ (shuffle.at (480)[1] - shuffle.at (480)[0], 9);
}

TEST (BandLine, JazzShellsBaritoneAndHarmony)
{
    ChordList chords = { chordOf (2, 0, 1920), chordOf (7, 1920, 1920) };
    // D minor seventh, then G dominant seventh: third and seventh are F and C in the first bar, B
    // and F in the second.
    chords[0].minor = chords[0].seventh = true;
    chords[1].seventh = chords[1].dominant = true;
    const NoteList melody = { noteOf (74, 0, 960), noteOf (72, 960, 240), noteOf (71, 1920, 1920) };
    for (int level : { 1, 2 })
    {
        SCOPED_TRACE (level);
        auto parts = emptyParts();
        parts[16] = melody;
        writeBandComping (parts, chords, barsOf (2), 17, 480, { level, level });
        // Every guitar onset sounds the chord's third and seventh, on every beat.
        const auto guitar = onsets (parts[39]);
        // Two bars of four beats.
        EXPECT_EQ (guitar.size(), 8u);
        for (const auto& [at, pitches] : guitar)
        {
            const auto& chord = at < 1920 ? chords[0] : chords[1];
            std::vector<int> classes;
            for (int p : pitches)
                classes.push_back (p % 12);
            EXPECT_EQ (pitches.size(), 3u);
            EXPECT_NE (std::find (classes.begin(), classes.end(), chordThirdPitchClass (chord)), classes.end()) << at;
            EXPECT_NE (std::find (classes.begin(), classes.end(), chordSeventhPitchClass (chord)), classes.end()) << at;
        }
        // The tenor harmonises the long melody notes; the short one only
        // away from level 1.
        int atShort = 0;
        // Counts the tenor's notes at tick 960, where the melody has its 240-tick note.
        for (const auto& n : parts[37])
            atShort += n.start == 960 ? 1 : 0;
        EXPECT_EQ (atShort, level == 1 ? 0 : 1);
        EXPECT_FALSE (parts[37].empty());
        // Whatever voicing is chosen, it has to be folded into the range the catalogue gives each
        // instrument.
        for (int p : { 36, 37, 38, 39, 43 })
            for (const auto& n : parts[(size_t) p])
            {
                EXPECT_GE (n.pitch, partInfo (p)->lowNote) << p;
                EXPECT_LE (n.pitch, partInfo (p)->highNote) << p;
            }
        if (level == 1)
        {
            // Roots every two beats, 20 ticks short.
            ASSERT_EQ (parts[38].size(), 4u);
            // Two beats are 960 ticks, less the 20.
            EXPECT_EQ (parts[38][0].length, 940);
        }
        else
        {
            // The voicing's lowest voice replaces the roots it overlaps.
            for (const auto& n : parts[38])
                EXPECT_EQ (n.length == 940, n.start == 960) << n.start;
        }
    }
}

TEST (BandLine, DoublingsAndTheMarchBand)
{
    auto parts = emptyParts();
    // Both source notes lie outside the doubling's range, one below and one above, so 24 goes up
    // an octave to 36 and 62 comes down to 50.
    parts[15] = { noteOf (24, 0, 960, 15), noteOf (62, 960, 960, 15) };
    parts[16] = { noteOf (84, 0, 960), noteOf (60, 960, 960) };
    writeBandComping (parts, { chordOf (0, 0, 1920) }, barsOf (1), 21, 480, { 1 });
    ASSERT_EQ (parts[40].size(), 2u);
    EXPECT_EQ (parts[40][0].pitch, 36); // folded into 28..55
    EXPECT_EQ (parts[40][1].pitch, 50);
    // The copy must carry its new part number, not the 15 of its source.
    EXPECT_EQ (parts[40][0].part, 40);
    // Latin: the alto a third to a sixth under the melody, folded into its
    // own range; the tenor an octave under.
    for (const auto& n : parts[36])
    {
        EXPECT_GE (n.pitch, partInfo (36)->lowNote);
        EXPECT_LE (n.pitch, partInfo (36)->highNote);
    }
    ASSERT_EQ (parts[37].size(), 2u);
    // 84 and 60, each less 12.
    EXPECT_EQ (parts[37][0].pitch, 72);
    EXPECT_EQ (parts[37][1].pitch, 48);

    parts = emptyParts();
    // The march gets its bass line in part 7 here, with part 15 left empty.
    parts[7] = { noteOf (36, 0, 1920, 7) };
    writeBandComping (parts, { chordOf (0, 0, 1920) }, barsOf (1), 22, 480, { 1 });
    // Distinct onsets are counted, not notes, because an off-beat may hold several pitches.
    EXPECT_EQ (onsets (parts[36]).size(), 2u); // off-beats 2 and 4
    EXPECT_EQ (parts[36][0].start, 480);
    ASSERT_EQ (parts[43].size(), 1u);
    EXPECT_EQ (parts[43][0].length, 1920);
    ASSERT_EQ (parts[38].size(), 1u);
    // An octave above the 36 in part 7.
    EXPECT_EQ (parts[38][0].pitch, 48);
}

TEST (BandLine, BarLengthAtTick)
{
    BarMap map = barsOf (2);
    // A third bar of three beats, so a lookup that ignored the bar would give 1920 instead of
    // 1440.
    map.barStarts.push_back (3840);
    map.barLengths.push_back (1440);
    // An empty map falls back to 1920. Ticks outside the bars are accepted as well: -50 gives
    // 1920, and 100000, far past the end at 5280, gives the last bar's length.
    EXPECT_EQ (barLengthAtTick (BarMap{}, 100), 1920);
    EXPECT_EQ (barLengthAtTick (map, -50), 1920);
    EXPECT_EQ (barLengthAtTick (map, 4000), 1440);
    EXPECT_EQ (barLengthAtTick (map, 100000), 1440);
}
