/*
 * Checks percussion and timpani writing at three depths: the helpers that choose a pitch and
 * append one stroke, the writers run through orchestratePartsWith, and one writer called directly
 * on a state built by hand. Most tests build chords and a form plan, pass them through write and
 * read the result by part index, where map instrument k sounds on part 24 + k and the timpani on
 * part 8. Expected percussion pitches are mostly looked up in the map, while starts, lengths and
 * velocities are plain numbers, with 480 ticks to a quarter and 1920 to a 4/4 bar.
 */
#include "orchestration/OrchestrationFixtures.h"
#include "orchestration/pipeline/NoteInvariant.h"
#include "orchestration/writer/BeatsAndTuning.h"
#include "orchestration/writer/PartWriter.h"
#include "orchestration/writer/PartWriterStages.h"
#include "orchestration/writer/PercussionNotes.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using cantabel::test::chordOf;
using cantabel::test::noteOf;
using cantabel::test::planOf;
using cantabel::test::scaleMelody;

namespace
{
// Only the percussion and timpani writers, with the frame's clipping.
PartWriterSteps percussionSteps()
{
    const auto all = defaultPartWriterSteps();
    // Steps not copied below keep what a default-built PartWriterSteps holds, so the expected
    // lists need to account for these four alone. A test can still fill in another step, as the
    // Viennese case does with winds.
    PartWriterSteps s;
    s.percussionLayers = all.percussionLayers;
    s.timpaniAndDrums = all.timpaniAndDrums;
    s.remainingPercussion = all.remainingPercussion;
    s.timpaniRepitch = all.timpaniRepitch;
    return s;
}

// Runs the writers in key 0 and returns the note lists indexed by part. The map is handed over as
// given, so a faulty one reaches the code under test without being repaired here first. A test
// that needs another metre changes the melody or the plan's sections.
std::vector<NoteList> write (Style style, const ChordList& chords, const FormPlan& plan,
                             Melody melody = scaleMelody (8), const PercussionMap& map = defaultPercussionMap(),
                             const PartWriterSteps& steps = percussionSteps())
{
    return orchestratePartsWith (melody, chords, style, 0, plan, map, {}, steps);
}

// One chord per bar of the given length, on the given roots in turn.
ChordList barChords (int bars, int barLength = 1920, std::vector<int> roots = { 0 })
{
    // The roots repeat when there are more bars than roots: with { 0, 7 }, three bars get 0, 7, 0.
    // The list must not be empty, since its size is the divisor.
    ChordList chords;
    for (int b = 0; b < bars; ++b)
        chords.push_back (chordOf (roots[(size_t) b % roots.size()], b * barLength, barLength));
    return chords;
}

// Keeps the order of the list instead of sorting, so a comparison with an expected vector also
// checks the order in which the notes stand.
std::vector<int> startsOf (const NoteList& notes)
{
    std::vector<int> out;
    for (const auto& n : notes)
        out.push_back (n.start);
    return out;
}

using Stroke = std::tuple<int, int, int, int>; // start, pitch, length, velocity

// Leaves out the part and the last field of the note, so expected lists can be written as four
// numbers per stroke. List order is kept and counts in a comparison.
std::vector<Stroke> strokesOf (const NoteList& notes)
{
    std::vector<Stroke> out;
    for (const auto& n : notes)
        out.emplace_back (n.start, n.pitch, n.length, n.velocity);
    return out;
}

// Looks the pitch up in the repaired default map, so expected strokes name an instrument and a
// technique and go on holding if the default pitches change.
int pn (int instrument, int technique)
{
    return percussionNote (repairPercussionMap (defaultPercussionMap()), instrument, technique);
}

// Indexes the parts without a bounds check, so the caller must pass a list that reaches
// lastPercussionPart.
std::set<int> percussionPartsWithNotes (const std::vector<NoteList>& parts)
{
    std::set<int> out;
    for (int p = firstPercussionPart; p <= lastPercussionPart; ++p)
        if (!parts[(size_t) p].empty())
            out.insert (p);
    return out;
}
} // namespace

