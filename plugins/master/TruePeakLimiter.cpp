/*
 * Limits audio to a true-peak ceiling and measures true peaks, using an 8x interpolating detector
 * per channel. For each sample the limiter derives the gain the loudest channel needs, takes its
 * minimum over the look-ahead, averages those minimums into a ramp, and applies the result to
 * delayed audio. prepareLimiter sizes the buffers and must run before limitBlock; the gain, queue
 * and histories carry over between blocks until resetLimiter. The processing bodies are templates
 * compiled for two vector widths, and limitBlock and blockTruePeak pick a build at run time.
 */
#include "plugins/master/TruePeakLimiter.h"

#include "balance/libdsp/Biquad.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) &&               \
    !defined(__SANITIZE_THREAD__)
// The wide build relies on GCC's per-function target attribute on x86-64. Elsewhere, and under the
// address and thread sanitizers, the portable build does all the work.
#define CANTABEL_WIDE_DETECTOR 1
#else
#define CANTABEL_WIDE_DETECTOR 0
#endif

namespace
{
// Modified Bessel function of order zero by its power series, used for the Kaiser window. term
// holds (x/2)^m / m!, and the loop ends once its square no longer changes the sum in double
// precision.
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    const double half = x / 2.0;
    for (int m = 1; m <= 40; ++m)
    {
        term *= half / m;
        const double squared = term * term;
        sum += squared;
        if (squared < 1e-16 * sum)
            break;
    }
    return sum;
}

// Two or four phases to a vector: 32-byte vectors where AVX is there, 16-byte
// ones elsewhere, since a 32-byte vector without AVX is split through the
// stack. (A vector size that depends on a template parameter is dropped by
// the compiler, hence the two names.)
using Vector2 = double __attribute__ ((vector_size (16)));
using Vector4 = double __attribute__ ((vector_size (32)));

// The seven phases of one interpolator over a contiguous run of 48 samples,
// oldest last, each phase summed over the taps in order.
template <typename Vector>
[[gnu::always_inline]] inline double interpolatedPeak (const TruePeakInterpolator& ip, const double* h)
{
    constexpr int lanes = (int) (sizeof (Vector) / sizeof (double));
    // Eight doubles per tap fill 4 vectors of two or 2 vectors of four. Seven lanes carry phases;
    // the eighth is padding that the maximum below does not look at.
    constexpr int vectors = 8 / lanes;
    Vector sums[vectors] = {};
    for (int j = 0; j < TruePeakInterpolator::taps; ++j)
    {
        Vector x;
        for (int k = 0; k < lanes; ++k)
            x[k] = h[j];
        // The cast requires each coefficient row to hold eight doubles and to be aligned for
        // Vector, so the layout of the row cannot be changed on its own.
        const auto* row = reinterpret_cast<const Vector*> (ip.coefficients[(size_t) j].data());
        for (int v = 0; v < vectors; ++v)
            sums[v] += row[v] * x;
    }
    // The sample 24 back is the interpolator's centre and serves as the eighth phase, which needs
    // no filter.
    double best = std::abs (h[24]);
    for (int k = 0; k < TruePeakInterpolator::phases; ++k)
        best = std::max (best, std::abs (sums[k / lanes][k % lanes]));
    return best;
}

// Two channels at once: each sum is a chain of 48 dependent additions, so one
// interpolator alone leaves the arithmetic units waiting. The rounding of
// each channel is that of interpolatedPeak.
template <typename Vector>
[[gnu::always_inline]] inline double interpolatedPeakOfPair (const TruePeakInterpolator& a, const double* ha,
                                                             const TruePeakInterpolator& b, const double* hb)
{
    constexpr int lanes = (int) (sizeof (Vector) / sizeof (double));
    constexpr int vectors = 8 / lanes;
    Vector sumsA[vectors] = {}, sumsB[vectors] = {};
    for (int j = 0; j < TruePeakInterpolator::taps; ++j)
    {
        Vector xa, xb;
        for (int k = 0; k < lanes; ++k)
        {
            xa[k] = ha[j];
            xb[k] = hb[j];
        }
        const auto* rowA = reinterpret_cast<const Vector*> (a.coefficients[(size_t) j].data());
        const auto* rowB = reinterpret_cast<const Vector*> (b.coefficients[(size_t) j].data());
        for (int v = 0; v < vectors; ++v)
        {
            sumsA[v] += rowA[v] * xa;
            sumsB[v] += rowB[v] * xb;
        }
    }
    double bestA = std::abs (ha[24]), bestB = std::abs (hb[24]);
    for (int k = 0; k < TruePeakInterpolator::phases; ++k)
    {
        bestA = std::max (bestA, std::abs (sumsA[k / lanes][k % lanes]));
        bestB = std::max (bestB, std::abs (sumsB[k / lanes][k % lanes]));
    }
    return std::max (bestA, bestB);
}

