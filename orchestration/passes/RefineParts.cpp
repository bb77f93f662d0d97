/*
 * Runs an ordered table of passes over the parts already written. refineParts wraps the writer's
 * state in one RefinementState, and each row's predicate decides from the style or the plan
 * whether its pass runs on that shared state. The order matters because each pass edits the notes
 * the earlier ones left behind. Row 3 fills the section spans, so rows 1 and 2 run while the spans
 * are still empty.
 */
#include "orchestration/passes/PartCleanup.h"
#include "harmony/StyleFamily.h"
#include "orchestration/passes/LinePasses.h"
#include "orchestration/passes/RefinementPasses.h"
#include "orchestration/writer/PartWriterStages.h"

#include <algorithm>

namespace
{
bool notPopular (const PartWriterState& w)
{
    return !isPopularStyle (w.style);
}

template <Style... styles> bool oneOf (const PartWriterState& w)
{
    return ((w.style == styles) || ...);
}

template <Style... styles> bool noneOf (const PartWriterState& w)
{
    return !oneOf<styles...> (w);
}

template <Style... styles> bool notPopularNorOneOf (const PartWriterState& w)
{
    return notPopular (w) && noneOf<styles...> (w);
}

bool always (const PartWriterState&)
{
    return true;
}

void buildSpansAndContext (RefinementState& r)
{
    // The doubling context gets the same values as in the constructor, so rows before this one can
    // already double, but must not loop over spans.
    r.spans = buildSectionSpans (r.w.plan, r.w.barMap);
    r.doubling = { &r.w.parts, &r.w.barMap, r.w.ppq };
}

void repairSeconds (RefinementState& r)
{
    repairAugmentedSeconds (r.w.parts, r.w.chords, r.w.plan, r.w.barMap, r.w.key, r.w.style);
}

void keepResolutionsSingle (RefinementState& r)
{
    avoidDoubledResolutions (r.w.parts, r.w.chords, r.w.suspensions, r.w.style);
}

void brassCellosBassAndDynamics (RefinementState& r)
{
    // Row 27 already keeps popular styles out, so these conditions name only the further
    // exceptions. applySectionDynamics comes last, so it works on the velocities and octaves the
    // three repairs leave.
    if (noneOf<9, 22> (r.w))
        keepBrassUnderHorns (r);
    if (noneOf<0, 5, 13> (r.w))
        carryMelodyInCellos (r);
    liftDoubleBassUnderMinor (r);
    applySectionDynamics (r.w.parts, r.w.plan, r.w.barMap);
}

bool fugueRuns (const PartWriterState& w)
{
    // A style 5 plan marked literal gets neither row 1 nor row 2.
    return w.style == 5 && !w.plan.literal;
}

bool shortEnding (const PartWriterState& w)
{
    return w.plan.endingKind == 1;
}
} // namespace

