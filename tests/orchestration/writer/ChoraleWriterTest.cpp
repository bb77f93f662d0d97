#include "form/BarMap.h"
#include "orchestration/OrchestrationFixtures.h"
#include "orchestration/writer/ChordWriterRun.h"
#include "orchestration/writer/PitchPlacement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using cantabel::test::choraleFaults;
using cantabel::test::chordOf;
using cantabel::test::noteOf;
using cantabel::test::planOf;
using cantabel::test::runChordWriters;
using cantabel::test::textbookParallel;

namespace
{
// A melody taken whole (part 16 is the melody itself) over a bar a chord.
FormPlan literalPlan (int bars)
{
    FormPlan plan = planOf ({ { bars, 1 } });
    plan.literal = true;
    return plan;
}

Melody melodyOf (const std::vector<Note>& notes)
{
    Melody m;
    m.notes = notes;
    m.bars = 1;
    return m;
}

struct Voices
{
    int soprano, alto, tenor, bass, doubleBass;
};

Voices voicesAt (const std::vector<NoteList>& parts, int tick)
{
    return { pitchSoundingAt (parts[11], tick), pitchSoundingAt (parts[12], tick), pitchSoundingAt (parts[13], tick),
             pitchSoundingAt (parts[14], tick), pitchSoundingAt (parts[15], tick) };
}

// A chorale under a soprano line, one melody note a chord.
std::vector<NoteList> choraleOver (const ChordList& chords, const std::vector<int>& sopranos)
{
    std::vector<Note> melody;
    for (size_t i = 0; i < chords.size(); ++i)
        melody.push_back (noteOf (sopranos[i], chords[i].start, chords[i].length, 0));
    return runChordWriters (melodyOf (melody), chords, 0, literalPlan ((int) chords.size()));
}

// A bar a chord in C; the chords on G are dominants, as the harmoniser marks them.
ChordList barChords (std::initializer_list<std::pair<int, bool>> roots)
{
    ChordList chords;
    int start = 0;
    for (auto [root, minor] : roots)
    {
        chords.push_back (chordOf (root, minor, start, 1920));
        chords.back().dominant = root == 7;
        start += 1920;
    }
    return chords;
}
} // namespace

TEST (Chorale, TextbookParallelsAreFifthsToFifthsAndOctavesToOctaves)
{
    EXPECT_TRUE (textbookParallel (60, 62, 53, 55));  // fifths
    EXPECT_TRUE (textbookParallel (60, 62, 48, 50));  // octaves
    EXPECT_TRUE (textbookParallel (67, 69, 48, 50));  // a twelfth to a twelfth
    EXPECT_FALSE (textbookParallel (60, 62, 53, 50)); // contrary motion
    EXPECT_FALSE (textbookParallel (67, 72, 60, 60)); // one voice holds
    EXPECT_FALSE (textbookParallel (67, 72, 60, 62)); // a fifth moving to a fourth
    EXPECT_FALSE (textbookParallel (67, 74, 60, 62)); // a fifth moving to an octave is no parallel here
}

TEST (Chorale, FirstChordTakesThirdFifthAndRoot)
{
    struct Case
    {
        int root;
        bool minor;
        int soprano;
        Voices expected;
    };
    const Case cases[] = {
        { 0, false, 72, { 72, 64, 55, 48, 36 } },
        { 9, true, 72, { 72, 60, 52, 45, 33 } }, // a bass of 45 is doubled at 33
        { 7, false, 79, { 79, 71, 62, 55, 43 } },
        { 5, false, 77, { 77, 69, 60, 53, 41 } },
        // A melody below middle C is sung an octave up, so the voices keep
        // inside the strings' ranges instead of falling below them.
        { 2, false, 55, { 67, 66, 57, 50, 38 } },
    };
    for (const auto& c : cases)
    {
        const ChordList chords{ chordOf (c.root, c.minor, 0, 1920) };
        const auto parts = runChordWriters (melodyOf ({ noteOf (c.soprano, 0, 1920, 0) }), chords, 0, literalPlan (1));
        const Voices v = voicesAt (parts, 0);
        EXPECT_EQ (v.soprano, c.expected.soprano) << c.root;
        EXPECT_EQ (v.alto, c.expected.alto) << c.root;
        EXPECT_EQ (v.tenor, c.expected.tenor) << c.root;
        EXPECT_EQ (v.bass, c.expected.bass) << c.root;
        EXPECT_EQ (v.doubleBass, c.expected.doubleBass) << c.root;
        const auto t = chordTones (chords[0]);
        EXPECT_EQ (pitchClassOf (v.alto), t.third);
        EXPECT_EQ (pitchClassOf (v.tenor), t.fifth);
        EXPECT_EQ (pitchClassOf (v.bass), t.root);
        EXPECT_EQ (parts[12][0].velocity, 85);
        EXPECT_EQ (parts[14][0].velocity, 90);
        EXPECT_EQ (parts[15][0].velocity, 95);
    }
}

