/*
 * Turns the processor's melody into an orchestrated piece and exports it as MIDI. The seed drives
 * the draws for form and tempo; a plan is then taken from the template, the user's form or the
 * melody itself. The harmonised parts live in one vector indexed by part number, which the stages
 * edit in place one after another, so their order shapes the result. Plan, tempo, timeline,
 * chords, parts and score are stored on the processor as the run goes, which means a run that ends
 * in failure late has already replaced them.
 */
#include "balance/libbase/SharedMeterBlock.h"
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
#include <tuple>
#include <vector>

namespace
{
// Sampler defaults of one part: the instrument blended in as its morph layer, the amount of that
// blend, and the base gain.
struct LayerAndGain
{
    int layer;
    float mix;
    double gain; // negative: the brass rule on the clarity score; a double, so gain × g rounds to float once
};

// Indexed by part number, so the rows must follow the part numbering. A missing row would compile
// as zeros and leave its part with gain 0.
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
    // The fallback serves parts the catalogue does not know; callers choose it, 24 to 103 for
    // octave moves and 36 to 96 for imported layers.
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
        // The counter-melody and missing or empty parts pass through unchanged.
        if (p == counterPart || p >= (int) v.size() || v[(size_t) p].empty())
            continue;
        NoteList kept;
        const auto& src = v[(size_t) p];
        // The second note of each group of three goes: seven notes lose indices 1 and 4, and a
        // lone note stays.
        for (size_t i = 0; i < src.size(); ++i)
            if (i % 3 != 1)
                kept.push_back (src[i]);
        v[(size_t) p] = std::move (kept);
    }
    return v;
}

std::vector<NoteList> reducedVariant (const std::vector<NoteList>& full, int counterPart)
{
    // Starts from the full texture, not from the thinned one, so the two variants can be scored as
    // independent alternatives.
    auto v = full;
    for (int p : { 0, 3, 4, 7, 8, 10, 12, 13, 14 })
        if (p != counterPart && p < (int) v.size())
            v[(size_t) p].clear();
    return v;
}

// Only styles 12 to 14 are touched, and sections not selected keep the soloist the template gave
// them. In style 13, sections 1, 4, 7 and 10 get parts 12, 11, 14 and 13.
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
    // The earliest start is searched for, so the melody need not be sorted.
    int first = m.notes.front().start;
    for (const auto& n : m.notes)
        first = std::min (first, n.start);
    // Integer division rounds down to whole bars, which keeps the first note's place within its
    // bar: with bars of 1920 ticks and a first note at 4000 the shift is 3840, and the note lands
    // at 160.
    const int shift = first / barLength * barLength;
    if (shift <= 0)
        return m;
    for (auto& n : m.notes)
        n.start -= shift;
    return m;
}

// Brings a hand-edited section within limits. At least one bar is kept, and a soloist outside the
// part numbers becomes -1.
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
    // Targets 0 and 2 fix the answer without looking at the scores, and target 1 weighs only full
    // against reduced. Any other value compares all three: 0.60, 0.65 and 0.65 give thinned, while
    // 0.60, 0.65 and 0.70 give reduced.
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

