/*
 * Estimates the key and scale of a melody from how long each pitch class sounds. Notes are summed
 * into twelve bins, which are either correlated with a major and a minor profile to find a tonic
 * or compared with the notes of a scale to find how much fits. A negative melody root means
 * unknown, and melodyTonic then falls back on detection. Only refineModalScale changes the melody
 * it is given.
 */
#include "form/KeyDetection.h"

#include "model/MusicArithmetic.h"

#include <algorithm>
#include <cmath>

namespace
{
PitchClassHistogram weightedHistogram (const NoteList& notes)
{
    PitchClassHistogram h{};
    // A note of length 0 still counts as 1, so a melody with notes never gives an empty histogram.
    for (const auto& n : notes)
        h[(size_t) pc12 (n.pitch)] += std::max (1, n.length);
    return h;
}

std::array<bool, 12> scaleClasses (ScaleType type, int64_t tonic)
{
    std::array<bool, 12> in{};
    for (const auto degree : scaleIntervals (type))
        in[(size_t) pc12 (tonic + degree)] = true;
    return in;
}
} // namespace

const KeyProfile& majorKeyProfile()
{
    static const KeyProfile profile{ 6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88 };
    return profile;
}

const KeyProfile& minorKeyProfile()
{
    static const KeyProfile profile{ 6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17 };
    return profile;
}

