/*
 * Checks the text that buildAnalysisReport makes from note lists, a score and a form plan. The
 * tests go through the analysis helper, which first derives the part statistics from the same
 * notes and the part catalogue, and then compare the result with literal Spanish text. They pin
 * the score bars, the line for each part, the totals and the warnings that close the report. The
 * language is a process-wide switch, so the fixture puts it back to Spanish around each test.
 */
#include "orchestration/score/AnalysisReport.h"
#include "model/libbase/Texts.h"
#include "orchestration/OrchestrationFixtures.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

using cantabel::test::noteOf;
using cantabel::test::planOf;

namespace
{
class AnalysisReport : public ::testing::Test
{
protected:
    // The expected texts are Spanish literals, so a language left on by another test in the same
    // process would break them.
    void SetUp() override { setEnglishActive (false); }
    void TearDown() override { setEnglishActive (false); }
};

// Every criterion high enough for no warning.
OrchestrationScore calmScore()
{
    OrchestrationScore s;
    s.claridad = s.densidad = s.registerBalance = s.cobertura = 0.9;
    s.articulacion = s.desarrollo = s.familias = 0.9;
    // The middle value matters here: polyphony is warned about from both ends, 0.2 as too low and
    // 0.8 as too high.
    s.polifonia = 0.5;
    return s;
}

// The default plan is one section of four bars. Tests that need section names, solos or a stereo
// warning pass their own.
std::string analysis (const std::vector<NoteList>& parts, const OrchestrationScore& score,
                      const FormPlan& plan = planOf ({ { 4, 1 } }))
{
    return buildAnalysisReport (parts, score, plan, partStatistics (parts, partCatalogue()));
}

bool holds (const std::string& text, const std::string& piece)
{
    return text.find (piece) != std::string::npos;
}
} // namespace

TEST_F (AnalysisReport, ScoreBars)
{
    EXPECT_EQ (scoreBar (0.5), "##########..........  50%");
    // Values are held to 0..1 before drawing, so neither the bar nor the percentage can leave its
    // range.
    EXPECT_EQ (scoreBar (1.2), "####################  100%");
    EXPECT_EQ (scoreBar (-0.1), "....................  0%");
    // The bar has 20 marks of 5 % and rounds apart from the percentage: 0.024 is 0.48 of a mark
    // and draws none, while 0.026 is 0.52 and draws one.
    EXPECT_EQ (scoreBar (0.024), "....................  2%");
    EXPECT_EQ (scoreBar (0.026), "#...................  3%");
}

TEST_F (AnalysisReport, CriteriaAndPartLines)
{
    // The list index is the part number, and the report expects one list for each of the 45 parts.
    auto parts = std::vector<NoteList> (45);
    for (int i = 0; i < 24; ++i)
    {
        // The first note holds the lowest pitch and velocity and the second the highest, so the
        // printed ranges 65-91 and 62-98 need the whole list to be scanned.
        auto n = noteOf (i == 0 ? 65 : (i == 1 ? 91 : 70), i * 480, 480, 0);
        n.velocity = i == 0 ? 62 : (i == 1 ? 98 : 80);
        parts[0].push_back (n);
    }
    parts[11] = { noteOf (20, 0, 480, 11), noteOf (30, 480, 480, 11) }; // below the range and narrow
    parts[12] = { noteOf (60, 0, 480, 12), noteOf (64, 480, 480, 12) }; // narrow, flat
    const auto text = analysis (parts, calmScore());

    // A backward search from position 0 can match only there, so this tests how the text begins.
    EXPECT_EQ (text.rfind ("\nREDIVIVI\nPuntuacion por criterio:\n  claridad          ##################..  90%\n", 0),
               0u)
        << text;
    EXPECT_TRUE (holds (text, "\n  equilibrio registro##################..  90%\n")) << text; // 19 bytes: no blank
    EXPECT_TRUE (holds (text, "\nPartes (45):\n  Flautas 1+2 24    notas  65-91  vel 62-98\n")) << text;
    // Both notes have velocity 90, hence the flat dynamics remark. The notes span just 10
    // semitones, yet no narrow-register remark appears beside the range warning.
    EXPECT_TRUE (
        holds (text, "\n  Violines I  2     notas  20-30  vel 90-90  FUERA DE RANGO 55-100  (dinamica plana)\n"))
        << text;
    EXPECT_TRUE (holds (text, "\n  Violines II 2     notas  60-64  vel 90-90  (registro estrecho)  (dinamica plana)\n"))
        << text;
    // 24 + 2 + 2 notes make 28, and three sounding parts of 45 leave 42 silent. The overall
    // register joins the extremes of different parts.
    EXPECT_TRUE (holds (text, "  total: 28 notas, registro global 20-91\n  42 partes sin notas en esta orquestacion\n"))
        << text;
    EXPECT_FALSE (holds (text, "Avisos")) << text; // nothing to warn about
}

