/*
 * Adds a block of a sampled voice to the output, reading the main sample and, where their pointers
 * are set, a layer and a partner at positions worked out beforehand. One index runs through up to
 * three loops, wide, four at a time and single, each going on where the last stopped. The SSE and
 * single loops compute the same sum, so a change to one belongs in the other.
 */
#include "sound/libsound/SpotMix.h"

namespace tembrel
{
void mixSpots (const SampleSpots& s, int count)
{
    int j = 0;
#if TEMBREL_WIDE_VOICES
    if (wideVoices)
        j = mixWideSpots (s, count);
#endif
#if defined(__SSE2__)
    // Ten samples from j = 0 make two blocks here and leave two for the loop below.
    for (; j + 4 <= count; j += 4)
    {
        const __m128 gain = _mm_loadu_ps (s.gain + j);
        const __m128 tremolo = _mm_loadu_ps (s.tremolo + j);
        const __m128 value = _mm_mul_ps (_mm_mul_ps (cubicAtSpot (s.main, quadSpotAt (s.mainAt + j)), gain), tremolo);
        __m128 addL = _mm_mul_ps (value, _mm_set1_ps (s.mainLeft));
        __m128 addR = _mm_mul_ps (value, _mm_set1_ps (s.mainRight));
        if (s.layer != nullptr)
        {
            // The layer follows the gain but not the tremolo, unlike the main sample and the
            // partner.
            const __m128 lv = _mm_mul_ps (cubicAtSpot (s.layer, quadSpotAt (s.layerAt + j)), gain);
            addL = _mm_add_ps (addL, _mm_mul_ps (lv, _mm_set1_ps (s.layerLeft)));
            addR = _mm_add_ps (addR, _mm_mul_ps (lv, _mm_set1_ps (s.layerRight)));
        }
        if (s.partner != nullptr)
        {
            const __m128 pv =
                _mm_mul_ps (_mm_mul_ps (cubicAtSpot (s.partner, quadSpotAt (s.partnerAt + j)), gain), tremolo);
            addL = _mm_add_ps (addL, _mm_mul_ps (pv, _mm_set1_ps (s.partnerLeft)));
            addR = _mm_add_ps (addR, _mm_mul_ps (pv, _mm_set1_ps (s.partnerRight)));
        }
        if (s.outR != nullptr)
        {
            _mm_storeu_ps (s.outL + j, _mm_add_ps (_mm_loadu_ps (s.outL + j), addL));
            _mm_storeu_ps (s.outR + j, _mm_add_ps (_mm_loadu_ps (s.outR + j), addR));
        }
        else
        {
            // Without a right output both sides are averaged, so equal left and right parts keep
            // their level.
            const __m128 both = _mm_mul_ps (_mm_add_ps (addL, addR), _mm_set1_ps (0.5f));
            _mm_storeu_ps (s.outL + j, _mm_add_ps (_mm_loadu_ps (s.outL + j), both));
        }
    }
#endif
    // Finishes the remainder, or does all the work where the faster loops are not built.
    for (; j < count; ++j)
    {
        const float value = cubicInside (s.main, s.mainAt[j]) * s.gain[j] * s.tremolo[j];
        float addL = value * s.mainLeft;
        float addR = value * s.mainRight;
        if (s.layer != nullptr)
        {
            const float lv = cubicInside (s.layer, s.layerAt[j]) * s.gain[j];
            addL += lv * s.layerLeft;
            addR += lv * s.layerRight;
        }
        if (s.partner != nullptr)
        {
            const float pv = cubicInside (s.partner, s.partnerAt[j]) * s.gain[j] * s.tremolo[j];
            addL += pv * s.partnerLeft;
            addR += pv * s.partnerRight;
        }
        if (s.outR != nullptr)
        {
            s.outL[j] += addL;
            s.outR[j] += addR;
        }
        else
        {
            s.outL[j] += (addL + addR) * 0.5f;
        }
    }
}
} // namespace tembrel
