#include "sound/libsound/SampleInterpolation.h"

#include <algorithm>

#if TEMBREL_WIDE_VOICES
#pragma GCC push_options
#pragma GCC target("avx2,fma,avx512f,avx512bw,avx512vl")
// GCC 12's AVX-512 headers start some casts from an undefined register.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "sound/libsound/WideRunLoop.h"

namespace tembrel
{
namespace
{
// Most steps' points lie within 16 words of the first: one read of them,
// widened once, and a permute per point give the same points as the
// regrouped reads. The read stays inside both zones' samples.
struct WordFetch
{
    int32_t room;
    int32_t first = 0;
    __m512i order[4];

    bool prepare (const int32_t* index, __m128i whole0, __m128i whole1)
    {
        first = index[0];
        const int32_t spread = index[7] - first;
        if (spread < 0 || spread > 12 || first + 15 > room)
            return false;
        const __m256i offsets = _mm256_sub_epi32 (_mm256_set_m128i (whole1, whole0), _mm256_set1_epi32 (first));
        for (int k = 0; k < 4; ++k)
            order[k] = _mm512_zextsi256_si512 (_mm256_add_epi32 (offsets, _mm256_set1_epi32 (k)));
        return true;
    }

    WidePoints points (const int16_t* s) const
    {
        const __m512 window = _mm512_cvtepi32_ps (
            _mm512_cvtepi16_epi32 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (s + first - 1))));
        auto point = [&] (int k) { return _mm512_castps512_ps256 (_mm512_permutexvar_ps (order[k], window)); };
        return { point (0), point (1), point (2), point (3) };
    }
};
} // namespace

int renderWideWords (WideRun& r, int count)
{
    WordFetch fetch;
    fetch.room = r.partner != nullptr ? std::min (r.mainLength, r.partnerLength) : r.mainLength;
    return wideLoop (r, count, fetch);
}
} // namespace tembrel
#pragma GCC pop_options
#endif
