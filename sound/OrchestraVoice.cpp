/*
 * Plays one note of a sampled instrument as a JUCE synthesiser voice, adding its sound to the
 * output buffer. startNote picks zones from the sound's current bank, turns their tuning, gain and
 * envelope settings into per-sample steps, and leaves the voice delaying or attacking.
 * renderNextBlock then chooses one renderSamples variant, which carries envelope and read
 * positions from block to block. Inside it, stretches that need no loop, end or envelope check go
 * through vector code, and a checked loop takes the samples between them. stopNote switches to the
 * release, and stopVoiceNow clears the zones and frees the voice.
 */
#include "sound/OrchestraVoice.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// Needs GCC or Clang, whose target attribute lets AVX2 functions sit in a file built for plain
// x86-64. Where it stays undefined, the #if tests below read it as 0 and the narrower paths do the
// work.
#define TEMBREL_WIDE_VOICES 1
#endif

namespace tembrel
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
// The level, -100 dB, at or below which a note counts as over; stopNote also aims its release
// curve at it.
constexpr float silence = 0.00001f;
// Brings 16-bit sample values into the range -1 to just under 1.
constexpr float sampleScale = 1.0f / 32768.0f;
// Keeps every pitch finite whatever a bank's tuning generators say.
constexpr double maxSemitones = 240.0;
// Keeps delay and hold counts inside int64 for absurd envelope times.
constexpr double maxEnvelopeSamples = 1.0e12;

// Relaxed order is enough because the value is used alone and no other data is published through
// it. A null source means the control is not connected, and the fallback stands in.
float readOr (const std::atomic<float>* source, float fallback)
{
    return source != nullptr ? source->load (std::memory_order_relaxed) : fallback;
}

// Converts an attenuation in tenths of a decibel to a linear factor: 60 gives -6 dB, about 0.5.
// Negative attenuation amplifies, up to the 96 dB cap.
float centibelGain (float centibels, float floorDb)
{
    const float db = -centibels / 10.0f;
    // Written as a negated comparison so that a NaN attenuation also ends as silence instead of
    // spreading into the mix.
    if (!(db > floorDb))
        return 0.0f;
    return std::pow (10.0f, juce::jmin (db, 96.0f) / 20.0f);
}

// Balance law for pan from -50 to 50: the centre leaves both sides at 1 and moving away lowers
// just the opposite side. Pan 25 gives p = 0.5, so left 0.5 and right 1. Values beyond the range
// act as hard left or hard right.
void panGains (float pan, float& left, float& right)
{
    float p = pan / 50.0f;
    if (p < -1.0f)
    {
        left = 1.0f;
        right = 0.0f;
        return;
    }
    p = juce::jmin (p, 1.0f);
    left = p > 0.0f ? 1.0f - p : 1.0f;
    right = p < 0.0f ? p + 1.0f : 1.0f;
}

// Catmull-Rom interpolation between y1 and y2, with y0 and y3 shaping the slopes. At t = 0 it
// gives y1 and at t = 1 it gives y2, so neighbouring segments join without a step. The vector
// versions below repeat this arithmetic, so a change here must be made in cubicAtSpot and
// cubicWide too.
inline float cubicOf (float y0, float y1, float y2, float y3, float t)
{
    return ((((y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3) + (1.5f * (y1 - y2) + 0.5f * (y3 - y0)) * t) * t +
             0.5f * (y2 - y0)) *
                t +
            y1);
}

// The checked read, for x from 0 to below n. Neighbours that fall outside the sample are replaced
// by the nearest point inside, so the first and last samples can be interpolated without reading
// past the data.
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
    // _mm_set_pd takes the upper lane first, so low holds offsets 0 and inc, and high holds 2 and
    // 3 times inc.
    return { _mm_set_pd (inc, 0.0), _mm_set_pd (3.0 * inc, 2.0 * inc), 4.0 * inc };
}

// Whole sample indices and fractions of four successive positions, kept apart so that a stereo
// half at the same position can reuse them.
struct QuadSpot
{
    int32_t at[4];
    __m128 t;
};

// Splits the next four positions into index and fraction and moves x on by four steps. Truncation
// equals rounding down here because positions in a clear run are at least 1.
inline QuadSpot quadSpot (double& x, const QuadSteps& k)
{
    const __m128d base = _mm_set1_pd (x);
    const __m128d low = _mm_add_pd (base, k.low);
    const __m128d high = _mm_add_pd (base, k.high);
    x += k.four;
    const __m128i whole0 = _mm_cvttpd_epi32 (low);
    const __m128i whole1 = _mm_cvttpd_epi32 (high);
    QuadSpot q;
    q.t = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (low, _mm_cvtepi32_pd (whole0))),
                         _mm_cvtpd_ps (_mm_sub_pd (high, _mm_cvtepi32_pd (whole1))));
    q.at[0] = _mm_cvtsi128_si32 (whole0);
    // The shuffle brings the second index down to lane 0, the one lane _mm_cvtsi128_si32 reads.
    q.at[1] = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (whole0, 1));
    q.at[2] = _mm_cvtsi128_si32 (whole1);
    q.at[3] = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (whole1, 1));
    return q;
}

