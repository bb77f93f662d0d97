#include "WriterStateFixture.h"
#include "harmony/CounterLines.h"
#include "orchestration/OrchestrationFixtures.h"
#include "orchestration/writer/PartWriterStages.h"
#include "orchestration/writer/WindWriting.h"

#include <gtest/gtest.h>

#include <vector>

using cantabel::test::chordOf;
using cantabel::test::noteOf;
using cantabel::test::planOf;
using cantabel::test::startingIn;
using cantabel::test::writerStateFor;

namespace
{
constexpr int bar = 1920;

ChordList cMajorBars (int bars)
{
    ChordList chords;
    for (int b = 0; b < bars; ++b)
        chords.push_back (chordOf (0, b * bar, bar));
    return chords;
}

// Quarter notes high above the counter voices, over every bar.
NoteList quarterLine (int bars)
{
    NoteList line;
    for (int i = 0; i < bars * 4; ++i)
        line.push_back (noteOf (74 + (i * 5) % 9, i * 480, 480));
    return line;
}

// Bar 0's motif: four notes of uneven lengths climbing from C.
void addMotif (NoteList& line, int start)
{
    line.push_back (noteOf (72, start, 240));
    line.push_back (noteOf (74, start + 240, 480));
    line.push_back (noteOf (76, start + 720, 480));
    line.push_back (noteOf (77, start + 1200, 720));
}

// Two sections of four bars and a last bar; both sections open with the
// motif, whole notes follow. The second section's second bar is the
// answer's bar: at 79 the answer fits under it, at 60 it collides.
NoteList motifLine (int answerBarPitch)
{
    NoteList line;
    for (int section : { 0, 4 })
    {
        addMotif (line, section * bar);
        line.push_back (noteOf (section == 0 ? 79 : answerBarPitch, (section + 1) * bar, bar));
        line.push_back (noteOf (76, (section + 2) * bar, bar));
        line.push_back (noteOf (72, (section + 3) * bar, bar));
    }
    line.push_back (noteOf (72, 8 * bar, bar));
    return line;
}

PartWriterState motifState (int answerBarPitch, int seed)
{
    FormPlan plan = planOf ({ { 4, 1 }, { 4, 1 }, { 1, 1 } });
    plan.seed = seed;
    return writerStateFor (2, plan, cMajorBars (9), motifLine (answerBarPitch));
}

NoteList counterMelodyOver (const PartWriterState& s, int from, int to)
{
    const CounterVoice v = counterMelodyVoice (s.style);
    const CounterLineJob job = counterLineJobFor (v, from, to);
    NoteList notes = writeCounterMelody (s.parts[16], s.chords, s.voicings, s.plan.sections, s.barMap, s.key,
                                         s.melody.scale, s.ppq, s.melody.timeDen, job);
    for (auto& n : notes)
        n.part = v.part;
    return notes;
}
} // namespace

TEST (CounterLinePass, NoLineInTheFirstSectionAQuietOneOrAOneBarLastSection)
{
    const FormPlan plan = planOf ({ { 4, 1 }, { 4, 0 }, { 4, 2 }, { 1, 1 } });
    auto s = writerStateFor (2, plan, cMajorBars (13), quarterLine (13));
    s.parts[18] = { noteOf (60, 4 * bar, bar, 18) }; // the cor anglais starts empty
    writeCounterLines (s);
    ASSERT_FALSE (s.parts[18].empty());
    for (const auto& n : s.parts[18])
    {
        EXPECT_GE (n.start, 8 * bar);
        EXPECT_LT (n.start, 12 * bar);
        EXPECT_GE (n.pitch, 55);
        EXPECT_LE (n.pitch, 76);
        EXPECT_EQ (n.part, 18);
    }

    // Styles without a counter voice, and a plan without sections, write nothing.
    for (Style style : { 0, 1, 9, 17 })
    {
        auto none = writerStateFor (style, plan, cMajorBars (13), quarterLine (13));
        const auto before = none.parts;
        writeCounterLines (none);
        EXPECT_EQ (none.parts, before) << style;
    }
    auto bare = writerStateFor (2, FormPlan{}, cMajorBars (4), quarterLine (4));
    writeCounterLines (bare);
    EXPECT_TRUE (bare.parts[18].empty());

    // A line that ends with the first section: whatever the later sections
    // get stays in the voice's range.
    auto shortLine = writerStateFor (2, plan, cMajorBars (13), quarterLine (4));
    writeCounterLines (shortLine);
    for (const auto& n : shortLine.parts[18])
    {
        EXPECT_GE (n.pitch, 55);
        EXPECT_LE (n.pitch, 76);
        EXPECT_GE (n.start, 8 * bar);
    }
}

TEST (CounterLinePass, AnAnswerThatWouldLastUnderTwoBarsIsDropped)
{
    // At every seed, those that answer the motif elsewhere included, an
    // answer colliding in its first bar leaves the counter-melody the whole section.
    int wouldAnswer = 0;
    for (int seed = 0; seed < 40; ++seed)
    {
        auto s = motifState (60, seed);
        writeCounterLines (s);
        EXPECT_EQ (startingIn (s.parts[18], 4 * bar, 8 * bar), counterMelodyOver (s, 4 * bar, 8 * bar)) << seed;
        auto free = motifState (79, seed);
        writeCounterLines (free);
        wouldAnswer += startingIn (free.parts[18], 4 * bar, 8 * bar) != counterMelodyOver (free, 4 * bar, 8 * bar);
    }
    EXPECT_GT (wouldAnswer, 0);
}

