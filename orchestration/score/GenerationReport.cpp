/*
 * Turns a finished generation into the text report the user reads. buildGenerationReport takes the
 * form plan, melody, chords, parts and score from the processor and appends the lines in a fixed
 * order: header with the chords of each section, development plan, orchestral quality, imported
 * layers, analysis and saved size. The bar map and the section bars come from the same plan, so
 * one section index serves for both, and chords and parts are assigned to sections by their start
 * ticks on that map. Lines whose data is absent are left out.
 */
#include "orchestration/score/GenerationReport.h"

#include "form/BarMap.h"
#include "form/FormFitting.h"
#include "form/ScaleType.h"
#include "form/SectionRoles.h"
#include "form/Style.h"
#include "model/ProjectState.h"
#include "model/TechniqueKeys.h"
#include "model/libbase/PartCatalogue.h"
#include "model/libbase/Texts.h"
#include "orchestration/pipeline/GenerationHelpers.h"
#include "orchestration/score/AnalysisReport.h"
#include "orchestration/score/ChordSymbol.h"
#include "orchestration/score/SectionBars.h"
#include "processor/CantabelProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
std::string number (long long n)
{
    return std::to_string (n);
}

// Both tables are indexed by one treatment number, which developmentLine holds to 0..3; a fifth
// treatment would need a name in each and a wider clamp.
constexpr const char* melodicNames[4] = { "tema literal", "contour invertido", "secuencia", "retrogrado alterno" };
constexpr const char* rhythmicNames[4] = { "ritmo original", "augmentation", "fragmentacion", "ritmo mixto" };

// Discards what it is given and counts the bytes.
class CountingStream : public juce::OutputStream
{
public:
    void flush() override {}
    // Refusing to seek keeps the position equal to the sum of the sizes written.
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return bytes; }
    bool write (const void*, size_t n) override
    {
        bytes += (juce::int64) n;
        return true;
    }

private:
    juce::int64 bytes = 0;
};

// Which parts are in start order, found once for the whole report: a part
// in order is searched by halving in each section's line.
std::vector<char> partsInStartOrder (const std::vector<NoteList>& parts)
{
    std::vector<char> inOrder;
    for (const auto& part : parts)
        inOrder.push_back (
            std::is_sorted (part.begin(), part.end(), [] (const Note& a, const Note& b) { return a.start < b.start; }));
    return inOrder;
}

// Parts with a note starting in [from, to).
int partsPlayingIn (const std::vector<NoteList>& parts, const std::vector<char>& inOrder, int64_t from, int64_t to)
{
    int playing = 0;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const auto& part = parts[i];
        // A part flagged as unsorted, or one past the end of the flags, takes the full scan below,
        // because halving needs start order.
        if (i < inOrder.size() && inOrder[i] != 0)
        {
            // The first note at or after from decides: if it starts before to, the part plays. A
            // note held over from an earlier section does not count.
            const auto first = std::lower_bound (part.begin(), part.end(), from,
                                                 [] (const Note& n, int64_t t) { return n.start < t; });
            playing += first != part.end() && first->start < to ? 1 : 0;
        }
        else if (std::any_of (part.begin(), part.end(),
                              [&] (const Note& n) { return n.start >= from && n.start < to; }))
            ++playing;
    }
    return playing;
}

std::string developmentLine (const CantabelProcessor& p, const BarMap& map, const SectionBars& bars, size_t i,
                             const std::vector<char>& partsInOrder)
{
    const auto& plan = p.formPlan;
    const auto& s = plan.sections[i];
    // A literal plan is shown as treatment 0 whatever its sections say; the clamp keeps the index
    // inside the two name tables.
    const int t = plan.literal ? 0 : std::clamp (sectionTreatment (plan, (int32_t) i), 0, 3);
    std::string line = "  " + s.name + ": " + tr (melodicNames[t]) + " + " + tr (rhythmicNames[t]);
    const auto dynamics = dynamicsNames();
    // Level 0 and levels beyond the table add no tag.
    if (s.dynamics > 0 && (size_t) s.dynamics < dynamics.size())
        line += " [" + dynamics[(size_t) s.dynamics] + "]";
    // The timeline may hold fewer entries than the plan has sections; such a section loses its
    // tempo, metre and key but keeps the rest of its line.
    if (i < p.timeline.sectionTimes.size())
    {
        const auto& entry = p.timeline.sectionTimes[i];
        line += " · " + number (entry.tempo) + " bpm";
        // The section's own metre fields only decide whether a metre is shown; the figures printed
        // are those of the timeline entry.
        if (s.meterNum > 0 || s.meterDen > 0)
            line += " · " + number (entry.meterNum) + "/" + number (entry.meterDen);
        const auto scale = p.melody.scale;
        const auto mode = sectionMode (plan, (int32_t) i, scale);
        // The key appears only where the section leaves the base key or changes mode, so a section
        // in the home key stays short.
        if (s.keyOffset != 0 || mode != scale)
        {
            // Translated as in the header, so one report never names a key twice over.
            line += std::string (" · ") + tr (pitchClassNameEs (entry.keyPitchClass).c_str()) +
                    (isMinorScale (mode) ? "m" : "");
            if (mode != scale)
                line += tr (isMinorScale (mode) ? " (modo paralelo: menor)" : " (modo paralelo: mayor)");
        }
    }
    if (s.soloPart >= 0)
        line += tr (" [solo ") + partLabel (s.soloPart).toStdString() + "]";
    // The section's own bars of the bar map, so a section in its own metre
    // counts its own notes.
    line += " · " +
            number (partsPlayingIn (p.parts, partsInOrder, barStartTick (map, bars.firstBar),
                                    barStartTick (map, bars.endBar))) +
            tr (" partes") + "\n";
    return line;
}