// The four interpolations side by side, with the operations of cubicOf in
// its order.
inline __m128 cubicAtSpot (const int16_t* s, const QuadSpot& q)
{
    auto points = [s] (int32_t i)
    {
        // Reads 8 bytes, the points i - 1 to i + 2, in one go; this is why the position must be
        // inside a clear run. Pairing each word with itself and shifting right by 16 widens it to
        // 32 bits with its sign.
        const __m128i words = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (s + i - 1));
        return _mm_cvtepi32_ps (_mm_srai_epi32 (_mm_unpacklo_epi16 (words, words), 16));
    };
    __m128 y0 = points (q.at[0]);
    __m128 y1 = points (q.at[1]);
    __m128 y2 = points (q.at[2]);
    __m128 y3 = points (q.at[3]);
    // Before this each register holds the four points of one position; afterwards y0 to y3 each
    // hold one point for all four positions, as cubicOf names them.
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
// Set once when the library loads, never on the audio thread.
const bool wideVoices = []
{
    // Must come before the query, since a static initialiser can run before the compiler's runtime
    // has filled in its processor data.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();

// A clear run of a mono sample or of a stereo sample whose halves share
// their positions, eight samples at a time. The level moves by powers of
// its factor (1 for a steady level) and the run stops before the eighth
// level of a step would reach the floor.
struct WideRun
{
    const int16_t* main;
    const int16_t* partner; // null: no other half, or one that has run out
    double pos, inc;
    float mainLeft, mainRight, partnerLeft, partnerRight;
    float* outL;
    float* outR; // null: a one-channel buffer
    float env, factor, floor, baseGain;
};

// Eight interpolations with the arithmetic of cubicOf. Each index must lie in a clear run, as the
// reads cover i - 1 to i + 2 without any check.
__attribute__ ((target ("avx2"))) inline __m256 cubicWide (const int16_t* s, const int32_t* at, __m256 t)
{
    // The four points of each sample in one 64-bit read, regrouped so that
    // each register holds one point of all eight samples (gathers are slow
    // on some of the machines this runs on).
    auto two = [s] (int32_t i, int32_t j)
    {
        return _mm_unpacklo_epi64 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (s + i - 1)),
                                   _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (s + j - 1)));
    };
    auto regroup = [] (__m128i p, __m128i q, __m128i& first, __m128i& second)
    {
        // With a, b in p and c, d in q, u becomes a0 c0 a1 c1 and so on, and v becomes b0 d0 b1
        // d1. Interleaving them again puts a0 b0 c0 d0 in the low half of first and the four
        // second points in its high half.
        const __m128i u = _mm_unpacklo_epi16 (p, q);
        const __m128i v = _mm_unpackhi_epi16 (p, q);
        first = _mm_unpacklo_epi16 (u, v);  // points 0 and 1
        second = _mm_unpackhi_epi16 (u, v); // points 2 and 3
    };
    __m128i w0, x0, w1, x1;
    regroup (two (at[0], at[1]), two (at[2], at[3]), w0, x0);
    regroup (two (at[4], at[5]), two (at[6], at[7]), w1, x1);
    // The 256-bit unpacks below work within each 128-bit half, so samples 0 to 3 go in the low
    // half and 4 to 7 in the high half to come out in order.
    const __m256i w = _mm256_inserti128_si256 (_mm256_castsi128_si256 (w0), w1, 1);
    const __m256i x = _mm256_inserti128_si256 (_mm256_castsi128_si256 (x0), x1, 1);
    const __m256 y0 = _mm256_cvtepi32_ps (_mm256_srai_epi32 (_mm256_unpacklo_epi16 (w, w), 16));
    const __m256 y1 = _mm256_cvtepi32_ps (_mm256_srai_epi32 (_mm256_unpackhi_epi16 (w, w), 16));
    const __m256 y2 = _mm256_cvtepi32_ps (_mm256_srai_epi32 (_mm256_unpacklo_epi16 (x, x), 16));
    const __m256 y3 = _mm256_cvtepi32_ps (_mm256_srai_epi32 (_mm256_unpackhi_epi16 (x, x), 16));
    const __m256 a = _mm256_sub_ps (_mm256_add_ps (_mm256_sub_ps (y0, _mm256_mul_ps (_mm256_set1_ps (2.5f), y1)),
                                                   _mm256_mul_ps (_mm256_set1_ps (2.0f), y2)),
                                    _mm256_mul_ps (_mm256_set1_ps (0.5f), y3));
    const __m256 b = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (1.5f), _mm256_sub_ps (y1, y2)),
                                    _mm256_mul_ps (_mm256_set1_ps (0.5f), _mm256_sub_ps (y3, y0)));
    const __m256 c = _mm256_add_ps (_mm256_mul_ps (_mm256_add_ps (a, _mm256_mul_ps (b, t)), t),
                                    _mm256_mul_ps (_mm256_set1_ps (0.5f), _mm256_sub_ps (y2, y0)));
    return _mm256_add_ps (_mm256_mul_ps (c, t), y1);
}

// Adds whole groups of eight samples to the output and returns how many samples it did, a multiple
// of 8 that may be 0. Position and level are written back to r so the caller can finish the rest
// in smaller steps. Call it only when wideVoices is true.
__attribute__ ((target ("avx2"))) int renderWide (WideRun& r, int count)
{
    float powers[8];
    // Entry k holds the factor to the power k + 1, because the envelope moves before a sample is
    // played: the first sample already uses env times factor.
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
        // The level falls or stays still over a run, so the eighth level is the lowest and testing
        // it covers the other seven. The test stands before any output or state changes, which
        // leaves the whole group to the caller when it fails.
        if (!(last > r.floor))
            break;
        env = last;
        const __m256 gain = _mm256_mul_ps (levels, base);

        const __m256d at = _mm256_set1_pd (pos);
        const __m256d low = _mm256_add_pd (at, lowOffsets);
        const __m256d high = _mm256_add_pd (at, highOffsets);
        pos += eight;
        const __m128i whole0 = _mm256_cvttpd_epi32 (low);
        const __m128i whole1 = _mm256_cvttpd_epi32 (high);
        const __m256 t = _mm256_insertf128_ps (
            _mm256_castps128_ps256 (_mm256_cvtpd_ps (_mm256_sub_pd (low, _mm256_cvtepi32_pd (whole0)))),
            _mm256_cvtpd_ps (_mm256_sub_pd (high, _mm256_cvtepi32_pd (whole1))), 1);
        // Aligned to 16 bytes because _mm_store_si128 requires it.
        alignas (16) int32_t index[8];
        _mm_store_si128 (reinterpret_cast<__m128i*> (index), whole0);
        _mm_store_si128 (reinterpret_cast<__m128i*> (index + 4), whole1);

        const __m256 value = _mm256_mul_ps (cubicWide (r.main, index, t), gain);
        __m256 addL = _mm256_mul_ps (value, mainL);
        __m256 addR = _mm256_mul_ps (value, mainR);
        if (r.partner != nullptr)
        {
            const __m256 pv = _mm256_mul_ps (cubicWide (r.partner, index, t), gain);
            addL = _mm256_add_ps (addL, _mm256_mul_ps (pv, partnerL));
            addR = _mm256_add_ps (addR, _mm256_mul_ps (pv, partnerR));
        }
        if (r.outR != nullptr)
        {
            _mm256_storeu_ps (r.outL + done, _mm256_add_ps (_mm256_loadu_ps (r.outL + done), addL));
            _mm256_storeu_ps (r.outR + done, _mm256_add_ps (_mm256_loadu_ps (r.outR + done), addR));
        }
        else
        {
            // A one-channel buffer receives the mean of both sides, as in the sample-by-sample
            // paths.
            const __m256 both = _mm256_mul_ps (_mm256_add_ps (addL, addR), _mm256_set1_ps (0.5f));
            _mm256_storeu_ps (r.outL + done, _mm256_add_ps (_mm256_loadu_ps (r.outL + done), both));
        }
    }
    r.pos = pos;
    r.env = env;
    return done;
}
#endif

