/*
 * Checks the rules that imitations and counter-melodies keep against a melody and its chords, on
 * hand-built music in bars of four 480-tick beats. Small builders make the bar maps, notes and
 * jobs that the tests hand to the writers. The lookups for voice, chord tones, local key and
 * parallel motion are pinned on exact values first. The writers are then checked on short cases
 * with exact results and on long progressions, where neighbouring notes are compared pair by pair.
 * The long runs turn a tick into a chord index by dividing by the bar length, so their chords must
 * stay one a bar from tick 0.
 */
#include "harmony/CounterLines.h"
#include "harmony/ChordVoicing.h"
#include "harmony/HarmonicHelpers.h"
#include "harmony/HarmonyFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
constexpr int bar = 1920;

// The bars follow each other without gaps from tick 0: a count of 2 gives starts 0 and 1920, and a
// count of 0 gives an empty map.
BarMap barsOf (int count)
{
    BarMap map;
    for (int i = 0; i < count; ++i)
    {
        map.barStarts.push_back (i * bar);
        map.barLengths.push_back (bar);
    }
    return map;
}

using cantabel::test::melodyAt;
using cantabel::test::triad;

// Sets pitch and timing only, so velocity, part and articulation stay at the defaults of Note
// unless a test sets them.
Note note (int pitch, int start, int length)
{
    Note n;
    n.pitch = pitch;
    n.start = start;
    n.length = length;
    return n;
}

// Leaves the job's other settings at their defaults. Tests that need a breathing line, or one over
// the melody, set breathe or above on the returned job.
CounterLineJob below (int low, int high, int startTick, int endTick)
{
    CounterLineJob job;
    job.low = low;
    job.high = high;
    job.part = 18;
    job.velocity = 66;
    job.startTick = startTick;
    job.endTick = endTick;
    return job;
}

// A progression of one chord a bar that leans on 4–3 and 7–6 suspensions,
// under a melody held high in each bar.
struct Progression
{
    ChordList chords;
    NoteList melody;
    BarMap map;
};

// Chord i, melody note i and bar i all start at i * bar, and the tests index by that. The tables
// repeat every eight bars, and each top pitch is a tone of its chord, such as 81 (A) over the A
// minor and F major bars.
Progression suspensionFriendly (int bars)
{
    static constexpr int roots[] = { 0, 7, 9, 4, 5, 0, 2, 7 };
    static constexpr bool minors[] = { false, false, true, true, false, false, true, false };
    static constexpr int tops[] = { 79, 79, 81, 79, 81, 79, 77, 79 };
    Progression p;
    p.map = barsOf (bars);
    for (int i = 0; i < bars; ++i)
    {
        p.chords.push_back (triad (roots[i % 8], minors[i % 8], i * bar));
        p.melody.push_back (note (tops[i % 8], i * bar, bar));
    }
    return p;
}

// Pitch of the first melody note sounding at a tick, −1 for none.
bool parallelPerfect (int a1, int a2, int b1, int b2)
{
    // The first voice goes from a1 to a2 while the second goes from b1 to b2. A missing pitch, a
    // voice that holds or contrary motion ends the test here, since only two voices moving the
    // same way can be parallel.
    if (a1 < 0 || a2 < 0 || b1 < 0 || b2 < 0 || a1 == a2 || b1 == b2 || (a2 > a1) != (b2 > b1))
        return false;
    // Taking the distance modulo 12 treats a twelfth as a fifth and a double octave as a unison,
    // and the absolute value lets either voice be the upper one. From 60 and 67 to 62 and 69 both
    // distances are 7, so it counts; a fifth moving to an octave does not, because the two classes
    // differ.
    const int was = std::abs (a1 - b1) % 12, now = std::abs (a2 - b2) % 12;
    return (was == 0 || was == 7) && was == now;
}
} // namespace

