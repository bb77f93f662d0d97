/*
 * Draws the next pitch offset and the note lengths of a bar by weighted chance. Both choices start
 * from fixed weights, multiply in a network's output and, when the learned style has weight, that
 * style's probabilities, and end in a drawWeighted walk. The draws advance context.engine, so the
 * order of calls decides which melody a seed gives. Nothing here updates the interval, pitch,
 * onset and duration fields, so the caller must set them before asking for a pitch.
 */
#include "form/NoteChoice.h"

#include "form/LearnedStyle.h"
#include "form/MelodyNetworks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr double priorTable[25] = { 0.038718, 0.002367, 0.01046,  0.023325, 0.017847, 0.064436, 0.00901,
                                    0.119886, 0.114656, 0.23065,  0.629497, 0.234133, 1.0,      0.196567,
                                    0.52933,  0.224676, 0.103675, 0.13606,  0.011452, 0.067361, 0.019719,
                                    0.030799, 0.014241, 0.005007, 0.039586 };

constexpr double baseWeights[pitchCandidateCount] = { 0.4, 0.8, 1.5, 3, 5, 12, 30, 6, 30, 12, 5, 3, 1.5, 0.8, 0.4 };

int32_t offsetOf (int index)
{
    return index - 7;
}

// The first index whose running sum reaches one uniform share of the total;
// count when rounding leaves the walk short.
size_t drawWeighted (const double* weights, size_t count, std::mt19937& engine)
{
    double total = 0.0;
    for (size_t i = 0; i < count; ++i)
        total += weights[i];
    const double target = uniformDraw (engine) * total;
    double running = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        running += weights[i];
        if (running >= target)
            return i;
    }
    return count;
}
} // namespace

int32_t NoteChoiceContext::pitchOfStep (int64_t step) const
{
    const auto n = (int64_t) std::max<size_t> (1, scale.size());
    int64_t octave = step / n;
    int64_t degree = step % n;
    // C++ division truncates towards zero, so negative steps are moved to the floor. Step -1 in a
    // seven-note major scale gives degree 6, octave -1: 72 + 11 - 12 = 71.
    if (degree < 0)
    {
        degree += n;
        --octave;
    }
    const int64_t interval = scale.empty() ? 0 : scale[(size_t) degree];
    return (int32_t) (basePitch + interval + 12 * octave);
}

double uniformDraw (std::mt19937& engine)
{
    // Two statements fix which output is the low word; inside one expression the order of the two
    // calls would be open.
    const double low = (double) engine();
    const double high = (double) engine();
    const double r = (low + high * 4294967296.0) / 18446744073709551616.0;
    // Rounding to double can turn the largest inputs into exactly 1.0, which would leave the
    // half-open range.
    return r < 1.0 ? r : std::nextafter (1.0, 0.0);
}

double intervalPrior (int32_t interval)
{
    if (interval < -12 || interval > 12)
        return 0.0;
    return priorTable[interval + 12];
}

