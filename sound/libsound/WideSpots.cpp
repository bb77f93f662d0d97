/*
 * Adds interpolated notes to the output eight samples per step. One entry point takes positions,
 * gains and tremolo already worked out for each sample; the other steps positions and levels
 * itself from a run's state and writes that state back, so a later call can carry on from there.
 * Both regroup the points around eight positions, apply the same unfused cubic, scale by gain and
 * side, and add main, layer and partner in that order. A remainder below eight is left to the
 * caller, who learns from the return value how far the output got.
 */
#include "sound/libsound/SpotMix.h"

#include <algorithm>

#if TEMBREL_WIDE_VOICES
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#include "sound/libsound/WideRunLoop.h"

namespace tembrel
{
namespace
{
// cubicOf's operations in its order, unfused (the library builds with
// -ffp-contract=off), so that each lane equals the one-by-one sample.
inline __m256 cubicInOrder (const WidePoints& p, __m256 t)
{
    // With points 0, 10, 20, 30 and t = 0.5: a = 0 - 25 + 40 - 15 = 0, b = -15 + 15 = 0, c = 0 +
    // 10 = 10, and the result is 10 * 0.5 + 10 = 15, halfway between the two middle points.
    const __m256 half = _mm256_set1_ps (0.5f);
    const __m256 a = _mm256_sub_ps (_mm256_add_ps (_mm256_sub_ps (p.y0, _mm256_mul_ps (_mm256_set1_ps (2.5f), p.y1)),
                                                   _mm256_mul_ps (_mm256_set1_ps (2.0f), p.y2)),
                                    _mm256_mul_ps (half, p.y3));
    const __m256 b = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (1.5f), _mm256_sub_ps (p.y1, p.y2)),
                                    _mm256_mul_ps (half, _mm256_sub_ps (p.y3, p.y0)));
    const __m256 c = _mm256_add_ps (_mm256_mul_ps (_mm256_add_ps (a, _mm256_mul_ps (b, t)), t),
                                    _mm256_mul_ps (half, _mm256_sub_ps (p.y2, p.y0)));
    return _mm256_add_ps (_mm256_mul_ps (c, t), p.y1);
}

// Eight interpolations at the positions x[0..7] of one zone.
inline __m256 cubicAtEight (const int16_t* s, const double* x)
{
    // Each position reads the words from one before its whole part to two after it, hence the
    // margins SampleSpots asks for. Position 7.25 takes words 6 to 9 with t = 0.25.
    const EightSpots spots = eightSpots (_mm256_loadu_pd (x), _mm256_loadu_pd (x + 4));
    return cubicInOrder (regroupedPoints (s, spots.index), spots.t);
}
} // namespace

int mixWideSpots (const SampleSpots& s, int count)
{
    const __m256 mainL = _mm256_set1_ps (s.mainLeft);
    const __m256 mainR = _mm256_set1_ps (s.mainRight);
    const __m256 layerL = _mm256_set1_ps (s.layerLeft);
    const __m256 layerR = _mm256_set1_ps (s.layerRight);
    const __m256 partnerL = _mm256_set1_ps (s.partnerLeft);
    const __m256 partnerR = _mm256_set1_ps (s.partnerRight);
    int done = 0;
    // A count of 21 gives 16 here and leaves 5; a count below 8 returns 0 with the output
    // untouched.
    for (; done + 8 <= count; done += 8)
    {
        const __m256 gain = _mm256_loadu_ps (s.gain + done);
        const __m256 tremolo = _mm256_loadu_ps (s.tremolo + done);
        // Gain first, then tremolo: float products round differently in another order, and the
        // lanes would no longer equal the one-by-one samples.
        const __m256 value = _mm256_mul_ps (_mm256_mul_ps (cubicAtEight (s.main, s.mainAt + done), gain), tremolo);
        __m256 addL = _mm256_mul_ps (value, mainL);
        __m256 addR = _mm256_mul_ps (value, mainR);
        if (s.layer != nullptr)
        {
            const __m256 lv = _mm256_mul_ps (cubicAtEight (s.layer, s.layerAt + done), gain);
            addL = _mm256_add_ps (addL, _mm256_mul_ps (lv, layerL));
            addR = _mm256_add_ps (addR, _mm256_mul_ps (lv, layerR));
        }
        if (s.partner != nullptr)
        {
            const __m256 pv =
                _mm256_mul_ps (_mm256_mul_ps (cubicAtEight (s.partner, s.partnerAt + done), gain), tremolo);
            addL = _mm256_add_ps (addL, _mm256_mul_ps (pv, partnerL));
            addR = _mm256_add_ps (addR, _mm256_mul_ps (pv, partnerR));
        }
        // A null outR has to stay null. With an offset added it would no longer compare as null,
        // and addEight would write through it.
        addEight (s.outL + done, s.outR != nullptr ? s.outR + done : nullptr, addL, addR);
    }
    return done;
}

