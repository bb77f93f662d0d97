/*
 * Turns a finished orchestration and its score into the plain-text report. partStatistics reduces
 * each note list to counts, extremes and flags; buildAnalysisReport then prints the criteria as
 * bars, passes those records to partLines and appends what warnings finds in the score and form
 * plan. The records are matched to part names by index alone, so they must stay in the order of
 * the part lists.
 */
#include "orchestration/score/AnalysisReport.h"

#include "model/libbase/Texts.h"

#include <algorithm>
#include <cmath>

namespace
{
std::string number (long long n)
{
    return std::to_string (n);
}

std::string spaces (size_t width, size_t used)
{
    // Capping used at width keeps the unsigned subtraction from wrapping: a text longer than its
    // column gets no padding.
    return std::string (width - std::min (used, width), ' ');
}

// Letters, not bytes: an accented name is padded like a plain one.
size_t shownLength (const std::string& utf8)
{
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the two bytes of an
    // accented e count as one.
    return (size_t) std::count_if (utf8.begin(), utf8.end(),
                                   [] (char c) { return ((unsigned char) c & 0xC0) != 0x80; });
}

std::string partNameOf (int part)
{
    // When partInfo returns null, the part's number stands in for the name.
    if (const auto* info = partInfo (part))
        return info->name;
    return tr ("parte ") + number (part);
}

std::string partLines (const std::vector<PartStats>& stats)
{
    std::string out;
    long long total = 0;
    // The extremes start at the opposite ends of 0..127 so that the first part with notes sets
    // both.
    int lowest = 127, highest = 0, empty = 0;
    // The counts stand in one column, after the longest name and a space.
    size_t nameWidth = 12;
    for (size_t i = 0; i < stats.size(); ++i)
        if (!stats[i].empty)
            nameWidth = std::max (nameWidth, shownLength (partNameOf ((int) i)) + 1);
    for (size_t i = 0; i < stats.size(); ++i)
    {
        const auto& s = stats[i];
        if (s.empty)
        {
            ++empty;
            continue;
        }
        const auto name = partNameOf ((int) i);
        // The count and its padding fill six characters, but at least one space always follows: 42
        // gets four, 1234567 gets one.
        const auto count = number (s.count);
        out += "  " + name + spaces (nameWidth, shownLength (name)) + count +
               std::string (6 - std::min<size_t> (count.size(), 5), ' ');
        out += tr ("notas  ") + number (s.pitchMin) + "-" + number (s.pitchMax) + "  vel " + number (s.velocityMin) +
               "-" + number (s.velocityMax);
        // Leaving the range takes precedence over a narrow register; flat dynamics is reported
        // independently of both.
        if (s.outOfRange)
            out += tr ("  FUERA DE RANGO ") + number (s.rangeLow) + "-" + number (s.rangeHigh);
        else if (s.narrow)
            out += tr ("  (registro estrecho)");
        if (s.flatDynamics)
            out += tr ("  (dinamica plana)");
        out += "\n";
        total += s.count;
        lowest = std::min (lowest, s.pitchMin);
        highest = std::max (highest, s.pitchMax);
    }
    // Skipped when all parts are empty, where lowest and highest would still hold 127 and 0.
    if (total >= 1)
        out += tr ("  total: ") + number (total) + tr (" notas, registro global ") + number (lowest) + "-" +
               number (highest) + "\n";
    if (empty > 0)
        out += "  " + number (empty) + tr (" partes sin notas en esta orquestacion\n");
    return out;
}

std::string warnings (const OrchestrationScore& score, const FormPlan& plan)
{
    std::string out;
    if (score.claridad < 0.62)
        out += tr ("  · poca claridad: demasiadas voces en el mismo registro que la guia\n");
    // The index is checked against the plan before the section's name is read; a negative one
    // names no section.
    if (std::abs (score.stereoImbalanceDb) > 1.5 && score.stereoSection >= 0 &&
        (size_t) score.stereoSection < plan.sections.size())
    {
        // Tenths as a whole number, with the side taken from the sign: -2.34 becomes 23 and prints
        // as 2,3 with the left side named.
        const long t = std::lround (std::abs (score.stereoImbalanceDb) * 10.0);
        out += tr ("  · la seccion ") + plan.sections[(size_t) score.stereoSection].name +
               tr (score.stereoImbalanceDb > 0.0 ? " carga la derecha " : " carga la izquierda ") + number (t / 10) +
               "," + number (t % 10) + tr (" dB: equilibra con partes del otro lado\n");
    }
    if (score.rhythmLayers > 3.0)
        out += tr ("  · en la calma se oyen ") + number (std::lround (score.rhythmLayers)) +
               tr (" ritmos a la vez: con mas de 3 el oido deja de seguirlos\n");
    if (score.melodyClash > 0.03)
        out += tr ("  · la melodia choca con otras partes (2.a o b9) el ") +
               number (std::lround (score.melodyClash * 100.0)) + tr ("% del tiempo\n");
    if (score.aboveMelody > 0.1)
    {
        out += tr ("  · otra parte suena por encima de la melodia el ") +
               number (std::lround (score.aboveMelody * 100.0)) + tr ("% del tiempo");
        // A colon opens the names and commas separate the later ones; an empty list leaves just
        // the percentage.
        for (size_t i = 0; i < score.partsAboveMelody.size(); ++i)
            out += (i == 0 ? ": " : ", ") + partNameOf (score.partsAboveMelody[i]);
        out += "\n";
    }
    if (score.polifonia > 0.78)
        out += tr ("  · polifonia alta: la textura puede saturar en un tutti\n");
    if (score.polifonia < 0.3)
        out += tr ("  · polifonia baja: mucha sibizacion, prueba la textura balanced\n");
    if (score.desarrollo < 0.55)
        out += tr ("  · poco contraste entre secciones: las transformaciones apenas se notan\n");
    if (score.registerBalance < 0.55)
        out += tr ("  · desequilibrio de registro: falta grave o falta agudo\n");
    if (score.familias < 0.55)
        out += tr ("  · familias incompletas: varias capas no entran nunca\n");
    if (score.cobertura < 0.55)
        out += tr ("  · cobertura baja: pocas entradas y salidas reales de partes\n");
    for (const auto& s : plan.sections)
        if (s.soloPart >= 0)
            out += tr ("  · seccion ") + s.name + tr (" en solo: solo suena ") + partNameOf (s.soloPart) + "\n";
    return out;
}
} // namespace