std::array<double, pitchCandidateCount> pitchCandidateWeights (const NoteChoiceContext& context, int32_t step,
                                                               bool recovering, int32_t direction)
{
    std::array<double, pitchCandidateCount> w{};
    std::array<int32_t, pitchCandidateCount> d{};
    const int32_t from = context.pitchOfStep (step);
    for (int i = 0; i < pitchCandidateCount; ++i)
    {
        // The same offset spans different intervals depending on where it starts: in major, +2
        // steps is 4 semitones from the tonic but 3 from the second degree.
        d[(size_t) i] = context.pitchOfStep ((int64_t) step + offsetOf (i)) - from;
        w[(size_t) i] = baseWeights[i];
    }

    // Priors are measured against that of a falling whole tone and capped at 1, so the factor
    // stays within 0.55..1.45. A rising whole tone gives 0.52933 / 0.629497 = 0.84, hence about
    // 1.31.
    const double stepPrior = intervalPrior (-2);
    for (int i = 0; i < pitchCandidateCount; ++i)
    {
        const auto di = d[(size_t) i];
        const double a = std::abs (di) <= 12 ? std::min (1.0, intervalPrior (di) / stepPrior) : 0.0;
        w[(size_t) i] *= 0.9 * a + 0.55;
    }

    const float* p = pitchNetwork (encodePitchNetworkInputs (context.lastInterval, context.intervalBefore,
                                                             context.currentPitch, context.tonic, context.minorScale,
                                                             context.onsetInBar, context.duration, context.ppq));
    std::array<float, pitchCandidateCount> q{};
    float largest = 0.0f;
    for (int i = 0; i < pitchCandidateCount; ++i)
    {
        const auto di = d[(size_t) i];
        // The network's output is indexed by semitones from -12, so wider intervals must not reach
        // it. They do occur: seven steps up from the tonic of a major pentatonic is 16 semitones.
        // Such offsets keep the small constant part of the factor.
        q[(size_t) i] = std::abs (di) <= 12 ? p[di + 12] : 0.0f;
        largest = std::max (largest, q[(size_t) i]);
    }
    // Dividing by the largest candidate makes the factor independent of how the network spreads
    // its probability; the favourite gets 1.55. The floor avoids a division by zero when all
    // candidates have 0.
    const float r = std::max (1e-6f, largest);
    for (int i = 0; i < pitchCandidateCount; ++i)
    {
        const float ratio = q[(size_t) i] / r;
        w[(size_t) i] *= 1.1 * (double) ratio + 0.45;
    }

    const double s = learnedStyleWeight();
    if (s > 0.0)
        for (int i = 0; i < pitchCandidateCount; ++i)
            w[(size_t) i] *= 1.6 * s * intervalProbability (from, d[(size_t) i]) + 1.0;

    // Rescales the leaps so that offsets within two steps, repeats included, hold the share t of
    // the total weight. With stepsLeaps 0.7, t is 0.83; steps of 90 against leaps of 21.4 give f =
    // 0.17 * 90 / (21.4 * 0.83) = 0.86. The clamp lets the share miss its target when one side is
    // very weak.
    double steps = 0.0, leaps = 0.0;
    for (int i = 0; i < pitchCandidateCount; ++i)
        (std::abs (offsetOf (i)) <= 2 ? steps : leaps) += w[(size_t) i];
    if (steps > 0.0 && leaps > 0.0)
    {
        const double t = 0.62 + 0.3 * context.stepsLeaps;
        const double f = std::clamp ((1.0 - t) * steps / (leaps * t), 0.05, 10.0);
        for (int i = 0; i < pitchCandidateCount; ++i)
            if (std::abs (offsetOf (i)) >= 3)
                w[(size_t) i] *= f;
    }

    // The contour factors come after the balance of steps and leaps, which would otherwise scale
    // their effect on leaps away again.
    const bool sevenSteps = context.scale.size() == 7;
    for (int i = 0; i < pitchCandidateCount; ++i)
    {
        const int32_t size = std::abs (d[(size_t) i]);
        auto& wi = w[(size_t) i];
        switch (context.contourMode)
        {
        case 1:
            if (size > 4)
                wi *= 0.6;
            break;
        case 2:
        {
            if (size == 5 || size == 7 || size == 12)
                wi *= 2.5;
            // The second modulo brings negative steps into 0..6. The degree is used just for
            // seven-note scales, where 5 and 6 are the sixth and seventh notes.
            const int64_t degree = ((((int64_t) step + offsetOf (i)) % 7) + 7) % 7;
            if (sevenSteps && (degree == 5 || degree == 6))
                wi *= 0.15;
            break;
        }
        case 3:
            if (size == 1 || size == 6)
                wi *= 2.0;
            break;
        case 4:
            if (size > 7)
                wi *= 0.2;
            break;
        default:
            break;
        }
    }

    // Recovery confines the walk to one or two steps in the given direction, without a repeated
    // note; direction 0 also permits the repeat.
    if (recovering)
        for (int i = 0; i < pitchCandidateCount; ++i)
        {
            const int32_t k = offsetOf (i);
            const bool keep = direction > 0   ? (k == 1 || k == 2)
                              : direction < 0 ? (k == -2 || k == -1)
                                              : std::abs (k) <= 2;
            if (!keep)
                w[(size_t) i] = 0.0;
        }

    // Randomness 1 gives exponent 1 and leaves the weights nearly as they are; 0 gives 5, turning
    // a ratio of 2:1 into 32:1. The floors keep each weight above zero, so offsets excluded by
    // recovery become very unlikely rather than impossible.
    const double exponent = 1.0 / (0.8 * context.randomness + 0.2);
    for (auto& wi : w)
        wi = std::pow (std::max (wi, 1e-6), exponent) + 1e-9;
    return w;
}