// Where the position must stop for the checks of the sample loop: the loop
// end while looping, and short of the sample end so the four points of the
// interpolation lie inside the sample.
inline double checkedLimit (const SampleZone& z, bool looping)
{
    // Interpolation reads up to index i + 2, which must be at most length - 1, so the position
    // must stay below length - 2. For length 1000 and loop end 900 the limit is 900 while looping
    // and 998 otherwise.
    const double edge = (double) z.length - 2.0;
    return looping ? juce::jmin ((double) z.loopEnd, edge) : edge;
}

// How many of the next samples (at most `most`) stay clear of every check,
// one sample short of the limit for the rounding of the summed steps.
inline int clearRun (double pos, double inc, double limit, int most)
{
    // A position below 1 has no point before it to read. The negated form also turns away a NaN
    // position.
    if (!(pos >= 1.0 && pos < limit - 1.0))
        return 0;
    // A step of zero stays on one valid position for as long as wanted; a negative or NaN step
    // gets no run at all.
    if (!(inc > 0.0))
        return inc == 0.0 ? most : 0;
    // With limit 998, position 900 and step 1.5, room is 97 / 1.5 = 64.67, so 64 samples are clear
    // and the last one is read at 994.5. Comparing as double before the cast keeps a huge quotient
    // from overflowing int.
    const double room = (limit - 1.0 - pos) / inc;
    return room < (double) most ? (int) room : most;
}

// The same for a layer or stereo half: one that has run out for good
// (past its end, no loop to bring it back) puts no bound on the run.
inline int clearSecondaryRun (const SampleZone& z, bool looping, double pos, double inc, int most)
{
    // A position past the loop end of a looping zone is excluded here, since wrapLoop will bring
    // it back. It then falls through to clearRun, which returns 0 and leaves the wrap to the
    // checked loop.
    if (pos >= (double) z.length && !(looping && pos >= (double) z.loopEnd))
        return most;
    return clearRun (pos, inc, checkedLimit (z, looping), most);
}

// A loop needs an odd loopMode and a range that is not empty, which also keeps the divisor in
// wrapLoop above zero. Mode 3 loops until the release begins and then plays on towards the
// sample's end.
inline bool loopApplies (const SampleZone& z, int envState)
{
    return (z.loopMode & 1) != 0 && z.loopStart < z.loopEnd &&
           !(z.loopMode == 3 && envState == OrchestraVoice::releaseState);
}

inline void wrapLoop (const SampleZone& z, double& pos)
{
    // fmod copes with a step that overshoots by more than one loop length: with a loop from 100 to
    // 200, position 450 becomes 100 + 350 mod 100 = 150.
    if (pos >= (double) z.loopEnd)
        pos = (double) z.loopStart + std::fmod (pos - (double) z.loopStart, (double) (z.loopEnd - z.loopStart));
}

// Advances a secondary zone (layer or stereo half): false when it has run out.
inline bool secondaryPlayable (const SampleZone& z, double& pos, int envState)
{
    if (loopApplies (z, envState))
        wrapLoop (z, pos);
    return pos < (double) z.length;
}
} // namespace

// The voice keeps plain pointers to these controls, so they must outlive it. The first three may
// be null, as readOr handles that; params always points somewhere and is read without a check.
OrchestraVoice::OrchestraVoice (const std::atomic<float>* attackScale, const std::atomic<float>* articulation,
                                const std::atomic<float>* transposeSemitones, const PartVoiceParams* voiceParams) :
    attackScaleSource (attackScale),
    articulationSource (articulation),
    transposeSource (transposeSemitones),
    params (voiceParams != nullptr ? voiceParams : &defaultVoiceParams)
{
}

OrchestraVoice::~OrchestraVoice() = default;

bool OrchestraVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<OrchestraSound*> (sound) != nullptr;
}

// Returns the first zone in list order that accepts both key and velocity, or null. For SFZ banks
// a note outside the mapped keys may borrow the nearest edge zone up to 12 semitones away: with a
// lowest key of 40, note 30 plays the zone of key 40 but note 27 finds nothing.
const SampleZone* OrchestraVoice::findZoneForNote (const ZoneList& zones, int n, int v, bool sfz)
{
    int lowest = 128;
    int highest = -1;
    for (const auto& z : zones)
    {
        if (!z.containsVelocity (v))
            continue;
        if (z.containsKey (n))
            return &z;
        // The edges come from zones that accept this velocity, so the second search below is
        // certain to look for a key that some of them may hold.
        lowest = juce::jmin (lowest, (int) z.lowKey);
        highest = juce::jmax (highest, (int) z.highKey);
    }
    if (!sfz || highest < 0)
        return nullptr;

    int key = -1;
    // A note in a gap between mapped keys matches neither test and stays silent; only notes beyond
    // the outer edges are stretched.
    if (n < lowest && lowest - n <= 12)
        key = lowest;
    else if (n > highest && n - highest <= 12)
        key = highest;
    if (key < 0)
        return nullptr;
    for (const auto& z : zones)
        if (z.containsVelocity (v) && z.containsKey (key))
            return &z;
    return nullptr;
}