// Writes each sample twice, 48 places apart, so that the newest 48 lie in one run without
// wrapping. The index moves backwards, which puts the newest sample first: from index 0 it goes to
// 47, the sample lands at 47 and 95, and the run returned covers 47 to 94.
[[gnu::always_inline]] inline const double* pushSample (TruePeakInterpolator& ip, double x)
{
    constexpr int n = TruePeakInterpolator::taps;
    ip.index = (ip.index + n - 1) % n;
    ip.history[(size_t) ip.index] = x;
    ip.history[(size_t) (ip.index + n)] = x;
    return ip.history.data() + ip.index;
}

// How far under the ceiling the limiter aims. The 8x detector under-reads the
// reconstruction of content near Nyquist; 0.1 dB let limited pink noise out
// above the ceiling as BS.1770 meters read it, 0.3 dB keeps it under.
constexpr double limiterMargin = 0.3;

double gainToReduction (double gain)
{
    // A gain of zero or less would have no finite logarithm and reads as no reduction.
    return gain > 0.0 ? -20.0 * std::log10 (gain) : 0.0;
}
} // namespace

// Builds seven fractional-delay filters, each a sinc under a Kaiser window with beta 8. The
// coefficients are stored tap by tap with the phases side by side, the order in which
// interpolatedPeak loads them.
void initTruePeakFilters (TruePeakInterpolator& ip)
{
    constexpr int n = TruePeakInterpolator::taps;
    const double i0Beta = besselI0 (8.0);
    for (auto& row : ip.coefficients)
        row.fill (0.0);
    for (int k = 1; k <= TruePeakInterpolator::phases; ++k)
    {
        double sum = 0.0;
        for (int j = 0; j < n; ++j)
        {
            // Distance of tap j from the interpolated point, in samples. Phase 4 gives 0.5 at tap
            // 23 and -0.5 at tap 24, so it lies halfway between those two samples.
            const double t = 24.0 - j - k / 8.0;
            const double sinc = std::abs (t) < 1e-12 ? 1.0 : std::sin (std::numbers::pi * t) / (std::numbers::pi * t);
            // The distance reaches at most 23.875, so dividing by 24.5 keeps the outermost taps
            // inside the window.
            const double u = t / 24.5;
            const double w = std::abs (u) < 1.0 ? besselI0 (8.0 * std::sqrt (1.0 - u * u)) / i0Beta : 0.0;
            ip.coefficients[(size_t) j][(size_t) (k - 1)] = sinc * w;
            sum += sinc * w;
        }
        // Scaling each phase to a sum of 1 makes a constant signal read at its own level in every
        // phase.
        for (int j = 0; j < n; ++j)
            ip.coefficients[(size_t) j][(size_t) (k - 1)] /= sum;
    }
    clearTruePeakHistory (ip);
}

void clearTruePeakHistory (TruePeakInterpolator& ip)
{
    ip.history.fill (0.0);
    ip.index = 0;
}

double truePeakSample (TruePeakInterpolator& ip, double x)
{
    // One channel, one sample, with the 16-byte vectors whatever build is chosen. The reading
    // belongs to the stretch between 24 and 23 samples ago, not to x itself.
    return interpolatedPeak<Vector2> (ip, pushSample (ip, x));
}

int limiterDelay (const TruePeakLimiter& limiter)
{
    // The detector reads the stretch from 24 to 23 samples back, hence the 23. With this delay,
    // each of the lookAhead minimums averaged for an outgoing sample covers the readings on both
    // sides of that sample. A shorter delay would let a peak out before the gain has fully come
    // down.
    return limiter.lookAhead + 23;
}

