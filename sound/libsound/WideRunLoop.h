#pragma once

// The eight-sample loop behind renderWide, for the files that compile it
// with their own instruction set (a `#pragma GCC target` before the include).
// Everything here has internal linkage: each file keeps its own build.
#include "sound/libsound/SampleInterpolation.h"

#include <immintrin.h>

namespace tembrel
{
namespace
{
struct WidePoints
{
    __m256 y0, y1, y2, y3;
};

inline __m256 widenWords (__m128i words)
{
    return _mm256_cvtepi32_ps (_mm256_cvtepi16_epi32 (words));
}

// The four points of each sample in one 64-bit read, regrouped so that
// each register holds one point of all eight samples (gathers are slow
// on some of the machines this runs on).
inline WidePoints regroupedPoints (const int16_t* s, const int32_t* at)
{
    auto two = [s] (int32_t i, int32_t j)
    {
        return _mm_unpacklo_epi64 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (s + i - 1)),
                                   _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (s + j - 1)));
    };
    auto regroup = [] (__m128i p, __m128i q, __m128i& first, __m128i& second)
    {
        const __m128i u = _mm_unpacklo_epi16 (p, q);
        const __m128i v = _mm_unpackhi_epi16 (p, q);
        first = _mm_unpacklo_epi16 (u, v);  // points 0 and 1
        second = _mm_unpackhi_epi16 (u, v); // points 2 and 3
    };
    __m128i w0, x0, w1, x1;
    regroup (two (at[0], at[1]), two (at[2], at[3]), w0, x0);
    regroup (two (at[4], at[5]), two (at[6], at[7]), w1, x1);
    return { widenWords (_mm_unpacklo_epi64 (w0, w1)), widenWords (_mm_unpackhi_epi64 (w0, w1)),
             widenWords (_mm_unpacklo_epi64 (x0, x1)), widenWords (_mm_unpackhi_epi64 (x0, x1)) };
}

// The whole parts and fractions of eight positions, four in each half.
struct EightSpots
{
    __m128i whole0, whole1;
    __m256 t;
    alignas (16) int32_t index[8];
};

inline EightSpots eightSpots (__m256d low, __m256d high)
{
    EightSpots e;
    e.whole0 = _mm256_cvttpd_epi32 (low);
    e.whole1 = _mm256_cvttpd_epi32 (high);
    e.t = _mm256_insertf128_ps (
        _mm256_castps128_ps256 (_mm256_cvtpd_ps (_mm256_sub_pd (low, _mm256_cvtepi32_pd (e.whole0)))),
        _mm256_cvtpd_ps (_mm256_sub_pd (high, _mm256_cvtepi32_pd (e.whole1))), 1);
    _mm_store_si128 (reinterpret_cast<__m128i*> (e.index), e.whole0);
    _mm_store_si128 (reinterpret_cast<__m128i*> (e.index + 4), e.whole1);
    return e;
}

// Adds eight samples of both sides to the output; a one-channel buffer
// (outR null) takes their mean.
inline void addEight (float* outL, float* outR, __m256 addL, __m256 addR)
{
    if (outR != nullptr)
    {
        _mm256_storeu_ps (outL, _mm256_add_ps (_mm256_loadu_ps (outL), addL));
        _mm256_storeu_ps (outR, _mm256_add_ps (_mm256_loadu_ps (outR), addR));
    }
    else
    {
        const __m256 both = _mm256_mul_ps (_mm256_add_ps (addL, addR), _mm256_set1_ps (0.5f));
        _mm256_storeu_ps (outL, _mm256_add_ps (_mm256_loadu_ps (outL), both));
    }
}

// The terms of cubicOf, fused: equal to it within float rounding.
inline __m256 cubicOfPoints (const WidePoints& p, __m256 t)
{
    const __m256 a = _mm256_fnmadd_ps (
        _mm256_set1_ps (0.5f), p.y3,
        _mm256_fmadd_ps (_mm256_set1_ps (2.0f), p.y2, _mm256_fnmadd_ps (_mm256_set1_ps (2.5f), p.y1, p.y0)));
    const __m256 b = _mm256_fmadd_ps (_mm256_set1_ps (1.5f), _mm256_sub_ps (p.y1, p.y2),
                                      _mm256_mul_ps (_mm256_set1_ps (0.5f), _mm256_sub_ps (p.y3, p.y0)));
    const __m256 c = _mm256_fmadd_ps (_mm256_fmadd_ps (b, t, a), t,
                                      _mm256_mul_ps (_mm256_set1_ps (0.5f), _mm256_sub_ps (p.y2, p.y0)));
    return _mm256_fmadd_ps (c, t, p.y1);
}

// `Fetch` gives a zone's points for the eight positions: fetch.prepare (index)
// once per step (false: this step takes the regrouped reads), then
// fetch.points (samples, index) for each zone.
template <class Fetch> int wideLoop (WideRun& r, int count, Fetch fetch)
{
    float powers[8];
    powers[0] = r.factor;
    for (int k = 1; k < 8; ++k)
        powers[k] = powers[k - 1] * r.factor;
    const __m256 steps = _mm256_loadu_ps (powers);
    const __m256d lowOffsets = _mm256_set_pd (3.0 * r.inc, 2.0 * r.inc, r.inc, 0.0);
    const __m256d highOffsets = _mm256_set_pd (7.0 * r.inc, 6.0 * r.inc, 5.0 * r.inc, 4.0 * r.inc);
    const double eight = 8.0 * r.inc;
    const __m256 mainL = _mm256_set1_ps (r.mainLeft);
    const __m256 mainR = _mm256_set1_ps (r.mainRight);
    const __m256 partnerL = _mm256_set1_ps (r.partnerLeft);
    const __m256 partnerR = _mm256_set1_ps (r.partnerRight);
    const __m256 base = _mm256_set1_ps (r.baseGain);
    double pos = r.pos;
    float env = r.env;
    int done = 0;
    for (; done + 8 <= count; done += 8)
    {
        const __m256 levels = _mm256_mul_ps (_mm256_set1_ps (env), steps);
        const __m128 upper = _mm256_extractf128_ps (levels, 1);
        const float last = _mm_cvtss_f32 (_mm_shuffle_ps (upper, upper, 3));
        if (!(last > r.floor))
            break;
        env = last;
        const __m256 gain = _mm256_mul_ps (levels, base);

        const __m256d at = _mm256_set1_pd (pos);
        const __m256d low = _mm256_add_pd (at, lowOffsets);
        const __m256d high = _mm256_add_pd (at, highOffsets);
        pos += eight;
        const EightSpots spots = eightSpots (low, high);
        const __m256 t = spots.t;
        const int32_t* const index = spots.index;

        const bool fetched = fetch.prepare (index, spots.whole0, spots.whole1);
        auto pointsOf = [&] (const int16_t* s) { return fetched ? fetch.points (s) : regroupedPoints (s, index); };
        const __m256 value = _mm256_mul_ps (cubicOfPoints (pointsOf (r.main), t), gain);
        __m256 addL = _mm256_mul_ps (value, mainL);
        __m256 addR = _mm256_mul_ps (value, mainR);
        if (r.partner != nullptr)
        {
            const __m256 pv = _mm256_mul_ps (cubicOfPoints (pointsOf (r.partner), t), gain);
            addL = _mm256_fmadd_ps (pv, partnerL, addL);
            addR = _mm256_fmadd_ps (pv, partnerR, addR);
        }
        addEight (r.outL + done, r.outR != nullptr ? r.outR + done : nullptr, addL, addR);
    }
    r.pos = pos;
    r.env = env;
    return done;
}
} // namespace
} // namespace tembrel