// A church mode is named as itself: "major" would misname its third or sixth.
const char* modeWord (int scaleType)
{
    switch (scaleType)
    {
    case 5:
        return " dórico\n";
    case 6:
        return " mixolidio\n";
    case 7:
        return " lidio\n";
    case 8:
        return " frigio\n";
    default:
        return isMinorScale (scaleType) ? " menor\n" : " mayor\n";
    }
}

std::string qualityLine (const OrchestrationScore& s)
{
    // Scores are fractions, shown as whole percentages: 0.846 becomes 85%.
    const auto pc = [] (double x) { return number (std::lround (100.0 * x)) + "%"; };
    // The texture word follows polifonia alone, with both limits included: 0.72 is already tutti,
    // 0.42 still air, and 0.5 is balanced.
    const char* label = s.polifonia >= 0.72 ? "tutti" : (s.polifonia <= 0.42 ? "air" : "balanced");
    return tr ("Calidad orquestal: ") + pc (s.total) + tr (" (claridad ") + pc (s.claridad) + tr (", densidad ") +
           pc (s.densidad) + tr (", registro ") + pc (s.registerBalance) + tr (", desarrollo ") + pc (s.desarrollo) +
           tr (", polifonia ") + pc (s.polifonia) + tr (", familias ") + pc (s.familias) + tr (", textura ") + label +
           ")\n";
}

std::string importedLine (const CantabelProcessor& p)
{
    const auto count = (long long) p.importedParts.size();
    std::string line = tr ("\nMaterial propio del MIDI importado: ") + number (count) + tr (" capas, ");
    if (p.useImported)
    {
        line += number (p.importedLayerCount) + tr (" reincorporadas a la orquestación");
        // A drum kit is left out on purpose: its keys would sound as pitches.
        const auto drums = (long long) std::count_if (p.importedParts.begin(), p.importedParts.end(),
                                                      [] (const ImportedPart& part) { return part.drum; });
        // Layers neither placed nor drums: 10 imported, 6 placed and 1 drum kit leave 3 without a
        // place. The floor at zero keeps a negative count out of the text.
        const auto unplaced = std::max (0LL, count - p.importedLayerCount - drums);
        if (unplaced > 0)
            line += " (" + number (unplaced) + tr (" sin sitio: la plantilla tiene 24 partes)");
        if (drums > 0)
            line += " (" + number (drums) +
                    tr (drums == 1 ? " pista de batería: no se toca como capa)"
                                   : " pistas de batería: no se tocan como capas)");
    }
    else
    {
        line += tr ("no se usan en esta generación");
    }
    return line + "\n";
}
} // namespace

std::vector<SectionHarmonyLine> sectionHarmonyLines (const FormPlan& plan, int key, const ChordList& chords, int ppq,
                                                     int num, int den)
{
    const auto map = buildBarMap (plan, ppq, num, den);
    const auto bars = sectionBars (plan);
    std::vector<SectionHarmonyLine> lines;
    // Shared by the sections and never moved back, so the chords are walked once. This needs them
    // in start order: a chord listed after a later one can be passed over.
    size_t cursor = 0;
    for (size_t i = 0; i < plan.sections.size(); ++i)
    {
        const auto& s = plan.sections[i];
        SectionHarmonyLine line{ s.name, s.bars, (key + s.keyOffset) % 12, {} };
        const int64_t start = barStartTick (map, bars[i].firstBar);
        const int64_t end = barStartTick (map, bars[i].endBar);
        for (; cursor < chords.size() && chords[cursor].start < end; ++cursor)
        {
            // Sections adjoin, so this meets only a chord that starts before the first section or
            // is out of start order.
            if (chords[cursor].start < start)
                continue;
            auto symbol = chordSymbol (chords[cursor]);
            // Only neighbours are compared: C, C, G, C is listed as C, G, C.
            if (line.chordSymbols.empty() || line.chordSymbols.back() != symbol)
                line.chordSymbols.push_back (std::move (symbol));
        }
        lines.push_back (std::move (line));
    }
    return lines;
}