void prepareLimiter (TruePeakLimiter& l, double sampleRate, int channels)
{
    l.sampleRate = designRate (sampleRate);
    // 3 ms, which is 144 samples at 48 kHz; at least 1, since the length is a divisor later on.
    l.lookAhead = std::max (1, (int) std::lround (0.003 * l.sampleRate));
    const int count = std::max (channels, 1);
    l.interpolators.resize ((size_t) count);
    for (auto& ip : l.interpolators)
        initTruePeakFilters (ip);
    // limiterDelay reads lookAhead, so the lines can be sized only after it is set.
    l.delayLines.assign ((size_t) count, std::vector<float> ((size_t) limiterDelay (l), 0.0f));
    l.window.assign ((size_t) l.lookAhead, 1.0);
    // One place more than the look-ahead, because a new value is queued before the expired one
    // leaves.
    l.queueValues.assign ((size_t) l.lookAhead + 1, 1.0);
    l.queueSamples.assign ((size_t) l.lookAhead + 1, 0);
    // The release coefficient depends on the sample rate, so the stored parameters are applied
    // again.
    setLimiterParams (l, l.ceiling, l.releaseMs);
    resetLimiter (l);
}

void resetLimiter (TruePeakLimiter& l)
{
    for (auto& ip : l.interpolators)
        clearTruePeakHistory (ip);
    for (auto& line : l.delayLines)
        std::fill (line.begin(), line.end(), 0.0f);
    l.delayPosition = 0;
    std::fill (l.window.begin(), l.window.end(), 1.0);
    l.windowPosition = 0;
    // Must equal the sum of the window just filled with ones, or the first gains would be off.
    l.windowSum = (double) l.window.size();
    // Zeroed counters empty the queue; the values still in its arrays are out of reach.
    l.queueHead = l.queueTail = l.sampleNumber = 0;
    l.previousTarget = 1.0;
    l.gain = 1.0;
    l.reductionDb = l.largestReductionDb = l.largestTruePeak = 0.0;
}

// Touches no gain or buffer, so a change between blocks takes effect without a restart. Values
// that are not finite fall back to -1 dB and 150 ms.
void setLimiterParams (TruePeakLimiter& l, double ceilingDb, double releaseMs)
{
    l.ceiling = std::isfinite (ceilingDb) ? std::min (ceilingDb, 0.0) : -1.0;
    l.releaseMs = std::isfinite (releaseMs) ? std::max (releaseMs, 1.0) : 150.0;
    // A ceiling of -1 dB gives 10^(-1.3 / 20), about 0.861.
    l.threshold = std::pow (10.0, (l.ceiling - limiterMargin) / 20.0);
    // One-pole step per sample: 150 ms at 48 kHz is 7200 samples, so each one closes about 0.014 %
    // of the remaining distance.
    l.releaseCoefficient = 1.0 - std::exp (-1.0 / (l.releaseMs * 0.001 * l.sampleRate));
}