// Maps the 14-bit wheel to a bend of two semitones each way: 8192 gives 0, 0 gives -2 and 12288
// gives +1.
void OrchestraVoice::updatePitchBend (int wheel)
{
    pitchBend = (float) (wheel - 8192) / 8192.0f * 2.0f;
}

// Source samples to advance per output sample for key m, which may be fractional during a glide.
// With root key 60, full key tracking and no other tuning, key 72 gives 12 semitones and a factor
// of 2; a 44100 Hz sample at 48000 Hz output then steps by 88200 / 48000 = 1.8375.
double OrchestraVoice::zoneIncrement (const SampleZone& z, double m) const
{
    const double semitones = (double) pitchBend + (m - (double) z.rootKey) * (double) z.keyTracking / 100.0 +
                             (double) z.coarseTune + (double) z.fineTune / 100.0 + (double) z.pitchCorrection / 100.0 +
                             (double) incrementsTranspose + tuning / 100.0;
    // NaN is replaced first because clamping would not reliably remove it, and a NaN step would
    // spoil the position for the rest of the note.
    const double limited = juce::jlimit (-maxSemitones, maxSemitones, std::isnan (semitones) ? 0.0 : semitones);
    // Before the host has set a rate, 44100 avoids a division by zero.
    const double out = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    return std::exp2 (limited / 12.0) * z.sampleRate / out;
}

// Recomputes the steps of the zones in use from bend, glide, transposition and rate. It stores the
// transposition and rate it used so that renderNextBlock can tell when they have changed. The
// transposition must be stored before zoneIncrement runs, which reads it from the member.
void OrchestraVoice::updateIncrements()
{
    if (zone == nullptr)
        return;
    incrementsTranspose = readOr (transposeSource, 0.0f);
    incrementsRate = getSampleRate();
    // A finished glide uses the exact note, so no rounding from the summed glide steps remains in
    // the pitch.
    const double m = glidePos < 1.0 ? glideStart + (glideTarget - glideStart) * glidePos : (double) note;
    mainInc = zoneIncrement (*zone, m);
    layerInc = layer != nullptr ? zoneIncrement (*layer, m) : mainInc;
    partnerInc = partner != nullptr ? zoneIncrement (*partner, m) : mainInc;
}