TEST (Chorale, SopranoFromTheMelodyOrC5)
{
    // Chord 0: the only melody note starts in its middle (E4) and becomes the
    // soprano, so the alto's E must go below it. Chord 1: no melody at all.
    const ChordList chords{ chordOf (0, 0, 1920), chordOf (7, 1920, 1920) };
    const auto parts = runChordWriters (melodyOf ({ noteOf (64, 960, 480, 0) }), chords, 0, literalPlan (2));
    ASSERT_EQ (parts[11].size(), 2u);
    EXPECT_EQ (parts[11][0].start, 960); // the melody note itself, clipped to the chord
    EXPECT_EQ (parts[11][0].pitch, 64);
    EXPECT_EQ (parts[11][1].pitch, 72); // over the chord without melody
    EXPECT_EQ (parts[11][1].start, 1920);
    EXPECT_EQ (parts[11][1].length, 1920);
    // No E lies between the violins II's lowest note (G3) and the soprano:
    // the alto meets the soprano rather than leave its range.
    EXPECT_LE (pitchSoundingAt (parts[12], 0), 64);
    EXPECT_GE (pitchSoundingAt (parts[12], 0), 55);

    // A soprano outside the chord gives way to a chord tone starting later in it.
    const auto held = runChordWriters (melodyOf ({ noteOf (74, 0, 960, 0), noteOf (76, 960, 960, 0) }),
                                       { chordOf (0, 0, 1920) }, 0, literalPlan (1));
    EXPECT_LT (pitchSoundingAt (held[12], 0), 76);
    EXPECT_EQ (pitchClassOf (pitchSoundingAt (held[12], 0)), 4);
    EXPECT_EQ (held[11].size(), 2u);
}

TEST (Chorale, FixtureProgressionsKeepBassAndTenorFreeOfParallels)
{
    struct Case
    {
        const char* name;
        ChordList chords;
        std::vector<int> sopranos;
    };
    ChordList fallingFifths = barChords ({ { 0, false },
                                           { 5, false },
                                           { 11, false },
                                           { 4, true },
                                           { 9, true },
                                           { 2, true },
                                           { 7, false },
                                           { 0, false } });
    fallingFifths[2].fifthInterval = 6; // B diminished
    // Soprano lines that leave the bass and tenor their shortest way into
    // parallel fifths (F-C to G-D under C to B).
    const Case cases[] = {
        { "IV-V", barChords ({ { 5, false }, { 7, false } }), { 72, 71 } },
        { "IV-V-IV-V", barChords ({ { 5, false }, { 7, false }, { 5, false }, { 7, false } }), { 72, 71, 72, 71 } },
        { "I-ii-V-I", barChords ({ { 0, false }, { 2, true }, { 7, false }, { 0, false } }), { 76, 77, 74, 72 } },
        { "falling fifths", fallingFifths, { 76, 77, 74, 76, 72, 74, 71, 72 } },
    };
    for (const auto& c : cases)
    {
        const auto parts = choraleOver (c.chords, c.sopranos);
        const auto faults = choraleFaults (parts, c.chords);
        EXPECT_EQ (faults.changes, (int) c.chords.size() - 1) << c.name;
        EXPECT_EQ (faults.bassTenor, 0) << c.name;
        EXPECT_EQ (faults.crossings, 0) << c.name;
        for (const auto& chord : c.chords)
        {
            const Voices v = voicesAt (parts, chord.start);
            EXPECT_LT (v.alto, v.soprano) << c.name;
            const auto t = chordTones (chord);
            for (int pitch : { v.alto, v.tenor, v.bass })
            {
                const int pc = pitchClassOf (pitch);
                EXPECT_TRUE (pc == t.root || pc == t.third || pc == t.fifth) << c.name << " " << pitch;
            }
        }
    }
}

