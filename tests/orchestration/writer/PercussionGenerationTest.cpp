/*
 * Generates whole pieces from an imported song and checks which percussion parts get notes, what
 * the timpani play and what ends up in the written MIDI file. The first test calls harmonizeMelody
 * and orchestrateParts directly for each style; the second drives the processor through
 * generatePiece and reads its file back with readInTicks. Part numbers are gathered into sets and
 * held against the style's own set, and barAt turns ticks from the file into bars so that the beat
 * of a stroke can be checked.
 */
#include "TestSupport.h"
#include "export/MidiTestSupport.h"
#include "export/MidoFileNotes.h"
#include "form/FormFitting.h"
#include "form/FormTemplates.h"
#include "form/KeyDetection.h"
#include "orchestration/development/HarmonizeMelody.h"
#include "model/MidiImport.h"
#include "model/libbase/PartCatalogue.h"
#include "orchestration/pipeline/GenerationStages.h"
#include "orchestration/writer/PercussionNotes.h"
#include "orchestration/writer/PitchPlacement.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

// Whole pieces on a song file written by mido (tests/data/midi): the style's
// percussion and the timpani reach the parts and orquesta.mid.
namespace
{
juce::File midiFixture (const char* name)
{
    return juce::File (CANTABEL_TEST_DATA).getChildFile ("midi").getChildFile (name);
}

std::set<int> percussionPartsWithNotes (const std::vector<NoteList>& parts)
{
    std::set<int> out;
    // The size test comes before the lookup, so a list shorter than the percussion range is not
    // read past its end.
    for (int p = firstPercussionPart; p <= lastPercussionPart && (size_t) p < parts.size(); ++p)
        if (!parts[(size_t) p].empty())
            out.insert (p);
    return out;
}

std::set<int> partsOfSet (Style style)
{
    std::set<int> out;
    // The style's set holds instrument numbers counted from 0; adding the first percussion part
    // makes them part numbers, comparable with the result of percussionPartsWithNotes.
    for (int k : percussionSetForStyle (style))
        out.insert (firstPercussionPart + k);
    return out;
}

using cantabel::test::FileNotes;
using cantabel::test::Onset;
using cantabel::test::readInTicks;

// Start, numerator and denominator of the bar holding the tick, by the file's time signatures.
std::tuple<int64_t, int, int> barAt (const FileNotes& f, int64_t tick)
{
    auto metres = f.metres;
    // A stable sort keeps the file's order for signatures on the same tick, and the loop below
    // then lets the last of them win.
    std::stable_sort (metres.begin(), metres.end(),
                      [] (const auto& a, const auto& b) { return std::get<0> (a) < std::get<0> (b); });
    // 4/4 holds until the first signature, as is usual for a MIDI file without one.
    int num = 4, den = 4;
    int64_t barStart = 0;
    size_t next = 0;
    while (true)
    {
        // Signatures are taken up only at a bar line, so one that falls inside a bar waits for the
        // next bar.
        while (next < metres.size() && std::get<0> (metres[next]) <= barStart)
        {
            num = std::get<1> (metres[next]);
            den = std::get<2> (metres[next]);
            ++next;
        }
        // The length is counted in quarter notes: at 480 ticks to a quarter, 6/8 gives 480 * 6 * 4
        // / 8 = 1440. The floor of 1 keeps the bar start moving, so the loop ends.
        const int64_t length = std::max<int64_t> (1, (int64_t) f.division * num * 4 / den);
        if (tick < barStart + length)
            return { barStart, num, den };
        barStart += length;
    }
}

class PercussionGeneration : public cantabel::test::MessageLoopTest
{
protected:
    void SetUp() override
    {
        p.generationClock = [] { return (int64_t) 2929; };
    }
    CantabelProcessor p;
};
} // namespace

TEST (PercussionGenerationWriter, EveryStylePlaysExactlyItsSetAndTheTimpani)
{
    const auto song = readMidiImportFile (midiFixture ("cancion_bateria.mid"));
    ASSERT_TRUE (song.ok);
    const Melody& melody = song.melody;
    // A negative root counts as no key, and one is then detected from the notes.
    const int key = melody.root >= 0 ? melody.root : detectKey (melody);
    for (Style style = 0; style < styleCount; ++style)
    {
        FormPlan plan = fitFormToBars (templateForStyleAt (style, 0), 24);
        // The seed differs between styles but not between runs, so a failing style can be
        // repeated.
        plan.seed = 7 + style;
        const auto chords = harmonizeMelody (melody, style, key, plan);
        ASSERT_FALSE (chords.empty()) << style;
        const auto parts = orchestrateParts (melody, chords, style, key, plan, defaultPercussionMap(), {});
        // Equality catches a missing instrument as well as a foreign one; the processor test below
        // asks only for a subset.
        EXPECT_EQ (percussionPartsWithNotes (parts), partsOfSet (style)) << "style " << style;
        // Styles 10 and 22 write no timpani of their own; only the rolls into
        // loud sections (sixteenths) reach the drums there.
        const auto& timpani = parts[(size_t) timpaniPart];
        // At 480 ticks to a quarter the expected roll note is 120 long. These two styles may also
        // leave the part empty, which the others may not.
        if (style == 10 || style == 22)
            for (const auto& n : timpani)
                EXPECT_EQ (n.length, std::max (1, melody.ppq / 4)) << "style " << style;
        else
            EXPECT_FALSE (timpani.empty()) << "style " << style;
    }
}