TEST (CounterMelodyVoice, StyleTable)
{
    struct Case
    {
        int style, part, low, high, velocity;
        bool breathe;
    };
    // Styles 0, 21 and −1 all give part −1 with the range 55 to 76, velocity 66 and no breathing.
    // Styles 2, 3, 4 and 8 keep that range and velocity but name part 18 and breathe.
    const Case cases[] = {
        { 0, -1, 55, 76, 66, false },  { 2, 18, 55, 76, 66, true },   { 3, 18, 55, 76, 66, true },
        { 4, 18, 55, 76, 66, true },   { 8, 18, 55, 76, 66, true },   { 10, 14, 48, 67, 64, false },
        { 12, 2, 52, 79, 68, true },   { 13, 13, 50, 74, 72, false }, { 22, 41, 46, 70, 74, true },
        { 21, -1, 55, 76, 66, false }, { -1, -1, 55, 76, 66, false },
    };
    for (const auto& c : cases)
    {
        const CounterVoice v = counterMelodyVoice (c.style);
        EXPECT_EQ (v.part, c.part) << c.style;
        EXPECT_EQ (v.low, c.low) << c.style;
        EXPECT_EQ (v.high, c.high) << c.style;
        EXPECT_EQ (v.velocity, c.velocity) << c.style;
        EXPECT_EQ (v.breathe, c.breathe) << c.style;
    }
}

// The true cases are rising fifths, rising octaves, and falling fifths with the second voice
// below. The false ones are a held voice, contrary motion, parallel thirds and a missing pitch
// given as −1.
TEST (HasParallelPerfects, Cases)
{
    EXPECT_TRUE (hasParallelPerfects (60, 62, 67, 69));
    EXPECT_FALSE (hasParallelPerfects (60, 62, 67, 67));
    EXPECT_TRUE (hasParallelPerfects (60, 62, 72, 74));
    EXPECT_TRUE (hasParallelPerfects (62, 60, 55, 53));
    EXPECT_FALSE (hasParallelPerfects (60, 62, 67, 65));
    EXPECT_FALSE (hasParallelPerfects (60, 62, 64, 66));
    EXPECT_FALSE (hasParallelPerfects (60, 62, -1, 69));
}

TEST (ChordContainsPitch, ChordKinds)
{
    Chord c = triad (0, false, 0);
    EXPECT_TRUE (chordContainsPitch (c, 64));
    EXPECT_TRUE (chordContainsPitch (c, 43));
    // Pitches below zero must still wrap to the right pitch class: −12 is a C like 60.
    EXPECT_TRUE (chordContainsPitch (c, -12));
    EXPECT_FALSE (chordContainsPitch (c, 65));
    EXPECT_FALSE (chordContainsPitch (c, 71));
    // Kind 3 replaces the third by the fourth, so F enters and E leaves.
    c.kind = 3;
    EXPECT_TRUE (chordContainsPitch (c, 65));
    EXPECT_FALSE (chordContainsPitch (c, 64));
    c.kind = 0;
    c.seventh = true;
    EXPECT_TRUE (chordContainsPitch (c, 71));
    // The dominant flag lowers the seventh from 11 to 10 semitones, so B flat replaces B.
    c.dominant = true;
    EXPECT_TRUE (chordContainsPitch (c, 70));
    EXPECT_FALSE (chordContainsPitch (c, 71));
    c.kind = 4;
    EXPECT_TRUE (chordContainsPitch (c, 61));
    c.kind = 5;
    EXPECT_TRUE (chordContainsPitch (c, 62));
    EXPECT_TRUE (chordContainsPitch (c, 69));
    Chord dim = triad (11, true, 0);
    dim.seventh = true;
    // Explicit intervals override the usual fifth and seventh: 11 + 6 gives pitch class 5 (F, 65)
    // and 11 + 9 gives 8 (A flat, 68).
    dim.fifthInterval = 6;
    dim.seventhInterval = 9;
    EXPECT_TRUE (chordContainsPitch (dim, 65));
    EXPECT_TRUE (chordContainsPitch (dim, 68));
    EXPECT_FALSE (chordContainsPitch (dim, 67));
}

