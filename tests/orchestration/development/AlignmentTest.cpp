/*
 * Checks how a melody line is fitted to the harmony beneath it: notes at slot starts and phrase
 * endings move to chord tones, and held endings are lengthened. Most cases build slots and notes
 * by hand and call alignLineToSlots, which changes the line in place; the last test goes through
 * alignMelodyToHarmony with a plan and its bar map. Times are in ticks, 480 to a quarter and 1920
 * to a bar.
 */
#include "form/BarMap.h"
#include "orchestration/OrchestrationFixtures.h"
#include "orchestration/development/MelodyAlignment.h"

#include <gtest/gtest.h>

using cantabel::test::namedPlan;

namespace
{
HarmonicSlot slot (int start, int root, bool dominant = false, int group = 0, int section = 0)
{
    // One bar long by default; tests that need half bars change the length afterwards. A root of
    // -1 makes a free slot, one without a chord to align to.
    HarmonicSlot s;
    s.start = start;
    s.length = 1920;
    s.bar = start / 1920;
    s.section = section;
    s.group = group;
    s.key = 0;
    s.root = root;
    s.dominant = dominant;
    s.minor = false;
    return s;
}

Note at (int pitch, int start, int length)
{
    Note n;
    n.pitch = pitch;
    n.start = start;
    n.length = length;
    n.part = melodyGuidePart;
    return n;
}
} // namespace

TEST (Alignment, SlotStartsAndPhraseEndings)
{
    struct Case
    {
        const char* what;
        NoteList line;
        bool classical;
        std::vector<int> pitches;
        std::vector<int> lengths;
    };
    // C major: C | G7 | C, one phrase; the last slot ends it and the section.
    const Case cases[] = {
        { "a first note within two semitones takes the chord tone",
          { at (63, 0, 480), at (65, 1920, 480), at (60, 3840, 1920) },
          false,
          { 64, 65, 60 },
          { 480, 480, 1920 } },
        { "the held note at an arrival favours the key: 63 goes to C, not E",
          { at (60, 0, 480), at (62, 1920, 480), at (60, 3840, 480), at (63, 4320, 480) },
          false,
          { 60, 62, 60, 60 },
          { 480, 480, 480, 1440 } },
        { "a classical section arrival lands on the key's class",
          { at (60, 0, 480), at (62, 1920, 480), at (67, 3840, 1920) },
          true,
          { 60, 62, 72 },
          { 480, 480, 1920 } },
        { "a note crossing into the last slot is split; its first part keeps its pitch",
          { at (60, 0, 480), at (65, 2000, 2800) },
          false,
          { 60, 65, 64 },
          { 480, 1840, 1920 } },
    };
    // Traces: 63 is one semitone from E and three from C, so it becomes 64. In the classical case
    // 67 rises five to 72 instead of falling seven to 60. The note from 2000 to 4800 is cut at
    // 3840, leaving 1840 ticks before the cut, and its second part is stretched to the slot's end
    // at 5760.
    HarmonicSlotList slots = { slot (0, 0), slot (1920, 7, true), slot (3840, 0) };
    // The seventh makes F a chord tone of G, which is why the 65 in the second bar stays.
    slots[1].seventh = true;
    for (const auto& c : cases)
    {
        // A copy, because the alignment rewrites the line and can add notes to it, as the split
        // does.
        auto line = c.line;
        alignLineToSlots (line, slots, c.classical);
        std::vector<int> pitches, lengths;
        for (const auto& n : line)
        {
            pitches.push_back (n.pitch);
            lengths.push_back (n.length);
        }
        EXPECT_EQ (pitches, c.pitches) << c.what;
        EXPECT_EQ (lengths, c.lengths) << c.what;
    }
}

TEST (Alignment, FreeSlotsStayAndHalfCadencesHoldAChordTone)
{
    // A free slot moves nothing; the half cadence's held note takes its
    // nearest chord tone (F between D and G: G, two away) and lasts the slot.
    HarmonicSlotList slots = { slot (0, -1), slot (1920, 7, true) };
    // The last note starts at 2400 and the slot ends at 3840, hence the 1440 ticks expected in
    // place of 960.
    NoteList line = { at (68, 0, 480), at (62, 1920, 480), at (65, 2400, 960) };
    alignLineToSlots (line, slots, false);
    EXPECT_EQ (line[0].pitch, 68);
    EXPECT_EQ (line[1].pitch, 62);
    EXPECT_EQ (line[2].pitch, 67);
    EXPECT_EQ (line[2].length, 1440);
}

TEST (Alignment, CadentialSixFour)
{
    // Free downbeat six-four, dominant without bass in the same bar, tonic
    // arrival ending the phrase.
    auto six = slot (0, -1);
    // The two half-bar slots share bar 0. A free slot on its own would leave the D alone, as in
    // the test above; here the dominant and tonic that follow make it move.
    six.length = 960;
    auto five = slot (960, 7, true);
    five.length = 960;
    five.bar = 0;
    auto one = slot (1920, 0);
    struct Case
    {
        int scale;
        NoteList line;
        int expected;
    };
    const Case cases[] = {
        { 0, { at (62, 0, 480), at (67, 960, 960), at (60, 1920, 1920) }, 64 },                    // D to E in major
        { 1, { at (62, 0, 480), at (67, 960, 960), at (60, 1920, 1920) }, 63 },                    // D to Eb in minor
        { 1, { at (62, 0, 240), at (65, 240, 240), at (67, 960, 960), at (60, 1920, 1920) }, 62 }, // F leans: kept
    };
    for (const auto& c : cases)
    {
        // All three slots take the same scale, and the tonic chord is minor along with it, so the
        // third above C is E in one case and Eb in the others.
        six.scale = five.scale = one.scale = c.scale;
        one.minor = c.scale == 1;
        auto line = c.line;
        alignLineToSlots (line, { six, five, one }, true);
        EXPECT_EQ (line[0].pitch, c.expected) << c.scale;
    }
}

TEST (Alignment, NonHeptatonicFormsAreLeftAlone)
{
    const auto plan = namedPlan ({ { "A", 4 }, { "B", 4 } }, "Prueba", 3);
    const auto map = buildBarMap (plan, 480, 4, 4);
    Melody pentatonic;
    // Scale 3 is the pentatonic one here, and it alone has to stop the alignment.
    pentatonic.scale = 3;
    NoteList line;
    // Eight bars of quarters cover both sections of the plan. The pitches run through the
    // semitones 61 to 65, so some would clash with whatever chord lies below, and an alignment
    // would show.
    for (int t = 0; t < 8 * 1920; t += 480)
        line.push_back (at (61 + (t / 480) % 5, t, 480));
    const auto before = line;
    alignMelodyToHarmony (line, plan, map, 0, pentatonic, 1);
    EXPECT_EQ (line, before);
    NoteList empty;
    alignMelodyToHarmony (empty, plan, map, 0, Melody{}, 1);
    EXPECT_TRUE (empty.empty());
}
