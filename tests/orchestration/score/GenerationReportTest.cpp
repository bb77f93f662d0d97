/*
 * Checks the generation report from its building blocks up to the full text. reportHeader,
 * sectionHarmonyLines and projectWeightKb are called directly with small inputs. The fixture fills
 * a real CantabelProcessor and reads what buildGenerationReport says about header, development
 * plan, quality, imported material, analysis and saved size. Sections may have their own metre, so
 * positions must follow the plan's bar map and not a fixed bar length.
 */
#include "orchestration/score/GenerationReport.h"
#include "TestSupport.h"
#include "form/SectionTimeline.h"
#include "model/ProjectState.h"
#include "model/ProjectXml.h"
#include "model/libbase/Texts.h"
#include "orchestration/OrchestrationFixtures.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

using cantabel::test::chordOf;
using cantabel::test::noteOf;

namespace
{
bool holds (const std::string& text, const std::string& piece)
{
    return text.find (piece) != std::string::npos;
}

// Sets the mode change to 1 for all sections, so that the one given 2 in the plan below stands out
// as the parallel mode.
Section sectionOf (const char* name, int bars)
{
    auto s = makeSection (name, bars, 1, 0);
    s.modeChange = 1;
    return s;
}

// A literal plan of three sections, the second in 3/4: bars at 0, 1920,
// 3840 (3/4, 1440 ticks) and 5280.
FormPlan threeSections()
{
    FormPlan plan;
    plan.name = "De la melodia";
    plan.literal = true;
    plan.fixedTempo = true;
    plan.sections = { sectionOf ("A", 2), sectionOf ("B", 1), sectionOf ("C", 1) };
    // The fields set from here each show up in one plan line: dynamics 3 as [mp], the 3/4 metre,
    // offset 7 as Sol and -3 as La, and part 11 as the solo of Violines I.
    plan.sections[0].dynamics = 3;
    plan.sections[1].meterNum = 3;
    plan.sections[1].meterDen = 4;
    plan.sections[1].keyOffset = 7;
    plan.sections[1].soloPart = 11;
    plan.sections[2].keyOffset = -3;
    plan.sections[2].modeChange = 2;
    return plan;
}

// Holds a processor with a finished piece, set up field by field without running a generation.
// Tests change single fields and build the report again.
class GenerationReport : public cantabel::test::MessageLoopTest
{
protected:
    void SetUp() override
    {
        setEnglishActive (false);
        p.style = 4;
        p.key = 0;
        p.tempo = 100;
        p.fullOrchestra = true;
        p.formPlan = threeSections();
        // Built from the plan stored just above, so the plan has to be set first.
        p.setPlaybackTimeline (buildSectionTimeline (p.formPlan, 100, 4, 4, 480, 0, false));
        // The last chord starts in B and rings to 5840, past the start of C at 5280. No chord
        // starts in C, so its harmony line stays empty.
        p.chords = { chordOf (0, 0, 1920), chordOf (0, 1920, 960), chordOf (7, 2880, 960), chordOf (7, 3840, 2000) };
        // The starts below sit on the edges: 3839 is the last tick of A, 3840 the first of B and
        // 5280 the first of C. Part 14 plays twice in C but counts once.
        p.parts.assign (45, {});
        // By the bar map: A holds 11 and 15, B 11 and 12, C 13 and 14. Bars
        // of 1920 ticks throughout would give B four parts and C none.
        for (auto [part, start] :
             { std::pair{ 11, 0 }, { 15, 3839 }, { 11, 3840 }, { 12, 5000 }, { 13, 5280 }, { 14, 5300 }, { 14, 5400 } })
            p.parts[(size_t) part].push_back (noteOf (60, start, 100, part));
        // Several scores test the rounding to whole percent: 0.634 shows 63, 0.715 shows 72 and
        // 0.995 shows 100.
        p.score.total = 0.634;
        p.score.claridad = 0.5;
        p.score.densidad = 0.715;
        p.score.registerBalance = 0.75;
        p.score.desarrollo = 0.35;
        p.score.polifonia = 0.5;
        p.score.familias = 0.995;
    }
    void TearDown() override { setEnglishActive (false); }

    CantabelProcessor p;
};
} // namespace

