/*
 * Chooses chords in one forward pass over the sections, each choice knowing the root before it.
 * Bars are split into one or two equal slots, and the pitch classes sounding in a slot steer the
 * choice, except where the section's closing cadence fixes the chord. The bar count runs on across
 * sections, because the bar map and the intensities are indexed over the whole form.
 */
#include "harmony/RuleBasedHarmony.h"

#include "form/FormFitting.h"
#include "form/ScaleType.h"
#include "form/Style.h"
#include "harmony/HarmonicHelpers.h"
#include "harmony/StyleChordCandidates.h"

#include <algorithm>

ChordList ruleBasedChords (const NoteList& notes, const FormPlan& plan, const BarMap& barMap, int32_t style,
                           int32_t key, int32_t scale, const std::vector<double>& intensity)
{
    ChordList chords;
    const int32_t slotsPerBar = (style == 0 || style == 1 || style == 6) ? 2 : 1;
    const bool popular = isPopularStyle (style);
    const bool plainSevenths = style == 2 || style == 3;
    int32_t previousRoot = -1;
    int32_t firstBar = 0;
    std::vector<int32_t> pcs;
    for (int32_t s = 0; s < (int32_t) plan.sections.size(); ++s)
    {
        const auto& section = plan.sections[(size_t) s];
        const int32_t mode = sectionMode (plan, s, scale);
        const int32_t sectionKey = pc12 ((int64_t) key + section.keyOffset);
        const int32_t dominantRoot = pc12 (sectionKey + 7);
        const int32_t bars = section.bars;
        for (int32_t i = 0; i < bars; ++i)
        {
            const int32_t g = firstBar + i;
            const int32_t barLength = barLengthAt (barMap, g);
            const int32_t slotLength = barLength / slotsPerBar;
            for (int32_t u = 0; u < slotsPerBar; ++u)
            {
                const int64_t slotStart = (int64_t) barStartTick (barMap, g) + (int64_t) slotLength * u;
                pcs.clear();
                // Overlap counts, not onset: a note held over from the slot before is included,
                // one ending exactly at the slot's start is not. Repeated pitch classes stay in
                // the list.
                for (const auto& n : notes)
                    if (n.start < slotStart + slotLength && (int64_t) n.start + n.length > slotStart)
                        pcs.push_back (pc12 (n.pitch));
                Chord c = initChord();
                // With 8 bars, bars 0 to 5 are free, bar 6 takes the dominant and bar 7 the tonic.
                // A single bar is free.
                if (bars < 2 || i < bars - 2)
                {
                    const auto [root, minor] = chooseChordForSlot (pcs, sectionKey, style, previousRoot, mode);
                    c.root = root;
                    c.minor = minor;
                    c.dominant = !minor && root == dominantRoot;
                    // A bar without an intensity gets 0.5, which stays below the 0.72 threshold
                    // for added sevenths.
                    const double x = g >= 0 && g < (int32_t) intensity.size() ? intensity[(size_t) g] : 0.5;
                    c.seventh = plainSevenths ||
                                (x >= 0.72 && style != 0 && !popular && (c.dominant || (style != 9 && style != 22)));
                }
                else if (i == bars - 2)
                {
                    c.root = dominantRoot;
                    c.dominant = true;
                    c.seventh = plainSevenths || !popular;
                }
                else
                {
                    c.root = sectionKey;
                    c.minor = isMinorScale (mode);
                    c.seventh = plainSevenths;
                }
                c.start = (int32_t) slotStart;
                c.length = slotLength;
                // Cadence chords are remembered too, so the next section's first choice follows
                // from this tonic.
                previousRoot = c.root;
                chords.push_back (c);
            }
        }
        firstBar += std::max (0, bars);
    }
    return chords;
}