// Sets up the whole note: zones, gains, envelope steps, modulation and glide, then the first
// increments. Controls read here are fixed for the note, apart from the attack scale and
// transposition, which rendering reads again. If no zone fits, the voice is released at once.
void OrchestraVoice::startNote (int n, float velocity, juce::SynthesiserSound* s, int wheel)
{
    // The zone pointers refer to entries of the bank's lists, so they are cleared before the bank
    // is let go.
    zone = layer = partner = nullptr;
    bank.reset();

    auto* sound = dynamic_cast<OrchestraSound*> (s);
    if (sound != nullptr)
    {
        bank = sound->currentBank();
        if (bank != nullptr)
        {
            // Zones are chosen by MIDI velocity from 0 to 127, so 0.5 becomes 63.5 and rounds to
            // 64.
            const int v = juce::jlimit (0, 127, (int) std::lround (velocity * 127.0f));
            const bool sfz = bank->isSfz();
            const auto& zones = bank->presetZones (sound->preset.load (std::memory_order_relaxed));
            zone = findZoneForNote (zones, n, v, sfz);
            // The partner index comes from the bank data. It must lie inside the list, and a zone
            // naming itself is refused because it would be played twice.
            if (zone != nullptr && zone->stereoPartner >= 0 && zone->stereoPartner < (int) zones.size() &&
                &zones[(size_t) zone->stereoPartner] != zone)
                partner = &zones[(size_t) zone->stereoPartner];

            layerMixLevel = juce::jlimit (0.0f, 1.0f, sound->layerMix.load (std::memory_order_relaxed));
            const int layerPreset = sound->layerPreset.load (std::memory_order_relaxed);
            // The layer comes from another preset but follows the same key and velocity rules. A
            // mix of 0.001 or less skips it, which keeps the cheaper loops without a layer in use.
            if (layerPreset >= 0 && layerMixLevel > 0.001f)
                layer = findZoneForNote (bank->presetZones (layerPreset), n, v, sfz);
        }
    }

    // A zone with an exclusive class cuts off sounding voices of the same class at once, without a
    // release, as a closed hi-hat silences an open one. Voices with no zone or no current note are
    // passed over.
    if (zone != nullptr && zone->exclusiveClass > 0 && sound != nullptr && sound->owner != nullptr)
    {
        auto* synth = sound->owner;
        for (int i = 0; i < synth->getNumVoices(); ++i)
        {
            auto* other = dynamic_cast<OrchestraVoice*> (synth->getVoice (i));
            if (other != nullptr && other != this && other->getCurrentlyPlayingSound() != nullptr &&
                other->getCurrentlyPlayingNote() >= 0 && other->zone != nullptr &&
                other->zone->exclusiveClass == zone->exclusiveClass)
                other->stopVoiceNow();
        }
    }

    // The synthesiser already counts this voice as playing the note, so it must be cleared for the
    // voice to become available again.
    if (zone == nullptr)
    {
        stopVoiceNow();
        return;
    }

    note = n;
    updatePitchBend (wheel);
    // The exponent makes soft notes softer than a linear response would: velocity 0.5 gives a gain
    // of about 0.38.
    velocityGain = std::pow (juce::jlimit (0.0f, 1.0f, velocity), 1.4f);
    zoneGain = centibelGain (zone->attenuation, -100.0f);
    // Sustain is an attenuation below the peak: 200 centibels is -20 dB, a level of 0.1. The cap
    // at 1 keeps the decay from aiming above the attack's peak.
    sustainLevel = juce::jmin (1.0f, centibelGain (zone->sustain, -200.0f));
    panGains (zone->pan, panLeft, panRight);
    if (layer != nullptr)
    {
        layerGain = centibelGain (layer->attenuation, -100.0f);
        panGains (layer->pan, layerLeft, layerRight);
    }
    if (partner != nullptr)
    {
        partnerGain = centibelGain (partner->attenuation, -100.0f);
        panGains (partner->pan, partnerLeft, partnerRight);
    }

    // Samples per second for all the times below; the floor of 1 keeps the divisions defined
    // before a rate is set.
    const double u = juce::jmax (1.0, getSampleRate());
    delayLeft = (int64_t) juce::jlimit (0.0, maxEnvelopeSamples, (double) zone->delay * u);
    holdLength = (int64_t) juce::jlimit (0.0, maxEnvelopeSamples, (double) zone->hold * u);
    holdLeft = holdLength;
    // The attack rises linearly: 0.01 s at 48000 Hz is 480 samples, a step of 1/480. With no
    // attack time the base step is 1, the full level in one sample before scaling.
    attackBaseStep = zone->attack > 0.0f ? (float) (1.0 / juce::jmax ((double) zone->attack * u, 1.0)) : 1.0f;

    releaseScale = juce::jlimit (0.15, 2.0, (double) params->releaseScale.load (std::memory_order_relaxed));
    tuning = juce::jlimit (-50.0, 50.0, (double) params->tuningCents.load (std::memory_order_relaxed));
    attackSpeed = juce::jlimit (0.25, 8.0, (double) params->attackSpeed.load (std::memory_order_relaxed));
    vibratoDepth = juce::jlimit (0.0, 80.0, (double) params->vibratoDepth.load (std::memory_order_relaxed));
    tremoloDepth = juce::jlimit (0.0, 1.0, (double) params->tremoloDepth.load (std::memory_order_relaxed));
    vibratoStep = juce::jlimit (0.1, 20.0, (double) params->vibratoRate.load (std::memory_order_relaxed)) * twoPi / u;
    tremoloStep = juce::jlimit (0.1, 20.0, (double) params->tremoloRate.load (std::memory_order_relaxed)) * twoPi / u;
    vibratoPhase = std::fmod ((double) params->vibratoPhase.load (std::memory_order_relaxed), twoPi);
    tremoloPhase = std::fmod ((double) params->tremoloPhase.load (std::memory_order_relaxed), twoPi);
    // fmod of an infinite or NaN phase is NaN, which sin would carry into every later sample.
    if (!std::isfinite (vibratoPhase))
        vibratoPhase = 0.0;
    if (!std::isfinite (tremoloPhase))
        tremoloPhase = 0.0;
    const double glideTime = juce::jlimit (0.0, 2.0, (double) params->glideTime.load (std::memory_order_relaxed));

    glidePos = 1.0;
    // Glides start from this voice's previous note and span at most 12 semitones. lastNote is
    // updated after this test, which still needs the old value.
    if (glideTime > 0.001 && lastNote >= 0 && std::abs (lastNote - n) < 13)
    {
        glideStart = lastNote;
        glideTarget = n;
        // The glide position runs from 0 to 1, so a glide of 0.1 s at 48000 Hz adds 1/4800 per
        // sample.
        glideStep = 1.0 / juce::jmax (glideTime * u, 1.0);
        glidePos = 0.0;
    }
    lastNote = n;

    attackStep = (float) (attackSpeed * attackBaseStep / juce::jmax (readOr (attackScaleSource, 1.0f), 0.05f));
    // The per-sample factor that would take the level from 1 to 0.00001 over the decay time; at
    // 48000 Hz and 1 s it is about 0.99976. The decay ends sooner when it meets the sustain level,
    // so a higher sustain means a shorter decay at the same slope.
    decayFactor = (float) std::exp (std::log (0.00001) / juce::jmax ((double) zone->decay * u, 1.0));
    // The instrument's release factor spans 0.05..8; the sampler keeps its own within 0.2..2.
    const float articulation = juce::jlimit (0.05f, 8.0f, readOr (articulationSource, 1.0f));
    // The floor of 5 ms keeps even the shortest release from ending in a click-like cut.
    releaseTime = juce::jmax (0.005f, articulation * zone->release);

    mainPos = layerPos = partnerPos = 0.0;
    level = 0.0f;
    envState = delayLeft < 1 ? attackState : delayState;
    // Comes last because it reads the note, bend, tuning and glide set above.
    updateIncrements();
}

void OrchestraVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff && zone != nullptr && level >= silence)
    {
        const double u = juce::jmax (1.0, getSampleRate());
        releaseFactor =
            (float) std::exp (std::log (silence / level) / juce::jmax ((double) releaseTime * releaseScale * u, 1.0));
        envState = releaseState;
        return;
    }
    stopVoiceNow();
}

// Ends the note without a fade and makes the voice free for the synthesiser. Also called by other
// voices through exclusive classes and by renderSamples in the middle of a block, so callers must
// not touch the zones afterwards.
void OrchestraVoice::stopVoiceNow()
{
    zone = layer = partner = nullptr;
    bank.reset();
    envState = idle;
    mainPos = layerPos = partnerPos = 0.0;
    layerMixLevel = 0.0f;
    level = 0.0f;
    clearCurrentNote();
}

// Works on an idle voice too: the bend is kept and updateIncrements returns early without a zone.
void OrchestraVoice::pitchWheelMoved (int value)
{
    updatePitchBend (value);
    updateIncrements();
}