namespace
{
// The metre in two forms: num and den as the melody states them, numP and denP as pieceMetre
// returns them. The quarters per bar, qpb, follow the second pair, so 6/8 there gives 3.
struct PieceMetre
{
    int ppq, num, den;
    int numP, denP;
    double qpb;
};

// The form and tempo a run starts from: the style's template fitted to the
// bar count its drawn duration gives, before the plan's source is chosen.
struct PlanDraw
{
    // Kept beside the fitted plan because each refit starts again from the template, not from an
    // already fitted form.
    FormPlan templatePlan;
    FormPlan plan;
    double duration = 0.0;
    int tempoMin = 0, tempoMax = 0;
    bool whole = false;
    bool formInForce = false;
    // True only when neither the whole melody nor an edited form decides the length.
    bool fixed = false;
};

// The hook decides the run on its own when it answers 0 or more.
bool hookEndsRun (CantabelProcessor& p, int seed, bool& result)
{
    if (!p.generationHook)
        return false;
    const int answer = p.generationHook (seed);
    // A negative answer lets the normal run go on. Of the others, 1 counts as written and anything
    // else as declined.
    if (answer < 0)
        return false;
    p.lastGenerationOutcome =
        answer == 1 ? CantabelProcessor::GenerationOutcome::written : CantabelProcessor::GenerationOutcome::declined;
    result = answer == 1;
    return true;
}

// Returns true when the run must stop, with the reason left in lastGenerationOutcome. Four notes
// are enough to go on.
bool refuseMelody (CantabelProcessor& p)
{
    if (p.melody.notes.size() < 4)
    {
        p.lastGenerationOutcome = CantabelProcessor::GenerationOutcome::tooFewNotes;
        return true;
    }
    if (p.pieceTooLong())
    {
        p.lastGenerationOutcome = CantabelProcessor::GenerationOutcome::tooLong;
        return true;
    }
    return false;
}

PieceMetre melodyMetre (const Melody& melody)
{
    const Metre metre = pieceMetre (melody.timeNum, melody.timeDen);
    return { melody.ppq,      melody.timeNum,    melody.timeDen,
             metre.numerator, metre.denominator, metre.numerator * 4.0 / metre.denominator };
}

// Template, draws, fixed duration, bar count and the tempo that fits them.
PlanDraw drawPlanAndTempo (CantabelProcessor& p, int seed, double qpb)
{
    PlanDraw d;
    d.templatePlan = templateForStyleAt (p.style, p.structure);
    d.whole = p.melodiaCompleta;
    // The same seed repeats the same two draws. Their order matters: swapping them would give
    // every seed another duration and tempo.
    juce::Random random ((juce::int64) seed);
    const double r1 = random.nextDouble();
    const double r2 = random.nextDouble();
    // The first draw scales the nominal length by a factor from 0.7 to just under 1.3.
    d.duration = styleDurationFactor (p.style) * planNominalSeconds (d.templatePlan) * (0.7 + 0.6 * r1);
    std::tie (d.tempoMin, d.tempoMax) = styleTempoRange (p.style);
    // The added 1 makes the upper tempo reachable, as the draw stays below 1: for 100 to 120, a
    // draw of 0.99 gives 100 + 20 = 120.
    p.tempo = d.tempoMin + (int) (r2 * (d.tempoMax - d.tempoMin + 1));

    d.formInForce = p.formEditActive && !p.formEdit.sections.empty();
    d.fixed = p.duracionFija > 0 && !d.whole && !d.formInForce;
    // Two seconds of the requested time are held back, and no less than 8 seconds is planned: a
    // request of 60 leaves 58.
    if (d.fixed)
        d.duration = std::max (p.duracionFija - 0.5 - 1.5, 8.0);

    // The 240 counts four quarters to a bar; the tempo is corrected for the real metre further
    // down. A fixed duration rounds to groups of four bars, at least 8: tempo 120 over 58 seconds
    // is 29 bars, which becomes 28. Otherwise the count is rounded to the nearest bar and kept
    // within 16 to 160.
    int bars = 0;
    if (d.fixed)
        bars = std::max (4 * (int) std::lround (p.tempo * d.duration / 240.0 * 0.25), 8);
    else
        bars = std::clamp ((int) (p.tempo * d.duration / 240.0 + 0.5), 16, 160);
    d.plan = fitFormToBars (d.templatePlan, bars);

    if (d.fixed)
    {
        // Looks for a length whose tempo suits the style, four bars at a time. 28 bars of four
        // quarters in 58 seconds need tempo 116; with a maximum of 110 the plan is refitted to 24
        // bars, which need 100. The count of tries is bounded because a narrow tempo range could
        // make the steps go back and forth.
        for (int i = 0; i < 8; ++i)
        {
            const int t = tempoForBars (planTotalBars (d.plan), qpb, d.duration);
            if (t > d.tempoMax && planTotalBars (d.plan) > 8)
                d.plan = fitFormToBars (d.templatePlan, planTotalBars (d.plan) - 4);
            else if (t < d.tempoMin)
                d.plan = fitFormToBars (d.templatePlan, planTotalBars (d.plan) + 4);
            else
                break;
        }
        // The limits here are wider than the style's range, so the requested duration still holds
        // when the search ends outside that range.
        p.tempo = std::clamp (tempoForBars (planTotalBars (d.plan), qpb, d.duration), 40, 240);
    }
    else if (d.duration > 0.0)
    {
        // The tempo is worked out again from the bars the plan really has, which brings the piece
        // back towards the drawn duration as far as the style's range allows.
        p.tempo =
            std::clamp ((int) std::lround (planTotalBars (d.plan) * qpb * 60.0 / d.duration), d.tempoMin, d.tempoMax);
    }
    // This reaches only a template plan, as the other two sources replace d.plan afterwards.
    adaptKeyAreasToMinor (d.plan, p.melody.scale);
    return d;
}

// The user's edited form over a melody taken whole, when its bars match the
// form derived from the melody.
void takeUserFormOverWholeMelody (const FormPlan& formEdit, FormPlan& plan)
{
    // An empty section holds no bars; kept, the bar map would count it as one
    // while the section walks count none.
    FormPlan user = formEdit;
    user.sections.erase (
        std::remove_if (user.sections.begin(), user.sections.end(), [] (const Section& s) { return s.bars < 1; }),
        user.sections.end());
    // An edited form of another length is ignored, and the plan derived from the melody stays as
    // it was.
    if (user.sections.empty() || planTotalBars (user) != planTotalBars (plan))
        return;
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
        // Phrase lengths are taken from the derived plan only where the section at the same index
        // has the same number of bars. With 8, 8, 16 derived and 8, 16, 8 edited, only the first
        // section gets them.
        s.phraseLengths.clear();
        if (i < plan.sections.size() && plan.sections[i].bars == s.bars)
            s.phraseLengths = plan.sections[i].phraseLengths;
    }
    plan = std::move (user);
}