TEST (Chorale, PassingTonesFillAThirdWithItsOneScaleTone)
{
    struct Case
    {
        const char* name;
        int key, scale;
        int voice, from, to; // the voice's pitches under chords 0 and 1
        int firstLength;     // of chord 0
        bool pedal;
        int passing; // -1 for none
    };
    const Case cases[] = {
        { "E to G in C major", 0, 0, 12, 64, 67, 1920, false, 65 },
        { "C to E in the cellos", 0, 0, 14, 48, 52, 1920, false, 50 },
        { "E to G sharp in A minor", 9, 1, 12, 64, 68, 1920, false, -1 }, // F and G between
        { "a chord shorter than a beat", 0, 0, 12, 64, 67, 400, false, -1 },
        { "over a pedal", 0, 0, 12, 64, 67, 1920, true, -1 },
    };
    for (const auto& c : cases)
    {
        PartWriterState s;
        s.style = 0;
        s.key = c.key;
        s.melody.scale = c.scale;
        s.plan = planOf ({ { 2, 1 } });
        s.barMap = buildBarMap (s.plan, 480, 4, 4);
        s.chords = { chordOf (0, 0, c.firstLength), chordOf (4, c.firstLength, 1920) };
        s.chords[1].pedal = c.pedal ? 0 : -1;
        s.chords[0].pedal = c.pedal ? 0 : -1;
        s.parts.assign (45, {});
        const auto hold = [&] (int part, int first, int second)
        {
            writeNote (s, part, first, 0, c.firstLength, 80);
            writeNote (s, part, second, c.firstLength, 1920, 80);
        };
        hold (11, 79, 79);
        hold (12, c.voice == 12 ? c.from : 60, c.voice == 12 ? c.to : 60);
        hold (13, 55, 55);
        hold (14, c.voice == 14 ? c.from : 43, c.voice == 14 ? c.to : 43);
        hold (15, c.voice == 14 ? c.from - 12 : 31, c.voice == 14 ? c.to - 12 : 31);
        addChoralePassingTones (s);

        auto& voice = s.parts[(size_t) c.voice];
        if (c.passing < 0)
        {
            EXPECT_EQ (voice.size(), 2u) << c.name;
            EXPECT_EQ (voice[0].length, c.firstLength) << c.name;
            continue;
        }
        ASSERT_EQ (voice.size(), 3u) << c.name;
        EXPECT_EQ (voice[0].length, c.firstLength - 240) << c.name;
        EXPECT_EQ (voice[2].pitch, c.passing) << c.name;
        EXPECT_EQ (voice[2].start, c.firstLength - 240) << c.name;
        EXPECT_EQ (voice[2].length, 240) << c.name;
        EXPECT_EQ (voice[2].velocity, 74) << c.name;
        const auto& basses = s.parts[15];
        if (c.voice == 14)
        {
            ASSERT_EQ (basses.size(), 3u);
            EXPECT_EQ (basses[2].pitch, c.passing - 12);
            EXPECT_EQ (basses[0].length, c.firstLength - 240);
        }
        else
            EXPECT_EQ (basses.size(), 2u);
    }
}

TEST (Chorale, PassingToneOnATieGoesToTheHigherVoiceThenToTheOneThatWaited)
{
    // Alto and cellos both move a third over four chords; the alto has it
    // first, then the cellos, which waited longer.
    PartWriterState s;
    s.style = 0;
    s.plan = planOf ({ { 4, 1 } });
    s.barMap = buildBarMap (s.plan, 480, 4, 4);
    s.parts.assign (45, {});
    const int alto[] = { 64, 67, 64, 67 }, cello[] = { 48, 52, 48, 52 };
    for (int i = 0; i < 4; ++i)
    {
        s.chords.push_back (chordOf (i % 2 == 0 ? 0 : 4, i * 1920, 1920));
        writeNote (s, 11, 84, i * 1920, 1920, 80);
        writeNote (s, 12, alto[i], i * 1920, 1920, 80);
        writeNote (s, 13, 57, i * 1920, 1920, 80);
        writeNote (s, 14, cello[i], i * 1920, 1920, 80);
        writeNote (s, 15, cello[i] - 12, i * 1920, 1920, 80);
    }
    addChoralePassingTones (s);
    EXPECT_EQ (s.passingToneChord[0], 2);  // alto: chord 0, then again when the cellos had theirs
    EXPECT_EQ (s.passingToneChord[2], 1);  // cellos: chord 1
    EXPECT_EQ (s.passingToneChord[1], -9); // the violas never move
    EXPECT_EQ (s.parts[12].size(), 6u);
    EXPECT_EQ (s.parts[14].size(), 5u);
    EXPECT_EQ (s.parts[15].size(), 5u);
}