// Takes whole steps of eight until fewer than eight samples remain or the level would reach its
// bound. Position and level in `r` then belong to the first sample not yet done, so the caller can
// go on from there with another loop.
int renderLayered (LayeredRun& r, int count)
{
    const __m256 mainL = _mm256_set1_ps (r.mainLeft);
    const __m256 mainR = _mm256_set1_ps (r.mainRight);
    const __m256 layerL = _mm256_set1_ps (r.layerLeft);
    const __m256 layerR = _mm256_set1_ps (r.layerRight);
    const __m256 partnerL = _mm256_set1_ps (r.partnerLeft);
    const __m256 partnerR = _mm256_set1_ps (r.partnerRight);
    // Each four from its start, as quadSpot: the start plus 0, 1, 2 and 3 steps.
    const __m256d offsets = _mm256_set_pd (3.0 * r.inc, 2.0 * r.inc, r.inc, 0.0);
    const __m256d layerOffsets = _mm256_set_pd (3.0 * r.layerInc, 2.0 * r.layerInc, r.layerInc, 0.0);
    const double four = 4.0 * r.inc;
    const double layerFour = 4.0 * r.layerInc;
    const bool steady = r.change == LayeredRun::stays;
    const bool adds = r.change == LayeredRun::plus;
    const float steadyGain = r.env * r.baseGain;
    double pos = r.pos;
    double layerPos = r.layerPos;
    float env = r.env;
    // The aligned load below needs this array on a 32-byte boundary.
    alignas (32) float gains[8];
    int done = 0;
    for (; done + 8 <= count; done += 8)
    {
        if (steady)
            std::fill (gains, gains + 8, steadyGain);
        else
        {
            // The levels are tried on a copy, so a step that fails leaves env as it was. With env
            // 1, step 0.5 and bound 0.1 they run 0.5, 0.25, 0.125, 0.0625: the fourth is out, and
            // none of the eight is mixed.
            float e = env;
            bool inside = true;
            for (int k = 0; k < 8 && inside; ++k)
            {
                e = adds ? e + r.step : e * r.step;
                inside = adds ? e < r.bound : e > r.bound;
                gains[k] = e * r.baseGain;
            }
            // Leaving before the positions move keeps them in step with env and done.
            if (!inside)
                break;
            env = e;
        }
        const __m256 gain = _mm256_load_ps (gains);

        const __m256d low = _mm256_add_pd (_mm256_set1_pd (pos), offsets);
        // Two moves of four, not one of eight, keep the rounding of the four-at-a-time loop. From
        // pos 10 with inc 1.5 the low half is 10 to 14.5, the high half 16 to 20.5, and pos ends
        // at 22.
        pos += four;
        const __m256d high = _mm256_add_pd (_mm256_set1_pd (pos), offsets);
        pos += four;
        const EightSpots spots = eightSpots (low, high);
        const __m256 value = _mm256_mul_ps (cubicInOrder (regroupedPoints (r.main, spots.index), spots.t), gain);
        __m256 addL = _mm256_mul_ps (value, mainL);
        __m256 addR = _mm256_mul_ps (value, mainR);
        if (r.layer != nullptr)
        {
            const __m256d layerLow = _mm256_add_pd (_mm256_set1_pd (layerPos), layerOffsets);
            layerPos += layerFour;
            const __m256d layerHigh = _mm256_add_pd (_mm256_set1_pd (layerPos), layerOffsets);
            layerPos += layerFour;
            const EightSpots at = eightSpots (layerLow, layerHigh);
            const __m256 lv = _mm256_mul_ps (cubicInOrder (regroupedPoints (r.layer, at.index), at.t), gain);
            addL = _mm256_add_ps (addL, _mm256_mul_ps (lv, layerL));
            addR = _mm256_add_ps (addR, _mm256_mul_ps (lv, layerR));
        }
        if (r.partner != nullptr)
        {
            // The other half uses the main zone's indices and fractions, so its samples must cover
            // the same positions.
            const __m256 pv = _mm256_mul_ps (cubicInOrder (regroupedPoints (r.partner, spots.index), spots.t), gain);
            addL = _mm256_add_ps (addL, _mm256_mul_ps (pv, partnerL));
            addR = _mm256_add_ps (addR, _mm256_mul_ps (pv, partnerR));
        }
        addEight (r.outL + done, r.outR != nullptr ? r.outR + done : nullptr, addL, addR);
    }
    r.pos = pos;
    r.layerPos = layerPos;
    r.env = env;
    return done;
}
} // namespace tembrel
#pragma GCC pop_options
#endif