// The plan comes from the melody taken whole, the user's form or the
// style's template; the melody the run works from comes with it.
Melody choosePlanSource (CantabelProcessor& p, PlanDraw& d, int seed, const PieceMetre& m)
{
    Melody prepared;
    if (d.whole)
    {
        prepared = p.prepareMelodyForForm();
        d.plan = formFromMelody (prepared, p.style);
        if (d.formInForce)
            takeUserFormOverWholeMelody (p.formEdit, d.plan);
        // A tempo read from a file may be zero, negative or not a number.
        if (std::isfinite (p.melody.bpm) && p.melody.bpm > 0.0)
            p.tempo = (int) std::clamp (std::lround (std::min (p.melody.bpm, 1.0e6)), 40L, 240L);
        else
            p.tempo = (d.tempoMin + d.tempoMax) / 2;
    }
    else if (d.formInForce)
    {
        prepared = withoutLeadingBars (p.melody, barTicks (m.ppq, m.num, m.den));
        // A copy, so the clean-up below changes this run's plan and leaves the user's stored form
        // alone.
        d.plan = p.formEdit;
        for (auto& s : d.plan.sections)
            sanitiseUserSection (s);
    }
    else
    {
        prepared = withoutLeadingBars (p.melody, barTicks (m.ppq, m.num, m.den));
        applySoloParts (d.plan, p.style);
        // The seed is set before varyClassicalKeyAreas because the plan is all that function
        // receives. The assignment after the branches covers the other two sources.
        d.plan.seed = seed;
        varyClassicalKeyAreas (d.plan);
        // Two bits of the seed decide a key lift for a loud last section. Seed 8 gives none, seed
        // 5 raises the offset to 3 and seed 16 to 4.
        if (p.style == 8 && d.plan.sections.size() >= 3 && d.plan.sections.back().level >= 2 && (seed & 8) == 0)
            d.plan.sections.back().keyOffset = (seed & 16) != 0 ? 4 : 3;
    }
    d.plan.seed = seed;
    return prepared;
}

void finishPlan (CantabelProcessor& p, PlanDraw& d)
{
    if (openSharedMeterBlock() != nullptr)
        publishStageSettings (p);
    const int style = p.style;
    if (!d.whole && !d.formInForce && (style == 4 || style == 7 || style == 8))
        for (auto& s : d.plan.sections)
            s.modeChange = 1;
    // A piece with a set duration, or one that is the melody itself, holds its tempo whatever the
    // style does.
    d.plan.fixedTempo = styleKeepsConstantTempo (style) || d.fixed || d.whole;
    d.plan.endingKind = d.fixed ? 1 : styleEndingKind (style);
    // Stored once the plan is complete; this is a copy, so a later change to d.plan would not
    // reach it.
    p.formPlan = d.plan;
    p.escalasObra.clear();
}