namespace
{
template <typename Vector>
[[gnu::always_inline]] inline void limitBody (TruePeakLimiter& l, float* const* channels, int channelCount,
                                              int sampleCount)
{
    const int count = std::min (channelCount, (int) l.interpolators.size());
    const int lookAhead = (int) l.window.size();
    const int queueSize = (int) l.queueValues.size();
    const int delayLength = l.delayLines.empty() ? 0 : (int) l.delayLines[0].size();
    // These checks come before the first write, so a refused block leaves both the audio and the
    // limiter's state as they were.
    if (count < 1 || sampleCount < 1 || lookAhead < 1 || delayLength < 1 || channels == nullptr)
        return;
    for (int c = 0; c < count; ++c)
        if (channels[c] == nullptr)
            return;
    double lowest = 1.0;
    for (int i = 0; i < sampleCount; ++i)
    {
        // f collects the highest reading over all processed channels. One common gain follows from
        // it, which keeps the balance between the channels.
        double f = 0.0;
        int c = 0;
        for (; c + 1 < count; c += 2)
        {
            auto& a = l.interpolators[(size_t) c];
            auto& b = l.interpolators[(size_t) c + 1];
            const double* ha = pushSample (a, channels[c][i]);
            const double* hb = pushSample (b, channels[c + 1][i]);
            f = std::max (f, interpolatedPeakOfPair<Vector> (a, ha, b, hb));
        }
        for (; c < count; ++c)
        {
            auto& ip = l.interpolators[(size_t) c];
            f = std::max (f, interpolatedPeak<Vector> (ip, pushSample (ip, channels[c][i])));
        }
        l.largestTruePeak = std::max (l.largestTruePeak, f);
        // The gain that brings this reading down to the threshold: 0.5 for a reading twice as
        // high.
        const double h = f > l.threshold ? l.threshold / f : 1.0;
        // A sample borders on two interpolated stretches, so it needs the smaller gain of two
        // successive readings.
        const double target = std::min (l.previousTarget, h);
        l.previousTarget = h;

        // Sliding minimum: queued values no smaller than the new one expire earlier and can no
        // longer be the minimum. Values rise from head to tail, so the head is the minimum; 0.5,
        // 0.8, 0.9 followed by 0.7 becomes 0.5, 0.7.
        while (l.queueTail > l.queueHead && l.queueValues[(size_t) ((l.queueTail - 1) % queueSize)] >= target)
            --l.queueTail;
        l.queueValues[(size_t) (l.queueTail % queueSize)] = target;
        l.queueSamples[(size_t) (l.queueTail % queueSize)] = l.sampleNumber;
        ++l.queueTail;
        // Keeps the last lookAhead samples. The entry just added cannot expire here, so the queue
        // has a head to read below.
        while (l.queueHead < l.queueTail &&
               l.queueSamples[(size_t) (l.queueHead % queueSize)] <= l.sampleNumber - lookAhead)
            ++l.queueHead;
        const double minimum = l.queueValues[(size_t) (l.queueHead % queueSize)];
        ++l.sampleNumber;

        // The moving average turns a sudden drop of the minimum into a straight ramp over
        // lookAhead samples. A drop from 1 to 0.5 over 144 samples lowers the average by about
        // 0.0035 a sample.
        l.windowSum += minimum - l.window[(size_t) l.windowPosition];
        l.window[(size_t) l.windowPosition] = minimum;
        if (++l.windowPosition == lookAhead)
        {
            l.windowPosition = 0;
            // Summed afresh once per turn of the window, so rounding errors of the running sum do
            // not build up.
            double exact = 0.0;
            for (double v : l.window)
                exact += v;
            l.windowSum = exact;
        }
        const double smoothed = l.windowSum / lookAhead;

        // Downwards the gain follows the ramp at once; upwards it approaches it exponentially and
        // does not pass it. It therefore stays at or under the gain the outgoing sample needs.
        if (l.gain > smoothed)
            l.gain = smoothed;
        else
            l.gain += (smoothed - l.gain) * l.releaseCoefficient;

        for (int c = 0; c < count; ++c)
        {
            // The line is exactly the delay long, so the slot about to be overwritten holds the
            // sample that is due now. The input is read first because the output goes into the
            // same buffer.
            float& stored = l.delayLines[(size_t) c][(size_t) l.delayPosition];
            const float in = channels[c][i];
            channels[c][i] = (float) (stored * l.gain);
            stored = in;
        }
        if (++l.delayPosition == delayLength)
            l.delayPosition = 0;
        lowest = std::min (lowest, l.gain);
    }
    // reductionDb shows the state at the end of the block, while the largest value also catches
    // dips inside it and holds until the reset.
    l.reductionDb = gainToReduction (l.gain);
    l.largestReductionDb = std::max (l.largestReductionDb, gainToReduction (lowest));
}

template <typename Vector>
[[gnu::always_inline]] inline double peakBody (std::vector<TruePeakInterpolator>& interpolators,
                                               const float* const* channels, int channelCount, int sampleCount)
{
    double peak = 0.0;
    if (channels == nullptr)
        return peak;
    const int count = std::min (channelCount, (int) interpolators.size());
    int c = 0;
    // Goes through the block one pair of channels at a time. The first pair with a missing channel
    // ends this loop; the rest are measured singly below, where null channels are skipped and keep
    // their history.
    for (; c + 1 < count && channels[c] != nullptr && channels[c + 1] != nullptr; c += 2)
    {
        auto& a = interpolators[(size_t) c];
        auto& b = interpolators[(size_t) c + 1];
        for (int i = 0; i < sampleCount; ++i)
        {
            const double* ha = pushSample (a, channels[c][i]);
            const double* hb = pushSample (b, channels[c + 1][i]);
            peak = std::max (peak, interpolatedPeakOfPair<Vector> (a, ha, b, hb));
        }
    }
    for (; c < count; ++c)
    {
        if (channels[c] == nullptr)
            continue;
        auto& ip = interpolators[(size_t) c];
        for (int i = 0; i < sampleCount; ++i)
            peak = std::max (peak, interpolatedPeak<Vector> (ip, pushSample (ip, channels[c][i])));
    }
    // The histories continue into the next call, so a peak in the last two dozen samples of a
    // block shows up in the following block's reading.
    return peak;
}

// The detector is most of the work: CPUs with AVX2 and FMA take a build made
// for them, the others the portable one, both from the same source.
#if CANTABEL_WIDE_DETECTOR
#define CANTABEL_WIDE_TARGET __attribute__ ((target ("arch=x86-64-v3")))
#else
#define CANTABEL_WIDE_TARGET
#endif

void limitPortable (TruePeakLimiter& l, float* const* channels, int channelCount, int sampleCount)
{
    limitBody<Vector2> (l, channels, channelCount, sampleCount);
}

double peakPortable (std::vector<TruePeakInterpolator>& interpolators, const float* const* channels, int channelCount,
                     int sampleCount)
{
    return peakBody<Vector2> (interpolators, channels, channelCount, sampleCount);
}

#if CANTABEL_WIDE_DETECTOR
// The always-inlined body takes on this function's target, which is how the same source becomes
// AVX code. It may be called only after useWide has agreed, as a CPU without these instructions
// would stop on them.
CANTABEL_WIDE_TARGET void limitWide (TruePeakLimiter& l, float* const* channels, int channelCount, int sampleCount)
{
    limitBody<Vector4> (l, channels, channelCount, sampleCount);
}

CANTABEL_WIDE_TARGET double peakWide (std::vector<TruePeakInterpolator>& interpolators, const float* const* channels,
                                      int channelCount, int sampleCount)
{
    return peakBody<Vector4> (interpolators, channels, channelCount, sampleCount);
}

bool cpuHasWideDetector()
{
    // The query runs while statics are initialised, so the CPU data is set up explicitly first.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

const bool cpuWide = cpuHasWideDetector();
// Atomic because the choice can be made on one thread while another is processing; it applies from
// the next block on.
std::atomic<int> chosenBuild{ (int) DetectorBuild::automatic };

bool useWide()
{
    const auto build = (DetectorBuild) chosenBuild.load (std::memory_order_relaxed);
    // The CPU has the last word: asking for a build other than the portable one has no effect
    // where AVX2 or FMA is missing.
    return cpuWide && build != DetectorBuild::portable;
}
#endif
} // namespace

bool wideDetectorAvailable()
{
#if CANTABEL_WIDE_DETECTOR
    return cpuWide;
#else
    return false;
#endif
}

void chooseDetectorBuild (DetectorBuild build)
{
#if CANTABEL_WIDE_DETECTOR
    chosenBuild.store ((int) build);
#else
    (void) build;
#endif
}

// Works in place: the channels come back limited and late by limiterDelay samples. The build is
// chosen per call, and both builds share the same state, so switching between blocks loses
// nothing.
void limitBlock (TruePeakLimiter& l, float* const* channels, int channelCount, int sampleCount)
{
#if CANTABEL_WIDE_DETECTOR
    if (useWide())
        return limitWide (l, channels, channelCount, sampleCount);
#endif
    limitPortable (l, channels, channelCount, sampleCount);
}

// The interpolators belong to the caller, who sets them up with initTruePeakFilters and keeps them
// from block to block. The result is a linear peak, not decibels.
double blockTruePeak (std::vector<TruePeakInterpolator>& interpolators, const float* const* channels, int channelCount,
                      int sampleCount)
{
#if CANTABEL_WIDE_DETECTOR
    if (useWide())
        return peakWide (interpolators, channels, channelCount, sampleCount);
#endif
    return peakPortable (interpolators, channels, channelCount, sampleCount);
}
