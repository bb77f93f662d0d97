/*
 * Each test fills a CantabelProcessor, generates or assembles a piece, and leaves three files for
 * one run: the exported MIDI, the report text and the project. An external Python script then
 * compares them, and its verdict comes back as a string that is empty on success, so a failed
 * comparison prints the script's own output. Generation or export has to come before the check,
 * because the MIDI path is taken from the processor's last export. The last test skips the report
 * and compares two exports of the same piece instead.
 */
#include "TestSupport.h"
#include "export/MidiExports.h"
#include "form/BarMap.h"
#include "model/libbase/Texts.h"
#include "orchestration/OrchestrationFixtures.h"
#include "orchestration/score/GenerationReport.h"
#include "orchestration/score/OrchestrationScore.h"
#include "platform/SystemPaths.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

// Whole generations read back by an independent reader: the report's
// figures must be those of the files written beside it.
namespace
{
// Onsets are 480 ticks apart, but every fourth note lasts 960 and so overlaps the next: the one at
// 1440 sounds until 2400, past the onset at 1920.
Melody tune()
{
    Melody m;
    const int pitches[] = { 67, 69, 71, 72, 74, 72, 71, 69, 67, 64, 65, 67, 69, 67, 65, 64 };
    for (int i = 0; i < 16; ++i)
        m.notes.push_back (cantabel::test::noteOf (pitches[i], i * 480, i % 4 == 3 ? 960 : 480, 0));
    m.bars = 4;
    return m;
}

class ReportOnPieces : public cantabel::test::MessageLoopTest
{
protected:
    void SetUp() override { folder = cantabel::test::makeTempFolder ("report-pieces"); }
    void TearDown() override
    {
        // This runs even when an ASSERT has left the test early, so the language switch, which
        // outlives the processor, cannot leak into the next test.
        folder.deleteRecursively();
        setEnglishActive (false);
    }

    // Runs the shared checker; its output lists what failed.
    juce::String check (const juce::StringArray& args)
    {
        juce::StringArray command{ "/usr/bin/python3",
                                   juce::File (CANTABEL_TEST_DATA).getChildFile ("report_check.py").getFullPathName() };
        command.addArray (args);
        juce::ChildProcess checker;
        if (!checker.start (command))
            return "checker did not start";
        // Reading to the end waits for the script to finish, so the exit code below is the final
        // one.
        const auto out = checker.readAllProcessOutput();
        return checker.getExitCode() == 0 ? juce::String()
                                          : "exit " + juce::String (checker.getExitCode()) + "\n" + out;
    }

    juce::String checkPiece (CantabelProcessor& p, const juce::String& name, bool english = false)
    {
        const auto report = folder.getChildFile (name + ".txt");
        const auto project = folder.getChildFile (name + ".cantabelproj");
        // The text is written as UTF-8 without a byte order mark and with plain newlines, the same
        // on every platform.
        if (!report.replaceWithText (juce::String::fromUTF8 (p.report.c_str()), false, false, "\n") ||
            !p.saveProjectFile (project))
            return "could not write " + name;
        juce::StringArray args{ "piece", p.lastOrchestraMidiFile, report.getFullPathName(), project.getFullPathName() };
        if (english)
            args.add ("--english");
        return check (args);
    }

    juce::File folder;
};
} // namespace

TEST_F (ReportOnPieces, FiguresMatchTheWrittenFiles)
{
    // Eight pieces in all, each from a fresh processor, so nothing carries over from one style or
    // seed to the next.
    for (int style : { 1, 5, 8, 17 })
        for (int seed : { 101, 20260 })
        {
            CantabelProcessor p;
            p.melody = tune();
            p.style = style;
            ASSERT_TRUE (p.generateOrchestration (seed))
                << style << " " << seed << " " << (int) p.lastGenerationOutcome;
            const auto name = "estilo" + juce::String (style) + "_" + juce::String (seed);
            EXPECT_EQ (checkPiece (p, name), juce::String()) << name << "\n" << p.report;
        }
}