TEST (ReportHeader, TempoLengthTemplateAndChords)
{
    FormPlan plan;
    plan.name = "Rondo";
    plan.sections = { makeSection ("A", 4, 1, 0), makeSection ("B", 4, 1, -3) };
    const std::vector<SectionHarmonyLine> lines = { { "A", 4, 0, { "C", "G" } }, { "B", 4, -3, {} } };
    // The bar count adds up the sections, 4 + 4. Offset -3 from Do names section B La, and a
    // section without chords keeps its line.
    EXPECT_EQ (reportHeader ("Cine Moderno", plan, 0, lines, 96, 119.6, "completa (45 partes, 16 canales)", 0),
               "Estilo: Cine Moderno\nTonalidad base: Do mayor\nForma: Rondo\n"
               "Tempo indicado: 96 BPM, 8 compases (~2:00)\n"
               "Plantilla: completa (45 partes, 16 canales)\n"
               "A (4c, Do): C - G\nB (4c, La): \n");

    // Tempo 0 and an empty template text each drop their line. Key 9 with a last argument of 1
    // reads La menor.
    const auto withoutTempo = reportHeader ("Nocturno", plan, 9, {}, 0, 30.0, "", 1);
    EXPECT_EQ (withoutTempo, "Estilo: Nocturno\nTonalidad base: La menor\nForma: Rondo\n");

    struct Case
    {
        double seconds;
        const char* shown;
    };
    // Seconds are rounded before they are split, so 59.5 becomes 1:00 and not 0:60. Minutes do not
    // roll over into hours: 3725 s is 62 minutes and 5 seconds.
    for (const auto& c : { Case{ 119.6, "(~2:00)" }, Case{ 59.4, "(~0:59)" }, Case{ 0.0, "(~0:00)" },
                           Case{ 59.5, "(~1:00)" }, Case{ 3725.0, "(~62:05)" } })
        EXPECT_TRUE (holds (reportHeader ("x", plan, 0, {}, 60, c.seconds, "", 0), c.shown)) << c.shown;
}

TEST (SectionHarmonyLines, ChordsGoToTheSectionTheyStartIn)
{
    const auto plan = threeSections();
    const ChordList chords = { chordOf (0, 0, 1920),    chordOf (0, 1920, 960),       chordOf (7, 2880, 960),
                               chordOf (7, 3840, 1000), chordOf (9, true, 4840, 440), chordOf (2, 5280, 1920) };
    const auto lines = sectionHarmonyLines (plan, 0, chords, 480, 4, 4);
    ASSERT_EQ (lines.size(), 3u);
    // The two C chords in a row, at 0 and 1920, are named once.
    EXPECT_EQ (lines[0], (SectionHarmonyLine{ "A", 2, 0, { "C", "G" } }));
    // B starts with the chord that ended A: it is named again. Its 3/4 bar ends at 5280.
    EXPECT_EQ (lines[1], (SectionHarmonyLine{ "B", 1, 7, { "G", "Am" } }));
    EXPECT_EQ (lines[2], (SectionHarmonyLine{ "C", 1, -3, { "D" } }));

    // A chord that starts before the first section's start is passed over.
    auto late = plan;
    const ChordList early = { chordOf (5, -100, 100), chordOf (0, 0, 1920) };
    EXPECT_EQ (sectionHarmonyLines (late, 0, early, 480, 4, 4)[0].chordSymbols, (std::vector<std::string>{ "C" }));
}

TEST (ReportWeight, RoundsToTheNearestKilobyte)
{
    // A kilobyte is 1024 bytes here: 2600000 / 1024 is 2539.06. The half rounds up, so 512 bytes
    // already show as 1.
    EXPECT_EQ (projectWeightKb (2600000), 2539);
    EXPECT_EQ (projectWeightKb (0), 0);
    EXPECT_EQ (projectWeightKb (511), 0);
    EXPECT_EQ (projectWeightKb (512), 1);
}

TEST_F (GenerationReport, LinesOfAFixture)
{
    // The duration is passed in and printed as given. It is not worked out from the four bars and
    // the tempo.
    const auto text = buildGenerationReport (p, 119.6);
    const std::string head = "Estilo: Cine Moderno\nTonalidad base: Do mayor\nForma: De la melodia\n"
                             "Tempo indicado: 100 BPM, 4 compases (~2:00)\n"
                             "Plantilla: completa (45 partes, 16 canales)\n"
                             "A (2c, Do): C - G\nB (1c, Sol): G\nC (1c, La): \n"
                             "Plan de desarrollo:\n"
                             "  A: tema literal + ritmo original [mp] · 100 bpm · 2 partes\n"
                             "  B: tema literal + ritmo original · 100 bpm · 3/4 · Sol [solo Violines I] · 2 partes\n"
                             "  C: tema literal + ritmo original · 100 bpm · Lam (modo paralelo: menor) · 2 partes\n"
                             "Calidad orquestal: 63% (claridad 50%, densidad 72%, registro 75%, desarrollo 35%, "
                             "polifonia 50%, familias 100%, textura balanced)\n"
                             "\nREDIVIVI\nPuntuacion por criterio:\n";
    EXPECT_EQ (text.substr (0, head.size()), head) << text;
    EXPECT_FALSE (holds (text, "Material propio")) << text;
    EXPECT_TRUE (holds (text, "\nAvisos:\n")) << text;

    // The expected size comes from serialising this same project, so the test keeps working when
    // the saved format grows. The report must state what a save would really write.
    const auto bytes = projectXmlText (writeProjectState (p)).getNumBytesAsUTF8();
    EXPECT_EQ (projectWeightBytes (p), (int64_t) bytes);
    const auto weight =
        "\nPeso del proyecto al guardar: " + std::to_string (projectWeightKb ((int64_t) bytes)) + " KB\n";
    // Guards the unsigned subtraction below. The weight line has to be the very end of the text.
    ASSERT_GE (text.size(), weight.size());
    EXPECT_EQ (text.substr (text.size() - weight.size()), weight) << text;
}

