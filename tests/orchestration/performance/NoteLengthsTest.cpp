/*
 * Checks how long notes are held and which articulation code they end up with. The tests of single
 * rules prepare a part and run one stage on it, with the tempo, the plan and the neighbouring
 * notes chosen so that one rule decides; the others render whole parts and look at the codes that
 * come out. Lengths in ticks turn into seconds through the tempo, 960 ticks a second at 120 bpm
 * and 480 at 60, so the same written note can fall under different rules.
 */
#include "orchestration/performance/PerformanceFixtures.h"
#include "orchestration/performance/PerformanceStages.h"

#include <gtest/gtest.h>

#include <set>

using namespace cantabel::test;

namespace
{
// The codes a pass leaves on notes that carry the given codes before it.
template <typename Pass>
std::vector<int> codesAfter (Pass pass, const PerformanceContext& context, NoteList notes, int part,
                             const std::vector<int>& codes)
{
    // The part is prepared before the codes are written, and the pass then sees both. The notes
    // are a copy, so one line can serve several cases. There must be a code for every note, as the
    // index is not checked.
    const auto prepared = preparePart (notes, part, 0, 480);
    for (size_t i = 0; i < notes.size(); ++i)
        notes[i].articulation = (uint8_t) codes[i];
    pass (context, prepared, notes);
    std::vector<int> got;
    for (const auto& n : notes)
        got.push_back (n.articulation);
    return got;
}
} // namespace

TEST (NoteLengths, LengthAndFirstArticulationOfANote)
{
    struct Case
    {
        // The notes after the first are there as context: their distance and pitch decide whether
        // the first counts as detached, tied on or repeated. Their own results are not checked.
        const char* what;
        int tempo;
        FormPlan plan;
        NoteList notes; // the first is shaped
        int length;
        int code;
    };
    const auto plain = steadyPlan ({ { 4, 1 } });
    const auto quiet = steadyPlan ({ { 4, 1 } }, 1);
    // Sections of one bar put a phrase end at tick 1920, where the first note of the breathing
    // cases stops.
    const auto oneBarPhrases = steadyPlan ({ { 1, 1 }, { 1, 1 } });
    // At 120 bpm a millisecond is 0.96 ticks. Shares of a length are cut down, so 92 % of 480 is
    // 441.6 and gives 441, while times are rounded: 105 ms is 100.8 and gives 101. At 240 bpm a
    // breath of 115 ms would take 221 ticks and leave 259 of 480, below 60 %, so the length stops
    // at 288. At 60 bpm 144 ticks last 0.3 s.
    const Case cases[] = {
        { "a detached oboe quarter keeps 92 %",
          120,
          plain,
          { notePlayed (72, 0, 480, 80, 1), notePlayed (74, 1200, 480, 80, 1) },
          441,
          articulationNormal },
        { "an oboe eighth followed within half a beat keeps 88 %",
          120,
          plain,
          { notePlayed (72, 0, 240, 80, 1), notePlayed (79, 400, 240, 80, 1) },
          211,
          articulationMarcato },
        { "a quiet string quarter tied on overlaps by 105 ms",
          120,
          quiet,
          { notePlayed (60, 0, 480, 80, 12), notePlayed (62, 480, 480, 80, 12) },
          480 + 101,
          articulationNormal },
        { "a detached string half note keeps 88 %",
          120,
          plain,
          { notePlayed (60, 0, 960, 80, 12), notePlayed (64, 1500, 480, 80, 12) },
          844,
          articulationLegato },
        { "a quiet wind note tied on overlaps by 60 ms",
          120,
          quiet,
          { notePlayed (72, 0, 480, 80, 0), notePlayed (74, 480, 480, 80, 0) },
          480 + 58,
          articulationNormal },
        { "a trumpet half note ending a phrase breathes 115 ms",
          120,
          oneBarPhrases,
          { notePlayed (67, 960, 960, 80, 5), notePlayed (69, 1920, 960, 80, 5) },
          960 - 110,
          articulationLegato },
        { "the breath keeps at least 60 %",
          240,
          oneBarPhrases,
          { notePlayed (67, 1440, 480, 80, 5), notePlayed (72, 1920, 960, 80, 5) },
          288,
          articulationMarcato },
        { "a short wind note keeps 88 %, at least 60 ticks",
          120,
          plain,
          { notePlayed (60, 0, 100, 80, 2), notePlayed (62, 150, 100, 80, 2) },
          88,
          articulationStaccato },
        { "a repeated pitch after 0.3 s makes a normal note marcato",
          60,
          plain,
          { notePlayed (60, 0, 144, 80, 12), notePlayed (60, 144, 144, 80, 12) },
          144,
          articulationMarcato },
        { "after 0.1 s staccato",
          60,
          plain,
          { notePlayed (60, 0, 48, 80, 12), notePlayed (60, 48, 48, 80, 12) },
          48,
          articulationStaccato },
        { "a short note slurred into a step plays normally",
          120,
          plain,
          { notePlayed (60, 0, 200, 80, 12), notePlayed (62, 200, 480, 80, 12) },
          200,
          articulationNormal },
        { "the piano keeps its lengths",
          120,
          plain,
          { notePlayed (60, 0, 960, 80, 10), notePlayed (64, 1500, 480, 80, 10) },
          960,
          articulationLegato },
    };
    for (const auto& c : cases)
    {
        // Tempo and plan change with the case, so the context cannot be shared.
        const auto context = contextFor (c.plan, c.tempo);
        auto notes = c.notes;
        const auto part = preparePart (notes, notes[0].part, 0, 480);
        // The last argument is the index of the note to shape. The stage rewrites it in place,
        // which is why the notes are copied out of the constant table.
        shapeLengthAndArticulation (context, part, notes, 0);
        EXPECT_EQ (notes[0].length, c.length) << c.what;
        EXPECT_EQ ((int) notes[0].articulation, c.code) << c.what;
    }
}