TEST_F (PercussionGeneration, GenerarWritesTheStylesPercussionAndTimpaniIntoTheFile)
{
    ASSERT_TRUE (p.importMidiFile (midiFixture ("cancion_bateria.mid")));
    p.fullOrchestra = true;
    p.textureTarget = 2; // the full texture: the reduced one leaves the timpani out
    // Pitches in the file are looked up in the repaired map, because a repair can change rows of
    // the map the processor holds.
    const PercussionMap repaired = repairPercussionMap (p.percussionMap);
    for (Style style : { 8, 15 })
    {
        SCOPED_TRACE ("style " + std::to_string (style));
        p.style = style;
        ASSERT_TRUE (p.generatePiece()) << (int) p.lastGenerationOutcome;
        const auto written = percussionPartsWithNotes (p.parts);
        const auto set = partsOfSet (style);
        EXPECT_FALSE (written.empty());
        // std::includes needs both ranges sorted, which std::set guarantees.
        EXPECT_TRUE (std::includes (set.begin(), set.end(), written.begin(), written.end()));
        EXPECT_TRUE (written.count (24) && written.count (25)); // kick and snare
        ASSERT_FALSE (p.parts[(size_t) timpaniPart].empty());

        const auto file = readInTicks (juce::File (p.lastOrchestraMidiFile));
        ASSERT_TRUE (file.ok) << file.output;
        EXPECT_FALSE (file.byPart.count (-1)) << "a note on a track of no part";

        // The tracks hold the parts' notes.
        std::vector<int> drumParts{ timpaniPart };
        for (int part = firstPercussionPart; part <= lastPercussionPart; ++part)
            drumParts.push_back (part);
        for (int part : drumParts)
        {
            std::vector<Onset> ours;
            for (const auto& n : p.parts[(size_t) part])
                ours.emplace_back (n.pitch, n.start, n.velocity);
            // A part without a track counts as an empty list, so it must have no notes of its own.
            // Sorting makes the order irrelevant, while repeated strokes still have to match in
            // number.
            auto theirs = file.byPart.count (part) ? file.byPart.at (part) : std::vector<Onset>{};
            std::sort (ours.begin(), ours.end());
            std::sort (theirs.begin(), theirs.end());
            EXPECT_EQ (ours, theirs) << "part " << part;
        }

        // Every stroke on its instrument's row of the repaired map.
        for (int k = 0; k < percussionInstrumentCount; ++k)
            if (file.byPart.count (firstPercussionPart + k))
                for (const auto& [pitch, start, velocity] : file.byPart.at (firstPercussionPart + k))
                    EXPECT_GE (percussionTechniqueOf (repaired, k, pitch), 0)
                        << "instrument " << k << " pitch " << pitch << " at " << start;

        // At most the four drums, tuned to the piece's key.
        const int k = pitchClassOf (p.key);
        // The key's fifth, the key itself, its fourth and its second: key 0 gives 7, 0, 5 and 2.
        // The drums below are counted by pitch, so one class in two octaves takes up two of the
        // four.
        const std::set<int> classes{ (k + 7) % 12, k, (k + 5) % 12, (k + 2) % 12 };
        ASSERT_TRUE (file.byPart.count (timpaniPart));
        std::set<int> drums;
        for (const auto& [pitch, start, velocity] : file.byPart.at (timpaniPart))
            drums.insert (pitch);
        EXPECT_LE (drums.size(), 4u);
        for (int d : drums)
        {
            EXPECT_GE (d, 38);
            EXPECT_LE (d, 57);
            EXPECT_TRUE (classes.count (pitchClassOf (d))) << d;
        }

        if (style != 15)
            continue;
        // Kick on beats 1 and 3, snare on 2 and 4 of every 4/4 bar but the
        // last (the final chord's stroke), allowing the few ticks the
        // performance's timing moves a stroke.
        const int q = file.division;
        // The latest onset is sought across the parts in the file, not just the drums, because the
        // final chord may end on another instrument.
        int64_t lastOnset = 0;
        for (const auto& [part, onsets] : file.byPart)
            for (const auto& onset : onsets)
                lastOnset = std::max<int64_t> (lastOnset, std::get<1> (onset));
        const int64_t lastBar = std::get<0> (barAt (file, lastOnset));
        // Gives the beats, counted from 0, that a part strikes in the 4/4 bars before the last.
        const auto beatsOf = [&] (int part)
        {
            std::set<int> beats;
            int checked = 0;
            if (!file.byPart.count (part))
                return beats;
            for (const auto& [pitch, start, velocity] : file.byPart.at (part))
            {
                const auto [barStart, num, den] = barAt (file, start);
                if (num != 4 || den != 4 || barStart == lastBar)
                    continue;
                const int64_t pos = start - barStart;
                // Rounds with a leeway of an eighth of a quarter, 60 ticks at 480. A stroke at 425
                // gives (425 + 60) / 480 = 1 and lies 55 from that beat, which passes; one at 700
                // also gives 1 but is 220 away and fails.
                const int64_t beat = (pos + q / 8) / q;
                EXPECT_LT (std::abs (pos - beat * q), q / 8) << "part " << part << " at " << start;
                beats.insert ((int) beat);
                ++checked;
            }
            // Without a single stroke in such a bar, the beat checks would have nothing to look at
            // and would pass.
            EXPECT_GT (checked, 0) << part;
            return beats;
        };
        // Beats 0 and 2 here are 1 and 3 in musical counting, hence the b + 1 in the message.
        for (int b : beatsOf (24))
            EXPECT_TRUE (b == 0 || b == 2) << "bass drum on beat " << b + 1;
        for (int b : beatsOf (25))
            EXPECT_TRUE (b == 1 || b == 3) << "snare on beat " << b + 1;
    }
}
