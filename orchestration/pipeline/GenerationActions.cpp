/*
 * Carries out the processor's actions around a generation: orchestrating the melody, creating a
 * base melody and forgetting the learned style. generatePiece checks the input first, then keeps
 * the shown piece, records an undo step and clears the variations before the run. Input refused by
 * these checks changes nothing but the outcome. Normalising the melody for the form happens on a
 * copy, so the stored root and scale stay as they were.
 */
#include "form/BaseMelodyGenerator.h"
#include "form/FormFromMelody.h"
#include "form/KeyDetection.h"
#include "form/LearnedStyle.h"
#include "form/Metre.h"
#include "form/ScaleType.h"
#include "orchestration/development/ThemeCount.h"
#include "model/NoteLine.h"
#include "model/libbase/Texts.h"
#include "orchestration/pipeline/ABComparison.h"
#include "orchestration/pipeline/GenerationHelpers.h"
#include "processor/CantabelProcessor.h"

#include <optional>

bool CantabelProcessor::pieceTooLong() const
{
    // With melodiaCompleta set only the melody is measured, and an edited form is not looked at.
    // With neither, no length is checked here.
    if (melodiaCompleta)
        return melodyBarCount (melody) > maxPieceBars;
    if (formEditActive)
        return planTotalBars (formEdit) > maxPieceBars;
    return false;
}

bool CantabelProcessor::generatePiece()
{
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
    // A hook that ends the run changes nothing, so all that is touched
    // before the run is kept to be put back; only a hook can decline.
    std::optional<KeptBeforeRuns> kept;
    if (generationHook)
        kept = KeptBeforeRuns::take (*this, true);

    keepAsPreviousGeneration (*this);
    pushUndoSnapshot (trString ("generación"), false);
    variations = VariationSet{};
    const bool made = generateOrchestration (0);
    // Only a declined run is put back. After other failures the kept piece, the undo step and the
    // emptied variations remain.
    if (kept && lastGenerationOutcome == GenerationOutcome::declined)
        kept->putBack (*this, true);
    return made;
}

void CantabelProcessor::forgetLearnedStyle()
{
    pushUndoSnapshot (trString ("olvidar tu estilo"), false);
    resetLearnedStyle();
    if (onStyleLearned)
        onStyleLearned();
}

Melody CantabelProcessor::prepareMelodyForForm() const
{
    Melody copy = melody;
    // A scale without seven notes is replaced by 1 when minor and 0 otherwise, before the key
    // detection and the modal refinement read the copy.
    if (scaleIntervals (copy.scale).size() != 7)
        copy.scale = isMinorScale (copy.scale) ? 1 : 0;
    // A negative root asks for detection, which comes first so that the refinement works from a
    // settled root.
    if (copy.root < 0)
        copy.root = detectKey (copy);
    refineModalScale (copy);
    copy.bars = melodyBarCount (copy);
    return copy;
}

std::vector<std::pair<int32_t, int32_t>> CantabelProcessor::copyPartRanges()
{
    // Copied under the lock, so the caller can read the ranges without holding it.
    const StateLock::Scoped sl (stateLock);
    return bounce.rangos;
}

int CantabelProcessor::themesInUse() const
{
    // An opened project has its 45 lists even when nothing was generated.
    if (totalNoteCount (parts) == 0 || formPlan.sections.empty())
        return 0;
    int extra = 0;
    for (const auto& t : melody.themes)
        if (!t.empty())
            ++extra;
    return themeCountForForm (formPlan, style, extra);
}

bool CantabelProcessor::createBaseMelody (const BaseMelodySettings& settings)
{
    if (!melody.notes.empty())
        pushUndoSnapshot (trString ("melodía base"), false);
    // One seed serves both the melody and, mixed with a constant further down, its contrasting
    // themes, so the two do not start from the same number.
    const auto seed = (uint32_t) generationClock();
    BaseMelodySettings s = settings;
    s.style = style;
    auto notes = generateBaseMelody (s, seed, melody.ppq, 12);
    if (notes.empty())
        return false;

    melody.notes = std::move (notes);
    melody.root = settings.tonic;
    melody.scale = settings.scaleType;
    melody.timeNum = std::max (settings.meterNum, 1);
    melody.timeDen = pieceMeterDenominator (settings.meterDen);
    // Whole quarters per bar by integer division: 6/8 and 7/8 both give 3, and 1/8 is raised from
    // 0 to 1.
    melody.beats = std::max (melody.timeNum * 4 / melody.timeDen, 1);
    const int64_t barLength = metreBarTicks ({ melody.timeNum, melody.timeDen }, melody.ppq);
    const int64_t end = notesEnd (melody.notes);
    // Rounds up to full bars: with 1920 ticks per bar, an end at 1920 gives 1 bar and an end at
    // 1921 gives 2.
    melody.bars = end > 0 ? (int32_t) ((end + barLength - 1) / barLength) : 0;
    buildContrastingThemes ((int) (seed ^ 0x9E3779B9u));
    return true;
}
