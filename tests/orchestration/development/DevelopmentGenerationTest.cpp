/*
 * Generates whole pieces from one MIDI tune and compares the melody guide part with the plan's
 * sections, with the exported file as mido reads it, and with the line that developedGuideLine
 * returns. The first test runs CantabelProcessor from import to export. The other two only import
 * through it, then call harmonizeMelody and orchestratePartsWith directly, so that hooks in the
 * writer's steps can replace a stage or copy its state. The tune must be imported before anything
 * reads p.melody, and each test starts with a new processor.
 */
#include "TestSupport.h"
#include "export/MidoReader.h"
#include "form/BarMap.h"
#include "form/FormTemplates.h"
#include "form/SectionRoles.h"
#include "orchestration/development/HarmonizeMelody.h"
#include "model/libbase/PartCatalogue.h"
#include "model/PercussionMap.h"
#include "orchestration/development/MelodicDevelopment.h"
#include "orchestration/writer/PartWriter.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

// Whole generations on a tune written by mido, read back by mido.
namespace
{
juce::File tuneFile()
{
    return juce::File (CANTABEL_TEST_DATA).getChildFile ("midi").getChildFile ("tema_desarrollo.mid");
}

class DevelopmentGeneration : public cantabel::test::MessageLoopTest
{
protected:
    // Imports the tune again on each call, so a case does not depend on the one before it. A null
    // form stores structure 0; a named one is looked up among the templates of that style.
    bool generate (int style, const char* form, int seed)
    {
        p.generationClock = [] { return (int64_t) 777; };
        if (!p.importMidiFile (tuneFile()))
            return false;
        p.style = style;
        p.structure = form == nullptr ? 0 : templateIndexByName (style, form);
        return p.generateOrchestration (seed);
    }
    CantabelProcessor p;
};

// A bar-by-bar copy of the melody over the plan, as the guide was before it
// was developed.
NoteList barByBarCopy (const Melody& melody, const FormPlan& plan, const BarMap& map)
{
    // b restarts at 0 in each section while bar runs on, so every section begins with the tune's
    // first bar. With an eight-bar melody, bar 9 of a section takes source bar 9 % 8 = 1. The max
    // keeps the remainder defined for a melody of no bars.
    NoteList out;
    int bar = 0;
    for (const auto& s : plan.sections)
    {
        for (int b = 0; b < s.bars; ++b)
            for (auto n : melody.notes)
                if (n.start / 1920 == b % std::max (1, melody.bars))
                {
                    // The offset inside the bar is kept: a note at tick 2400 lies 480 into source
                    // bar 1, so in a section starting at bar 16 it lands 480 after the start of
                    // bar 17. The constant 1920 is a 4/4 bar at 480 ticks per quarter.
                    n.start = barStartTick (map, bar + b) + n.start % 1920;
                    out.push_back (n);
                }
        bar += s.bars;
    }
    return out;
}
} // namespace

TEST_F (DevelopmentGeneration, TheGuideIsDevelopedAndWrittenAsItIs)
{
    struct Case
    {
        int style;
        const char* form;
    };
    const Case cases[] = { { 1, "Sonata clasica 80" },
                           { 1, "Tema y variaciones 40" },
                           { 4, nullptr },
                           { 5, nullptr },
                           { 16, nullptr },
                           { 22, nullptr } };
    // Collected over all the cases and asserted once after the loop, since a single form may keep
    // the melody bar by bar.
    bool someSectionDeveloped = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.style) + " " + (c.form ? c.form : "-"));
        ASSERT_TRUE (generate (c.style, c.form, 4321));
        if (c.form != nullptr)
            EXPECT_EQ (p.formPlan.name, c.form);
        // This has to be a copy: the later generations in this loop write p.parts again, and their
        // guides are compared with this one.
        const auto guide = p.parts[(size_t) melodyGuidePart];
        ASSERT_FALSE (guide.empty());

        // Every section but the introductions holds guide notes.
        const auto map = buildBarMap (p.formPlan, p.melody.ppq, p.melody.timeNum, p.melody.timeDen);
        int bar = 0;
        for (const auto& s : p.formPlan.sections)
        {
            const int from = barStartTick (map, bar), to = barStartTick (map, bar + s.bars);
            bar += s.bars;
            const bool holds = std::any_of (guide.begin(), guide.end(),
                                            [&] (const Note& n) { return n.start >= from && n.start < to; });
            // The equality works both ways: an introduction with a guide note fails just as a
            // silent section of another kind does.
            EXPECT_EQ (holds, !isIntroSection (s)) << s.name;
        }
        someSectionDeveloped = someSectionDeveloped || guide != barByBarCopy (p.melody, p.formPlan, map);

        // mido reads the same guide: pitch, start tick and velocity.
        const auto read = cantabel::test::readWithMido (juce::File (p.lastOrchestraMidiFile), true);
        ASSERT_TRUE (read.ok) << read.output;
        const int track = cantabel::test::trackNamed (read, partName (melodyGuidePart));
        ASSERT_GT (track, 0);
        std::vector<std::tuple<int64_t, int, int>> fromFile, fromParts;
        for (const auto& n : read.notes)
            if (n.track == track)
                fromFile.emplace_back ((int64_t) n.on, n.pitch, n.velocity);
        for (const auto& n : guide)
            fromParts.emplace_back (n.start, n.pitch, n.velocity);
        // Sorting both sides makes the comparison independent of the order in which notes sharing
        // a tick are stored or read. Lengths are not compared.
        std::sort (fromFile.begin(), fromFile.end());
        std::sort (fromParts.begin(), fromParts.end());
        EXPECT_EQ (fromFile, fromParts);

        // The same seed repeats the guide; another changes it.
        ASSERT_TRUE (p.generateOrchestration (4321));
        EXPECT_EQ (p.parts[(size_t) melodyGuidePart], guide);
        ASSERT_TRUE (p.generateOrchestration (98765));
        EXPECT_NE (p.parts[(size_t) melodyGuidePart], guide);
    }
    EXPECT_TRUE (someSectionDeveloped);
}

