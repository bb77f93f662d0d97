/*
 * Generates pieces in several styles and checks them against rules worked out here from the
 * chords, the plan and the part catalogue. Tests call generate first, since p.parts, p.chords and
 * p.formPlan then describe the latest piece. The cadence test lays out the harmonic slots again
 * and looks up the guide note at each section's end. The suspension test runs the part writer a
 * second time on the processor's data to copy its records, and the band test compares parts with
 * the exported file.
 */
#include "TestSupport.h"
#include "export/MidoReader.h"
#include "form/BarMap.h"
#include "form/FormFitting.h"
#include "form/FormTemplates.h"
#include "form/ScaleType.h"
#include "form/SectionRoles.h"
#include "harmony/HarmonicSlots.h"
#include "model/libbase/PartCatalogue.h"
#include "orchestration/writer/PartWriter.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

// Whole pieces on a mido-written tune, checked apart from the writers' own
// code: the guide at cadences, the suspension records, the band parts.
namespace
{
class PieceTest : public cantabel::test::MessageLoopTest
{
protected:
    // The tune is imported only while the melody is empty, so the many generations of one test
    // share a single import and differ just by style and seed.
    bool generate (int style, int seed)
    {
        p.generationClock = [] { return (int64_t) 99; };
        if (p.melody.notes.empty() &&
            !p.importMidiFile (juce::File (CANTABEL_TEST_DATA).getChildFile ("midi/tema_desarrollo.mid")))
            return false;
        p.style = style;
        return p.generateOrchestration (seed);
    }
    CantabelProcessor p;
};

// This fixture and the two below add nothing to PieceTest; they give each group of tests a suite
// name of its own.
class AlignmentGeneration : public PieceTest
{
};
class SuspensionGeneration : public PieceTest
{
};
class BandLineGeneration : public PieceTest
{
};

// A note's end is exclusive: one from 0 with length 960 sounds at 959 but not at 960. If several
// notes overlap, the last in the list wins, and silence gives null. The pointer refers into the
// given line, so it must not outlive it. The cast to 64 bits keeps start plus length from
// overflowing.
const Note* soundingAt (const NoteList& line, int64_t tick)
{
    const Note* found = nullptr;
    for (const auto& n : line)
        if (n.start <= tick && (int64_t) n.start + n.length > tick)
            found = &n;
    return found;
}

int pc (int p)
{
    // The remainder keeps the sign of a negative number in C++, so 12 is added before the second
    // one: -1 gives -1, then 11.
    return ((p % 12) + 12) % 12;
}
} // namespace

TEST_F (AlignmentGeneration, ClassicalSectionsEndOnTheKey)
{
    int checked = 0;
    for (int style : { 1, 6 })
        for (int seed = 1; seed <= 20; ++seed)
        {
            ASSERT_TRUE (generate (style, seed * 7919));
            const auto prepared = p.prepareMelodyForForm();
            // The layout needs the prepared melody and the lifted plan, because the key each
            // cadence is compared with is read from the slot.
            const auto plan = liftFinalChorusKey (p.formPlan, prepared, style);
            const int ppq = std::max (1, prepared.ppq);
            const auto map = buildBarMap (plan, ppq, prepared.timeNum, prepared.timeDen);
            const auto slots = layoutHarmonicSlots (plan, map, style, p.key, prepared.scale, ppq, prepared.timeDen,
                                                    formIntensityCurve (plan, style), prepared.bpm);
            // A single section whose mode does not have seven notes takes the whole piece out of
            // the check.
            bool heptatonic = true;
            for (int i = 0; i < (int) plan.sections.size(); ++i)
                heptatonic = heptatonic && scaleIntervals (sectionMode (plan, i, prepared.scale)).size() == 7;
            if (!heptatonic)
                continue;
            for (size_t i = 0; i < slots.size(); ++i)
            {
                const auto& s = slots[i];
                const bool endsSection = i + 1 == slots.size() || slots[i + 1].section != s.section;
                // Only sections closing on a chord rooted on the slot's key, and not marked
                // dominant, are checked. The sign is tested as well because pc would turn a root
                // of -1 into 11, which would match a key of 11.
                if (!endsSection || s.root < 0 || pc (s.root) != pc (s.key) || s.dominant)
                    continue;
                // The probe lies half a quarter note before the slot's end, so it finds the note
                // held at the close and not the one that opened the slot. A slot from 0 to 1920 at
                // 480 ticks per quarter is probed at 1680.
                const auto* held =
                    soundingAt (p.parts[(size_t) melodyGuidePart], (int64_t) s.start + s.length - ppq / 2);
                if (held == nullptr)
                    continue; // a section the plan leaves to other parts
                EXPECT_EQ (pc (held->pitch), pc (s.key)) << "style " << style << " seed " << seed << " slot " << i;
                ++checked;
            }
        }
    // The skips above could leave nothing to compare, and the test would then pass without
    // checking. Two styles with twenty seeds make 40 pieces, so this asks for more than one
    // cadence per piece on average.
    EXPECT_GT (checked, 40);
}