TEST_F (ReportOnPieces, AFullOrchestraReadsBackToo)
{
    // Every family playing, most parts in every bar, over a generated plan
    // and guide; the report is rebuilt from these parts.
    CantabelProcessor p;
    p.melody = tune();
    p.style = 4;
    ASSERT_TRUE (p.generateOrchestration (5));
    const auto map = buildBarMap (p.formPlan, 480, 4, 4);
    for (int part = 0; part < 45; ++part)
    {
        // Part 16 keeps the notes the generation gave it; the others are cleared and rewritten.
        if (part == 16)
            continue;
        auto& notes = p.parts[(size_t) part];
        notes.clear();
        const auto* info = partInfo (part);
        // Parts 3, 10, 17, 24, 31 and 38 stay silent, as does a part without a catalogue entry, so
        // the report also meets empty parts.
        if (part % 7 == 3 || info == nullptr)
            continue;
        // At least 1, since the span is the divisor of the remainder below; pitches then start at
        // lowNote and never pass highNote.
        const int span = std::max (1, info->highNote - info->lowNote);
        for (size_t b = 0; b < map.barStarts.size(); ++b)
        {
            // Onset and length vary with the part number. Part 19 starts 360 ticks into the bar
            // and lasts 1680, so it ends at 2040, beyond a 1920-tick bar.
            auto n = cantabel::test::noteOf (info->lowNote + (part * 7 + (int) b * 5) % span,
                                             map.barStarts[b] + (part % 4) * 120, 240 + (part % 5) * 360, part);
            // Velocities run from 40 to 119, inside the MIDI range.
            n.velocity = 40 + (part * 3 + (int) b * 11) % 80;
            notes.push_back (n);
        }
    }
    p.textureTarget = 1; // the gains are those of the generated piece, not of these parts
    // The parts were replaced by hand, so score, report and MIDI file are all made again, the
    // score before the report. Without the new export the checker would read the file of the
    // generated piece.
    p.score = scoreOrchestration (p.parts, p.style, p.formPlan, 480, 4, 4);
    p.report = buildGenerationReport (p, p.timeline.totalSeconds);
    ASSERT_TRUE (exportOrchestraMidi (p));
    EXPECT_EQ (checkPiece (p, "orquesta_llena"), juce::String()) << p.report;
}

TEST_F (ReportOnPieces, EnglishLanguageFileLeavesNoSpanishText)
{
    const auto language = platform::productDataFolder ("Cantabel").getChildFile ("idioma.txt");
    ASSERT_TRUE (language.getParentDirectory().createDirectory());
    // The file has to exist before the processor is constructed, which is when the language is
    // read.
    ASSERT_TRUE (language.replaceWithText ("en"));
    {
        CantabelProcessor p; // reads the language file
        ASSERT_TRUE (englishActive());
        p.melody = tune();
        p.style = 12; // a style with solo sections
        p.importedParts.resize (1);
        ASSERT_TRUE (p.generateOrchestration (77));
        EXPECT_EQ (checkPiece (p, "english", true), juce::String()) << p.report;
    }
    language.deleteFile();
}

TEST_F (ReportOnPieces, ForegroundRaiseReachesTheExpressionOfItsBar)
{
    CantabelProcessor p;
    p.melody = tune();
    p.style = 1;
    ASSERT_TRUE (p.generateOrchestration (101));
    // The violins' expression as the performance wrote it, or a curve of our
    // own when it wrote none.
    auto& violins = p.partControllers[11];
    // Controller 11 is MIDI expression. The substitute curve has a point every 120 ticks over 8
    // bars, with values from 40 to 127.
    if (std::none_of (violins.begin(), violins.end(), [] (const ControllerEvent& e) { return e.controller == 11; }))
        for (int t = 0, i = 0; t < 8 * 1920; t += 120, ++i)
            violins.push_back ({ t, 11, 40 + (i * 7) % 88, 11 });

    ASSERT_TRUE (exportOrchestraMidi (p));
    // The first export is copied because lastOrchestraMidiFile will name the second one after the
    // next export.
    const auto plain = folder.getChildFile ("plain.mid");
    ASSERT_TRUE (juce::File (p.lastOrchestraMidiFile).copyFileTo (plain));

    p.bounce.primerPlano = true;
    p.bounce.ajusteExpresion.assign (135, {});
    // Only entry 11 is changed, and only its value at index 2. The checker gets the same index and
    // amount as "2" and "4", so the two places must change together.
    p.bounce.ajusteExpresion[11] = { 0.0, 0.0, 4.0, 0.0 };
    ASSERT_TRUE (exportOrchestraMidi (p));
    EXPECT_EQ (check ({ "foreground", plain.getFullPathName(), p.lastOrchestraMidiFile, partLabel (11), "2", "4" }),
               juce::String());
}