void keepEnsembleParts (std::vector<NoteList>& written, int style)
{
    // Parts outside the ensemble are emptied rather than removed, since the index of a list is its
    // part number. The guide and the percussion stay in every ensemble.
    const auto ensemble = styleEnsembleParts (style);
    for (int p = 0; p < partCount; ++p)
        if (p != melodyGuidePart && !isPercussionPart (p) && !contains (ensemble, p))
            written[(size_t) p].clear();
}

void chooseTextureVariant (std::vector<NoteList>& written, int style, int textureTarget, const FormPlan& plan,
                           const PieceMetre& m)
{
    const int counterPart = counterMelodyVoice (style).part;
    auto thinned = thinnedVariant (written, counterPart);
    auto reduced = reducedVariant (written, counterPart);
    // The names follow the arguments of chooseTexture: u is the full texture, v the thinned and t
    // the reduced one.
    const double u = scoreOrchestration (written, style, plan, m.ppq, m.num, m.den).total;
    const double v = scoreOrchestration (thinned, style, plan, m.ppq, m.num, m.den).total;
    const double t = scoreOrchestration (reduced, style, plan, m.ppq, m.num, m.den).total;
    const int choice = chooseTexture (textureTarget, u, v, t);
    if (choice == 1)
        written = std::move (thinned);
    else if (choice == 2)
        written = std::move (reduced);
}

void moveOctaveAwayFromMelody (std::vector<NoteList>& written, int style)
{
    const auto& guide = written[(size_t) melodyGuidePart];
    for (int p = 0; p < partCount; ++p)
    {
        if (p == melodyGuidePart || isPercussionPart (p) || isMelodyClashExempt (p, style))
            continue;
        const auto [lo, hi] = catalogueRange (p, 24, 103);
        auto& notes = written[(size_t) p];
        // Found for the whole part before any note moves. Each entry is the index of a guide note
        // that overlaps and lies within two semitones, or -1; only pitches change below, so the
        // indices keep matching.
        const auto clashes = firstCloseGuideNotes (notes, guide, 2);
        for (size_t i = 0; i < notes.size(); ++i)
        {
            if (clashes[i] < 0)
                continue;
            auto& n = notes[i];
            const Note* clash = &guide[(size_t) clashes[i]];
            // Up is tried before down, and a note with no room either way stays. A 60 against a
            // guide note of 61 moves to 72, or to 48 when the part's top is below 72.
            if (n.pitch + 12 <= hi && std::abs (n.pitch + 12 - clash->pitch) > 2)
                n.pitch += 12;
            else if (n.pitch - 12 >= lo && std::abs (n.pitch - 12 - clash->pitch) > 2)
                n.pitch -= 12;
        }
    }
}

void addImportedLayer (const ImportedPart& imported, int target, int64_t endTick, NoteList& dest)
{
    const auto [lo, hi] = catalogueRange (target, 36, 96);
    // The starting values are reversed so that the first note sets both; the caller passes no
    // empty layer.
    int lowest = 127, highest = 0;
    for (const auto& n : imported.notes)
    {
        lowest = std::min (lowest, n.pitch);
        highest = std::max (highest, n.pitch);
    }
    // The whole layer moves by octaves, which keeps its intervals. Notes from 60 to 100 in a range
    // of 36 to 96 go down once, to 48 to 88. The first loop never takes the lowest note under the
    // range, so the second cannot undo it.
    int shift = 0;
    while (highest + shift > hi && lowest + shift - 12 >= lo)
        shift -= 12;
    while (lowest + shift < lo && highest + shift + 12 <= hi)
        shift += 12;
    for (auto n : imported.notes)
    {
        // A file longer than the planned piece must not play on alone
        // after its ending.
        if (n.start >= endTick)
            continue;
        // A note that runs past the end is cut to stop there; the 64-bit arithmetic keeps the
        // subtraction from overflowing.
        n.length = (int32_t) std::min<int64_t> (n.length, endTick - n.start);
        // A layer wider than its instrument keeps no note it cannot play.
        n.pitch = std::clamp (foldIntoRange (n.pitch + shift, lo, hi), 1, 127);
        n.velocity = std::clamp (n.velocity, 24, 127);
        n.part = target;
        dest.push_back (n);
    }
    // The layer was appended to whatever the part already held, so the start order has to be
    // restored.
    sortByStart (dest);
}