int32_t scorePitchCandidates (NoteChoiceContext& context, int32_t step, bool recovering, int32_t direction)
{
    const auto w = pitchCandidateWeights (context, step, recovering, direction);
    const auto i = drawWeighted (w.data(), w.size(), context.engine);
    return i < w.size() ? offsetOf ((int) i) : 1;
}

// Fills the bar from left to right, one drawn value at a time. The two preceding values feed the
// rhythm network and start as quarters, since a bar has no predecessors here. A bar length of 0 or
// less yields an empty list.
std::vector<int32_t> chooseNoteDuration (NoteChoiceContext& context, bool bump, bool shortValues)
{
    const int32_t p = context.ppq;
    const int32_t bar = context.barLength;
    // A grid or value of 0 ticks (ppq below 4) would never fill the bar.
    const int32_t grid = std::max (1, context.grid);
    std::vector<int32_t> result;
    int32_t onset = 0, previous = p, before = p;
    std::vector<int32_t> candidates;
    std::vector<double> weights;
    candidates.reserve (context.palette.size());
    weights.reserve (context.palette.size());

    while (true)
    {
        candidates.clear();
        // A value must fit the space left and be a multiple of the grid. The lower bound of 1
        // makes the onset grow on each pass, so the loop ends.
        for (const auto g : context.palette)
            if (g >= 1 && (int64_t) onset + g <= bar && g % grid == 0)
                candidates.push_back (g);
        if (candidates.empty())
            break;

        weights.clear();
        // Quarters, eighths and dotted quarters are preferred in that order. The 64-bit product
        // keeps 3 * p from overflowing.
        for (const auto g : candidates)
            weights.push_back (g == p ? 3.0 : g == p / 2 ? 2.5 : g == 3 * (int64_t) p / 2 ? 2.0 : 1.0);

        const float* probabilities = rhythmNetwork (onset, previous, before, p, bar);
        // The maximum covers just the values that still fit, so the best of them gets the full
        // factor 1.9 even near the end of the bar.
        double most = 1e-6;
        for (const auto g : candidates)
            most = std::max (most, (double) probabilities[networkDurationClass (g, p)]);
        for (size_t i = 0; i < candidates.size(); ++i)
            weights[i] *= 1.4 * (double) probabilities[networkDurationClass (candidates[i], p)] / most + 0.5;

        const double s = learnedStyleWeight();
        if (s > 0.0)
            for (size_t i = 0; i < candidates.size(); ++i)
                weights[i] *= 1.4 * s * durationTransitionProbability (previous, candidates[i], p) + 1.0;

        // Takes an extra raw engine output per value, so switching bump on also shifts the later
        // draws.
        if (bump)
            weights[context.engine() % (uint32_t) candidates.size()] += 1.5;

        // At 480 ticks per quarter, values up to 240 gain 1.4, those from 960 drop to 0.6, and
        // those between stay.
        if (shortValues)
            for (size_t i = 0; i < candidates.size(); ++i)
                weights[i] *= candidates[i] <= p / 2 ? 1.4 : candidates[i] < 2 * (int64_t) p ? 1.0 : 0.6;

        // When rounding leaves the walk short, the last candidate is taken; the list is not empty
        // at this point.
        const auto chosen =
            std::min (drawWeighted (weights.data(), weights.size(), context.engine), candidates.size() - 1);
        const int32_t g = candidates[chosen];
        result.push_back (g);
        onset += g;
        if (onset >= bar)
            return result;
        before = previous;
        previous = g;
    }

    // No value fits the remainder, so the last note absorbs it. With quarters alone in a bar of
    // 1680 ticks, 480, 480, 480 leaves 240 and becomes 480, 480, 720. If nothing fitted at all,
    // one note fills the bar.
    if (onset < bar)
    {
        if (result.empty())
            result.push_back (bar - onset);
        else
            result.back() += bar - onset;
    }
    return result;
}