TEST (NoteLengths, AFixedSettingHoldsForEveryNote)
{
    NoteList notes;
    // Lengths run from 60 to 1060 ticks with a start every 240, so the automatic choice meets
    // short, long and overlapping notes.
    for (int i = 0; i < 40; ++i)
        for (int part : { 1, 12, 24, 10 })
            notes.push_back (notePlayed (50 + (i * 7) % 30, i * 240, 60 + (i % 6) * 200, 80, part));
    // Entries left at zero mean an automatic choice. Part 10 keeps its zero and serves as the
    // control for the three parts with a fixed code.
    std::array<int32_t, partCount> settings{};
    settings[1] = settings[12] = settings[24] = articulationPortamento;
    const auto out = render (partsWith (notes), steadyPlan ({ { 8, 2 } }), 120, 8, settings);
    std::set<int> automatic;
    for (int part : { 1, 12, 24, 10 })
        for (const auto& n : out.parts[(size_t) part])
        {
            if (part == 10)
                automatic.insert (n.articulation);
            else
                EXPECT_EQ ((int) n.articulation, (int) articulationPortamento) << part;
        }
    // The control part must show several codes and no portamento; otherwise the fixed parts could
    // have got theirs without the setting.
    EXPECT_GT (automatic.size(), 1u);
    EXPECT_EQ (automatic.count (articulationPortamento), 0u);
}

