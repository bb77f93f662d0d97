#include "balance/SharedMeterBlock.h"
#include "balance/StagePublishing.h"
#include "export/MidiExports.h"
#include "form/BarMap.h"
#include "form/FormFitting.h"
#include "form/FormFromMelody.h"
#include "form/FormTemplates.h"
#include "form/KeyDetection.h"
#include "form/Metre.h"
#include "form/SectionTimeline.h"
#include "form/Style.h"
#include "harmony/CounterLines.h"
#include "orchestration/pipeline/GenerationHelpers.h"
#include "orchestration/pipeline/GenerationStages.h"
#include "orchestration/pipeline/GuideOverlaps.h"
#include "orchestration/pipeline/MelodyHash.h"
#include "orchestration/writer/PartsBarsSections.h"
#include "orchestration/writer/PitchPlacement.h"
#include "processor/CantabelProcessor.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace
{
struct LayerAndGain
{
    int layer;
    float mix;
    double gain; // negative: the brass rule on the clarity score; a double, so gain × g rounds to float once
};

constexpr LayerAndGain instrumentTable[partCount] = {
    { 26, 0.22f, 0.74 }, { 19, 0.18f, 0.74 }, { 22, 0.16f, 0.74 }, { 25, 0.14f, 0.74 }, { 29, 0.20f, -1.0 },
    { 27, 0.18f, -1.0 }, { 31, 0.16f, -1.0 }, { 40, 0.0f, 0.62 },  { 40, 0.0f, 0.62 },  { 39, 0.12f, 0.70 },
    { 12, 0.20f, 0.88 }, { 12, 0.16f, 0.88 }, { 4, 0.12f, 0.88 },  { 6, 0.14f, 0.82 },  { 13, 0.18f, 0.82 },
    { 10, 0.20f, 1.25 }, { 12, 0.10f, 0.72 }, { 26, 0.15f, 0.72 }, { 15, 0.18f, 0.72 }, { 20, 0.12f, 0.72 },
    { 23, 0.12f, 0.72 }, { 1, 0.10f, 0.72 },  { 39, 0.14f, 0.72 }, { 0, 0.10f, 0.72 },  { 36, 0.0f, 0.72 },
    { 36, 0.0f, 0.72 },  { 36, 0.0f, 0.72 },  { 36, 0.0f, 0.72 },  { 36, 0.0f, 0.72 },  { 36, 0.0f, 0.72 },
    { 36, 0.0f, 0.72 },  { 36, 0.0f, 0.72 },  { 36, 0.0f, 0.72 },  { 36, 0.0f, 0.72 },  { 36, 0.0f, 0.72 },
    { 36, 0.0f, 0.72 },  { 20, 0.20f, 0.72 }, { 23, 0.20f, 0.72 }, { 25, 0.16f, 0.72 }, { 0, 0.15f, 0.72 },
    { 10, 0.12f, 0.72 }, { 31, 0.18f, 0.72 }, { 27, 0.12f, 0.72 }, { 29, 0.25f, 0.72 }, { 29, 0.20f, 0.72 },
};

std::pair<int, int> catalogueRange (int part, int lowFallback, int highFallback)
{
    if (const auto* info = partInfo (part))
        return { info->lowNote, info->highNote };
    return { lowFallback, highFallback };
}

bool contains (const std::vector<int32_t>& list, int value)
{
    return std::find (list.begin(), list.end(), value) != list.end();
}

// Variants of the texture: "thinned" drops every third note of some lines,
// "reduced" silences others; the counter-melody voice is never touched.
std::vector<NoteList> thinnedVariant (const std::vector<NoteList>& full, int counterPart)
{
    auto v = full;
    for (int p : { 1, 2, 5, 6, 7, 9, 10, 13, 14 })
    {
        if (p == counterPart || p >= (int) v.size() || v[(size_t) p].empty())
            continue;
        NoteList kept;
        const auto& src = v[(size_t) p];
        for (size_t i = 0; i < src.size(); ++i)
            if (i % 3 != 1)
                kept.push_back (src[i]);
        v[(size_t) p] = std::move (kept);
    }
    return v;
}

std::vector<NoteList> reducedVariant (const std::vector<NoteList>& full, int counterPart)
{
    auto v = full;
    for (int p : { 0, 3, 4, 7, 8, 10, 12, 13, 14 })
        if (p != counterPart && p < (int) v.size())
            v[(size_t) p].clear();
    return v;
}

void applySoloParts (FormPlan& plan, Style style)
{
    static constexpr int soloCycle[8] = { 0, 11, 13, 14, 2, 4, 5, 9 };
    for (size_t i = 0; i < plan.sections.size(); ++i)
    {
        auto& s = plan.sections[i];
        if (style == 14)
            s.soloPart = soloCycle[i % 8];
        else if (style == 13 && i % 3 == 1)
            s.soloPart = (int32_t) (i % 4) + 11;
        else if (style == 12 && i % 4 == 2)
            s.soloPart = 0;
    }
}

// Whole bars of rest before a melody's first note are no material of its
// own: left in, they push the tune past the end of a plan fitted to bars.
Melody withoutLeadingBars (const Melody& melody, int barLength)
{
    Melody m = melody;
    if (m.notes.empty() || barLength < 1)
        return m;
    int first = m.notes.front().start;
    for (const auto& n : m.notes)
        first = std::min (first, n.start);
    const int shift = first / barLength * barLength;
    if (shift <= 0)
        return m;
    for (auto& n : m.notes)
        n.start -= shift;
    return m;
}

void sanitiseUserSection (Section& s)
{
    s.bars = std::max (1, s.bars);
    s.level = std::clamp (s.level, 0, 2);
    s.keyOffset = std::clamp (s.keyOffset, -12, 12);
    if (s.soloPart < 0 || s.soloPart >= partCount)
        s.soloPart = -1;
}
} // namespace