TEST (PercussionNotes, StrokesTakeTheirPitchFromTheMapAndNeverVanish)
{
    // Two cells are changed so that both outcomes of a roll can be told apart: instrument 1 has
    // none and falls back to column 0, while instrument 6 has one at the recognisable pitch 77.
    PercussionMap map = defaultPercussionMap();
    map.notes[1][4] = -1; // no snare roll: the row's direct hit stands in
    map.notes[6][4] = 77;
    struct Case
    {
        int instrument, technique, length;
        bool rolled;
        int part, pitch, writtenLength;
    };
    // A part of -1 means that nothing may be written, as for instruments -1 and 12 or technique 5.
    // For a rolled row the technique serves only the failure message. The beat passed is 480, so a
    // roll of 120 is written as 480 and one of 900 stays 900.
    const Case cases[] = {
        { 0, 1, 120, false, 24, map.notes[0][1], 120 },
        { 11, 0, 960, false, 35, map.notes[11][0], 960 },
        { 3, 2, 0, false, 27, map.notes[3][2], 1 }, // a zero length still sounds
        { -1, 0, 120, false, -1, 0, 0 },            // a role the style lacks
        { 12, 0, 120, false, -1, 0, 0 },
        { 0, 5, 120, false, -1, 0, 0 },
        { 6, 4, 120, true, 30, 77, 480 }, // a roll lasts at least a beat
        { 6, 4, 900, true, 30, 77, 900 },
        { 1, 4, 100, true, 25, map.notes[1][0], 480 },
        { -1, 4, 100, true, -1, 0, 0 },
    };
    for (const auto& c : cases)
    {
        // Each case starts from fresh, empty parts, so the total counted below belongs to this one
        // call.
        std::vector<NoteList> parts (45);
        const int part = c.rolled ? addRolledPercussionNote (parts, map, c.instrument, 960, c.length, 90, 480)
                                  : addPercussionNote (parts, map, c.instrument, c.technique, 960, c.length, 90);
        EXPECT_EQ (part, c.part) << c.instrument << "/" << c.technique;
        size_t written = 0;
        for (const auto& p : parts)
            written += p.size();
        // Counting over all the parts catches a stroke on the wrong part as well as a missing one.
        // It has to be an assert, because the first note of the part is read next and must exist.
        ASSERT_EQ (written, c.part < 0 ? 0u : 1u);
        if (c.part < 0)
            continue;
        const Note& n = parts[(size_t) c.part][0];
        EXPECT_EQ (n, (Note{ c.pitch, 960, c.writtenLength, 90, c.part, 0 })) << c.instrument;
    }
    // A list without the percussion parts takes nothing.
    std::vector<NoteList> short_ (20);
    // Instrument 0 belongs on part 24, which a list of 20 does not have, so the call must report
    // -1 and not index past the end.
    EXPECT_EQ (addPercussionNote (short_, map, 0, 0, 0, 120, 90), -1);
}

