/*
 * Harmonises the developed guide line rather than the raw melody. The final chorus is lifted
 * first, and bar map, guide line and chords are all built from that lifted plan so that they agree
 * on keys and bars. Blues forms leave early with their own changes; an empty result from the
 * section harmoniser falls through to the rule-based chooser.
 */
#include "orchestration/development/HarmonizeMelody.h"

#include "form/BarMap.h"
#include "form/SectionRoles.h"
#include "harmony/BluesChords.h"
#include "harmony/ColourChords.h"
#include "harmony/RuleBasedHarmony.h"
#include "harmony/SectionHarmonizer.h"
#include "orchestration/development/MelodicDevelopment.h"

#include <algorithm>

ChordList harmonizeMelody (const Melody& melody, int32_t style, int32_t key, const FormPlan& plan)
{
    const FormPlan lifted = liftFinalChorusKey (plan, melody, style);
    if (melody.notes.empty() || melody.bars < 1 || lifted.sections.empty())
        return {};
    const int32_t ppq = std::max (1, melody.ppq);
    const BarMap barMap = buildBarMap (lifted, ppq, melody.timeNum, melody.timeDen);
    if (isBluesForm (lifted))
        return bluesChords (lifted, barMap, key, melody.scale, lifted.seed);

    const NoteList notes = developedGuideLine (melody, lifted, key, style);
    const auto intensity = formIntensityCurve (lifted, style);
    auto chords =
        harmonizeSections (notes, lifted, barMap, style, key, melody.scale, ppq, melody.timeDen, intensity, melody.bpm);
    // Colouring comes before the fallback, so rule-based chords do not pass through it.
    if (style == 4)
        colourChords (chords, notes, lifted, barMap, key, melody.scale, 0.45);
    if (!chords.empty())
        return chords;
    return ruleBasedChords (notes, lifted, barMap, style, key, melody.scale, intensity);
}
