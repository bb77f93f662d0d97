/*
 * Compares levels measured in the mix with the targets and turns the differences into new track
 * gains. A measurement belongs to the gain in force when it was taken, so mixDeviations first
 * shifts it by the gain change since then. applyBalance subtracts the deviations from the stored
 * levels and then pushes the result to the meters.
 */
#include "balance/MixTuning.h"

#include "balance/libbase/CalibrationTargets.h"
#include "balance/LevelCorrections.h"
#include "balance/libbase/MeterBlockAccess.h"
#include "model/libbase/PartCatalogue.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

#include <algorithm>
#include <cmath>

// The lists have trackCount entries even without a block. A track counts once its LUFS value is
// valid; its phons and gain may still be NaN.
MixMeasurements readMixMeasurements (const SharedMeterBlock* block)
{
    const double none = std::nan ("");
    MixMeasurements m;
    m.lufs.assign ((size_t) trackCount, none);
    m.phons.assign ((size_t) trackCount, none);
    m.gainAtMeasurementDb.assign ((size_t) trackCount, none);
    if (block == nullptr)
        return m;
    m.analyserLive = isAnalysisLive (*block, nowMillis());
    for (int t = 0; t < trackCount; ++t)
    {
        const auto r = readTrackMixMeasurement (*block, t);
        if (!r.lufsValid)
            continue;
        m.lufs[(size_t) t] = r.lufs;
        if (r.phonsValid)
            m.phons[(size_t) t] = r.phons;
        if (r.gainValid)
            m.gainAtMeasurementDb[(size_t) t] = r.gainAtMeasurementDb;
        ++m.count;
    }
    return m;
}

MixMeasurements readMixMeasurements()
{
    return readMixMeasurements (openSharedMeterBlock());
}

std::vector<double> mixDeviations (CantabelProcessor& p, const SharedMeterBlock* block, std::vector<bool>* flags)
{
    const auto m = readMixMeasurements (block);
    int metric = 0;
    FamilyTrims trims;
    {
        const StateLock::Scoped lock (p.stateLock);
        metric = p.bounce.metricaMezcla;
        trims = p.bounce.ajusteFamilias;
    }
    // Metric 1 selects LUFS, other values select phons.
    auto values = metric == 1 ? m.lufs : m.phons;
    if (flags != nullptr)
        flags->assign (values.size(), false);
    for (size_t t = 0; t < values.size(); ++t)
    {
        const double gainThen = m.gainAtMeasurementDb[t];
        if (!std::isfinite (values[t]) || !std::isfinite (gainThen))
            continue;
        const double gainNow = meterCorrectionForTrack (p, block, (int) t);
        if (!std::isfinite (gainNow))
            continue;
        // A track measured at gain 1.0 and now set to 3.0 is taken as 2 dB louder, so applying
        // twice without a new measurement does not correct the same deviation twice.
        values[t] += gainNow - gainThen;
        if (flags != nullptr)
            (*flags)[t] = true;
    }
    return computeDeviations (values, trims);
}

std::vector<double> mixDeviations (CantabelProcessor& p, std::vector<bool>* flags)
{
    return mixDeviations (p, openSharedMeterBlock(), flags);
}

// Returns the number of tracks with a usable deviation, -1 when deviations exist but none has both
// gains known, and 0 when there are none.
int applyBalance (CantabelProcessor& p, SharedMeterBlock* block)
{
    std::vector<bool> flags;
    const auto devs = mixDeviations (p, block, &flags);
    int n = 0;
    bool anyFinite = false;
    for (size_t t = 0; t < devs.size(); ++t)
    {
        anyFinite = anyFinite || std::isfinite (devs[t]);
        if (std::isfinite (devs[t]) && flags[t])
            ++n;
    }
    if (n == 0)
        return anyFinite ? -1 : 0;

    {
        const StateLock::Scoped lock (p.stateLock);
        auto updated = p.bounce.equilibrio;
        if (updated.size() < (size_t) trackCount)
            updated.resize ((size_t) trackCount, 0.0);
        for (size_t t = 0; t < devs.size(); ++t)
            if (std::isfinite (devs[t]) && flags[t])
                updated[t] = std::clamp (std::round ((updated[t] - devs[t]) * 10.0) / 10.0, -24.0, 24.0);
        // Rounding can leave the levels as they were, and then no undo step is added.
        if (updated != p.bounce.equilibrio)
        {
            p.pushUndoSnapshot (trString ("equilibrio"), false);
            p.bounce.equilibrio = std::move (updated);
            p.bounce.corregidaConMezcla = true;
        }
    }
    // Runs after the lock is released and even when nothing changed, so the meters receive the
    // stored values either way.
    pushCorrectionsToMeters (p, block);
    return n;
}

int applyBalance (CantabelProcessor& p)
{
    return applyBalance (p, openSharedMeterBlock());
}