TEST_F (SuspensionGeneration, RecordsArePreparedDissonantAndFallToAChordTone)
{
    ASSERT_TRUE (generate (2, 31337));
    std::vector<SuspensionRecord> records;
    std::vector<NoteList> parts;
    auto steps = defaultPartWriterSteps();
    steps.afterStage = [&] (const char* stage, const PartWriterState& s)
    {
        if (std::string (stage) == "suspensions")
        {
            // Records and parts are copied at the same stage so that they describe the same notes,
            // whatever later stages change.
            records = s.suspensions;
            parts = s.parts;
        }
    };
    orchestratePartsWith (p.prepareMelodyForForm(), p.chords, 2, p.key, p.formPlan, p.percussionMap, p.copyPartRanges(),
                          steps);
    ASSERT_FALSE (records.empty());
    for (const auto& r : records)
    {
        size_t c = 0;
        // Stops at the last chord starting at or before the change: with chords at 0, 1920 and
        // 3840, a change at 1920 gives c = 1. The result must be above 0 because the preparation
        // is looked for in the chord before.
        while (c + 1 < p.chords.size() && p.chords[c + 1].start <= r.changeTick)
            ++c;
        ASSERT_GT (c, 0u);
        const auto& now = p.chords[c];
        const auto& before = p.chords[c - 1];
        ASSERT_EQ (now.start, r.changeTick);
        const auto& line = parts[(size_t) r.part];
        // The dissonance sounds at the change, one or two semitones above
        // its resolution (the violas may play divisi beside it).
        const Note* suspension = nullptr;
        for (const auto& n : line)
            if (n.start <= r.changeTick && (int64_t) n.start + n.length > r.changeTick &&
                (n.pitch == r.resolutionPitch + 1 || n.pitch == r.resolutionPitch + 2))
                suspension = &n;
        ASSERT_NE (suspension, nullptr) << r.changeTick;
        // Prepared: the part sounds the pitch in the previous chord, a tone of it.
        bool prepared = false;
        // A note held over from the previous chord meets this by itself. If the dissonance is
        // struck at the change, an earlier note of the same pitch must reach into the previous
        // chord.
        for (const auto& n : line)
            prepared = prepared || (n.pitch == suspension->pitch && n.start < r.changeTick &&
                                    (int64_t) n.start + n.length > before.start);
        EXPECT_TRUE (prepared) << r.changeTick;
        const int s = pc (suspension->pitch);
        // The -1 for a chord without a seventh can never equal a pitch class, so that entry
        // matches nothing.
        const std::vector<int> previousTones = { chordRootPitchClass (before), chordThirdPitchClass (before),
                                                 pc (chordRootPitchClass (before) + before.fifthInterval),
                                                 before.seventh ? chordSeventhPitchClass (before) : -1 };
        EXPECT_NE (std::find (previousTones.begin(), previousTones.end(), s), previousTones.end());
        // Over C major the root is 0, the third 4 and the fifth 7. A suspended 5 is none of these
        // and falls one semitone to 4; a suspended 2 falls two semitones to 0.
        const int root = chordRootPitchClass (now), third = pc (root + (now.minor ? 3 : 4));
        EXPECT_TRUE (s != root && s != third && s != pc (root + now.fifthInterval)) << s;
        EXPECT_TRUE (pc (r.resolutionPitch) == third || pc (r.resolutionPitch) == root);
        // The resolution has to be a note starting exactly on its tick; a longer note already
        // sounding that pitch does not count.
        EXPECT_TRUE (std::any_of (line.begin(), line.end(),
                                  [&] (const Note& n)
                                  { return n.start == r.resolutionTick && n.pitch == r.resolutionPitch; }));
    }
}

