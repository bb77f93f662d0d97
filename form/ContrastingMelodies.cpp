/*
 * Builds second themes one after another. Each takes a density other than the melody's, tries
 * eight seeds of generateBaseMelody and keeps the phrase whose score plus half its contrast is
 * highest. Themes already accepted count in that contrast, so each depends on those before it.
 */
#include "form/ContrastingMelodies.h"

#include "form/BaseMelodyGenerator.h"
#include "form/KeyDetection.h"
#include "form/MelodyScore.h"
#include "form/Metre.h"
#include "model/NoteLine.h"

#include <algorithm>

std::vector<NoteList> generateContrastingMelodies (const Melody& melody, Style style, uint32_t seed, int32_t count)
{
    std::vector<NoteList> themes;
    if (melody.notes.size() <= 1 || count <= 0)
        return themes;

    const int32_t p = std::max (1, melody.ppq);
    const auto metre = pieceMetre (melody.timeNum, melody.timeDen);
    const int32_t bar = metreBarTicks (metre, p);
    const int64_t latestEnd = notesEnd (melody.notes);
    // Rounded up, so a last bar that is only begun counts: 1921 ticks in bars of 1920 make 2.
    const int64_t bars = latestEnd > 0 ? (latestEnd + bar - 1) / bar : 0;

    BaseMelodySettings settings;
    settings.tonic = melodyTonic (melody);
    settings.scaleType = melody.scale;
    settings.meterNum = metre.numerator;
    settings.meterDen = metre.denominator;
    settings.style = style;
    settings.phraseBars = bars <= 2 ? 2 : (std::max<int64_t> (1, bars) < 6 ? 4 : 8);
    settings.randomness = 0.5;
    settings.stepsLeaps = 0.7;
    settings.allowTies = true;

    const double notesPerBar = (double) melody.notes.size() / (double) std::max<int64_t> (1, bars);
    const int densityClass = notesPerBar <= 2.5 ? 0 : (notesPerBar <= 5.0 ? 1 : 2);

    for (int32_t k = 0; k < count; ++k)
    {
        BaseMelodySettings theme = settings;
        // The density always differs from the melody's class: class 0 alternates 2 and 1, class 1
        // alternates 0 and 2, class 2 alternates 0 and 1.
        if (k % 2 == 0)
            theme.density = densityClass == 0 ? 2 : 0;
        else
            theme.density = densityClass == 1 ? 2 : 1;
        theme.contourMode = theme.density != 0 ? 2 : 1;

        const uint32_t themeSeed = seed + 7919u * (uint32_t) k;
        NoteList best;
        double bestValue = 0.0;
        bool found = false;
        for (uint32_t r = 0; r < 8; ++r)
        {
            auto result = generateBaseMelody (theme, themeSeed + 104729u * r, p, 6);
            if (result.empty())
                continue;
            double contrast = melodicContrast (result, melody.notes, bar);
            // The smallest contrast counts, so a phrase close to one earlier theme rates low
            // however far it is from the rest.
            for (const auto& earlier : themes)
                contrast = std::min (contrast, melodicContrast (result, earlier, bar));
            const double value = 0.5 * contrast + scoreMelody (result, theme, p).total;
            if (!found || value > bestValue)
            {
                best = std::move (result);
                bestValue = value;
                found = true;
            }
        }
        // Later themes are given up too; those already made are returned.
        if (!found)
            break;
        themes.push_back (std::move (best));
    }
    return themes;
}