// Pearson correlation, from -1 to 1, between the profile and the histogram turned so that the
// tonic comes first: with tonic 7, x[0] is pitch class 7 and x[5] is pitch class 0.
double keyProfileCorrelation (const PitchClassHistogram& histogram, const KeyProfile& profile, int32_t tonic)
{
    std::array<double, 12> x{};
    for (int k = 0; k < 12; ++k)
        x[(size_t) k] = histogram[(size_t) pc12 ((int64_t) tonic + k)];

    double meanX = 0.0, meanY = 0.0;
    for (int k = 0; k < 12; ++k)
    {
        meanX += x[(size_t) k];
        meanY += profile[(size_t) k];
    }
    meanX /= 12.0;
    meanY /= 12.0;

    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (int k = 0; k < 12; ++k)
    {
        const auto dx = x[(size_t) k] - meanX;
        const auto dy = profile[(size_t) k] - meanY;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    // A flat or empty histogram has no variance, and dividing by it would give NaN.
    if (sxx <= 0.0 || syy <= 0.0)
        return 0.0;
    return sxy / std::sqrt (sxx * syy);
}

double melodyKeyCorrelation (const KeyProfile& profile, const PitchClassHistogram& histogram, int32_t tonic)
{
    return keyProfileCorrelation (histogram, profile, pc12 (tonic));
}

int32_t detectKey (const Melody& melody, int32_t statedTonic)
{
    const auto histogram = weightedHistogram (melody.notes);
    // Below any correlation, so the first candidate is always taken.
    double best = -2.0;
    int32_t tonic = 0;
    std::array<double, 12> bestOfTonic{};
    bestOfTonic.fill (-2.0);
    for (int32_t t = 0; t < 12; ++t)
        for (const auto* profile : { &majorKeyProfile(), &minorKeyProfile() })
        {
            const auto r = keyProfileCorrelation (histogram, *profile, t);
            bestOfTonic[(size_t) t] = std::max (bestOfTonic[(size_t) t], r);
            // Strictly greater, so on an exact tie the lower tonic stays.
            if (r > best)
            {
                best = r;
                tonic = t;
            }
        }
    if (melody.notes.empty() || best <= 0.0)
        return tonic;

    // Closeness is judged on a tonic's better mode. Among near ties the stated tonic comes first,
    // then the last note's pitch class, then the best score.
    const auto nearTie = [&] (int32_t t) { return t >= 0 && bestOfTonic[(size_t) t] >= best - keyNearTie; };
    if (statedTonic >= 0 && nearTie (pc12 (statedTonic)))
        return pc12 (statedTonic);
    const Note* last = &melody.notes.front();
    for (const auto& n : melody.notes)
        if (n.start >= last->start)
            last = &n;
    const auto ending = pc12 (last->pitch);
    return nearTie (ending) ? ending : tonic;
}

int32_t melodyTonic (const Melody& melody)
{
    return melody.root >= 0 ? pc12 (melody.root) : detectKey (melody);
}

ScaleType detectScaleType (const Melody& melody)
{
    if (melody.notes.empty())
        return melody.scale;

    // An unknown root counts as pitch class 0 here; no key detection takes place.
    const int64_t root = melody.root >= 0 ? melody.root % 12 : 0;
    PitchClassHistogram bins{};
    double total = 0.0;
    for (const auto& n : melody.notes)
    {
        const auto w = (double) std::max (1, n.length);
        bins[(size_t) pc12 ((int64_t) n.pitch - root)] += w;
        total += w;
    }

    ScaleType bestType = 0;
    double bestShare = -1.0;
    size_t bestDegrees = 99;
    for (ScaleType type = 0; type <= 8; ++type)
    {
        const auto degrees = scaleIntervals (type);
        double inScale = 0.0;
        for (const auto d : degrees)
            inScale += bins[(size_t) d];
        const auto share = total > 0.0 ? inScale / total : 0.0;
        const bool better = share > bestShare + 1e-9;
        // A larger scale easily contains the same notes, so on equal shares the one with fewer
        // degrees wins, and then the lower type number.
        const bool asGoodButSmaller = std::abs (share - bestShare) <= 1e-9 && degrees.size() < bestDegrees;
        if (better || asGoodButSmaller)
        {
            bestType = type;
            bestShare = share;
            bestDegrees = degrees.size();
        }
    }
    return bestType;
}

// Replaces scale types 5 to 8 with scale 0 or 1 on a suitable tonic, choosing only among scales
// whose notes all belong to the mode.
void refineModalScale (Melody& melody)
{
    if (melody.scale < 5 || melody.scale > 8 || melody.notes.empty())
        return;

    const auto base = melodyTonic (melody);
    const auto modeClasses = scaleClasses (melody.scale, base);

    PitchClassHistogram histogram{};
    size_t lastNote = 0;
    for (size_t i = 0; i < melody.notes.size(); ++i)
    {
        const auto& n = melody.notes[i];
        histogram[(size_t) pc12 (n.pitch)] += n.length;
        if (n.start >= melody.notes[lastNote].start)
            lastNote = i;
    }
    const auto& final = melody.notes[lastNote];
    // Comes on top of the note's own length, so a final note of 480 weighs 1440 and pulls the
    // choice towards its pitch.
    histogram[(size_t) pc12 (final.pitch)] += 2.0 * std::max (1, final.length);

    double best = -2.0;
    int32_t bestTonic = -1;
    ScaleType bestScale = 0;
    for (int32_t t = 0; t < 12; ++t)
        for (const ScaleType candidate : { 0, 1 })
        {
            const auto classes = scaleClasses (candidate, t);
            bool inside = true;
            for (int pc = 0; pc < 12; ++pc)
                if (classes[(size_t) pc] && !modeClasses[(size_t) pc])
                    inside = false;
            if (!inside)
                continue;
            const auto& profile = candidate == 0 ? majorKeyProfile() : minorKeyProfile();
            const auto r = melodyKeyCorrelation (profile, histogram, t);
            if (r > best)
            {
                best = r;
                bestTonic = t;
                bestScale = candidate;
            }
        }

    // If no scale 0 or 1 lies wholly inside the mode, root and scale stay as they were.
    if (bestTonic >= 0)
    {
        melody.root = bestTonic;
        melody.scale = bestScale;
    }
}

// Share of sounding length in the scale, for notes starting within the bars. Lengths 480 inside
// and 160 outside give 0.75; a range without sounding notes gives 1.0, meaning nothing contradicts
// the scale.
double phraseScaleFit (const Melody& melody, const NoteList& notes, int32_t barLength, int32_t pieceTonic,
                       int32_t firstBar, int32_t endBar, int32_t keyOffset, int32_t modeChange)
{
    if (notes.empty())
        return 1.0;

    auto type = melody.scale;
    // A negative result means the scale has no parallel, and the piece's own type is kept.
    if (modeChange == 2 && parallelScale (type) >= 0)
        type = parallelScale (type);
    const auto inScale = scaleClasses (type, (int64_t) keyOffset + pieceTonic);

    const auto from = (int64_t) barLength * firstBar;
    const auto to = (int64_t) barLength * endBar;
    double total = 0.0;
    double fitting = 0.0;
    for (const auto& n : notes)
    {
        if (n.start < from || n.start >= to)
            continue;
        // A note counts with its full length even if it sounds past the last bar.
        total += n.length;
        if (inScale[(size_t) pc12 (n.pitch)])
            fitting += n.length;
    }
    return total > 0.0 ? fitting / total : 1.0;
}
