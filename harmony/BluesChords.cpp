/*
 * Builds the chords of a twelve-bar blues over the plan's sections. bluesBarChord picks one or two
 * chords for a bar as offsets from the key, and bluesChords places them in time and transposes
 * them by the section's key offset. Two bar counters run side by side: g goes through the whole
 * piece to look up bar times, while b restarts with each section and sets the place in the
 * twelve-bar pattern. The first chorus is plain in every key; later major choruses vary with the
 * seed.
 */
#include "harmony/BluesChords.h"

#include "form/ScaleType.h"
#include "harmony/HarmonicHelpers.h"
#include "model/Hash.h"

std::vector<BluesChordSpec> bluesBarChord (int32_t chorus, int32_t bar, int32_t seed, bool minorScale, bool lastBar)
{
    static constexpr int32_t plain[12] = { 0, 5, 0, 0, 5, 5, 0, 0, 7, 5, 0, 7 };
    const int32_t k = pc12 (bar);
    // k counts from zero, so index 8 is the ninth bar. The closing bar of the piece is on the
    // tonic wherever it falls in the pattern.
    int32_t rootOffset = lastBar ? 0 : plain[k];
    bool minor = false;
    if (minorScale)
    {
        // In minor the ninth bar moves from the fifth degree to the flat sixth, a major chord,
        // since only offsets 0 and 5 are made minor.
        if (k == 8 && !lastBar)
            rootOffset = 8;
        minor = rootOffset == 0 || rootOffset == 5;
    }
    if (lastBar || minorScale || chorus < 1)
        return { { rootOffset, minor, false, -1 } };

    // One hash serves the whole chorus, so bars testing the same bit change together. In C, bit 9
    // pairs F sharp diminished with C over G, bit 19 pairs D minor with G, and bit 24 gives C, A,
    // D minor, G across the last two bars.
    const uint32_t h = avalanche32 (((uint32_t) seed + 1u) * 0x9E3779B1u ^ ((uint32_t) chorus * 40503u + 977u));
    const auto clear = [h] (int bit) { return ((h >> bit) & 1u) == 0; };
    switch (k)
    {
    case 1:
        if (clear (4))
            return { { 0, false, false, -1 } };
        break;
    case 5:
        if (clear (9))
            return { { 6, false, true, -1 } };
        break;
    case 6:
        if (clear (9))
            return { { 0, false, false, 7 } };
        break;
    case 7:
        if (clear (14))
            return { { 9, false, false, -1 } };
        break;
    case 8:
        if (clear (19))
            return { { 2, true, false, -1 } };
        break;
    case 9:
        if (clear (19))
            return { { 7, false, false, -1 } };
        break;
    case 10:
        if (clear (24))
            return { { 0, false, false, -1 }, { 9, false, false, -1 } };
        break;
    case 11:
        if (clear (24))
            return { { 2, true, false, -1 }, { 7, false, false, -1 } };
        break;
    default:
        break;
    }
    return { { rootOffset, minor, false, -1 } };
}

ChordList bluesChords (const FormPlan& plan, const BarMap& barMap, int32_t key, int32_t scale, int32_t seed)
{
    ChordList chords;
    const bool minorScale = isMinorScale (scale);
    int32_t chorus = -1;
    int32_t g = 0;
    const auto sections = (int32_t) plan.sections.size();
    for (int32_t s = 0; s < sections; ++s)
    {
        const auto& section = plan.sections[(size_t) s];
        const int32_t sk = pc12 ((int64_t) key + section.keyOffset);
        for (int32_t b = 0; b < section.bars; ++b, ++g)
        {
            // A new section starts a new chorus even if the last one was cut short. Starting from
            // -1 makes the first chorus 0.
            if (b % 12 == 0)
                ++chorus;
            const bool lastBar = s == sections - 1 && b == section.bars - 1;
            const auto specs = bluesBarChord (chorus, b, seed, minorScale, lastBar);
            const int64_t barStart = barMap.barStarts.empty() ? 0 : barStartTick (barMap, g);
            const int64_t barLength = barLengthAt (barMap, g);
            const auto n = (int64_t) specs.size();
            for (int64_t j = 0; j < n; ++j)
            {
                const auto& spec = specs[(size_t) j];
                Chord c = initChord();
                // Each end is computed from the whole bar, so the pieces fill it without a gap:
                // 1441 ticks split into 720 and 721.
                const int64_t start = barStart + barLength * j / n;
                c.start = (int32_t) start;
                c.length = (int32_t) (barStart + barLength * (j + 1) / n - start);
                c.root = pc12 (sk + spec.rootOffset);
                c.seventh = true;
                if (!spec.minor && !spec.diminished)
                    c.dominant = true;
                else
                {
                    c.minor = true;
                    if (spec.diminished)
                    {
                        // A fifth of 6 and a seventh of 9 semitones, together with the minor
                        // third, make a full diminished seventh.
                        c.fifthInterval = 6;
                        c.seventhInterval = 9;
                    }
                }
                if (spec.bassOffset >= 0)
                    c.bass = pc12 (sk + spec.bassOffset);
                // Marks the last two bars of each twelve and the final bar of the piece.
                c.planned = (b % 12 >= 10) || lastBar;
                chords.push_back (c);
            }
        }
    }
    return chords;
}
