/*
 * Small calculations on bars, tempo, form plans and note counts. Unusable input yields a fallback
 * value, and totals are summed in 64 bits and limited before they are narrowed.
 */
#include "orchestration/pipeline/GenerationHelpers.h"

#include "form/Metre.h"

#include <algorithm>
#include <cmath>
#include <limits>

int32_t barTicks (int32_t ppq, int32_t num, int32_t den)
{
    // Unlike the piece's metre, any positive denominator counts as it is.
    return metreBarTicks ({ num > 0 ? num : 4, den > 0 ? den : 4 }, ppq);
}

int32_t tempoForBars (int32_t bars, double quartersPerBar, double durationSeconds)
{
    // The negated comparison also catches NaN, so a result of 0 means that no tempo can be
    // derived.
    if (!(durationSeconds > 0.0) || !std::isfinite (durationSeconds))
        return 0;
    // Rounded up so that the bars fit the duration: 30 bars of 4 quarters in 65 s need 110.77,
    // hence 111. The clamp keeps the conversion to int32_t in range.
    const double t = std::ceil ((double) bars * quartersPerBar * 60.0 / durationSeconds);
    return (int32_t) std::clamp (t, -1.0e9, 1.0e9);
}

int32_t planTotalBars (const FormPlan& plan)
{
    int64_t total = 0;
    for (const auto& s : plan.sections)
        total += s.bars;
    return (int32_t) std::clamp<int64_t> (total, 0, std::numeric_limits<int32_t>::max());
}

double planNominalSeconds (const FormPlan& plan)
{
    return plan.nominalSeconds > 0.0 ? plan.nominalSeconds : 120.0;
}

bool isMelodyClashExempt (int part, Style style)
{
    return part == 11 || (part == 5 && (style == 8 || style == 9));
}

int32_t noteCount (const NoteList& notes)
{
    return (int32_t) notes.size();
}

int32_t totalNoteCount (const std::vector<NoteList>& parts)
{
    int64_t total = 0;
    for (const auto& p : parts)
        total += noteCount (p);
    return (int32_t) std::min<int64_t> (total, std::numeric_limits<int32_t>::max());
}