std::vector<PartStats> partStatistics (const std::vector<NoteList>& parts, const std::vector<PartInfo>& catalogue)
{
    std::vector<PartStats> stats (parts.size());
    for (size_t p = 0; p < parts.size(); ++p)
    {
        auto& s = stats[p];
        if (p < catalogue.size())
        {
            s.rangeLow = catalogue[p].lowNote;
            s.rangeHigh = catalogue[p].highNote;
        }
        for (const auto& n : parts[p])
        {
            ++s.count;
            s.pitchMin = std::min (s.pitchMin, n.pitch);
            s.pitchMax = std::max (s.pitchMax, n.pitch);
            s.velocityMin = std::min (s.velocityMin, n.velocity);
            s.velocityMax = std::max (s.velocityMax, n.velocity);
        }
        // An empty part leaves here because its extremes still hold their defaults, which would
        // give negative spans and set narrow and flatDynamics.
        if (s.count == 0)
        {
            s.empty = true;
            continue;
        }
        s.outOfRange = s.pitchMin < s.rangeLow || s.pitchMax > s.rangeHigh;
        // A span of 12 semitones, such as 60 to 72, is narrow; 13 is not. Velocities 70 to 78
        // likewise count as flat, 70 to 79 do not.
        s.narrow = s.pitchMax - s.pitchMin < 13;
        s.flatDynamics = s.velocityMax - s.velocityMin < 9;
    }
    return stats;
}

std::string scoreBar (double x)
{
    // Without the clamp, 1.2 would give n = 24 and 20 - n would wrap to a huge length.
    x = std::clamp (x, 0.0, 1.0);
    // 0.62 gives 12.4, so 12 marks and 8 dots, then 62%.
    const auto n = (size_t) std::lround (x * 20.0);
    return std::string (n, '#') + std::string (20 - n, '.') + "  " + number (std::lround (x * 100.0)) + "%";
}

std::string buildAnalysisReport (const std::vector<NoteList>& parts, const OrchestrationScore& score,
                                 const FormPlan& plan, const std::vector<PartStats>& stats)
{
    std::string out = tr ("\nREDIVIVI\nPuntuacion por criterio:\n");
    const std::pair<const char*, double> criteria[] = {
        { "claridad", score.claridad },
        { "densidad", score.densidad },
        { "equilibrio registro", score.registerBalance },
        { "cobertura", score.cobertura },
        { "articulacion", score.articulacion },
        { "desarrollo", score.desarrollo },
        { "polifonia", score.polifonia },
        { "familias", score.familias },
    };
    for (const auto& [label, value] : criteria)
    {
        const std::string shown = tr (label);
        out += "  " + shown + spaces (18, shown.size()) + scoreBar (value) + "\n";
    }
    out += tr ("\nPartes (") + number ((long long) parts.size()) + "):\n";
    out += partLines (stats);
    const auto w = warnings (score, plan);
    // The heading appears only when there is at least one warning.
    if (!w.empty())
        out += tr ("\nAvisos:\n") + w;
    return out;
}