void OrchestraVoice::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (envState == idle || zone == nullptr || numSamples <= 0 || buffer.getNumChannels() < 1)
        return;

    // The pitch only moves with a glide, the transposition or the rate here.
    if (glidePos < 1.0 || readOr (transposeSource, 0.0f) != incrementsTranspose || getSampleRate() != incrementsRate)
        updateIncrements();
    // Read again for each block so that a change of the attack scale takes effect during the
    // attack; the attack speed stays as it was at the note's start.
    attackStep = (float) (attackSpeed * attackBaseStep / juce::jmax (readOr (attackScaleSource, 1.0f), 0.05f));

    float* outL = buffer.getWritePointer (0, startSample);
    float* outR = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, startSample) : nullptr;

    // One loop per combination of features, so the common note (no
    // modulation, no layer, mono sample) runs the shortest loop.
    const bool modulated = vibratoDepth > 0.0 || tremoloDepth > 0.0 || glidePos < 1.0;
    const bool layered = layer != nullptr && layerMixLevel > 0.001f;
    const bool paired = partner != nullptr;
    // One bit per template argument, in their order: 1 modulated, 2 layered, 4 paired, 8 stereo
    // output. A stereo sample without modulation or layer on a two-channel buffer gives 4 + 8 =
    // 12.
    const int key = (modulated ? 1 : 0) | (layered ? 2 : 0) | (paired ? 4 : 0) | (outR != nullptr ? 8 : 0);
    switch (key)
    {
    case 0:
        renderSamples<false, false, false, false> (outL, outR, numSamples);
        break;
    case 1:
        renderSamples<true, false, false, false> (outL, outR, numSamples);
        break;
    case 2:
        renderSamples<false, true, false, false> (outL, outR, numSamples);
        break;
    case 3:
        renderSamples<true, true, false, false> (outL, outR, numSamples);
        break;
    case 4:
        renderSamples<false, false, true, false> (outL, outR, numSamples);
        break;
    case 5:
        renderSamples<true, false, true, false> (outL, outR, numSamples);
        break;
    case 6:
        renderSamples<false, true, true, false> (outL, outR, numSamples);
        break;
    case 7:
        renderSamples<true, true, true, false> (outL, outR, numSamples);
        break;
    case 8:
        renderSamples<false, false, false, true> (outL, outR, numSamples);
        break;
    case 9:
        renderSamples<true, false, false, true> (outL, outR, numSamples);
        break;
    case 10:
        renderSamples<false, true, false, true> (outL, outR, numSamples);
        break;
    case 11:
        renderSamples<true, true, false, true> (outL, outR, numSamples);
        break;
    case 12:
        renderSamples<false, false, true, true> (outL, outR, numSamples);
        break;
    case 13:
        renderSamples<true, false, true, true> (outL, outR, numSamples);
        break;
    case 14:
        renderSamples<false, true, true, true> (outL, outR, numSamples);
        break;
    default:
        renderSamples<true, true, true, true> (outL, outR, numSamples);
        break;
    }
}