// Names of 12 letters and more, and accented ones, keep the counts in one
// column, a space after the longest name.
TEST_F (AnalysisReport, PartCountsStandInOneColumn)
{
    auto parts = std::vector<NoteList> (45);
    // Each part gets 3 + p notes, so the counts are 3, 5, 17 and 21 and the column is tested with
    // one and two digits.
    const int listed[] = { 0, 2, 14, 18 }; // Flautas 1+2, Clarinetes 1+2, Violonchelos, Corno inglés
    for (int p : listed)
        for (int i = 0; i < 3 + p; ++i)
            parts[(size_t) p].push_back (noteOf (60 + i % 5, i * 480, 480, p));
    // Decoded from UTF-8 so that an accented letter counts as one character. Byte positions would
    // shift the column on such a line.
    const auto text = juce::String::fromUTF8 (analysis (parts, calmScore()).c_str());
    const auto lines = juce::StringArray::fromLines (text.fromFirstOccurrenceOf ("Partes (45):\n", false, false));
    int column = -1;
    for (int row = 0; row < 4; ++row)
    {
        const auto& line = lines[row];
        SCOPED_TRACE (line.toStdString());
        const int notes = line.indexOf (" notas");
        ASSERT_GT (notes, 0);
        // Finds the first digit of the count: cut before the word for notes, trim the padding, and
        // step past the last blank that is left.
        const int count = line.substring (0, notes).trimEnd().lastIndexOfChar (' ') + 1;
        EXPECT_TRUE (juce::CharacterFunctions::isDigit (line[count]));
        if (column < 0)
            column = count;
        EXPECT_EQ (count, column);
    }
    // The longest of the four names sets the column: 2 blanks of indent, 14 letters and one
    // separating blank make 17.
    EXPECT_EQ (column, (int) juce::String ("  Clarinetes 1+2 ").length());
}

TEST_F (AnalysisReport, OnlyEmptyParts)
{
    const auto text = analysis (std::vector<NoteList> (45), calmScore());
    EXPECT_TRUE (holds (text, "\nPartes (45):\n  45 partes sin notas en esta orquestacion\n")) << text;
    EXPECT_FALSE (holds (text, "total:")) << text;
}

TEST_F (AnalysisReport, WarningsExplainLowFigures)
{
    auto plan = planOf ({ { 4, 1 }, { 4, 1 } });
    plan.sections[0].name = "Coda";
    plan.sections[1].name = "Puente";
    plan.sections[1].soloPart = 13;
    auto s = calmScore();
    s.claridad = 0.5;
    // The sign gives the side, negative for left, and the text shows the size with one decimal and
    // a comma: 1.96 reads 2,0.
    s.stereoImbalanceDb = -1.96;
    s.stereoSection = 0;
    s.rhythmLayers = 3.6;
    s.melodyClash = 0.041;
    s.aboveMelody = 0.234;
    // Part 50 lies beyond the catalogue and is printed by number. The given order is kept, so part
    // 13 comes before part 0.
    s.partsAboveMelody = { 13, 0, 50 };
    s.polifonia = 0.2;
    s.desarrollo = s.registerBalance = s.familias = s.cobertura = 0.5;
    const auto text = analysis (std::vector<NoteList> (45), s, plan);
    const std::string expected =
        "\nAvisos:\n"
        "  · poca claridad: demasiadas voces en el mismo registro que la guia\n"
        "  · la seccion Coda carga la izquierda 2,0 dB: equilibra con partes del otro lado\n"
        "  · en la calma se oyen 4 ritmos a la vez: con mas de 3 el oido deja de seguirlos\n"
        "  · la melodia choca con otras partes (2.a o b9) el 4% del tiempo\n"
        "  · otra parte suena por encima de la melodia el 23% del tiempo: Violas, Flautas 1+2, "
        "parte 50\n"
        "  · polifonia baja: mucha sibizacion, prueba la textura balanced\n"
        "  · poco contraste entre secciones: las transformaciones apenas se notan\n"
        "  · desequilibrio de registro: falta grave o falta agudo\n"
        "  · familias incompletas: varias capas no entran nunca\n"
        "  · cobertura baja: pocas entradas y salidas reales de partes\n"
        "  · seccion Puente en solo: solo suena Violas\n";
    // Sizes are unsigned: with a shorter text the subtraction below would wrap and substr would
    // throw instead of reporting a failure.
    ASSERT_GE (text.size(), expected.size());
    EXPECT_EQ (text.substr (text.size() - expected.size()), expected) << text;

    // Exactly 1.5 dB, or a section the plan lacks, is no warning; the right side reads so.
    s = calmScore();
    s.stereoImbalanceDb = 1.5;
    s.stereoSection = 0;
    EXPECT_FALSE (holds (analysis ({}, s, plan), "carga"));
    s.stereoImbalanceDb = 3.04;
    EXPECT_TRUE (holds (analysis ({}, s, plan), "  · la seccion Coda carga la derecha 3,0 dB"));
    // The plan has sections 0 and 1, so 2 is the first index without a section.
    s.stereoSection = 2;
    EXPECT_FALSE (holds (analysis ({}, s, plan), "carga"));
    s = calmScore();
    s.polifonia = 0.8;
    EXPECT_TRUE (holds (analysis ({}, s), "\nAvisos:\n  · polifonia alta: la textura puede saturar en un tutti\n"));
}

TEST_F (AnalysisReport, EnglishLeavesNoSpanishText)
{
    setEnglishActive (true);
    auto parts = std::vector<NoteList> (45);
    parts[11] = { noteOf (20, 0, 480, 11) };
    auto s = calmScore();
    s.claridad = 0.1;
    const auto text = analysis (parts, s);
    EXPECT_TRUE (holds (text, "\nREDIVIVI\nScore by criterion:\n  clarity ")) << text;
    EXPECT_TRUE (holds (text, "  Violines I  1     notes  20-20  vel 90-90  OUT OF RANGE 55-100  (flat dynamics)\n"))
        << text;
    for (const char* spanish : { "notas", "Partes", "Avisos", "claridad", "FUERA", "dinamica" })
        EXPECT_FALSE (holds (text, spanish)) << spanish << "\n" << text;
}
