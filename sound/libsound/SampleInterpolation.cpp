/*
 * Tests the processor once at load and renders eight samples at a time, through renderWideWords
 * where wordVoices holds, else through wideLoop built here for AVX2 and FMA.
 */
#include "sound/libsound/SampleInterpolation.h"

#if TEMBREL_WIDE_VOICES
namespace tembrel
{
const bool wideVoices = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0 && __builtin_cpu_supports ("fma") != 0;
}();

const bool wordVoices = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0 && __builtin_cpu_supports ("fma") != 0 &&
           __builtin_cpu_supports ("avx512bw") != 0 && __builtin_cpu_supports ("avx512vl") != 0;
}();
} // namespace tembrel

#pragma GCC push_options
#pragma GCC target("avx2,fma")
#include "sound/libsound/WideRunLoop.h"

namespace tembrel
{
namespace
{
struct RegroupedFetch
{
    // Declines every step, so points has only zeros to give.
    bool prepare (const int32_t*, __m128i, __m128i) const { return false; }
    WidePoints points (const int16_t*) const
    {
        const __m256 zero = _mm256_setzero_ps();
        return { zero, zero, zero, zero };
    }
};
} // namespace

int renderWide (WideRun& r, int count)
{
    if (wordVoices)
        return renderWideWords (r, count);
    return wideLoop (r, count, RegroupedFetch{});
}
} // namespace tembrel
#pragma GCC pop_options
#endif