TEST (KeyAtTick, SectionsKeysAndModes)
{
    // Without sections the home key is used whatever the tick, and the tonic is reduced to one
    // octave: 14 becomes 2.
    const LocalKey plain = keyAtTick (std::vector<Section>{}, BarMap{}, 14, 1, 5000);
    EXPECT_EQ (plain.tonic, 2);
    EXPECT_EQ (plain.intervals, (std::vector<int>{ 0, 2, 3, 5, 7, 8, 10 }));

    std::vector<Section> sections (3);
    sections[0].name = "A";
    sections[0].bars = 4;
    sections[1].name = "B";
    sections[1].bars = 4;
    sections[1].keyOffset = 7;
    sections[2].name = "A2";
    sections[2].bars = 4;
    const BarMap map = barsOf (12);
    const std::vector<int> major{ 0, 2, 4, 5, 7, 9, 11 }, minor{ 0, 2, 3, 5, 7, 8, 10 };

    EXPECT_EQ (keyAtTick (sections, map, 2, 0, 0).tonic, 2);
    EXPECT_EQ (keyAtTick (sections, map, 2, 0, 0).intervals, major);
    // B is the contrasting section: its key and, with no mode of its own, the parallel mode.
    const LocalKey b = keyAtTick (sections, map, 2, 0, 5 * bar + 100);
    // Tonic 2 plus the section's offset of 7 gives 9.
    EXPECT_EQ (b.tonic, 9);
    EXPECT_EQ (b.intervals, minor);
    sections[1].modeChange = 1;
    EXPECT_EQ (keyAtTick (sections, map, 2, 0, 5 * bar).intervals, major);
    // Past the end: the last section.
    sections[2].keyOffset = -2;
    // An offset of −2 on tonic 2 gives 0, which tells the last section from the first, whose tonic
    // is 2.
    EXPECT_EQ (keyAtTick (sections, map, 2, 0, 100 * bar).tonic, 0);
    // The blues scale never changes mode.
    sections[1].modeChange = 2;
    EXPECT_EQ (keyAtTick (sections, map, 2, 10, 5 * bar).intervals, (std::vector<int>{ 0, 3, 5, 6, 7, 10 }));
    // A section of no bars still takes its one bar of the bar map.
    sections[0].bars = 0;
    const BarMap shorter = barsOf (9);
    // With A taking bar 0, B covers bars 1 to 4 and bar 4 has tonic 2 + 7 = 9. If A took no bar, B
    // would end at bar 3 and the last section would answer with 0.
    EXPECT_EQ (keyAtTick (sections, shorter, 2, 0, 4 * bar).tonic, 9);
}

TEST (WriteImitation, ScaleStepsRangeAndWindow)
{
    NoteList melody{ note (60, 0, 480), note (64, 480, 480), note (67, 960, 960) };
    melody[1].articulation = 2;
    ImitationJob job;
    job.delay = 240;
    job.low = 36;
    job.high = 84;
    job.part = 13;
    job.velocity = 70;
    job.startTick = 0;
    job.endTick = 4 * bar;
    const BarMap map = barsOf (4);
    const ChordList none;

    // The shift counts scale steps, not semitones, so −7 is exactly one octave in a seven-note
    // scale. Start and length come from the melody note, with the delay of 240 added to the start
    // (480 becomes 720). Velocity and part come from the job, and articulation is carried over.
    job.shift = -7;
    auto answer = writeImitation (melody, none, {}, map, 0, 0, job);
    ASSERT_EQ (answer.size(), 3u);
    EXPECT_EQ (answer[0].pitch, 48);
    EXPECT_EQ (answer[1].pitch, 52);
    EXPECT_EQ (answer[2].pitch, 55);
    EXPECT_EQ (answer[1].start, 720);
    EXPECT_EQ (answer[1].length, 480);
    EXPECT_EQ (answer[1].velocity, 70);
    EXPECT_EQ (answer[1].part, 13);
    EXPECT_EQ (answer[1].articulation, 2);

    // Four steps down answers a fifth lower; chromatic notes keep their rest.
    job.shift = -4;
    // C sharp lies one semitone above the scale tone C. C moves four steps down to F (53), and the
    // extra semitone is put back on top, giving 54.
    melody.push_back (note (61, 2000, 100));
    answer = writeImitation (melody, none, {}, map, 0, 0, job);
    ASSERT_EQ (answer.size(), 4u);
    EXPECT_EQ (answer[0].pitch, 53);
    EXPECT_EQ (answer[1].pitch, 57);
    EXPECT_EQ (answer[2].pitch, 60);
    EXPECT_EQ (answer[3].pitch, 54);

    // The range folds by octaves, the window drops and trims answers.
    job.shift = 0;
    // 60 and 64 lie under the range and rise an octave to 72 and 76, while 67 already fits and
    // stays. The third answer starts at 960 + 240 = 1200 and is cut at 1500, leaving 300 ticks.
    // The fourth would start at 2240, past the window, so only three remain.
    job.low = 66;
    job.high = 77;
    job.endTick = 1500;
    answer = writeImitation (melody, none, {}, map, 0, 0, job);
    ASSERT_EQ (answer.size(), 3u);
    EXPECT_EQ (answer[0].pitch, 72);
    EXPECT_EQ (answer[1].pitch, 76);
    EXPECT_EQ (answer[2].pitch, 67);
    EXPECT_EQ (answer[2].length, 1500 - 1200);
}