// Drum tracks never become pitched layers.
void addImportedLayers (CantabelProcessor& p, std::vector<NoteList>& written, int64_t endTick)
{
    // Cleared before the early return, so a run without layers does not keep those of the run
    // before.
    p.importedLayerCount = 0;
    p.importedLayerParts.clear();
    if (!p.useImported || p.importedParts.empty())
        return;
    // Layers take parts 17 to 23, at most seven. Empty and drum tracks use up no place: after a
    // leading drum track the next one still gets 17.
    int nextPlace = 17;
    for (const auto& imported : p.importedParts)
    {
        if (nextPlace > 23)
            break;
        if (imported.notes.empty() || imported.drum)
            continue;
        const int target = nextPlace++;
        addImportedLayer (imported, target, endTick, written[(size_t) target]);
        p.importedLayerParts.push_back (target);
        ++p.importedLayerCount;
    }
}

void dampUnderMelody (std::vector<NoteList>& written, int style)
{
    if (written[(size_t) melodyGuidePart].empty())
        return;
    const auto& line = written[(size_t) melodyGuidePart];
    for (int p = 0; p < partCount; ++p)
    {
        if (p == melodyGuidePart || isMelodyClashExempt (p, style))
            continue;
        auto& notes = written[(size_t) p];
        // Notes sounding together with the guide drop to 78 percent, with a floor of 24: velocity
        // 90 becomes 70, and 30 becomes 24.
        const auto under = overlapsAnyGuideNote (notes, line);
        for (size_t i = 0; i < notes.size(); ++i)
            if (under[i] != 0)
                notes[i].velocity = std::max ((int) (notes[i].velocity * 0.78), 24);
    }
}

// Each section keeps only the parts it plays in its head and its tail.
void applySectionActivity (std::vector<NoteList>& written, int style, const FormPlan& plan, const BarMap& barMap,
                           const std::vector<int>& importedLayerParts)
{
    const auto sectionParts = planSectionParts (style, plan);
    int firstBar = 0;
    for (size_t i = 0; i < plan.sections.size(); ++i)
    {
        const auto& section = plan.sections[i];
        SectionParts sp = i < sectionParts.size() ? sectionParts[i] : SectionParts{};
        const int start = barStartTick (barMap, firstBar);
        const int end = barStartTick (barMap, firstBar + section.bars);
        // Without a tail this equals the section's end, so the head rule covers the whole section.
        // Eight bars with a tail of two switch rules after the sixth bar.
        const int tailStart = sp.tailBars > 0 ? barStartTick (barMap, firstBar + section.bars - sp.tailBars) : end;
        // Imported layers are not in the style's own lists, so without this they would be erased;
        // in styles 12 to 14 they depend on those lists alone.
        if (style < 12 || style > 14)
            for (int p : importedLayerParts)
            {
                sp.parts.push_back (p);
                sp.tailParts.push_back (p);
            }
        const bool nextIsLoud =
            i + 1 < plan.sections.size() && plan.sections[i + 1].level >= 2 && section.level < 2 && section.bars >= 1;
        for (int p = 0; p < partCount; ++p)
        {
            const bool inHead = contains (sp.parts, p);
            const bool inTail = contains (sp.tailParts, p);
            // Nothing to erase for a part that plays the head and also the tail, if there is one.
            if (inHead && !(tailStart < end && !inTail))
                continue;
            // Timpani and percussion keep their last bar when a louder section follows, even if
            // the section does not list them, so they can lead into it.
            int cut = end;
            if ((p == timpaniPart || isPercussionPart (p)) && nextIsLoud)
                cut = barStartTick (barMap, firstBar + section.bars - 1);
            auto& notes = written[(size_t) p];
            notes.erase (std::remove_if (notes.begin(), notes.end(),
                                         [&] (const Note& n)
                                         {
                                             // Only the start of a note counts, so one begun in
                                             // the head may ring on into the tail.
                                             if (n.start < start || n.start >= end || n.start >= cut)
                                                 return false;
                                             return n.start < tailStart ? !inHead : !inTail;
                                         }),
                         notes.end());
        }
        firstBar += section.bars;
    }
}