TEST_F (GenerationReport, TemplatesTreatmentsAndLabels)
{
    p.fullOrchestra = false;
    p.formPlan.literal = false;
    // Dynamics 0 prints no mark, so the bpm follows the treatment directly where the other test
    // has [mp].
    p.formPlan.sections[0].dynamics = 0;
    p.score.polifonia = 0.72;
    auto text = buildGenerationReport (p, 10.0);
    EXPECT_TRUE (
        holds (text, "Plantilla: del genero (" + std::to_string (styleEnsembleParts (4).size()) + " partes)\n"))
        << text;
    EXPECT_TRUE (holds (text, "  A: tema literal + ritmo original · 100 bpm")) << text; // the first section: 0
    EXPECT_TRUE (holds (text, ", textura tutti)\n")) << text;
    // Only the polyphony changes here, and the texture label goes with it: 0.72 reads tutti, 0.5
    // balanced and 0.42 air.
    p.score.polifonia = 0.42;
    text = buildGenerationReport (p, 10.0);
    EXPECT_TRUE (holds (text, ", textura air)\n")) << text;
    EXPECT_FALSE (holds (text, "  · polifonia baja")) << text; // 0.42 is not below 0.3
}

TEST_F (GenerationReport, ImportedMaterial)
{
    p.importedParts.resize (3);
    // With the imported layers switched off the report still counts them, but says that they are
    // not used.
    p.useImported = false;
    auto text = buildGenerationReport (p, 10.0);
    EXPECT_TRUE (
        holds (text, ")\n\nMaterial propio del MIDI importado: 3 capas, no se usan en esta generación\n\nREDIVIVI"))
        << text;
    p.useImported = true;
    // Layers that found no place are the difference: 3 imported less 1 used leaves 2. With all 3
    // used the bracket disappears.
    p.importedLayerCount = 1;
    text = buildGenerationReport (p, 10.0);
    EXPECT_TRUE (holds (text, "3 capas, 1 reincorporadas a la orquestación (2 sin sitio: la plantilla tiene 24 "
                              "partes)\n"))
        << text;
    p.importedLayerCount = 3;
    EXPECT_TRUE (holds (buildGenerationReport (p, 10.0), "3 capas, 3 reincorporadas a la orquestación\n"));

    // A drum kit is left out of the layers on purpose, and said so.
    p.importedParts[0].drum = true;
    // The drum kit is taken off before the layers without a place are counted: 3 less 1 kit less 1
    // used leaves 1.
    p.importedLayerCount = 1;
    text = buildGenerationReport (p, 10.0);
    EXPECT_TRUE (holds (text, "3 capas, 1 reincorporadas a la orquestación (1 sin sitio: la plantilla tiene 24 "
                              "partes) (1 pista de batería: no se toca como capa)\n"))
        << text;
    // 3 less 1 kit less 2 used leaves none, so only the drum remark remains.
    p.importedLayerCount = 2;
    text = buildGenerationReport (p, 10.0);
    EXPECT_TRUE (holds (text, "3 capas, 2 reincorporadas a la orquestación (1 pista de batería: no se toca como "
                              "capa)\n"))
        << text;
    p.importedParts[0].drum = false;

    // Without parts there is no analysis, but the weight line stays.
    p.parts.clear();
    text = buildGenerationReport (p, 10.0);
    EXPECT_FALSE (holds (text, "REDIVIVI"));
    EXPECT_TRUE (holds (text, "\nPeso del proyecto al guardar: "));
}

TEST_F (GenerationReport, EnglishLeavesNoSpanishFixedText)
{
    setEnglishActive (true);
    // Gives the report an imported-material block, so that its English wording is checked too.
    p.importedParts.resize (2);
    const auto text = buildGenerationReport (p, 119.6);
    EXPECT_EQ (text.rfind ("Style: Modern Film\n", 0), 0u) << text;
    EXPECT_TRUE (holds (text, " · 3/4 · G [solo ")) << text;
    EXPECT_TRUE (holds (text, " · Am (parallel mode: minor) · ")) << text;
    // The words come from all blocks of the report, header to weight line. The plan's own name is
    // user text, stays Spanish and contains none of them.
    for (const char* spanish :
         { "Estilo",   "Tonalidad",      "mayor",        "Forma:",         "Tempo indicado", "compases", "Plantilla",
           "completa", "Plan de",        "tema literal", "ritmo original", "modo paralelo",  "partes",   "Calidad",
           "claridad", "densidad",       "registro",     "polifonia",      "familias",       "textura",  "Material",
           "capas",    "reincorporadas", "Peso",         "Puntuacion",     "notas",          "Avisos",   "poca" })
        EXPECT_FALSE (holds (text, spanish)) << spanish << "\n" << text;
}