int chooseTexture (int textureTarget, double full, double thinned, double reduced)
{
    switch (textureTarget)
    {
    case 0:
        return 1;
    case 1:
        return reduced > full ? 2 : 0;
    case 2:
        return 0;
    default:
        if (thinned > full && thinned >= reduced)
            return 1;
        return reduced > full ? 2 : 0;
    }
}

bool CantabelProcessor::generateOrchestration (int seed)
{
    // The clock is read once, so a hook sees the seed the piece is made from.
    if (seed == 0)
        seed = (int) (uint32_t) generationClock();
    if (generationHook)
    {
        const int answer = generationHook (seed);
        if (answer >= 0)
        {
            lastGenerationOutcome = answer == 1 ? GenerationOutcome::written : GenerationOutcome::declined;
            return answer == 1;
        }
    }

    // 1. Guard
    if (melody.notes.size() < 4)
    {
        lastGenerationOutcome = GenerationOutcome::tooFewNotes;
        return false;
    }
    if (pieceTooLong())
    {
        lastGenerationOutcome = GenerationOutcome::tooLong;
        return false;
    }

    // 2. Themes
    if (melody.themes.empty())
        buildContrastingThemes (melodyHash (melody));

    const int ppq = melody.ppq;
    const int num = melody.timeNum;
    const int den = melody.timeDen;
    const Metre metre = pieceMetre (num, den);
    const int numP = metre.numerator;
    const int denP = metre.denominator;
    const double qpb = numP * 4.0 / denP;

    // 3. Template and draws
    const FormPlan templatePlan = templateForStyleAt (style, structure);
    const bool whole = melodiaCompleta;
    juce::Random random ((juce::int64) seed);
    const double r1 = random.nextDouble();
    const double r2 = random.nextDouble();
    double duration = styleDurationFactor (style) * planNominalSeconds (templatePlan) * (0.7 + 0.6 * r1);
    const auto [tempoMin, tempoMax] = styleTempoRange (style);
    tempo = tempoMin + (int) (r2 * (tempoMax - tempoMin + 1));

    // 4. Fixed duration
    const bool formInForce = formEditActive && !formEdit.sections.empty();
    const bool fixed = duracionFija > 0 && !whole && !formInForce;
    if (fixed)
        duration = std::max (duracionFija - 0.5 - 1.5, 8.0);

    // 5. Bar count
    int bars = 0;
    if (fixed)
        bars = std::max (4 * (int) std::lround (tempo * duration / 240.0 * 0.25), 8);
    else
        bars = std::clamp ((int) (tempo * duration / 240.0 + 0.5), 16, 160);
    FormPlan plan = fitFormToBars (templatePlan, bars);

    // 6. Tempo from the fitted plan
    if (fixed)
    {
        for (int i = 0; i < 8; ++i)
        {
            const int t = tempoForBars (planTotalBars (plan), qpb, duration);
            if (t > tempoMax && planTotalBars (plan) > 8)
                plan = fitFormToBars (templatePlan, planTotalBars (plan) - 4);
            else if (t < tempoMin)
                plan = fitFormToBars (templatePlan, planTotalBars (plan) + 4);
            else
                break;
        }
        tempo = std::clamp (tempoForBars (planTotalBars (plan), qpb, duration), 40, 240);
    }
    else if (duration > 0.0)
    {
        tempo = std::clamp ((int) std::lround (planTotalBars (plan) * qpb * 60.0 / duration), tempoMin, tempoMax);
    }
    adaptKeyAreasToMinor (plan, melody.scale);

    // 7. Plan source
    Melody prepared;
    if (whole)
    {
        prepared = prepareMelodyForForm();
        plan = formFromMelody (prepared, style);
        // An empty section holds no bars; kept, the bar map would count it as one
        // while the section walks count none.
        FormPlan user = formEdit;
        user.sections.erase (
            std::remove_if (user.sections.begin(), user.sections.end(), [] (const Section& s) { return s.bars < 1; }),
            user.sections.end());
        if (formInForce && !user.sections.empty() && planTotalBars (user) == planTotalBars (plan))
        {
            user.literal = true;
            user.climaxPosition = plan.climaxPosition;
            for (size_t i = 0; i < user.sections.size(); ++i)
            {
                auto& s = user.sections[i];
                s.meterNum = 0;
                s.meterDen = 0;
                s.tempo = 0;
                if (s.soloPart < 0 || s.soloPart >= partCount)
                    s.soloPart = -1;
                s.phraseLengths.clear();
                if (i < plan.sections.size() && plan.sections[i].bars == s.bars)
                    s.phraseLengths = plan.sections[i].phraseLengths;
            }
            plan = std::move (user);
        }
        // A tempo read from a file may be zero, negative or not a number.
        if (std::isfinite (melody.bpm) && melody.bpm > 0.0)
            tempo = (int) std::clamp (std::lround (std::min (melody.bpm, 1.0e6)), 40L, 240L);
        else
            tempo = (tempoMin + tempoMax) / 2;
    }
    else if (formInForce)
    {
        prepared = withoutLeadingBars (melody, barTicks (ppq, num, den));
        plan = formEdit;
        for (auto& s : plan.sections)
            sanitiseUserSection (s);
    }
    else
    {
        prepared = withoutLeadingBars (melody, barTicks (ppq, num, den));
        applySoloParts (plan, style);
        plan.seed = seed;
        varyClassicalKeyAreas (plan);
        if (style == 8 && plan.sections.size() >= 3 && plan.sections.back().level >= 2 && (seed & 8) == 0)
            plan.sections.back().keyOffset = (seed & 16) != 0 ? 4 : 3;
    }
    plan.seed = seed;

    // 8. Plan finishing
    if (openSharedMeterBlock() != nullptr)
        publishStageSettings (*this);
    if (!whole && !formInForce && (style == 4 || style == 7 || style == 8))
        for (auto& s : plan.sections)
            s.modeChange = 1;
    plan.fixedTempo = styleKeepsConstantTempo (style) || fixed || whole;
    plan.endingKind = fixed ? 1 : styleEndingKind (style);
    formPlan = plan;
    escalasObra.clear();

    // 9. Key and timeline
    const int pieceKey = whole ? prepared.root : (melody.root >= 0 ? melody.root : detectKey (melody));
    const int scale = whole ? prepared.scale : melody.scale;
    key = pieceKey;
    auto newTimeline =
        buildSectionTimeline (plan, tempo, numP, denP, ppq, pieceKey, (scale == 1 || scale == 2) ? 1 : 0);
    const double totalSeconds = newTimeline.totalSeconds;
    const int64_t endTick = pieceEndTick (newTimeline);
    setPlaybackTimeline (newTimeline);

    // 10. Harmony and parts
    chords = harmonizeMelody (prepared, style, pieceKey, plan);
    const auto ranges = copyPartRanges();
    auto written = orchestrateParts (prepared, chords, style, pieceKey, plan, percussionMap, ranges);
    written.resize ((size_t) partCount);

    // 11. Ensemble
    if (!fullOrchestra)
    {
        const auto ensemble = styleEnsembleParts (style);
        for (int p = 0; p < partCount; ++p)
            if (p != melodyGuidePart && !isPercussionPart (p) && !contains (ensemble, p))
                written[(size_t) p].clear();
    }

    // 12. Texture choice
    const int counterPart = counterMelodyVoice (style).part;
    {
        auto thinned = thinnedVariant (written, counterPart);
        auto reduced = reducedVariant (written, counterPart);
        const double u = scoreOrchestration (written, style, plan, ppq, num, den).total;
        const double v = scoreOrchestration (thinned, style, plan, ppq, num, den).total;
        const double t = scoreOrchestration (reduced, style, plan, ppq, num, den).total;
        const int choice = chooseTexture (textureTarget, u, v, t);
        if (choice == 1)
            written = std::move (thinned);
        else if (choice == 2)
            written = std::move (reduced);
    }

    // 13a. Octave away from the melody
    const auto& guide = written[(size_t) melodyGuidePart];
    for (int p = 0; p < partCount; ++p)
    {
        if (p == melodyGuidePart || isPercussionPart (p) || isMelodyClashExempt (p, style))
            continue;
        const auto [lo, hi] = catalogueRange (p, 24, 103);
        auto& notes = written[(size_t) p];
        const auto clashes = firstCloseGuideNotes (notes, guide, 2);
        for (size_t i = 0; i < notes.size(); ++i)
        {
            if (clashes[i] < 0)
                continue;
            auto& n = notes[i];
            const Note* clash = &guide[(size_t) clashes[i]];
            if (n.pitch + 12 <= hi && std::abs (n.pitch + 12 - clash->pitch) > 2)
                n.pitch += 12;
            else if (n.pitch - 12 >= lo && std::abs (n.pitch - 12 - clash->pitch) > 2)
                n.pitch -= 12;
        }
    }

    // 13b. Imported layers (drum tracks never become pitched layers)
    importedLayerCount = 0;
    importedLayerParts.clear();
    if (useImported && !importedParts.empty())
    {
        int nextPlace = 17;
        for (const auto& imported : importedParts)
        {
            if (nextPlace > 23)
                break;
            if (imported.notes.empty() || imported.drum)
                continue;
            const int target = nextPlace++;
            const auto [lo, hi] = catalogueRange (target, 36, 96);
            int lowest = 127, highest = 0;
            for (const auto& n : imported.notes)
            {
                lowest = std::min (lowest, n.pitch);
                highest = std::max (highest, n.pitch);
            }
            int shift = 0;
            while (highest + shift > hi && lowest + shift - 12 >= lo)
                shift -= 12;
            while (lowest + shift < lo && highest + shift + 12 <= hi)
                shift += 12;
            auto& dest = written[(size_t) target];
            for (auto n : imported.notes)
            {
                // A file longer than the planned piece must not play on alone
                // after its ending.
                if (n.start >= endTick)
                    continue;
                n.length = (int32_t) std::min<int64_t> (n.length, endTick - n.start);
                // A layer wider than its instrument keeps no note it cannot play.
                n.pitch = std::clamp (foldIntoRange (n.pitch + shift, lo, hi), 1, 127);
                n.velocity = std::clamp (n.velocity, 24, 127);
                n.part = target;
                dest.push_back (n);
            }
            sortByStart (dest);
            importedLayerParts.push_back (target);
            ++importedLayerCount;
        }
    }

    // 13c. Damping under the melody
    if (!written[(size_t) melodyGuidePart].empty())
    {
        const auto& line = written[(size_t) melodyGuidePart];
        for (int p = 0; p < partCount; ++p)
        {
            if (p == melodyGuidePart || isMelodyClashExempt (p, style))
                continue;
            auto& notes = written[(size_t) p];
            const auto under = overlapsAnyGuideNote (notes, line);
            for (size_t i = 0; i < notes.size(); ++i)
                if (under[i] != 0)
                    notes[i].velocity = std::max ((int) (notes[i].velocity * 0.78), 24);
        }
    }

    // 14. Section activity
    const auto barMap = buildBarMap (plan, ppq, num, den);
    const auto sectionParts = planSectionParts (style, plan);
    {
        int firstBar = 0;
        for (size_t i = 0; i < plan.sections.size(); ++i)
        {
            const auto& section = plan.sections[i];
            SectionParts sp = i < sectionParts.size() ? sectionParts[i] : SectionParts{};
            const int start = barStartTick (barMap, firstBar);
            const int end = barStartTick (barMap, firstBar + section.bars);
            const int tailStart = sp.tailBars > 0 ? barStartTick (barMap, firstBar + section.bars - sp.tailBars) : end;
            if (style < 12 || style > 14)
                for (int p : importedLayerParts)
                {
                    sp.parts.push_back (p);
                    sp.tailParts.push_back (p);
                }
            const bool nextIsLoud = i + 1 < plan.sections.size() && plan.sections[i + 1].level >= 2 &&
                                    section.level < 2 && section.bars >= 1;
            for (int p = 0; p < partCount; ++p)
            {
                const bool inHead = contains (sp.parts, p);
                const bool inTail = contains (sp.tailParts, p);
                if (inHead && !(tailStart < end && !inTail))
                    continue;
                int cut = end;
                if ((p == timpaniPart || isPercussionPart (p)) && nextIsLoud)
                    cut = barStartTick (barMap, firstBar + section.bars - 1);
                auto& notes = written[(size_t) p];
                notes.erase (std::remove_if (notes.begin(), notes.end(),
                                             [&] (const Note& n)
                                             {
                                                 if (n.start < start || n.start >= end || n.start >= cut)
                                                     return false;
                                                 return n.start < tailStart ? !inHead : !inTail;
                                             }),
                             notes.end());
            }
            firstBar += section.bars;
        }
    }

    // 15. Dynamics and ranges
    if (!isPopularStyle (style))
        applySectionDynamics (written, plan, barMap);
    foldPartsIntoRange (written, ranges);

    // 16. Performance
    std::array<int32_t, partCount> articulations{};
    for (int p = 0; p < partCount; ++p)
        articulations[(size_t) p] = sampler.partArticulation (p);
    partControllers = renderPerformance (written, style, plan, ppq, num, tempo, den, articulations);
    partControllers.resize ((size_t) partCount);

    // 17. Section accents
    {
        const int bt = barTicks (ppq, num, den);
        // The sections by start tick, so that each note finds its own; the
        // last section's fade comes after every accent, as it is the last.
        std::map<int, std::vector<size_t>> sectionsAt;
        int firstBar = 0;
        int end = 0;
        for (size_t i = 0; i < plan.sections.size(); ++i)
        {
            sectionsAt[barStartTick (barMap, firstBar)].push_back (i);
            end = barStartTick (barMap, firstBar + plan.sections[i].bars);
            firstBar += plan.sections[i].bars;
        }
        for (auto& part : written)
            for (auto& n : part)
            {
                if (const auto at = sectionsAt.find (n.start); at != sectionsAt.end())
                    for (const size_t i : at->second)
                        n.velocity = std::min (n.velocity + (i == 0 ? 4 : 8), 127);
                if (!plan.sections.empty() && (int64_t) n.start + n.length >= (int64_t) end - bt)
                    n.velocity = std::max (n.velocity - 6, 30);
            }
    }

    // 18. Melody guide when the melody is the piece
    if (whole)
    {
        auto line = melody.notes;
        sortByStart (line);
        // A stored melody may hold velocity 0, which a MIDI file would read
        // as a note-off: the guide sounds every note it carries.
        for (auto& n : line)
        {
            n.part = melodyGuidePart;
            n.velocity = std::clamp (n.velocity, 1, 127);
        }
        written[(size_t) melodyGuidePart] = std::move (line);
        partControllers[(size_t) melodyGuidePart].clear();
    }
    parts = std::move (written);

    // 19. Final score
    score = scoreOrchestration (parts, style, plan, ppq, num, den);
    const int level =
        textureTarget >= 0 ? textureTarget : (score.polifonia >= 0.72 ? 2 : (score.polifonia > 0.42 ? 1 : 0));

    // 20. Sampler
    if (autoInstruments)
    {
        for (int j = 0; j < partCount; ++j)
            setPartPreset (j, sampler.presetForPartInstrument (j, autoPresetNumber (j, style, level)));
        const bool bright = style == 1 || style == 8 || style == 9 || style == 11;
        if (bright)
        {
            setPartPreset (12, sampler.presetForPartInstrument (12, 5));
            setPartPreset (13, sampler.presetForPartInstrument (13, 7));
            setPartPreset (14, sampler.presetForPartInstrument (14, 9));
        }
        for (int j = 0; j < partCount; ++j)
            setPartMorph (j, sampler.presetForPartInstrument (j, instrumentTable[j].layer), instrumentTable[j].mix);
        if (bright)
            for (int j : { 11, 12, 13 })
                setPartMorph (j, -1, 0.0f);
    }
    sampler.preloadPartPresets();
    const double g = level == 2 ? 0.82 : (level == 1 ? 1.0 : 1.12);
    for (int j = 0; j < partCount; ++j)
    {
        double gain = instrumentTable[j].gain;
        if (gain < 0.0)
            gain = 0.3 * (1.0 + std::max (0.7 - score.claridad, 0.0));
        setPartGainFactor (j, (float) (gain * g));
    }

    // 21. Report
    report = buildGenerationReport (*this, totalSeconds);

    // 22. Export: its result is kept apart from the generation's own.
    if (totalNoteCount (parts) == 0)
    {
        lastGenerationOutcome = GenerationOutcome::noNotes;
        return false;
    }
    const bool exported = exportOrchestraMidi (*this);
    lastGenerationOutcome = exported ? GenerationOutcome::written : GenerationOutcome::exportFailed;
    return exported;
}
