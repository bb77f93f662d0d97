#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif
// The wide steps are built with GCC's per-region target pragmas.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TEMBREL_WIDE_VOICES 1
#endif

// The voice's four-point cubic interpolation of 16-bit samples: the checked
// form, the form for positions inside the sample, and four and eight
// samples side by side with the same operations in the same order.
namespace tembrel
{
inline float cubicOf (float y0, float y1, float y2, float y3, float t)
{
    return ((((y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3) + (1.5f * (y1 - y2) + 0.5f * (y3 - y0)) * t) * t +
             0.5f * (y2 - y0)) *
                t +
            y1);
}

inline float cubicAt (const int16_t* s, int32_t n, double x)
{
    const int32_t i = (int32_t) x;
    const float t = (float) (x - (double) i);
    const float y1 = s[i];
    const float y0 = i > 0 ? s[i - 1] : s[0];
    const float y2 = i + 1 < n ? s[i + 1] : y1;
    const float y3 = i + 2 < n ? s[i + 2] : y2;
    return cubicOf (y0, y1, y2, y3, t);
}

// Only for a position at least 1 and at least 3 before the sample's end.
inline float cubicInside (const int16_t* s, double x)
{
    const int32_t i = (int32_t) x;
    return cubicOf (s[i - 1], s[i], s[i + 1], s[i + 2], (float) (x - (double) i));
}

#if defined(__SSE2__)
// Four positions a step apart, from offsets made once per block; the
// positions of a zone then follow no chain of sums from sample to sample.
struct QuadSteps
{
    __m128d low, high;
    double four;
};

inline QuadSteps quadSteps (double inc)
{
    return { _mm_set_pd (inc, 0.0), _mm_set_pd (3.0 * inc, 2.0 * inc), 4.0 * inc };
}

struct QuadSpot
{
    int32_t at[4];
    __m128 t;
};

// The whole parts and fractions of four positions, two in each half.
inline QuadSpot quadSpotOf (__m128d low, __m128d high)
{
    const __m128i whole0 = _mm_cvttpd_epi32 (low);
    const __m128i whole1 = _mm_cvttpd_epi32 (high);
    QuadSpot q;
    q.t = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (low, _mm_cvtepi32_pd (whole0))),
                         _mm_cvtpd_ps (_mm_sub_pd (high, _mm_cvtepi32_pd (whole1))));
    q.at[0] = _mm_cvtsi128_si32 (whole0);
    q.at[1] = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (whole0, 1));
    q.at[2] = _mm_cvtsi128_si32 (whole1);
    q.at[3] = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (whole1, 1));
    return q;
}

inline QuadSpot quadSpot (double& x, const QuadSteps& k)
{
    const __m128d base = _mm_set1_pd (x);
    const __m128d low = _mm_add_pd (base, k.low);
    const __m128d high = _mm_add_pd (base, k.high);
    x += k.four;
    return quadSpotOf (low, high);
}

// Four positions that need not be a step apart (a modulated note's).
inline QuadSpot quadSpotAt (const double* x)
{
    return quadSpotOf (_mm_loadu_pd (x), _mm_loadu_pd (x + 2));
}

// The four interpolations side by side, with the operations of cubicOf in
// its order.
inline __m128 cubicAtSpot (const int16_t* s, const QuadSpot& q)
{
    auto points = [s] (int32_t i)
    {
        const __m128i words = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (s + i - 1));
        return _mm_cvtepi32_ps (_mm_srai_epi32 (_mm_unpacklo_epi16 (words, words), 16));
    };
    __m128 y0 = points (q.at[0]);
    __m128 y1 = points (q.at[1]);
    __m128 y2 = points (q.at[2]);
    __m128 y3 = points (q.at[3]);
    _MM_TRANSPOSE4_PS (y0, y1, y2, y3);
    const __m128 t = q.t;
    const auto k = [] (float v) { return _mm_set1_ps (v); };
    const __m128 a = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (y0, _mm_mul_ps (k (2.5f), y1)), _mm_mul_ps (k (2.0f), y2)),
                                 _mm_mul_ps (k (0.5f), y3));
    const __m128 b =
        _mm_add_ps (_mm_mul_ps (k (1.5f), _mm_sub_ps (y1, y2)), _mm_mul_ps (k (0.5f), _mm_sub_ps (y3, y0)));
    const __m128 c =
        _mm_add_ps (_mm_mul_ps (_mm_add_ps (a, _mm_mul_ps (b, t)), t), _mm_mul_ps (k (0.5f), _mm_sub_ps (y2, y0)));
    return _mm_add_ps (_mm_mul_ps (c, t), y1);
}
#endif

#if TEMBREL_WIDE_VOICES
// True when the processor has AVX2 and FMA; set once when the library loads.
extern const bool wideVoices;

// A clear run of a mono sample or of a stereo sample whose halves share
// their positions, eight samples at a time. The level moves by powers of
// its factor (1 for a steady level) and the run stops before the eighth
// level of a step would reach the floor.
struct WideRun
{
    const int16_t* main;
    const int16_t* partner; // null: no other half, or one that has run out
    int32_t mainLength, partnerLength;
    double pos, inc;
    float mainLeft, mainRight, partnerLeft, partnerRight;
    float* outL;
    float* outR; // null: a one-channel buffer
    float env, factor, floor, baseGain;
};

// Returns the samples done, a multiple of 8 (only call when wideVoices).
int renderWide (WideRun& r, int count);

// True when the processor also has AVX-512 BW and VL: renderWide then
// reads each step's points with one word permute per zone.
extern const bool wordVoices;
// renderWide's loop built for those processors (only call when wordVoices).
int renderWideWords (WideRun& r, int count);
#endif
} // namespace tembrel
