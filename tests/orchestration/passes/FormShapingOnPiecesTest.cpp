/*
 * Generates complete pieces, runs the part writer again on the processor's melody, chords and
 * plan, saves the result as MIDI and has a script check that file against a spec. The spec is a
 * JUCE object naming parts and tick ranges, and an empty answer means the piece passed. The
 * fixture holds one processor that the loops reuse, so each round sets the melody before calling
 * generate. One test looks at fugues with themes of two lengths, the other runs an imported song
 * through each style.
 */
#include "TestSupport.h"
#include "export/ExportSettings.h"
#include "export/MidiFileWriter.h"
#include "form/SectionRoles.h"
#include "model/libbase/PartCatalogue.h"
#include "orchestration/passes/PieceCheck.h"
#include "orchestration/passes/RefinementState.h"
#include "orchestration/pipeline/GenerationStages.h"
#include "orchestration/pipeline/NoteInvariant.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

// Whole generated pieces, the part writer's result written by the project's
// MIDI writer and read back by mido: fugal entries, the silent bar before the
// climax, the tuba under the double basses and the harp's and piccolo's limits.
namespace
{
juce::File testData (const char* name)
{
    return cantabel::test::testDataFile (name);
}

// Part names are UTF-8, which a plain char pointer would not convey to juce::String. They must
// equal the track names that generate writes, as both come from partName.
juce::String nameOf (int part)
{
    return juce::String (juce::CharPointer_UTF8 (partName (part).c_str()));
}

std::string check (const juce::File& midi, const juce::var& spec, const juce::File& folder)
{
    return cantabel::test::runPieceCheck ("form_shaping_check.py", midi, spec, folder);
}

// A stepwise melody of the given bars, four quarters to a bar.
Melody melodyOfBars (int bars)
{
    Melody m;
    m.ppq = 480;
    m.bars = bars;
    m.timeNum = 4;
    m.timeDen = 4;
    m.scale = 0;
    m.root = 0;
    static constexpr int steps[] = { 60, 62, 64, 65, 67, 65, 64, 62, 64, 67, 72, 71, 69, 67, 65, 64 };
    for (int i = 0; i < bars * 4; ++i)
    {
        Note n;
        n.pitch = steps[i % 16];
        n.start = i * 480;
        // The fourth quarter of each bar lasts 960 ticks and overlaps the next bar's first note,
        // while the third lasts 240 and leaves a gap. The final note therefore ends 480 ticks
        // after the last bar.
        n.length = i % 4 == 3 ? 960 : 480;
        if (i % 4 == 2)
            n.length = 240;
        n.velocity = 84;
        n.part = 0;
        m.notes.push_back (n);
    }
    return m;
}

class FormShapingOnPieces : public cantabel::test::MessageLoopTest
{
protected:
    CantabelProcessor p;
    juce::File folder = cantabel::test::makeTempFolder ("cantabel-form-shaping");

    struct Piece
    {
        std::vector<NoteList> parts;
        FormPlan plan;
        BarMap map;
        juce::File file;
    };

    // Generates, then writes the part writer's own result to a file.
    bool generate (Style style, int64_t seed, Piece& piece)
    {
        p.style = style;
        p.structure = 0;
        // A constant in place of the clock makes a run repeatable. The seed is captured by value
        // because the function stays in p after this call returns.
        p.generationClock = [seed] { return seed; };
        if (!p.generatePiece())
            return false;
        // This has to follow generatePiece, since it reads the chords and plan that p holds
        // afterwards.
        piece.parts =
            orchestrateParts (p.melody, p.chords, style, p.key, p.formPlan, p.percussionMap, p.copyPartRanges());
        piece.plan = liftFinalChorusKey (p.formPlan, p.melody, style);
        // Bar positions come from the lifted plan, the same one the tests search for sections; max
        // keeps the resolution at 1 or more.
        piece.map = buildBarMap (piece.plan, std::max (1, p.melody.ppq), p.melody.timeNum, p.melody.timeDen);
        std::vector<std::string> names;
        for (int part = 0; part < partCount; ++part)
            names.push_back (partName (part));
        // The name is the same for each piece in a test, so a piece must be checked before the
        // next is generated.
        piece.file = folder.getChildFile ("parts.mid");
        return writeMidiFile (piece.file, piece.parts, names, std::vector<ControllerList> (partCount),
                              makeExportSettings (p, "Forma"));
    }