const std::vector<RefinementStep>& refinementSteps()
{
    // The position in this list sets the running order; the number in the first column is not read
    // by refineParts. The table is built on the first call and shared afterwards, so passes must
    // keep their state in RefinementState.
    static const std::vector<RefinementStep> steps{
        { 1, "style doublings", noneOf<5>, writeStyleDoublings },
        { 2, "fugue sections", fugueRuns, writeFugueSections },
        { 3, "section spans", always, buildSpansAndContext },
        { 4, "brass rests", notPopularNorOneOf<9, 22>, writeBrassRests },
        { 5, "hand-over to lower strings", oneOf<1, 2, 3, 6, 10>, handMelodyToLowerStrings },
        { 6, "hand-over in Cine Moderno", oneOf<4>, handMelodyOverInCineModerno },
        { 7, "loud violins", notPopularNorOneOf<0, 5, 9, 13, 14, 22>, doubleViolinsInLoudSections },
        { 8, "flutes, trumpets and chorale", oneOf<2, 3, 4, 8, 9, 10>, writeFlutesTrumpetsAndChorale },
        { 9, "trombone fifths and trumpet support", notPopularNorOneOf<0, 9, 22>,
          writeTromboneFifthsAndTrumpetSupport },
        { 10, "flute runs", oneOf<1, 2, 3, 4, 6, 10>, writeFluteRuns },
        { 11, "climax preparation", notPopular, prepareClimax },
        { 12, "percussion thinning", oneOf<2, 4, 8>, thinPercussion },
        { 13, "bass reinforcement", oneOf<1, 2, 3, 6, 10>, reinforceBass },
        { 14, "bass drum under the basses", oneOf<2, 4>, writeBassDrumUnderBasses },
        { 15, "second voice", oneOf<16, 19, 21>, writeSecondVoice },
        { 16, "melody clashes and tuba", noneOf<5>, repairMelodyClashesAndTuba },
        { 17, "deceptive-cadence hush", always, hushDeceptiveCadences },
        { 18, "wind rests", notPopularNorOneOf<8, 9, 22>, writeWindRests },
        { 19, "flutes above oboes", always, keepFlutesAboveOboes },
        { 20, "horn register", notPopular, repairHornRegister },
        { 21, "subito piano", always, writeSubitoPiano },
        { 22, "solo sections", always, writeSoloSections },
        { 23, "opening solo", oneOf<2, 3, 4, 10>, writeOpeningSolo },
        { 24, "cadenza sections", always, writeCadenzaSections },
        { 25, "augmented seconds", always, repairSeconds },
        { 26, "doubled resolutions", always, keepResolutionsSingle },
        { 27, "brass, cellos, basses and dynamics", notPopular, brassCellosBassAndDynamics },
        { 28, "short final chord", shortEnding, writeShortFinalChord },
        { 29, "harp and piccolo", always, limitHarpAndPiccolo },
    };
    return steps;
}

RefinementState::RefinementState (PartWriterState& writer) : w (writer)
{
    doubling = { &w.parts, &w.barMap, w.ppq };
    // With 16 bar starts the index asked for is 15; an empty map asks for index 0 instead of -1.
    const int32_t bars = (int32_t) w.barMap.barStarts.size();
    lastBarStart = barStartTick (w.barMap, std::max (0, bars - 1));
}

std::vector<SectionSpan> buildSectionSpans (const FormPlan& plan, const BarMap& barMap)
{
    std::vector<SectionSpan> spans;
    spans.reserve (plan.sections.size());
    // The running bar count is 64-bit and clamped only when handed on, so long plans cannot
    // overflow it. Sections of 8, 0 and 4 bars start at bars 0, 8 and 8; a negative length counts
    // as 0. Even an empty section gets its span, which keeps span indices equal to section
    // indices.
    int64_t firstBar = 0;
    for (const auto& section : plan.sections)
    {
        SectionSpan span;
        const int32_t bars = std::max (0, section.bars);
        span.firstBar = (int32_t) std::min<int64_t> (firstBar, INT32_MAX);
        span.bars = bars;
        span.level = section.level;
        span.start = barStartTick (barMap, span.firstBar);
        span.end = barStartTick (barMap, (int32_t) std::min<int64_t> (firstBar + bars, INT32_MAX));
        spans.push_back (span);
        firstBar += bars;
    }
    return spans;
}

TickWindow spanWindow (const RefinementState& r, const SectionSpan& span)
{
    // A span that begins at or after the last bar start comes out empty.
    return { span.start, std::min (span.end, r.lastBarStart) };
}

bool isPlayedNormalOrLoud (const RefinementState& r, const SectionSpan& span)
{
    return (span.level == 1 || span.level == 2) && !spanWindow (r, span).empty();
}

bool spanHasSolo (const RefinementState& r, size_t spanIndex)
{
    // The span index is used directly as a section index; one past the sections means no solo.
    return spanIndex < r.w.plan.sections.size() && r.w.plan.sections[spanIndex].soloPart >= 0;
}

void refineParts (PartWriterState& state)
{
    // Passes index the part lists without a bounds check, so a state with too few lists is left
    // untouched.
    if (state.parts.size() < (size_t) partCount)
        return;
    RefinementState r (state);
    for (const auto& step : refinementSteps())
    {
        // The predicate is asked just before its step, and a skipped step is not reported to
        // afterStage.
        if (!step.runsFor (state))
            continue;
        step.run (r);
        if (state.afterStage)
            state.afterStage (step.name, state);
    }
}