TEST_F (DevelopmentGeneration, TheHarmonisedLineIsTheGuide)
{
    ASSERT_TRUE (p.importMidiFile (tuneFile()));
    const auto plan = templateForStyleAt (1, templateIndexByName (1, "Sonata clasica 80"));
    const auto chords = harmonizeMelody (p.melody, 1, 7, plan);
    ASSERT_FALSE (chords.empty());
    NoteList afterSetUp;
    auto steps = defaultPartWriterSteps();
    // The hook receives the stage's name and the writer's state. The guide is copied at "set-up",
    // so whatever later stages do to the part cannot affect the comparison.
    steps.afterStage = [&] (const char* stage, const PartWriterState& s)
    {
        if (std::string (stage) == "set-up")
            afterSetUp = s.parts[(size_t) melodyGuidePart];
    };
    orchestratePartsWith (p.melody, chords, 1, 7, plan, defaultPercussionMap(), {}, steps);
    ASSERT_FALSE (afterSetUp.empty());
    // The writer was given the plan as it came from the template, while the expected line is built
    // on the result of liftFinalChorusKey. The two agree only if the writer's set-up arrives at
    // the same guide.
    EXPECT_EQ (afterSetUp, developedGuideLine (p.melody, liftFinalChorusKey (plan, p.melody, 1), 7, 1));
}

TEST_F (DevelopmentGeneration, SecondVariationIsFiguredInTheCellos)
{
    ASSERT_TRUE (p.importMidiFile (tuneFile()));
    const auto plan = templateForStyleAt (1, templateIndexByName (1, "Tema y variaciones 40"));
    // The bar numbers used below are fixed, so they hold only while V2 is the third section.
    ASSERT_EQ (plan.sections[2].name, "V2");
    const auto chords = harmonizeMelody (p.melody, 1, 7, plan);
    // The cellos hold each chord's root, a half note at a time.
    auto steps = defaultPartWriterSteps();
    // Replacing the strings step gives the figuration a known input of two plain notes in a 4/4
    // bar, at pitches 48 to 59 for a root that is not negative. The min cuts the last note at the
    // chord's end: a chord of 1440 ticks gets notes of 960 and 480.
    steps.strings = [] (PartWriterState& s, const ChordContext& c)
    {
        for (int t = c.start; t < c.end; t += 960)
            writeNote (s, 14, 48 + c.chord.root % 12, t, std::min (960, c.end - t), 80);
    };
    NoteList guideAfterLoop;
    steps.afterStage = [&] (const char* stage, const PartWriterState& s)
    {
        if (std::string (stage) == "set-up")
            guideAfterLoop = s.parts[(size_t) melodyGuidePart];
    };
    const auto parts = orchestratePartsWith (p.melody, chords, 1, 7, plan, defaultPercussionMap(), {}, steps);
    const auto map = buildBarMap (plan, 480, 4, 4);
    // V2 spans bars 16..23; its bars 0, 1, 2 and 4, 5, 6 are figured.
    for (int bar : { 16, 17, 18, 20, 21, 22 })
    {
        const int from = barStartTick (map, bar), to = from + barLengthAt (map, bar);
        int count = 0;
        for (const auto& n : parts[14])
            if (n.start >= from && n.start < to)
            {
                ++count;
                EXPECT_GE (n.pitch, 36);
                EXPECT_LE (n.pitch, 64);
            }
        // Twelve is three notes in each of four beats, each 1920 / 12 = 160 ticks long. That is
        // why a length of 160 in the guide, tested next, would show that it had been figured as
        // well.
        EXPECT_EQ (count, 12) << bar;
        // The guide there is the developed line, not figured.
        for (const auto& n : guideAfterLoop)
            if (n.start >= from && n.start < to)
                EXPECT_NE (n.length, 160) << bar;
    }
}