    // The caller must wrap the returned pointer in a juce::var, which then owns the object by
    // reference count. Properties set later through the raw pointer still show up in that var.
    static juce::DynamicObject* limitsSpec()
    {
        auto* spec = new juce::DynamicObject();
        spec->setProperty ("harp", nameOf (9));
        spec->setProperty ("piccolo", nameOf (19));
        return spec;
    }
};

// Adds up the bars before the first section whose lower-cased name contains the fragment, so the
// fragment must be lower case. After sections of 8 and 12 bars the result is 20. With no match it
// returns -1 and leaves bars as it was.
int firstBarOf (const FormPlan& plan, const char* fragment, int& bars)
{
    int first = 0;
    for (const auto& s : plan.sections)
    {
        if (juce::String (s.name).toLowerCase().contains (fragment))
        {
            bars = s.bars;
            return first;
        }
        first += s.bars;
    }
    return -1;
}
} // namespace

TEST_F (FormShapingOnPieces, FugueEntriesAndTheSilentBarBeforeTheClimax)
{
    for (int themeBars : { 2, 4 })
    {
        SCOPED_TRACE ("theme of " + std::to_string (themeBars) + " bars");
        p.melody = melodyOfBars (themeBars);
        Piece piece;
        ASSERT_TRUE (generate (5, 4040 + themeBars, piece)) << (int) p.lastGenerationOutcome;
        ASSERT_EQ (p.formPlan.name, "Fuga 40");
        ASSERT_EQ (noteInvariantViolation (piece.parts), "");

        int expositionBars = 0, codaBars = 0;
        const int exposition = firstBarOf (piece.plan, "exposic", expositionBars);
        const int coda = firstBarOf (piece.plan, "coda", codaBars);
        ASSERT_GE (exposition, 0);
        // The silent bar is the one before the coda, so the coda cannot begin at bar 0.
        ASSERT_GE (coda, 1);
        ASSERT_GE (expositionBars, 4 * themeBars) << "the exposition must hold all three entries";

        auto* spec = limitsSpec();
        const juce::var plain (spec);
        auto* fugue = new juce::DynamicObject();
        fugue->setProperty ("guide", nameOf (melodyGuidePart));
        fugue->setProperty ("start", barStartTick (piece.map, exposition));
        // The theme's length is given in ticks as a difference of bar starts: two 4/4 bars at 480
        // per quarter make 3840.
        fugue->setProperty ("theme",
                            barStartTick (piece.map, exposition + themeBars) - barStartTick (piece.map, exposition));
        fugue->setProperty ("end", barStartTick (piece.map, exposition + expositionBars));
        // The order matters: second violins, violas, then cellos. Swapping the first two further
        // down must make the check fail, which shows that a pass here means something.
        fugue->setProperty ("entries", juce::Array<juce::var>{ nameOf (12), nameOf (13), nameOf (14) });
        spec->setProperty ("fugue", juce::var (fugue));

        auto* silent = new juce::DynamicObject();
        silent->setProperty ("from", barStartTick (piece.map, coda - 1));
        silent->setProperty ("to", barStartTick (piece.map, coda));
        silent->setProperty ("guide", nameOf (melodyGuidePart));
        silent->setProperty ("basses", nameOf (15));
        juce::Array<juce::var> percussion;
        for (int part = 24; part <= 35; ++part)
            percussion.add (nameOf (part));
        silent->setProperty ("percussion", percussion);
        spec->setProperty ("silent", juce::var (silent));
        EXPECT_EQ (check (piece.file, plain, folder), "");

        // The checker tells the entries apart: violas first do not pass.
        fugue->setProperty ("entries", juce::Array<juce::var>{ nameOf (13), nameOf (12), nameOf (14) });
        EXPECT_NE (check (piece.file, plain, folder), "");
    }
}

TEST_F (FormShapingOnPieces, TubaUnderTheBassesAndHarpAndPiccoloLimitsInEveryStyle)
{
    ASSERT_TRUE (p.importMidiFile (testData ("midi").getChildFile ("cancion_bateria.mid")));
    // Kept as a copy so that each style starts from the imported melody, whatever the previous
    // generation left in p.
    const Melody imported = p.melody;
    for (Style style = 0; style < styleCount; ++style)
    {
        SCOPED_TRACE ("style " + std::to_string (style));
        p.melody = imported;
        Piece piece;
        ASSERT_TRUE (generate (style, 2727 + style, piece)) << (int) p.lastGenerationOutcome;
        ASSERT_EQ (noteInvariantViolation (piece.parts), "");
        auto* spec = limitsSpec();
        const juce::var plain (spec);
        if (style == 2 || style == 8)
        {
            // An empty tuba part would meet the tuba limit trivially, so these two styles must
            // have notes in it. The other styles are checked for harp and piccolo only.
            EXPECT_FALSE (piece.parts[7].empty()) << "no tuba to check";
            spec->setProperty ("tuba", nameOf (7));
            spec->setProperty ("basses", nameOf (15));
        }
        EXPECT_EQ (check (piece.file, plain, folder), "");
    }
}