TEST (CounterLinePass, AnAnswerOneBarLaterWithItsFirstTwoNotesAccented)
{
    // Over many seeds a section either carries the plain counter-melody or
    // answers the motif an octave (7 steps) or a fifth (4 steps) down; all three turn up.
    int plain = 0, octave = 0, fifth = 0;
    for (int seed = 0; seed < 60; ++seed)
    {
        auto s = motifState (79, seed);
        writeCounterLines (s);
        if (startingIn (s.parts[18], 4 * bar, 8 * bar) == counterMelodyOver (s, 4 * bar, 8 * bar))
        {
            ++plain;
            continue;
        }
        const NoteList answer = startingIn (s.parts[18], 5 * bar, 7 * bar);
        ASSERT_EQ (answer.size(), 5u) << seed;
        const bool byFifth = answer[0].pitch == 64;
        (byFifth ? fifth : octave)++;
        const std::vector<int> pitches =
            byFifth ? std::vector<int>{ 64, 67, 69, 71, 72 } : std::vector<int>{ 60, 62, 64, 65, 67 };
        const int starts[] = { 5 * bar, 5 * bar + 240, 5 * bar + 720, 5 * bar + 1200, 6 * bar };
        for (size_t i = 0; i < answer.size(); ++i)
        {
            EXPECT_EQ (answer[i].pitch, pitches[i]) << seed << " " << i;
            EXPECT_EQ (answer[i].start, starts[i]) << seed << " " << i;
            EXPECT_EQ (answer[i].velocity, i < 2 ? 72 : 66) << seed << " " << i; // +6 on two notes only
        }
        EXPECT_LE (answer.back().start + answer.back().length, 7 * bar) << seed;
        // The counter-melody carries on from where the answer stops.
        EXPECT_EQ (startingIn (s.parts[18], 7 * bar, 8 * bar), counterMelodyOver (s, 7 * bar, 8 * bar)) << seed;
        EXPECT_TRUE (startingIn (s.parts[18], 4 * bar, 5 * bar).empty()) << seed;
    }
    EXPECT_GT (plain, 0);
    EXPECT_GT (octave, 0);
    EXPECT_GT (fifth, 0);
}

TEST (CounterLinePass, AUnisonMovesDownToAChordToneOrAnOctave)
{
    Chord c = chordOf (0, 0, bar);
    Chord cluster = chordOf (0, 0, bar); // C, D and C sharp: nothing within nine below C
    cluster.kind = 2;
    cluster.fifthInterval = 1;
    struct Case
    {
        const Chord& chord;
        int pitch, low, expected;
    };
    const Case cases[] = {
        { c, 67, 55, 64 },       { c, 64, 55, 60 },       { c, 59, 55, 55 },
        { c, 55, 55, 55 },       { c, 62, 61, 62 }, // nothing above the low, an octave down would fall under it
        { cluster, 72, 55, 60 }, { cluster, 72, 61, 72 }, { cluster, 0, 0, 0 }, // never below MIDI 0
    };
    for (const auto& k : cases)
        EXPECT_EQ (pitchOutOfUnison (k.chord, k.pitch, k.low), k.expected) << k.pitch << " " << k.low;

    // Through the pass: violins II and violas doubling the line move away.
    const FormPlan plan = planOf ({ { 4, 1 }, { 4, 1 }, { 1, 1 } });
    auto first = writerStateFor (2, plan, cMajorBars (9), quarterLine (9));
    writeCounterLines (first);
    NoteList longNotes;
    for (const auto& n : startingIn (first.parts[18], 4 * bar, 8 * bar))
        if (n.length >= 240)
            longNotes.push_back (n);
    ASSERT_FALSE (longNotes.empty());

    auto s = writerStateFor (2, plan, cMajorBars (9), quarterLine (9));
    for (int part : { 12, 13 })
    {
        for (auto n : longNotes)
        {
            n.part = part;
            s.parts[(size_t) part].push_back (n);
        }
        s.parts[(size_t) part].push_back (noteOf (longNotes[0].pitch, 0, bar, part)); // before the window
    }
    writeCounterLines (s);
    for (auto [part, low] : { std::pair{ 12, 55 }, std::pair{ 13, 48 } })
    {
        const auto& notes = s.parts[(size_t) part];
        ASSERT_EQ (notes.size(), longNotes.size() + 1);
        for (size_t i = 0; i < longNotes.size(); ++i)
        {
            EXPECT_EQ (notes[i].pitch, pitchOutOfUnison (c, longNotes[i].pitch, low)) << part << " " << i;
            EXPECT_GE (notes[i].pitch, low);
        }
        EXPECT_EQ (notes.back().pitch, longNotes[0].pitch);
    }
}

TEST (CounterLinePass, TheSameKeySeedAndPlanGiveTheSameLines)
{
    const FormPlan plan = planOf ({ { 4, 1 }, { 4, 2 }, { 4, 1 }, { 2, 1 } });
    for (Style style : { 2, 10, 12, 13, 22 })
    {
        auto a = writerStateFor (style, plan, cMajorBars (14), quarterLine (14), 5);
        auto b = a;
        writeCounterLines (a);
        writeCounterLines (b);
        EXPECT_EQ (a.parts, b.parts) << style;
        const CounterVoice v = counterMelodyVoice (style);
        EXPECT_FALSE (a.parts[(size_t) v.part].empty()) << style;
        for (const auto& n : a.parts[(size_t) v.part])
        {
            EXPECT_GE (n.pitch, v.low) << style;
            EXPECT_LE (n.pitch, v.high) << style;
        }
    }
}