TEST (WriteImitation, AnswersFollowTheKeyAndLandOnChordTones)
{
    std::vector<Section> sections (2);
    sections[0].bars = 1;
    sections[0].name = "A";
    sections[1].bars = 1;
    sections[1].name = "B";
    sections[1].keyOffset = 7;
    // Without a mode of its own the contrasting section would turn to minor, and the answer to E,
    // the third degree, would be B flat instead of B.
    sections[1].modeChange = 1;
    const BarMap map = barsOf (2);
    ImitationJob job;
    job.delay = bar;
    job.low = 48;
    job.high = 84;
    job.startTick = 0;
    job.endTick = 2 * bar;

    // E in C answers as B in G, a bar later.
    NoteList melody{ note (64, 0, 480) };
    auto answer = writeImitation (melody, {}, sections, map, 0, 0, job);
    ASSERT_EQ (answer.size(), 1u);
    EXPECT_EQ (answer[0].pitch, 71);

    // On the bar line the answer moves to the nearest tone of its chord, the
    // lower one of two equally near: D over a C chord becomes C.
    melody = { note (62, 0, 480) };
    // Back in the home key the section no longer transposes the answer, so only the snap to a
    // chord tone can change the pitch. C (60) and E (64) are both two semitones from D (62).
    sections[1].keyOffset = 0;
    const ChordList chords{ triad (0, false, 0, 2 * bar) };
    answer = writeImitation (melody, chords, sections, map, 0, 0, job);
    ASSERT_EQ (answer.size(), 1u);
    EXPECT_EQ (answer[0].pitch, 60);
    // Off the bar line and after the chord's start it stays.
    job.delay = 480;
    answer = writeImitation (melody, chords, sections, map, 0, 0, job);
    EXPECT_EQ (answer[0].pitch, 62);
}

TEST (WriteCounterMelody, EmptyWindowOrNarrowRange)
{
    const ChordList chords{ triad (0, false, 0) };
    const NoteList melody{ note (72, 0, bar) };
    const BarMap map = barsOf (1);
    // A range of six semitones (55 to 61) yields no line, while seven (55 to 62), in the last
    // check, is enough. A window with no chord in it, or an empty chord list, also gives an empty
    // line rather than a failure.
    EXPECT_TRUE (writeCounterMelody (melody, chords, {}, {}, map, 0, 0, 480, 4, below (55, 61, 0, bar)).empty());
    EXPECT_TRUE (writeCounterMelody (melody, chords, {}, {}, map, 0, 0, 480, 4, below (55, 76, bar, 2 * bar)).empty());
    EXPECT_TRUE (writeCounterMelody (melody, {}, {}, {}, map, 0, 0, 480, 4, below (55, 76, 0, bar)).empty());
    EXPECT_FALSE (writeCounterMelody (melody, chords, {}, {}, map, 0, 0, 480, 4, below (55, 62, 0, bar)).empty());
}

