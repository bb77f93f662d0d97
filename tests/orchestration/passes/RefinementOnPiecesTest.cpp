/*
 * Takes an imported song through the real processor for ten pairs of style and seed, and has a
 * Python script judge the resulting MIDI files. Each piece is checked twice: in the orchestra file
 * the processor wrote, and in a file made here by orchestrating the same melody and chords
 * directly. Each check writes a JSON spec beside the files, and an empty answer means that the
 * script passed.
 */
#include "TestSupport.h"
#include "export/ExportSettings.h"
#include "export/MidiFileWriter.h"
#include "form/SectionRoles.h"
#include "harmony/ChordVoicing.h"
#include "model/libbase/PartCatalogue.h"
#include "orchestration/passes/PieceCheck.h"
#include "orchestration/passes/RefinementState.h"
#include "orchestration/pipeline/GenerationStages.h"
#include "orchestration/pipeline/NoteInvariant.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

// Whole pieces on a melody written by mido: the part writer's result, written
// by the project's MIDI writer and read back by mido, ends on the last chord,
// and in Epico Trailer the horns and the choir carry the guide.
namespace
{
juce::File testData (const char* name)
{
    return cantabel::test::testDataFile (name);
}

// The spec refers to parts by name. The tracks of parts.mid get their names from partName as well,
// so the script can match the two.
juce::var nameList (std::initializer_list<int> parts)
{
    juce::Array<juce::var> names;
    for (int p : parts)
        names.add (juce::String (partName (p)));
    return names;
}

juce::var window (int from, int to)
{
    return juce::Array<juce::var>{ from, to };
}

std::string check (const juce::File& midi, const juce::var& spec, const juce::File& folder)
{
    return cantabel::test::runPieceCheck ("final_chord_check.py", midi, spec, folder);
}

// One processor serves all ten pieces, and the song is imported once. Whatever the loop does not
// set again carries over from the piece before.
class RefinementOnPieces : public cantabel::test::MessageLoopTest
{
protected:
    CantabelProcessor p;
};
} // namespace

TEST_F (RefinementOnPieces, PiecesEndOnTheLastChordAndEpicHornsCarryTheGuide)
{
    ASSERT_TRUE (p.importMidiFile (testData ("midi").getChildFile ("cancion_bateria.mid")));
    const auto folder = cantabel::test::makeTempFolder ("cantabel-refinement");
    for (Style style : { 1, 2, 4, 8, 21 })
        for (int64_t seed : { 2929, 31337 })
        {
            SCOPED_TRACE ("style " + std::to_string (style) + " seed " + std::to_string (seed));
            p.style = style;
            // The clock returns the seed in place of the time, so a run can be repeated. The seed
            // is captured by value because the processor keeps the function after this pass of the
            // loop has ended.
            p.generationClock = [seed] { return seed; };
            ASSERT_TRUE (p.generatePiece()) << (int) p.lastGenerationOutcome;
            // The last chord is read further down, which needs at least one.
            ASSERT_FALSE (p.chords.empty());

            const auto parts =
                orchestrateParts (p.melody, p.chords, style, p.key, p.formPlan, p.percussionMap, p.copyPartRanges());
            ASSERT_EQ (noteInvariantViolation (parts), "");
            // The bar map has to come from the lifted plan, as the final downbeat and the loud
            // windows are both measured on it.
            const FormPlan plan = liftFinalChorusKey (p.formPlan, p.melody, style);
            const int ppq = std::max (1, p.melody.ppq);
            const BarMap map = buildBarMap (plan, ppq, p.melody.timeNum, p.melody.timeDen);
            const int downbeat = barStartTick (map, (int) map.barStarts.size() - 1);

            std::vector<std::string> names;
            for (int part = 0; part < partCount; ++part)
                names.push_back (partName (part));
            // The same name is used on every pass and spec.json is rewritten by every check, so
            // the checks have to run one after another.
            const auto file = folder.getChildFile ("parts.mid");
            ASSERT_TRUE (writeMidiFile (file, parts, names, std::vector<ControllerList> (partCount),
                                        makeExportSettings (p, "Refinamiento")));

            const ChordTones tones = chordTones (p.chords.back());
            // Returns a bare pointer that a juce::var must take over at once, since the var's
            // reference count is what frees the object.
            const auto finalChordSpec = [&] (bool inSeconds)
            {
                auto* spec = new juce::DynamicObject();
                spec->setProperty ("downbeat", downbeat);
                spec->setProperty ("tones", juce::Array<juce::var>{ tones.root, tones.third, tones.fifth });
                spec->setProperty ("root_parts", nameList ({ 3, 7, 8, 14, 15, melodyGuidePart }));
                spec->setProperty ("skip", nameList ({ 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35 }));
                spec->setProperty ("seconds", inSeconds);
                return spec;
            };
            EXPECT_EQ (check (juce::File (p.lastOrchestraMidiFile), juce::var (finalChordSpec (true)), folder), "")
                << "orquesta.mid";

            auto* spec = finalChordSpec (false);
            // The var shares the object with spec, so properties set through the pointer below
            // still reach the script.
            const juce::var plain (spec);
            if (style == 8)
            {
                const auto spans = buildSectionSpans (plan, map);
                juce::Array<juce::var> loud;
                // Loud windows stop at the final downbeat, since the last bar belongs to the
                // closing chord. With a downbeat at 15360, a span from 13440 to 17280 counts up to
                // 15360, and one starting at 15360 is left out.
                for (const auto& s : spans)
                    if (s.level == 2 && s.start < std::min (s.end, downbeat))
                        loud.add (window (s.start, std::min (s.end, downbeat)));
                // Without a loud span the check of horns and choir would have nothing to look at,
                // and last_loud would have no window.
                ASSERT_FALSE (loud.isEmpty());
                spec->setProperty ("guide", juce::String (partName (melodyGuidePart)));
                spec->setProperty ("horns", juce::String (partName (4)));
                spec->setProperty ("choir", juce::String (partName (23)));
                spec->setProperty ("loud", loud);
                spec->setProperty ("last_loud", loud.getLast());
            }
            EXPECT_EQ (check (file, plain, folder), "") << "the part writer's result";
        }
}