TEST (NoteLengths, OddNotesFollowTheirConnectedNeighbours)
{
    const auto context = contextFor (steadyPlan ({ { 4, 1 } }), 120);
    struct Case
    {
        const char* what;
        std::vector<int> lengths;
        std::vector<int> codes;
        std::vector<int> expected;
    };
    // At 120 bpm 96 ticks are 0.1 s, 336 are 0.35 s and 480 are 0.5 s. The note in the middle
    // changes when both sides agree against it and its length allows it: 0.35 s among staccato
    // notes turns from 1 to 7, 0.5 s stays 1. Two short notes side by side support each other and
    // keep their 2.
    const Case cases[] = {
        { "a 0.35 s note among staccato notes", { 96, 96, 336, 96, 96 }, { 2, 2, 1, 2, 2 }, { 2, 2, 7, 2, 2 } },
        { "a 0.5 s note among staccato notes stays", { 96, 96, 480, 96, 96 }, { 2, 2, 1, 2, 2 }, { 2, 2, 1, 2, 2 } },
        { "a staccato note among long notes", { 480, 480, 96, 480, 480 }, { 1, 3, 2, 3, 1 }, { 1, 3, 1, 3, 1 } },
        { "two short notes are not odd", { 480, 96, 96, 480 }, { 1, 2, 2, 1 }, { 1, 2, 2, 1 } },
    };
    for (const auto& c : cases)
    {
        NoteList notes;
        int start = 0;
        for (size_t i = 0; i < c.lengths.size(); ++i)
        {
            notes.push_back (notePlayed (60 + (int) i, start, c.lengths[i], 80, 0));
            // A gap of 24 ticks, 25 ms at this tempo, still counts as connected. The rising
            // pitches keep repeated notes out of the case.
            start += c.lengths[i] + 24;
        }
        EXPECT_EQ (codesAfter (smoothArticulations, context, notes, 0, c.codes), c.expected) << c.what;
    }
}

TEST (NoteLengths, ConnectedLinesReadLegatoExceptOnKeyboards)
{
    const auto context = contextFor (steadyPlan ({ { 4, 1 } }), 120);
    // A stepwise line, a leap of short notes, and one note alone.
    const NoteList line{ notePlayed (60, 0, 480, 80, 0), notePlayed (62, 480, 480, 80, 0),
                         notePlayed (64, 960, 180, 80, 0), notePlayed (72, 1140, 180, 80, 0),
                         notePlayed (60, 4000, 960, 80, 0) };
    // The last note starts with the legato code 3 although it stands alone, so the pass has to
    // take legato away as well as add it. The third note is short but reached by a step and
    // becomes 3; the fourth, reached by a leap of 8 semitones, stays 1.
    const std::vector<int> codes{ 1, 1, 1, 1, 3 };
    struct Case
    {
        int part;
        std::vector<int> expected;
    };
    // For part 10 the expected codes are the input itself: the pass must leave them untouched,
    // even the 3 on the lone note.
    for (const auto& c : { Case{ 0, { 3, 3, 3, 1, 1 } }, Case{ 12, { 3, 3, 3, 1, 1 } }, Case{ 10, codes } })
    {
        auto notes = line;
        for (auto& n : notes)
            n.part = c.part;
        EXPECT_EQ (codesAfter (markLegato, context, notes, c.part, codes), c.expected) << c.part;
    }
}

TEST (NoteLengths, InnerStringsTremoloInLoudTrailerSections)
{
    NoteList notes;
    for (int bar = 0; bar < 16; ++bar)
        for (int part : { 11, 12, 13, 14, 15 })
            notes.push_back (notePlayed (48 + part, bar * 1920, 1920, 100, part));
    // Styles 8 and 4 should bring tremolo, and style 1 is the control with the same notes and
    // plan.
    for (const Style style : { 8, 4, 1 })
    {
        const auto out = render (partsWith (notes), steadyPlan ({ { 4, 0 }, { 12, 2 } }), 100, style);
        for (int part : { 11, 12, 13, 14, 15 })
        {
            int tremolo = 0, quietTremolo = 0;
            for (const auto& n : out.parts[(size_t) part])
                if (n.articulation == articulationTremolo)
                {
                    ++tremolo;
                    // Ticks below 7680 belong to the first section of four bars, which has to stay
                    // free of tremolo in every style.
                    quietTremolo += n.start < 4 * 1920 ? 1 : 0;
                }
            // The outer string parts 11 and 15 play the same rhythm but must stay without tremolo.
            // The check asks for at least one such note in parts 12 to 14, not for all of them.
            const bool expected = style != 1 && part >= 12 && part <= 14;
            EXPECT_EQ (tremolo > 0, expected) << style << "/" << part;
            EXPECT_EQ (quietTremolo, 0) << style << "/" << part;
        }
    }
}