// Ties two functions together: percussionSetForStyle gives the instruments of a style, and
// percussionRolesFor picks from that set the instrument for each role, or -1 where none fits.
TEST (PercussionNotes, RolesFollowTheirPreferenceInTheStylesSet)
{
    struct Case
    {
        Style style;
        std::vector<int> set;
        int kick, snare, hat, cymbal, gong, extra, openHat;
    };
    // One instrument may fill two roles: in style 4, instrument 8 is both cymbal and extra. Being
    // in the set does not by itself earn a role either: instrument 10 is the extra in style 8 but
    // has no role in styles 3 and 22.
    const Case cases[] = {
        { 0, {}, -1, -1, -1, -1, -1, -1, -1 },
        { 2, { 0, 11 }, 0, -1, -1, -1, 11, -1, -1 },
        { 3, { 10 }, -1, -1, -1, -1, -1, -1, -1 },
        { 4, { 0, 1, 8, 11 }, 0, 1, -1, 8, 11, 8, -1 },
        { 8, { 0, 1, 8, 9, 10, 11 }, 0, 1, -1, 9, 11, 10, -1 },
        { 9, { 0, 1, 9 }, 0, 1, -1, 9, -1, -1, -1 },
        { 15, { 0, 1, 2, 3, 4, 5, 6 }, 0, 1, 4, 6, -1, -1, 5 },
        { 16, { 0, 1, 2, 3, 4, 5 }, 0, 1, 4, -1, -1, -1, 5 },
        { 17, { 0, 1, 4, 7 }, 0, 1, 4, 7, -1, -1, -1 },
        { 21, { 0, 1, 2, 3, 5, 6, 7 }, 0, 1, -1, 6, -1, -1, 5 },
        { 22, { 0, 1, 9, 10 }, 0, 1, -1, 9, -1, -1, -1 },
    };
    for (const auto& c : cases)
    {
        // The set is asserted first because the roles are worked out from the expected set; a
        // wrong set would make the role comparison meaningless.
        ASSERT_EQ (percussionSetForStyle (c.style), c.set) << c.style;
        const auto r = percussionRolesFor (c.style, c.set);
        EXPECT_EQ (std::vector<int> ({ r.kick, r.snare, r.hat, r.cymbal, r.gong, r.extra, r.openHat }),
                   std::vector<int> ({ c.kick, c.snare, c.hat, c.cymbal, c.gong, c.extra, c.openHat }))
            << c.style;
    }
    // The numbers -1 and 23 stand outside the table above and must give an empty set like the
    // styles without percussion.
    for (Style style : { 1, 5, 6, 7, 10, 12, 13, 14, -1, 23 })
        EXPECT_TRUE (percussionSetForStyle (style).empty()) << style;
}