TEST (WriteCounterMelody, StaysBelowTheMelody)
{
    ChordList chords;
    NoteList melody;
    for (int i = 0; i < 8; ++i)
    {
        chords.push_back (triad (i % 2 == 0 ? 0 : 9, i % 2 == 1, i * bar));
        melody.push_back (note (64, i * bar, bar));
    }
    // The range reaches up to 76, above the melody at 64, so it is the melody that limits the line
    // here. Staying under 62 means keeping more than two semitones below it.
    const auto line = writeCounterMelody (melody, chords, {}, {}, barsOf (8), 0, 0, 480, 4, below (48, 76, 0, 8 * bar));
    ASSERT_FALSE (line.empty());
    for (const auto& n : line)
        EXPECT_LT (n.pitch, 62) << n.start;
}

TEST (WriteCounterMelody, SplitsTwoBeatsIn)
{
    const ChordList chords{ triad (0, false, 0) };
    const BarMap map = barsOf (4);
    const auto job = below (55, 76, 0, bar);

    // With the melody held, the bar divides at 960 and the second note lies within a whole tone of
    // the first. The note on the bar line is 4 louder than the job's velocity of 66.
    auto line = writeCounterMelody ({ note (72, 0, bar) }, chords, {}, {}, map, 0, 0, 480, 4, job);
    ASSERT_EQ (line.size(), 2u);
    EXPECT_EQ (line[0].start, 0);
    EXPECT_EQ (line[0].length, 960);
    EXPECT_EQ (line[1].start, 960);
    EXPECT_EQ (line[1].length, 960);
    EXPECT_LE (std::abs (line[1].pitch - line[0].pitch), 2);
    EXPECT_EQ (line[0].velocity, 70);
    EXPECT_EQ (line[1].velocity, 66);
    EXPECT_EQ (line[0].part, 18);

    // A melody onset on the third beat moves the split a beat later.
    line = writeCounterMelody ({ note (72, 0, 960), note (72, 960, 960) }, chords, {}, {}, map, 0, 0, 480, 4, job);
    ASSERT_EQ (line.size(), 2u);
    EXPECT_EQ (line[1].start, 1440);
    EXPECT_EQ (line[0].length, 1440);

    // Onsets on every later beat: one note.
    line = writeCounterMelody ({ note (72, 0, 960), note (72, 960, 480), note (72, 1440, 480) }, chords, {}, {}, map, 0,
                               0, 480, 4, job);
    ASSERT_EQ (line.size(), 1u);
    EXPECT_EQ (line[0].length, bar);

    // A planned cadence chord is held, a beat short when the line breathes.
    ChordList cadence = chords;
    // The same held melody gave two notes above, so the planned flag alone is what keeps this bar
    // whole.
    cadence[0].planned = true;
    auto breathing = job;
    breathing.breathe = true;
    line = writeCounterMelody ({ note (72, 0, bar) }, cadence, {}, {}, map, 0, 0, 480, 4, breathing);
    ASSERT_EQ (line.size(), 1u);
    EXPECT_EQ (line[0].length, bar - 480);
    line = writeCounterMelody ({ note (72, 0, bar) }, cadence, {}, {}, map, 0, 0, 480, 4, job);
    EXPECT_EQ (line[0].length, bar);
}

namespace
{
// Suspensions in a written line, per 4-bar group: a note carried over a
// chord change at a bar line into a step below that enters a beat late.
std::map<int, int> suspensionsPerGroup (const NoteList& line, const ChordList& chords)
{
    std::map<int, int> perGroup;
    for (size_t i = 1; i < line.size(); ++i)
    {
        const Note& held = line[i - 1];
        const Note& resolved = line[i];
        // Integer division rounds the second note's start down to its bar line. A note held from
        // 960 for 1440 ticks ends at 2400; the next one starting there gives a change at 1920, one
        // beat earlier, so the pair counts.
        const int change = (resolved.start / bar) * bar;
        // The held note must begin before the bar line and last exactly until the next note, since
        // a gap would mean it was not carried to its resolution.
        if (held.start < change && resolved.start == change + 480 && held.start + held.length == resolved.start)
        {
            // Each suspension found must also resolve down by one or two semitones and be foreign
            // to the new chord, otherwise it would be a mere common tone.
            EXPECT_TRUE (held.pitch - resolved.pitch == 1 || held.pitch - resolved.pitch == 2);
            EXPECT_FALSE (chordContainsPitch (chords[(size_t) (change / bar)], held.pitch));
            // A change on the first bar line of a group counts for the group it opens. Groups
            // without suspensions get no entry.
            ++perGroup[change / (4 * bar)];
        }
    }
    return perGroup;
}
} // namespace