// Works from its arguments without a processor. A tempo below 1 drops the line with tempo, bars
// and duration, and an empty template text drops the template line.
std::string reportHeader (const std::string& styleName, const FormPlan& plan, int key,
                          const std::vector<SectionHarmonyLine>& lines, int tempo, double totalSeconds,
                          const std::string& templateText, int scaleType)
{
    std::string out = std::string (tr ("Estilo: ")) + tr (styleName.c_str()) + tr ("\nTonalidad base: ") +
                      tr (pitchClassNameEs (key).c_str()) + tr (modeWord (scaleType)) + tr ("Forma: ") +
                      tr (plan.name.c_str()) + "\n";
    if (tempo >= 1)
    {
        // Clamped before the conversion below, because turning a NaN or an out-of-range double
        // into an integer is undefined. A duration that is not finite shows as 0:00.
        const double clamped = std::isfinite (totalSeconds) ? std::clamp (totalSeconds, 0.0, 1.0e9) : 0.0;
        // Rounded to the nearest second before splitting, so the seconds never read 60: 125.6
        // gives 126 and prints 2:06.
        const auto s = (long long) std::floor (clamped + 0.5);
        char duration[32];
        std::snprintf (duration, sizeof duration, "%lld:%02lld", s / 60, s % 60);
        out += tr ("Tempo indicado: ") + number (tempo) + " BPM, " + number (planTotalBars (plan)) +
               tr (" compases (~") + duration + ")\n";
    }
    if (!templateText.empty())
        out += tr ("Plantilla: ") + templateText + "\n";
    for (const auto& line : lines)
    {
        out += std::string (tr (line.name.c_str())) + " (" + number (line.bars) + "c, " +
               tr (pitchClassNameEs (line.keyPitchClass).c_str()) + "): ";
        for (size_t i = 0; i < line.chordSymbols.size(); ++i)
            out += (i == 0 ? "" : " - ") + line.chordSymbols[i];
        out += "\n";
    }
    return out;
}

int projectWeightKb (int64_t bytes)
{
    // Adding a half before truncating rounds to the nearest: 1536 bytes give 2 KB, 511 bytes give
    // 0.
    return (int) ((double) bytes / 1024.0 + 0.5);
}

int64_t projectWeightBytes (CantabelProcessor& processor)
{
    const auto xml = writeProjectState (processor).createXml();
    if (xml == nullptr)
        return 0;
    CountingStream counter;
    xml->writeTo (counter, juce::XmlElement::TextFormat());
    return counter.getPosition();
}

std::string buildGenerationReport (CantabelProcessor& p, double totalSeconds)
{
    const auto& plan = p.formPlan;
    const int ppq = p.melody.ppq;
    const int num = p.melody.timeNum;
    const int den = p.melody.timeDen;
    // The full orchestra prints a fixed part count; the other template counts the parts of the
    // style's ensemble.
    const std::string templateText =
        p.fullOrchestra
            ? tr ("completa (") + std::string ("45") + tr (" partes, 16 canales)")
            : tr ("del genero (") + number ((long long) styleEnsembleParts (p.style).size()) + tr (" partes)");

    // With melodiaCompleta set, the mode word follows the melody prepared for the form instead of
    // the stored melody.
    std::string out = reportHeader (styleName (p.style), plan, p.key,
                                    sectionHarmonyLines (plan, p.key, p.chords, ppq, num, den), p.tempo, totalSeconds,
                                    templateText, p.melodiaCompleta ? p.prepareMelodyForForm().scale : p.melody.scale);
    out += tr ("Plan de desarrollo:\n");
    // Built from the same plan, ppq and metre as the header's chord lines, so both halves of the
    // report agree on where a section begins.
    const auto map = buildBarMap (plan, ppq, num, den);
    const auto bars = sectionBars (plan);
    const auto partsInOrder = partsInStartOrder (p.parts);
    for (size_t i = 0; i < plan.sections.size(); ++i)
        out += developmentLine (p, map, bars[i], i, partsInOrder);
    out += qualityLine (p.score);
    if (!p.importedParts.empty())
        out += importedLine (p);
    if (!p.parts.empty())
        out += buildAnalysisReport (p.parts, p.score, plan, partStatistics (p.parts, partCatalogue()));
    // Measuring the size builds the project's XML and writes it through the counting stream, so
    // this line costs a whole serialisation.
    out += tr ("\nPeso del proyecto al guardar: ") + number (projectWeightKb (projectWeightBytes (p))) + " KB\n";
    return out;
}