TEST (PercussionWriter, TheStylesCasesAsTheyAreWritten)
{
    // Each case is a name and a function to run. A failed ASSERT inside a lambda leaves only that
    // lambda, so the cases after it still run.
    struct Case
    {
        std::string name;
        std::function<void()> check;
    };
    const Case cases[] = {
        { "empty sets write only timpani, at the edge bars",
          []
          {
              for (Style style : { 0, 5, 13 })
              {
                  const auto parts = write (style, barChords (8), planOf ({ { 4, 1 }, { 4, 1 } }));
                  EXPECT_TRUE (percussionPartsWithNotes (parts).empty()) << style;
                  // In each four-bar section the strokes fall on its first bar and its last two:
                  // bars 0, 2 and 3, then 4, 6 and 7. Bar 6, for example, starts at 6 * 1920 =
                  // 11520.
                  EXPECT_EQ (startsOf (parts[8]), (std::vector<int>{ 0, 3840, 5760, 7680, 11520, 13440 })) << style;
                  for (const auto& n : parts[8])
                      EXPECT_EQ (n.pitch, 48) << style; // the C drum under C major
              }
          } },
        { "style 15 in 4/4",
          []
          {
              const auto parts = write (15, barChords (2), planOf ({ { 2, 1 } }));
              std::vector<Stroke> kick, snare, hats, crash, open, tom1, tom2;
              // The expected lists grow bar by bar, which puts them in start order as the
              // comparison needs. The second pass gives, for example, kicks at 1920 and 1920 + 960
              // = 2880.
              for (int o : { 0, 1920 })
              {
                  kick.insert (kick.end(), { { o, pn (0, 1), 240, 105 }, { o + 960, pn (0, 0), 240, 88 } });
                  snare.insert (snare.end(), { { o + 480, pn (1, 1), 240, 100 }, { o + 1440, pn (1, 1), 240, 100 } });
                  // Eight eighths of 240 ticks fill the bar. The even ones fall on the beats and
                  // are louder, 74 against 62.
                  for (int i = 0; i < 8; ++i)
                      hats.emplace_back (o + 240 * i, pn (4, 0), 120, i % 2 == 0 ? 74 : 62);
                  crash.insert (crash.end(), { { o, pn (6, 0), 480, 96 }, { o + 960, pn (6, 0), 480, 84 } });
                  open.emplace_back (o + 1440, pn (5, 0), 240, 80);
                  tom1.emplace_back (o, pn (2, 0), 240, 70);
                  tom2.emplace_back (o, pn (3, 0), 240, 70);
              }
              EXPECT_EQ (strokesOf (parts[24]), kick);
              EXPECT_EQ (strokesOf (parts[25]), snare);
              EXPECT_EQ (strokesOf (parts[28]), hats);
              EXPECT_EQ (strokesOf (parts[30]), crash);
              EXPECT_EQ (strokesOf (parts[29]), open);
              EXPECT_EQ (strokesOf (parts[26]), tom1);
              EXPECT_EQ (strokesOf (parts[27]), tom2);
              // The exact set also shows that no other percussion part received a note; parts 24
              // to 30 are instruments 0 to 6, the whole set of style 15.
              EXPECT_EQ (percussionPartsWithNotes (parts), (std::set<int>{ 24, 25, 26, 27, 28, 29, 30 }));
          } },
        { "6/8 puts the backbeat on the second group",
          []
          {
              // A 6/8 bar is six eighths of 240, or 1440 ticks, in two groups of 720. The snare
              // therefore falls at 720 and 1440 + 720 = 2160, and six hats in each of two bars
              // make 12.
              Melody m = scaleMelody (8);
              m.timeNum = 6;
              m.timeDen = 8;
              const auto parts = write (15, barChords (2, 1440), planOf ({ { 2, 1 } }), m);
              EXPECT_EQ (startsOf (parts[24]), (std::vector<int>{ 0, 1440 }));
              EXPECT_EQ (startsOf (parts[25]), (std::vector<int>{ 720, 2160 }));
              EXPECT_EQ (startsOf (parts[29]), (std::vector<int>{ 720, 2160 })); // open hat on the last group
              EXPECT_EQ (parts[28].size(), 12u);
          } },
        { "a 960-tick march chord keeps four snare strokes and no kick at +960",
          []
          {
              // The first bar is split between two chords and the second has one, so the same
              // march pattern is seen in both forms.
              const ChordList chords{ chordOf (0, 0, 960), chordOf (7, 960, 960), chordOf (0, 1920, 1920) };
              const auto parts = write (9, chords, planOf ({ { 2, 1 } }));
              const auto snare = strokesOf (parts[25]);
              // Four strokes to each 960 ticks give 4 + 4 + 8 = 12, so splitting the first bar
              // loses no snare stroke.
              ASSERT_EQ (snare.size(), 12u);
              const std::vector<Stroke> firstFour{ { 0, pn (1, 1), 100, 95 },
                                                   { 240, pn (1, 2), 100, 70 },
                                                   { 480, pn (1, 3), 100, 78 },
                                                   { 720, pn (1, 2), 100, 70 } };
              EXPECT_EQ (std::vector<Stroke> (snare.begin(), snare.begin() + 4), firstFour);
              // The first chord ends at 960, so its half-bar kick has no room, and the second
              // chord does not start a bar, so it brings no downbeat kick. The whole-bar chord has
              // both, at 1920 and 2880.
              EXPECT_EQ (strokesOf (parts[24]), (std::vector<Stroke>{ { 0, pn (0, 1), 120, 100 },
                                                                      { 1920, pn (0, 1), 120, 100 },
                                                                      { 2880, pn (0, 0), 120, 92 } }));
              // The timpani follow bar starts here, not chord starts: the chord at 960 gets no
              // stroke.
              EXPECT_EQ (startsOf (parts[8]), (std::vector<int>{ 0, 1920 }));
              // The piatti under every chord, an eighth of it.
              EXPECT_EQ (strokesOf (parts[33]), (std::vector<Stroke>{ { 0, pn (9, 0), 120, 100 },
                                                                      { 960, pn (9, 0), 120, 100 },
                                                                      { 1920, pn (9, 0), 240, 100 } }));
          } },
        { "style 8: a short chord and a two-bar chord",
          []
          {
              const FormPlan plan = planOf ({ { 4, 1 } });
              // Bar 0 is cut in half, one chord covers bars 1 and 2, and bar 3 has its own chord.
              const ChordList split{ chordOf (0, 0, 960), chordOf (0, 960, 960), chordOf (0, 1920, 3840),
                                     chordOf (0, 5760, 1920) };
              ChordList whole = split;
              // After the erase, index 0 is the second half of bar 0, which is then overwritten
              // with a chord for the full bar. The two lists differ in that bar alone.
              whole.erase (whole.begin());
              whole[0] = chordOf (0, 0, 1920);
              const auto a = write (8, split, plan);
              const auto b = write (8, whole, plan);
              for (int p : { 24, 25, 34 }) // kick, snare, the triangle as the extra
              {
                  // Without this check two empty lists would compare equal and the case would pass
                  // with nothing written.
                  ASSERT_FALSE (a[(size_t) p].empty()) << p;
                  // Halves of a bar get the same strokes as the whole bar.
                  EXPECT_EQ (strokesOf (a[(size_t) p]), strokesOf (b[(size_t) p])) << p;
                  for (const auto& n : a[(size_t) p])
                  {
                      EXPECT_FALSE (n.start >= 3840 && n.start < 5760)
                          << p << " " << n.start; // second bar of the long chord
                      EXPECT_EQ (n.start % 120, 0) << p;
                      EXPECT_GE (n.velocity, 30);
                  }
              }
              for (const auto& n : a[34])
                  EXPECT_LE (n.velocity, 70); // cymbal strokes below level 2
              // The downbeat kick is certain; a chord that starts mid-bar writes
              // no bar-start strokes.
              EXPECT_EQ (startsOf (a[24]).front(), 0);
              // The chord at 960 starts inside a bar and 3840 is inside the long chord, so neither
              // shows up in these bar-start lists.
              EXPECT_EQ (startsOf (a[8]), (std::vector<int>{ 0, 1920, 5760 }));
              EXPECT_EQ (startsOf (a[33]), (std::vector<int>{ 0, 1920, 5760 })); // rolled piatti
              EXPECT_EQ (a[33][0].length, 480);
              EXPECT_EQ (a[33][0].pitch, pn (9, 4));
              EXPECT_EQ (startsOf (a[32]), (std::vector<int>{ 0, 1920, 5760 })); // cymbals, no role: one stroke
          } },
        { "the Viennese timpani and trumpet at bars 6 and 7 of eight",
          []
          {
              // The other bars keep C chords and must stay silent, since the lists below hold
              // nothing before bar 6. The drum follows the chord's root: 43 for G and 38 for D.
              ChordList chords = barChords (8);
              chords[6] = chordOf (7, 6 * 1920, 1920);
              chords[7] = chordOf (2, true, 7 * 1920, 1920);
              const auto parts = write (1, chords, planOf ({ { 8, 1 } }));
              EXPECT_EQ (strokesOf (parts[8]),
                         (std::vector<Stroke>{ { 6 * 1920, 43, 240, 88 }, { 7 * 1920, 38, 240, 88 } }));
              // The dominant under G; D minor holds neither tonic nor dominant.
              EXPECT_EQ (strokesOf (parts[5]), (std::vector<Stroke>{ { 6 * 1920, 67, 240, 72 } }));
              // A trumpet note already there keeps the place.
              auto steps = percussionSteps();
              // Puts a note on the trumpet's part at the very tick where the timpani writer would
              // add its own. The result must be this note alone, with its own pitch, length and
              // velocity.
              steps.winds = [] (PartWriterState& s, const ChordContext& c)
              {
                  if (c.bar == 6)
                      writeNote (s, 5, 60, c.start, 480, 50);
              };
              const auto held =
                  write (1, chords, planOf ({ { 8, 1 } }), scaleMelody (8), defaultPercussionMap(), steps);
              EXPECT_EQ (strokesOf (held[5]), (std::vector<Stroke>{ { 6 * 1920, 60, 480, 50 } }));
          } },
        { "the same plan, key and chords give the same pattern",
          []
          {
              // The sections have levels 1 and 2, so the comparison covers both. A pattern that
              // drew on anything besides its inputs could differ between the two runs.
              const FormPlan plan = planOf ({ { 4, 1 }, { 4, 2 } });
              for (Style style : { 4, 8 })
              {
                  const auto a = write (style, barChords (8, 1920, { 0, 5, 7, 2 }), plan);
                  const auto b = write (style, barChords (8, 1920, { 0, 5, 7, 2 }), plan);
                  EXPECT_EQ (a, b) << style;
                  // Guards the comparison above against passing on two empty snare parts.
                  EXPECT_NE (a[25], NoteList{}) << style;
              }
          } },
        { "chords of a few ticks still write sound notes",
          []
          {
              // The first three chords fill one bar, 3 + 5 + 1912 = 1920, and the last lasts 3
              // ticks in the second bar. Lengths taken as a fraction of such chords can round down
              // to zero.
              const ChordList chords{ chordOf (0, 0, 3), chordOf (0, 3, 5), chordOf (0, 8, 1912),
                                      chordOf (5, 1920, 3) };
              for (Style style = 0; style < styleCount; ++style)
              {
                  const auto parts = write (style, chords, planOf ({ { 2, 2 } }));
                  EXPECT_EQ (noteInvariantViolation (parts), "") << style;
                  for (const auto& n : parts[8])
                      EXPECT_GE (n.length, 1);
              }
              const auto parts = write (9, chords, planOf ({ { 2, 2 } }));
              ASSERT_FALSE (parts[33].empty());
              // In whole numbers 3 / 8 is 0, so the writer has to raise the length to 1 for the
              // note to stay valid.
              EXPECT_EQ (parts[33][0].length, 1); // the piatti's eighth of 3 ticks
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.check();
    }
}

// Passes the faulty map to write and judges the notes by a copy repaired here, so it fails if the
// writers take pitches from the map as given.
TEST (PercussionWriter, EveryNoteComesFromTheRepairedMap)
{
    PercussionMap map = defaultPercussionMap();
    map.notes[0][1] = map.notes[0][0]; // repeated in its row
    map.notes[1][0] = 300;             // out of range
    map.notes[1][1] = 40;
    const PercussionMap repaired = repairPercussionMap (map);
    // Makes sure that the faults set above really cause a repair; otherwise the rest would prove
    // nothing.
    ASSERT_NE (repaired, map);
    for (Style style : { 4, 8, 9, 11, 15, 17, 21, 22 })
    {
        const auto parts =
            write (style, barChords (8, 1920, { 0, 7 }), planOf ({ { 4, 1 }, { 4, 2 } }), scaleMelody (8), map);
        ASSERT_FALSE (percussionPartsWithNotes (parts).empty()) << style;
        // Part 24 + k may hold only pitches found in row k of the repaired map; a negative
        // technique means that the pitch is not in that row.
        for (int k = 0; k < percussionInstrumentCount; ++k)
            for (const auto& n : parts[(size_t) (24 + k)])
                EXPECT_GE (percussionTechniqueOf (repaired, k, n.pitch), 0)
                    << "style " << style << " instrument " << k << " pitch " << n.pitch;
    }
    // The user's strong snare hit is the band's backbeat.
    const auto band = write (15, barChords (1), planOf ({ { 1, 1 } }), scaleMelody (4), map);
    // One 4/4 bar has its backbeat on beats two and four, hence two strokes. The valid 40 must
    // survive the repair of its neighbour in the same row.
    ASSERT_EQ (band[25].size(), 2u);
    EXPECT_EQ (band[25][0].pitch, 40);
}

TEST (PercussionWriter, BadMetresAndBarMapsKeepEveryNoteInside)
{
    FormPlan plan = planOf ({ { 2, 1 }, { 2, 2 }, { 2, 1 } });
    plan.sections[0].meterNum = 0; // the melody's metre
    plan.sections[1].meterNum = 32;
    plan.sections[1].meterDen = 32;
    plan.sections[2].meterNum = 7;
    plan.sections[2].meterDen = 8;
    const BarMap bars = buildBarMap (plan, 480, 4, 4);
    ChordList chords;
    // Starts and lengths are read from the bar map, so the chords meet the bar lines whatever
    // lengths it settles on for these metres.
    for (size_t b = 0; b < bars.barStarts.size(); ++b)
        chords.push_back (chordOf (0, bars.barStarts[b], bars.barLengths[b]));
    // One chord over the last three bars.
    chords.resize (chords.size() - 2);
    // Six bars gave six chords and four remain. The last starts at bar 3, in the second section,
    // and is stretched to the end of bar 5, so it runs across a change of metre.
    chords.back().length = bars.barStarts.back() + bars.barLengths.back() - chords.back().start;
    for (Style style : { 4, 8, 9, 11, 15, 16, 17, 18, 19, 20, 21, 22 })
    {
        const auto parts = write (style, chords, plan);
        EXPECT_EQ (noteInvariantViolation (parts), "") << style;
        for (int p = firstPercussionPart; p <= lastPercussionPart; ++p)
            for (const auto& n : parts[(size_t) p])
            {
                // Finds the chord that sounds at the start of the note; a chord's end belongs to
                // the next one. The assert below must come before the pointer is used.
                const Chord* c = nullptr;
                for (const auto& ch : chords)
                    if (n.start >= ch.start && n.start < ch.start + ch.length)
                        c = &ch;
                ASSERT_NE (c, nullptr) << style << " part " << p << " at " << n.start;
                EXPECT_LE (n.start + n.length, c->start + c->length) << style << " part " << p;
            }
    }

    // A bar map without lengths: the pattern counts a 1920-tick bar.
    PartWriterState s;
    // Calls the writer without the frame, so the fields it may read have to be filled in by hand.
    // Only barStarts is set in the bar map; barLengths stays empty on purpose.
    s.style = 4;
    s.parts.assign (45, {});
    s.percussion = defaultPercussionMap();
    s.melody = scaleMelody (4);
    s.plan = planOf ({ { 1, 1 } });
    s.barMap.barStarts = { 0 };
    s.timpani = timpaniTuning (0);
    ChordContext c;
    c.chord = chordOf (0, 0, 3840);
    c.tones = chordTones (c.chord);
    // The chord lasts two bars of 1920, which leaves room for strokes past the first bar if the
    // pattern took the chord's length for the bar's.
    c.length = 3840;
    c.end = 3840;
    c.barStart = true;
    writeTimpaniAndDrums (s, c);
    ASSERT_FALSE (s.parts[24].empty());
    // Kick, snare and cymbal of style 4 are instruments 0, 1 and 8, so parts 24, 25 and 32.
    for (int p : { 24, 25, 32 })
        for (const auto& n : s.parts[(size_t) p])
            EXPECT_LT (n.start, 1920) << p;
}

TEST (PercussionWriter, RepitchingPutsTheTimpaniOnItsFourDrums)
{
    const auto tuning = timpaniTuning (0); // 38 D, 43 G, 48 C, 53 F
    std::vector<NoteList> parts (45);
    // Each pitch moves to the drum of the same pitch class, in whatever octave: 60 drops to 48, 31
    // rises to 43, 74 drops to 38 and 65 to 53. The note at tick 100 stands last to show that the
    // list is not sorted.
    parts[8] = { noteOf (60, 0, 240, 8),   noteOf (61, 240, 240, 8), noteOf (31, 480, 240, 8),
                 noteOf (74, 720, 240, 8), noteOf (65, 960, 240, 8), noteOf (64, 1200, 240, 8),
                 noteOf (48, 100, 240, 8) };
    parts[9] = { noteOf (61, 0, 240, 9) };
    repitchTimpani (parts, tuning);
    // C sharp and E have no drum in C; the order stays as it was.
    EXPECT_EQ (strokesOf (parts[8]), (std::vector<Stroke>{ { 0, 48, 240, 90 },
                                                           { 480, 43, 240, 90 },
                                                           { 720, 38, 240, 90 },
                                                           { 960, 53, 240, 90 },
                                                           { 100, 48, 240, 90 } }));
    // C sharp was removed from part 8 but stays on part 9, so the repitching touches the timpani
    // part alone.
    EXPECT_EQ (parts[9][0].pitch, 61);
    std::vector<NoteList> few (3);
    repitchTimpani (few, tuning); // a list without part 8
    EXPECT_TRUE (few[2].empty());
}