TEST (WriteCounterMelody, SuspensionsAtMostTwoPerGroup)
{
    // I–V–vi–iii over and over with no melody: the line falls by step through
    // each group and would suspend at all three changes inside it.
    ChordList chain;
    for (int i = 0; i < 16; ++i)
        chain.push_back (triad ((int[]){ 0, 7, 9, 4 }[i % 4], i % 4 >= 2, i * bar));
    auto line = writeCounterMelody ({}, chain, {}, {}, barsOf (16), 0, 0, 480, 4, below (60, 76, 0, 16 * bar));
    int twos = 0;
    for (const auto& [group, count] : suspensionsPerGroup (line, chain))
    {
        EXPECT_LE (count, 2) << "group " << group;
        twos += count == 2;
    }
    // At least three of the four groups must reach exactly two, which shows that the limit is what
    // stops the third suspension.
    EXPECT_GE (twos, 3);

    // Under a melody, with and without the accompaniment's voicings.
    const Progression p = suspensionFriendly (32);
    const auto voicings = voiceChords (p.chords, p.melody, true, false, std::vector<int> (32, 0), false);
    int total = 0;
    for (const bool withVoicings : { false, true })
    {
        line = writeCounterMelody (p.melody, p.chords, withVoicings ? voicings : std::vector<Voicing>{}, {}, p.map, 0,
                                   0, 480, 4, below (50, 74, 0, 32 * bar));
        for (const auto& [group, count] : suspensionsPerGroup (line, p.chords))
        {
            EXPECT_LE (count, 2) << "group " << group;
            total += count;
        }
    }
    // The total covers both runs. Groups without suspensions are absent from the map, so a line
    // with none would pass the loop above unchecked; this makes sure that there was something to
    // limit.
    EXPECT_GT (total, 4);
}

TEST (WriteCounterMelody, NoParallelPerfectsAgainstMelodyOrBass)
{
    const Progression p = suspensionFriendly (32);
    const auto voicings = voiceChords (p.chords, p.melody, true, false, std::vector<int> (32, 0), false);
    for (const bool above : { false, true })
    {
        // The melody runs from 77 to 81, so each range leaves at least three semitones to it: 74
        // under 77 and 84 over 81.
        auto job = below (above ? 84 : 50, above ? 100 : 74, 0, 32 * bar);
        job.above = above;
        const auto line = writeCounterMelody (p.melody, p.chords, voicings, {}, p.map, 0, 0, 480, 4, job);
        ASSERT_FALSE (line.empty());
        for (size_t i = 1; i < line.size(); ++i)
        {
            const Note& a = line[i - 1];
            const Note& b = line[i];
            // The line moves at b's start; the melody moves there or holds.
            EXPECT_FALSE (
                parallelPerfect (a.pitch, b.pitch, melodyAt (p.melody, b.start - 1), melodyAt (p.melody, b.start)))
                << "melody at " << b.start;
            // The bass comes from the voicing of each bar, so it is compared only when the line
            // moves from one bar line to a later one. Pairs that begin or end inside a bar are
            // left out.
            if (a.start % bar == 0 && b.start % bar == 0)
                EXPECT_FALSE (parallelPerfect (a.pitch, b.pitch, voicings[(size_t) (a.start / bar)].bass,
                                               voicings[(size_t) (b.start / bar)].bass))
                    << "bass at " << b.start;
        }
        for (const auto& n : line)
        {
            const int m = melodyAt (p.melody, n.start);
            if (above)
                EXPECT_GT (n.pitch, m + 2) << n.start;
            else
                EXPECT_LT (n.pitch, m - 2) << n.start;
        }
    }
}