// Renders one block with the features fixed at compile time. Each turn of the main loop first lets
// clearRunOf do as many unchecked samples as it can, then handles one sample with every check.
// Members are copied in at the top and written back at the end, unless the note ends first.
template <bool modulated, bool layered, bool paired, bool stereo>
void OrchestraVoice::renderSamples (float* outL, float* outR, int numSamples)
{
    // The hot state lives in locals: the output pointers could alias the
    // members, which would make the compiler reload them every sample.
    const SampleZone& z = *zone;
    const int16_t* const samples = z.samples;
    const int32_t length = z.length;
    const float baseGain = sampleScale * velocityGain;
    const SampleZone* const layerZonePtr = layer;
    const SampleZone* const partnerZonePtr = partner;
    // Pan, zone gain and layer mix do not change within a block, so they are folded into one
    // factor per side.
    const float mainLeft = panLeft * zoneGain;
    const float mainRight = panRight * zoneGain;
    const float layerL = layerLeft * layerGain * layerMixLevel;
    const float layerR = layerRight * layerGain * layerMixLevel;
    const float partnerL = partnerLeft * partnerGain;
    const float partnerR = partnerRight * partnerGain;
    const float step = attackStep;
    const float decayBy = decayFactor;
    const float releaseBy = releaseFactor;
    const float sustainAt = sustainLevel;
    const int64_t holdSamples = holdLength;

    int state = envState;
    float env = level;
    int64_t delayCount = delayLeft;
    int64_t holdCount = holdLeft;
    double pos = mainPos;
    double lPos = layerPos;
    double pPos = partnerPos;
    double inc = mainInc;
    double lInc = layerInc;
    double pInc = partnerInc;
    double vPhase = vibratoPhase;
    double tPhase = tremoloPhase;
    const double vDepth = vibratoDepth;
    const double tDepth = tremoloDepth;
    // Stays valid for the block: the release is entered through stopNote, not inside this loop, so
    // the answer of loopApplies cannot change halfway.
    const bool looping = loopApplies (z, state);

    const double lengthD = (double) length;
    const double loopStartD = (double) z.loopStart;
    const double loopEndD = (double) z.loopEnd;
    const double loopLengthD = loopEndD - loopStartD;

    const bool layerLoops = layered && loopApplies (*layerZonePtr, state);
    const bool partnerLoops = paired && loopApplies (*partnerZonePtr, state);
    const double limit = checkedLimit (z, looping);

    // One sample of a run that no position check can stop: the sum and the
    // order of the products are those of the checked loop below.
    auto clearSample = [&] (int i, float gain)
    {
        const float value = cubicInside (samples, pos) * gain;
        float addL = value * mainLeft;
        float addR = value * mainRight;
        // A layer or stereo half that has run out stays silent.
        auto addSecondary = [&] (const SampleZone& other, double& at, double by, float left, float right)
        {
            // Inside a clear run a secondary zone is either wholly clear or already past its end,
            // so this test is enough to permit the unchecked read.
            if (at < (double) other.length)
            {
                const float v = cubicInside (other.samples, at) * gain;
                addL += v * left;
                addR += v * right;
                at += by;
            }
        };
        if constexpr (layered)
            addSecondary (*layerZonePtr, lPos, lInc, layerL, layerR);
        if constexpr (paired)
            addSecondary (*partnerZonePtr, pPos, pInc, partnerL, partnerR);
        if constexpr (stereo)
        {
            outL[i] += addL;
            outR[i] += addR;
        }
        else
        {
            outL[i] += (addL + addR) * 0.5f;
        }
        pos += inc;
    };

#if defined(__SSE2__)
    // Built once from the steps at the block's start. Clear runs are used only without modulation,
    // where these steps hold for the whole block.
    const QuadSteps mainSteps = quadSteps (inc);
    const QuadSteps layerSteps = quadSteps (lInc);
    const QuadSteps partnerSteps = quadSteps (pInc);
#endif
    // Four samples of such a run at once.
    auto clearQuad = [&] (int i, const float (&gains)[4])
    {
#if defined(__SSE2__)
        const __m128 gain = _mm_loadu_ps (gains);
        // The halves of a stereo sample mostly share their positions.
        const bool twin = paired && pPos == pos && pInc == inc;
        const QuadSpot spot = quadSpot (pos, mainSteps);
        const __m128 value = _mm_mul_ps (cubicAtSpot (samples, spot), gain);
        __m128 addL = _mm_mul_ps (value, _mm_set1_ps (mainLeft));
        __m128 addR = _mm_mul_ps (value, _mm_set1_ps (mainRight));
        if constexpr (layered)
        {
            if (lPos < (double) layerZonePtr->length)
            {
                // quadSpot also moves lPos on by four steps.
                const __m128 lv = _mm_mul_ps (cubicAtSpot (layerZonePtr->samples, quadSpot (lPos, layerSteps)), gain);
                addL = _mm_add_ps (addL, _mm_mul_ps (lv, _mm_set1_ps (layerL)));
                addR = _mm_add_ps (addR, _mm_mul_ps (lv, _mm_set1_ps (layerR)));
            }
        }
        if constexpr (paired)
        {
            if (pPos < (double) partnerZonePtr->length)
            {
                QuadSpot partnerSpot = spot;
                // Taking over the moved pos keeps the halves exactly equal, so the next group can
                // share its positions again.
                if (twin)
                    pPos = pos;
                else
                    partnerSpot = quadSpot (pPos, partnerSteps);
                const __m128 pv = _mm_mul_ps (cubicAtSpot (partnerZonePtr->samples, partnerSpot), gain);
                addL = _mm_add_ps (addL, _mm_mul_ps (pv, _mm_set1_ps (partnerL)));
                addR = _mm_add_ps (addR, _mm_mul_ps (pv, _mm_set1_ps (partnerR)));
            }
        }
        if constexpr (stereo)
        {
            _mm_storeu_ps (outL + i, _mm_add_ps (_mm_loadu_ps (outL + i), addL));
            _mm_storeu_ps (outR + i, _mm_add_ps (_mm_loadu_ps (outR + i), addR));
        }
        else
        {
            const __m128 both = _mm_mul_ps (_mm_add_ps (addL, addR), _mm_set1_ps (0.5f));
            _mm_storeu_ps (outL + i, _mm_add_ps (_mm_loadu_ps (outL + i), both));
        }
#else
        for (int j = 0; j < 4; ++j)
            clearSample (i + j, gains[j]);
#endif
    };

    // The envelope's next level while it stays in its state (false where it
    // would leave it: the checked loop takes that sample).
    auto nextLevel = [&] (float e, float& next) -> bool
    {
        if (state == releaseState)
        {
            next = e * releaseBy;
            return next > silence;
        }
        if (state == decayState)
        {
            next = e * decayBy;
            return next > sustainAt;
        }
        if (state == attackState)
        {
            next = e + step;
            // At 1 the attack ends, and that sample belongs to the checked loop, which clamps the
            // level and picks the next state.
            return next < 1.0f;
        }
        return false;
    };

    // A run of `count` clear samples, stopping early where the envelope
    // would leave its state. Returns the samples done.
    // Eight at a time where the machine can and no layer plays.
    auto wideRun = [&] (int i, int count, float factor, float floor) -> int
    {
#if TEMBREL_WIDE_VOICES
        if constexpr (!layered)
        {
            const bool partnerLive = paired && pPos < (double) partnerZonePtr->length;
            // WideRun has a single position for both halves, so a live partner at another position
            // or step is left to clearQuad. Returning 0 tells the caller that nothing was done.
            if (!wideVoices || (partnerLive && !(pPos == pos && pInc == inc)))
                return 0;
            WideRun r{ samples,  partnerLive ? partnerZonePtr->samples : nullptr,
                       pos,      inc,
                       mainLeft, mainRight,
                       partnerL, partnerR,
                       outL + i, stereo ? outR + i : nullptr,
                       env,      factor,
                       floor,    baseGain };
            const int done = renderWide (r, count);
            pos = r.pos;
            env = r.env;
            // Keeps the shared positions equal; a partner that has run out keeps its old one.
            if (partnerLive)
                pPos = pos;
            return done;
        }
#endif
        juce::ignoreUnused (i, count, factor, floor);
        return 0;
    };

    // Works from the widest step to the narrowest: groups of eight, then four, then single
    // samples. It does not change state, so a return below count means the next sample ends the
    // current state and the checked loop must take it.
    auto clearRunOf = [&] (int i, int count) -> int
    {
        int j = 0;
        // Sustain, hold and delay keep the level; the checked loop takes the
        // sample that ends a hold or a delay.
        int steady = -1;
        if (state == sustainState && sustainAt > silence)
        {
            env = sustainAt;
            steady = count;
        }
        else if (state == holdState || state == delayState)
        {
            auto& counter = state == holdState ? holdCount : delayCount;
            if (state == delayState)
                env = 0.0f;
            // One count is left for the checked loop: with 100 hold samples to go and 512 wanted,
            // 99 are done here and the counter stands at 1. The next checked sample brings it to 0
            // and moves on to the decay.
            steady = (int) juce::jlimit ((int64_t) 0, (int64_t) count, counter - 1);
            counter -= steady;
        }
        if (steady >= 0)
        {
            // A factor of 1 keeps the level, and a floor of -1 lets even the zero level of a delay
            // pass the test in renderWide.
            j = wideRun (i, steady, 1.0f, -1.0f);
            const float gain = env * baseGain;
            const float gains[4] = { gain, gain, gain, gain };
            for (; j + 4 <= steady; j += 4)
                clearQuad (i + j, gains);
            for (; j < steady; ++j)
                clearSample (i + j, gain);
            return j;
        }
        // The attack has no wide run because its level grows by adding, while renderWide
        // multiplies.
        if (state == releaseState)
            j = wideRun (i, count, releaseBy, silence);
        else if (state == decayState)
            j = wideRun (i, count, decayBy, sustainAt);
        float e[4];
        for (; j + 4 <= count; j += 4)
        {
            // Four levels are tried before anything is stored. If one would leave the state, env
            // is untouched and the single-sample loop below takes the levels that still fit.
            if (!(nextLevel (env, e[0]) && nextLevel (e[0], e[1]) && nextLevel (e[1], e[2]) && nextLevel (e[2], e[3])))
                break;
            env = e[3];
            const float gains[4] = { e[0] * baseGain, e[1] * baseGain, e[2] * baseGain, e[3] * baseGain };
            clearQuad (i + j, gains);
        }
        for (float next = 0.0f; j < count && nextLevel (env, next); ++j)
        {
            env = next;
            clearSample (i + j, env * baseGain);
        }
        return j;
    };

    for (int i = 0; i < numSamples; ++i)
    {
        // With modulation the step can change at every sample, so no run length could be worked
        // out ahead.
        if constexpr (!modulated)
        {
            int run = clearRun (pos, inc, limit, numSamples - i);
            if constexpr (layered)
                run = clearSecondaryRun (*layerZonePtr, layerLoops, lPos, lInc, run);
            // Each call is given the run so far as its maximum, so the result is the shortest run
            // among the zones.
            if constexpr (paired)
                run = clearSecondaryRun (*partnerZonePtr, partnerLoops, pPos, pInc, run);
            if (run > 0)
            {
                // After a run the same turn goes on with the checked sample at the new i. If 99 of
                // 512 samples were done, sample 99 is handled below and the next turn tries
                // another run from 100.
                i += clearRunOf (i, run);
                if (i >= numSamples)
                    break;
            }
        }

        // Envelope, most frequent states first.
        bool ended = false;
        if (state == sustainState)
        {
            env = sustainAt;
            ended = sustainAt <= silence;
        }
        else if (state == releaseState)
        {
            env *= releaseBy;
            ended = env <= silence;
        }
        else if (state == decayState)
        {
            env *= decayBy;
            // The level is set to the exact sustain value, as the last decay step usually lands a
            // little below it.
            if (env <= sustainAt)
            {
                env = sustainAt;
                state = sustainState;
            }
        }
        else if (state == attackState)
        {
            env += step;
            if (env >= 1.0f)
            {
                env = 1.0f;
                // Without a hold time the hold state is skipped, since its counter would otherwise
                // cost one extra sample.
                state = holdSamples > 0 ? holdState : decayState;
            }
        }
        else if (state == holdState)
        {
            if (--holdCount <= 0)
                state = decayState;
        }
        else if (state == delayState)
        {
            env = 0.0f;
            if (--delayCount <= 0)
                state = attackState;
        }
        else
            ended = true;

        if (!ended)
        {
            if (looping && pos >= loopEndD)
                pos = loopStartD + std::fmod (pos - loopStartD, loopLengthD);
            // Also catches a NaN position, and a loop end that lies beyond the sample. A looping
            // note goes back to the loop start; one without a loop is over.
            if (!(pos < lengthD))
            {
                if (looping)
                    pos = loopStartD;
                else
                    ended = true;
            }
        }
        if (ended)
        {
            // The locals are not written back: stopVoiceNow has already reset the members, and the
            // zones that z and the partner pointers refer to may be gone. The rest of the block
            // gets nothing from this voice.
            stopVoiceNow();
            return;
        }

        const float gain = env * baseGain;
        float value = cubicAt (samples, length, pos) * gain;

        double vibratoFactor = 1.0;
        float tremolo = 1.0f;
        if constexpr (modulated)
        {
            if (vDepth > 0.0)
            {
                // Depth is in cents: 50 swings the speed by up to 2^(50 / 1200), about 1.029,
                // either way.
                vibratoFactor = std::exp2 (std::sin (vPhase) * vDepth / 1200.0);
                vPhase += vibratoStep;
                if (vPhase > twoPi)
                    vPhase -= twoPi;
            }
            if (tDepth > 0.0)
            {
                // Peaks at 1 whatever the depth, so tremolo lowers the level and does not raise
                // it: depth 0.25 swings between 0.5 and 1.
                tremolo = (float) (std::sin (tPhase) * tDepth + (1.0 - tDepth));
                tPhase += tremoloStep;
                if (tPhase > twoPi)
                    tPhase -= twoPi;
                value *= tremolo;
            }
            if (glidePos < 1.0)
            {
                // glidePos has no local copy, because updateIncrements reads the member. That call
                // rewrites the member steps, so the locals must be loaded again or the pitch would
                // stand still until the next block.
                glidePos = juce::jmin (1.0, glidePos + glideStep);
                updateIncrements();
                inc = mainInc;
                lInc = layerInc;
                pInc = partnerInc;
            }
        }

        float addL = value * mainLeft;
        float addR = value * mainRight;

        if constexpr (layered)
        {
            // Wraps the layer's own loop before the read. A layer that has run out falls silent
            // while the note goes on, because only the main zone's end stops the voice.
            if (secondaryPlayable (*layerZonePtr, lPos, state))
            {
                const float lv = cubicAt (layerZonePtr->samples, layerZonePtr->length, lPos) * gain;
                addL += lv * layerL;
                addR += lv * layerR;
                // Vibrato scales the step of every zone by the same factor, so they stay in tune
                // with one another.
                lPos += vibratoFactor * lInc;
            }
        }

        if constexpr (paired)
        {
            if (secondaryPlayable (*partnerZonePtr, pPos, state))
            {
                // The other half of the stereo sample follows the main one, tremolo included.
                const float pv = cubicAt (partnerZonePtr->samples, partnerZonePtr->length, pPos) * gain * tremolo;
                addL += pv * partnerL;
                addR += pv * partnerR;
                pPos += vibratoFactor * pInc;
            }
        }

        if constexpr (stereo)
        {
            outL[i] += addL;
            outR[i] += addR;
        }
        else
        {
            outL[i] += (addL + addR) * 0.5f;
        }

        if constexpr (modulated)
            pos += vibratoFactor * inc;
        else
            pos += inc;
    }

    // Reached only while the note still sounds. The next block continues from these values, so any
    // new local that carries state must be stored here as well.
    envState = state;
    level = env;
    delayLeft = delayCount;
    holdLeft = holdCount;
    mainPos = pos;
    layerPos = lPos;
    partnerPos = pPos;
    vibratoPhase = vPhase;
    tremoloPhase = tPhase;
}
} // namespace tembrel