void accentSections (std::vector<NoteList>& written, const FormPlan& plan, const BarMap& barMap, const PieceMetre& m)
{
    const int bt = barTicks (m.ppq, m.num, m.den);
    // The sections by start tick, so that each note finds its own; the
    // last section's fade comes after every accent, as it is the last.
    std::map<int, std::vector<size_t>> sectionsAt;
    int firstBar = 0;
    int end = 0;
    for (size_t i = 0; i < plan.sections.size(); ++i)
    {
        // A list for each tick, because a section without bars starts at the same tick as the
        // next.
        sectionsAt[barStartTick (barMap, firstBar)].push_back (i);
        end = barStartTick (barMap, firstBar + plan.sections[i].bars);
        firstBar += plan.sections[i].bars;
    }
    for (auto& part : written)
        for (auto& n : part)
        {
            // Only notes starting exactly on a section's first tick are accented, by 4 in the
            // opening section and 8 in later ones: 90 becomes 98.
            if (const auto at = sectionsAt.find (n.start); at != sectionsAt.end())
                for (const size_t i : at->second)
                    n.velocity = std::min (n.velocity + (i == 0 ? 4 : 8), 127);
            // Notes that reach into the last bar of the piece lose 6, with 30 as the floor.
            if (!plan.sections.empty() && (int64_t) n.start + n.length >= (int64_t) end - bt)
                n.velocity = std::max (n.velocity - 6, 30);
        }
}

// When the melody is the piece, the guide part plays it as it stands.
void writeWholeMelodyGuide (CantabelProcessor& p, std::vector<NoteList>& written)
{
    // A copy, so the stored melody keeps its own part numbers and velocities.
    auto line = p.melody.notes;
    sortByStart (line);
    // A stored melody may hold velocity 0, which a MIDI file would read
    // as a note-off: the guide sounds every note it carries.
    for (auto& n : line)
    {
        n.part = melodyGuidePart;
        n.velocity = std::clamp (n.velocity, 1, 127);
    }
    written[(size_t) melodyGuidePart] = std::move (line);
    // These controllers were rendered for the notes just replaced.
    p.partControllers[(size_t) melodyGuidePart].clear();
}

void setUpSampler (CantabelProcessor& p, int level)
{
    auto& sampler = p.sampler;
    const int style = p.style;
    // With automatic instruments off, the chosen presets and morphs stay as they are, but the
    // gains below are still set.
    if (p.autoInstruments)
    {
        for (int j = 0; j < partCount; ++j)
            p.setPartPreset (j, sampler.presetForPartInstrument (j, autoPresetNumber (j, style, level)));
        const bool bright = style == 1 || style == 8 || style == 9 || style == 11;
        if (bright)
        {
            p.setPartPreset (12, sampler.presetForPartInstrument (12, 5));
            p.setPartPreset (13, sampler.presetForPartInstrument (13, 7));
            p.setPartPreset (14, sampler.presetForPartInstrument (14, 9));
        }
        for (int j = 0; j < partCount; ++j)
            p.setPartMorph (j, sampler.presetForPartInstrument (j, instrumentTable[j].layer), instrumentTable[j].mix);
        // This has to follow the loop above, which gives every part a morph layer and would turn
        // these back on.
        if (bright)
            for (int j : { 11, 12, 13 })
                p.setPartMorph (j, -1, 0.0f);
    }
    sampler.preloadPartPresets();
    // The fuller the texture, the lower each part's gain, from 1.12 at level 0 to 0.82 at level 2.
    const double g = level == 2 ? 0.82 : (level == 1 ? 1.0 : 1.12);
    for (int j = 0; j < partCount; ++j)
    {
        double gain = instrumentTable[j].gain;
        // A low clarity score raises this gain: 0.5 gives 0.3 × 1.2 = 0.36, while 0.7 and above
        // give 0.3. It reads p.score, so the final scoring must come first.
        if (gain < 0.0)
            gain = 0.3 * (1.0 + std::max (0.7 - p.score.claridad, 0.0));
        p.setPartGainFactor (j, (float) (gain * g));
    }
}
} // namespace

