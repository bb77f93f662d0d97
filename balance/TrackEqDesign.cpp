/*
 * Designs each track's equaliser by comparing how its level changes above the fundamental with the
 * median of its family and variant. computeTrackEq runs in three passes: high-pass and level
 * profile, then body and brilliance against the group, then the loudness change those filters
 * cause. The order matters, since the second pass needs every profile and the third needs the
 * finished filters. eqLoudnessChange models the filters on third-octave bands.
 */
#include "balance/TrackEqDesign.h"

#include "export/libdsp/PartFamilies.h"
#include "model/libbase/PartCatalogue.h"
#include "model/PartNoteRange.h"
#include "balance/libdsp/Biquad.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace
{
constexpr int bandCount = 31;
constexpr double modelRate = 96000.0;
constexpr int harmonics = 4;

// Bands are a third of an octave apart with band 17 at 1000 Hz, so band 0 lies near 19.7 Hz and
// band 30 near 20159 Hz.
double bandCentre (int band)
{
    return 1000.0 * std::pow (2.0, (band - 17) / 3.0);
}

double noteHz (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

// The spectrum's level at a frequency, linear between band centres.
double levelAt (const std::vector<double>& bands, double frequency)
{
    // The inverse of bandCentre: 1000 Hz gives 17, and 1122 Hz gives about 17.5, halfway between
    // bands 17 and 18.
    const double x = 3.0 * std::log2 (frequency / 1000.0) + 17.0;
    const double below = std::floor (x);
    // Written as a negation so that NaN also ends here and is not cast to an index.
    if (!(below >= 0.0))
        return bands.front();
    if (below >= bandCount - 1)
        return bands.back();
    const auto k = (size_t) below;
    return bands[k] + (x - below) * (bands[k + 1] - bands[k]);
}

// Needs at least one value. It takes a copy because sorting would disturb the caller's order.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Limits to -4..+4 dB, then rounds to half decibels: 2.3 becomes 4.6, rounds to 5 and returns 2.5.
double halfDbSteps (double db)
{
    return std::round (std::clamp (db, -4.0, 4.0) * 2.0) / 2.0;
}

struct Profile
{
    bool valid = false;
    double f0 = 0.0;
    // Levels one to four octaves above f0, each relative to the level at f0, so the track's
    // overall loudness cancels out.
    std::array<double, harmonics> rise{};
};
} // namespace

// Evaluates the transfer function on the unit circle, taking the leading denominator coefficient
// as 1. The floor under the denominator prevents a division by zero.
double biquadPowerResponse (const Biquad& f, double sampleRate, double frequency)
{
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    const auto z1 = std::polar (1.0, -w);
    const auto z2 = z1 * z1;
    const double num = std::norm (f.b0 + f.b1 * z1 + f.b2 * z2);
    const double den = std::norm (1.0 + f.a1 * z1 + f.a2 * z2);
    return num / std::max (den, 1e-30);
}

double eqLoudnessChange (const TrackEq& eq, const std::vector<double>& bandsDb)
{
    if ((int) bandsDb.size() != bandCount)
        return 0.0;
    Biquad highPass, body, brilliance, shelf, weightingHighPass;
    if (eq.highPassHz > 0.0)
        designHighPass (highPass, modelRate, eq.highPassHz, 1.0 / std::sqrt (2.0));
    if (eq.bodyDb != 0.0 && eq.bodyHz > 0.0)
        designPeaking (body, modelRate, eq.bodyHz, 1.0, eq.bodyDb);
    if (eq.brillianceDb != 0.0 && eq.brillianceHz > 0.0)
        designHighShelf (brilliance, modelRate, eq.brillianceHz, eq.brillianceDb);
    // These two filters weight each band before summing, so the result is a change in weighted
    // power. The high-pass corner works out at about 38.1 Hz.
    designHighShelf (shelf, modelRate, 1681.97, 4.0);
    designHighPass (weightingHighPass, modelRate, 0.00249625716266489 * modelRate / (2.0 * std::numbers::pi), 0.5);

    double total = 0.0, filtered = 0.0;
    for (int k = 0; k < bandCount; ++k)
    {
        const double g = bandCentre (k);
        // Leaves the top band, near 20159 Hz, out of both sums.
        if (g > 20000.0)
            continue;
        const double w = std::pow (10.0, bandsDb[(size_t) k] / 10.0) * biquadPowerResponse (shelf, modelRate, g) *
                         biquadPowerResponse (weightingHighPass, modelRate, g);
        total += w;
        filtered += w * biquadPowerResponse (highPass, modelRate, g) * biquadPowerResponse (body, modelRate, g) *
                    biquadPowerResponse (brilliance, modelRate, g);
    }
    // Guards the logarithm and the division against a silent spectrum, and against NaN, which
    // fails both comparisons.
    if (!(total > 1e-30 && filtered > 1e-30))
        return 0.0;
    // One factor of 10 makes decibels and the other rounds to tenths: a power ratio of 0.8 is
    // -0.969 dB and returns -1.0.
    return std::round (10.0 * 10.0 * std::log10 (filtered / total)) / 10.0;
}

std::vector<TrackEq> computeTrackEq (const std::vector<std::vector<double>>& spectra, const PercussionMap& map,
                                     const NoteRangeOverrides& ranges)
{
    std::vector<TrackEq> eq ((size_t) trackCount);
    std::vector<Profile> profiles ((size_t) trackCount);
    for (int t = 0; t < trackCount; ++t)
    {
        const int part = t % partCount;
        // These tracks keep a high-pass of 0, which eqLoudnessChange takes as no filter.
        if (isPercussionPart (part) || part == melodyGuidePart)
            continue;
        const auto setting =
            (size_t) part < ranges.size() ? ranges[(size_t) part] : std::pair<int32_t, int32_t>{ -1, -1 };
        const auto [first, second] = partNoteRange (part, setting);
        // The range may come in either order, so the lower note counts. Note 48 is 130.8 Hz and
        // gives a corner near 91.6 Hz; the corner does not go below 20 Hz.
        eq[(size_t) t].highPassHz = std::max (20.0, 0.7 * noteHz (std::min (first, second)));

        const auto* bands = (size_t) t < spectra.size() ? &spectra[(size_t) t] : nullptr;
        if (bands == nullptr || (int) bands->size() != bandCount || partFamily (part) < 0)
            continue;
        auto& profile = profiles[(size_t) t];
        profile.valid = true;
        profile.f0 = noteHz (calibrationPitch (part, map, ranges));
        const double fundamental = levelAt (*bands, profile.f0);
        for (int j = 1; j <= harmonics; ++j)
            profile.rise[(size_t) j - 1] = levelAt (*bands, std::pow (2.0, j) * profile.f0) - fundamental;
    }

    for (int t = 0; t < trackCount; ++t)
    {
        const auto& profile = profiles[(size_t) t];
        if (!profile.valid)
            continue;
        const int family = partFamily (t % partCount);
        const int variant = t / partCount;
        std::array<std::vector<double>, harmonics> group;
        for (int o = 0; o < trackCount; ++o)
            if (profiles[(size_t) o].valid && o / partCount == variant && partFamily (o % partCount) == family)
                for (int j = 0; j < harmonics; ++j)
                    group[(size_t) j].push_back (profiles[(size_t) o].rise[(size_t) j]);
        // The group includes the track itself, so a single member has nothing to be compared with
        // and keeps body and brilliance at 0.
        if (group[0].size() < 2)
            continue;
        std::array<double, harmonics> m{};
        // Octaves at or above 16000 Hz count as no deviation. With f0 at 1046.5 Hz the fourth
        // octave is 16744 Hz, so m[3] is 0.
        for (int j = 0; j < harmonics; ++j)
            m[(size_t) j] = std::pow (2.0, j + 1) * profile.f0 >= 16000.0
                                ? 0.0
                                : profile.rise[(size_t) j] - median (group[(size_t) j]);
        auto& e = eq[(size_t) t];
        // Half the sum is the mean deviation, and the sign turns it into a correction: m[0] = 3
        // and m[1] = 2 give a body of -2.5 dB.
        e.bodyDb = halfDbSteps (-(m[0] + m[1]) / 2.0);
        e.brillianceDb = halfDbSteps (-(m[2] + m[3]) / 2.0);
        // Three times f0 lies between the octaves at 2 and 4 times f0 that set the body gain, as
        // ten times f0 lies between those at 8 and 16 for brilliance.
        e.bodyHz = std::clamp (3.0 * profile.f0, 150.0, 3000.0);
        e.brillianceHz = std::clamp (10.0 * profile.f0, 2000.0, 12000.0);
    }

    // Runs last because it measures the finished filters. Mud cuts are not part of this figure.
    for (int t = 0; t < trackCount && (size_t) t < spectra.size(); ++t)
        if (!spectra[(size_t) t].empty())
            eq[(size_t) t].gainCompensationDb = eqLoudnessChange (eq[(size_t) t], spectra[(size_t) t]);
    return eq;
}