TEST_F (BandLineGeneration, BandPartsInRangeAndInTheFile)
{
    struct Case
    {
        int style;
        std::vector<int> parts;
    };
    const Case cases[] = { { 17, { 36, 37, 38, 39 } }, { 20, { 40 } }, { 22, { 36, 37, 38, 43 } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.style);
        ASSERT_TRUE (generate (c.style, 2024));
        // The range check covers parts 36 to 43 in every case, so a part the case does not list is
        // still checked if it has notes.
        for (int part = 36; part <= 43; ++part)
            for (const auto& n : p.parts[(size_t) part])
            {
                EXPECT_GE (n.pitch, partInfo (part)->lowNote) << part;
                EXPECT_LE (n.pitch, partInfo (part)->highNote) << part;
            }
        // The melody clash repair may drop a guitar tone that rubs against
        // the melody; the voicings still hold third and fifth or seventh.
        int voicings = 0, incomplete = 0;
        if (c.style == 17)
            for (const auto& n : p.parts[39])
            {
                // The 60 ticks let a slightly early note belong to the chord it anticipates: with
                // a chord at 1920, a note at 1870 is already judged by it, since 1870 + 60 reaches
                // 1930.
                size_t k = 0;
                while (k + 1 < p.chords.size() && p.chords[k + 1].start <= n.start + 60)
                    ++k;
                const auto& chord = p.chords[k];
                std::vector<int> classes;
                // Notes within 60 ticks on either side count as one voicing. The outer loop runs
                // per note, so a voicing of four notes is counted four times in both totals.
                for (const auto& m : p.parts[39])
                    if (std::abs (m.start - n.start) <= 60)
                        classes.push_back (pc (m.pitch));
                const int other = chord.seventh ? chordSeventhPitchClass (chord)
                                                : pc (chordRootPitchClass (chord) + chord.fifthInterval);
                ++voicings;
                if (std::find (classes.begin(), classes.end(), chordThirdPitchClass (chord)) == classes.end() ||
                    std::find (classes.begin(), classes.end(), other) == classes.end())
                    ++incomplete;
            }
        // At most one in ten may be incomplete: 37 counted allow 3. Styles other than 17 compare 0
        // with 0 and pass, which is why style 17 is also required to have voicings.
        EXPECT_LE (incomplete * 10, voicings) << incomplete << " of " << voicings;
        if (c.style == 17)
            EXPECT_GT (voicings, 0);
        const auto read = cantabel::test::readWithMido (juce::File (p.lastOrchestraMidiFile), true);
        ASSERT_TRUE (read.ok) << read.output;
        for (int part : c.parts)
        {
            // Without this, two empty lists would compare as equal below and a missing part could
            // go unnoticed.
            ASSERT_FALSE (p.parts[(size_t) part].empty()) << part << " " << partName (part);
            const int track = cantabel::test::trackNamed (read, partName (part));
            ASSERT_GT (track, 0) << partName (part);
            std::vector<std::tuple<int64_t, int, int>> fromFile, fromParts;
            for (const auto& n : read.notes)
                if (n.track == track)
                    fromFile.emplace_back ((int64_t) n.on, n.pitch, n.velocity);
            for (const auto& n : p.parts[(size_t) part])
                fromParts.emplace_back (n.start, n.pitch, n.velocity);
            std::sort (fromFile.begin(), fromFile.end());
            std::sort (fromParts.begin(), fromParts.end());
            EXPECT_EQ (fromFile, fromParts) << part;
        }
    }
}