bool CantabelProcessor::generateOrchestration (int seed)
{
    // The clock is read once, so a hook sees the seed the piece is made from.
    if (seed == 0)
        seed = (int) (uint32_t) generationClock();
    if (bool result = false; hookEndsRun (*this, seed, result))
        return result;

    // 1. Guard
    if (refuseMelody (*this))
        return false;

    // 2. Themes
    if (melody.themes.empty())
        buildContrastingThemes (melodyHash (melody));
    const PieceMetre m = melodyMetre (melody);

    // 3.-6. Template and draws, fixed duration, bar count, tempo from the fitted plan
    PlanDraw d = drawPlanAndTempo (*this, seed, m.qpb);

    // 7. Plan source
    const Melody prepared = choosePlanSource (*this, d, seed, m);
    // A reference, so what finishPlan changes in d.plan is seen by all the stages below.
    const FormPlan& plan = d.plan;

    // 8. Plan finishing
    finishPlan (*this, d);

    // 9. Key and timeline
    const int pieceKey = d.whole ? prepared.root : (melody.root >= 0 ? melody.root : detectKey (melody));
    // Scales 1 and 2 both set the timeline's last argument to 1; any other value gives 0.
    const int scale = d.whole ? prepared.scale : melody.scale;
    key = pieceKey;
    auto newTimeline =
        buildSectionTimeline (plan, tempo, m.numP, m.denP, m.ppq, pieceKey, (scale == 1 || scale == 2) ? 1 : 0);
    const double totalSeconds = newTimeline.totalSeconds;
    const int64_t endTick = pieceEndTick (newTimeline);
    setPlaybackTimeline (newTimeline);

    // 10. Harmony and parts
    chords = harmonizeMelody (prepared, style, pieceKey, plan);
    // Copied once, so that writing the parts and the later folding work to the same limits.
    const auto ranges = copyPartRanges();
    auto written = orchestrateParts (prepared, chords, style, pieceKey, plan, percussionMap, ranges);
    // The stages below index this vector by part number without checking, so it must hold
    // partCount lists.
    written.resize ((size_t) partCount);

    // 11. Ensemble
    if (!fullOrchestra)
        keepEnsembleParts (written, style);

    // 12. Texture choice
    chooseTextureVariant (written, style, textureTarget, plan, m);

    // 13. Octave away from the melody, imported layers, damping under the melody
    moveOctaveAwayFromMelody (written, style);
    // Placed after the texture choice and the octave moves, so layers are neither thinned nor
    // shifted by them, but before the damping and the section activity, which do apply to them.
    addImportedLayers (*this, written, endTick);
    dampUnderMelody (written, style);

    // 14. Section activity
    const auto barMap = buildBarMap (plan, m.ppq, m.num, m.den);
    applySectionActivity (written, style, plan, barMap, importedLayerParts);

    // 15. Dynamics and ranges
    if (!isPopularStyle (style))
        applySectionDynamics (written, plan, barMap);
    // Comes after the stages that move pitches, so notes they pushed out of range are brought
    // back.
    foldPartsIntoRange (written, ranges);

    // 16. Performance
    std::array<int32_t, partCount> articulations{};
    for (int p = 0; p < partCount; ++p)
        articulations[(size_t) p] = sampler.partArticulation (p);
    partControllers = renderPerformance (written, style, plan, m.ppq, m.num, tempo, m.den, articulations);
    // Makes sure the guide part has a controller list to clear in step 18.
    partControllers.resize ((size_t) partCount);

    // 17. Section accents
    accentSections (written, plan, barMap, m);

    // 18. Melody guide when the melody is the piece
    if (d.whole)
        writeWholeMelodyGuide (*this, written);
    parts = std::move (written);

    // 19. Final score
    score = scoreOrchestration (parts, style, plan, m.ppq, m.num, m.den);
    // An explicit target wins over the measured polyphony; otherwise 0.72 gives level 2, 0.5 level
    // 1 and 0.42 level 0.
    const int level =
        textureTarget >= 0 ? textureTarget : (score.polifonia >= 0.72 ? 2 : (score.polifonia > 0.42 ? 1 : 0));

    // 20. Sampler
    setUpSampler (*this, level);

    // 21. Report
    report = buildGenerationReport (*this, totalSeconds);

    // 22. Export: its result is kept apart from the generation's own.
    if (totalNoteCount (parts) == 0)
    {
        lastGenerationOutcome = GenerationOutcome::noNotes;
        return false;
    }
    const bool exported = exportOrchestraMidi (*this);
    // When the export fails, the parts, score and report of the new piece stay in place although
    // the result is false.
    lastGenerationOutcome = exported ? GenerationOutcome::written : GenerationOutcome::exportFailed;
    return exported;
}
