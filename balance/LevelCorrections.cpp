/*
 * Turns the readings of live meters into per-track gain, lead and equaliser corrections, and sends
 * gain and equaliser back to the meters. Readings are first listed, then combined per identified
 * track, and computeBalance stores the result in p.bounce under the state lock. Storing does not
 * send: pushCorrectionsToMeters is a separate step that works from the stored values. Sending goes
 * by the track a slot is assigned to, while measuring goes by the track it identified.
 */
#include "balance/LevelCorrections.h"

#include "balance/libbase/CalibrationTargets.h"
#include "balance/libdsp/LoudnessUnits.h"
#include "balance/TrackEqDesign.h"
#include "balance/TrackLayoutState.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
// Marks a value without a measurement. Test it with std::isfinite, since NaN compares unequal even
// to itself.
const double notMeasured = std::nan ("");

// Guards the indexing of per-track lists with numbers that come from meter readings.
bool isTrack (int track)
{
    return track >= 0 && track < trackCount;
}

double roundedToTenth (double db)
{
    return std::round (db * 10.0) / 10.0;
}

// What the meter's readers accept: finite, and inside the range they clamp to.
double sendable (double value, double low, double high)
{
    // Non-finite values need their own branch, because std::clamp would pass NaN through.
    return std::isfinite (value) ? std::clamp (value, low, high) : 0.0;
}

// Snapshot of the stored corrections, so gains can be worked out for many slots without holding
// the lock.
struct CorrectionCopy
{
    std::vector<double> equilibrio;
    std::vector<TrackEq> eq;
    bool eqOn = true;
};

CorrectionCopy copyCorrections (CantabelProcessor& p)
{
    const StateLock::Scoped lock (p.stateLock);
    CorrectionCopy c{ p.bounce.equilibrio, p.bounce.eq, p.bounce.ecualizar };
    // Just the equaliser list is padded, which lets correctionFor index it unchecked. The level
    // list keeps its length because pushCorrectionsToMeters uses that to decide which tracks have
    // a correction.
    c.eq.resize ((size_t) trackCount);
    return c;
}

// The gain and equaliser a meter standing for the track is sent.
MeterCorrection correctionFor (const CorrectionCopy& c, int track)
{
    const auto& e = c.eq[(size_t) track];
    MeterCorrection m;
    m.eq.highPassHz = sendable (e.highPassHz, 0.0, 2000.0);
    m.eq.bodyHz = sendable (e.bodyHz, 0.0, 20000.0);
    m.eq.bodyDb = sendable (e.bodyDb, -6.0, 6.0);
    m.eq.brillianceHz = sendable (e.brillianceHz, 0.0, 20000.0);
    m.eq.brillianceDb = sendable (e.brillianceDb, -6.0, 6.0);
    m.eq.mudHz = sendable (e.mudHz, 0.0, 2000.0);
    // Mud can be cut by up to 3 dB but not raised, unlike the other two gains.
    m.eq.mudDb = sendable (e.mudDb, -3.0, 0.0);
    m.eqOn = c.eqOn;
    const double level = (size_t) track < c.equilibrio.size() ? c.equilibrio[(size_t) track] : 0.0;
    // The compensation counts just while the equaliser is on: level 2.0 with compensation 0.5
    // sends 1.5 dB, and with the equaliser off 2.0 dB.
    const double compensation = c.eqOn ? e.gainCompensationDb : 0.0;
    // A non-finite compensation is dropped by itself; left in the sum, it would make sendable turn
    // the whole gain into 0.
    m.gainDb = sendable (level - (std::isfinite (compensation) ? compensation : 0.0), -24.0, 24.0);
    return m;
}
} // namespace

std::vector<LiveMeter> listLiveMeters (const SharedMeterBlock* block)
{
    std::vector<LiveMeter> meters;
    if (block == nullptr)
        return meters;
    // One time for the whole loop, so the slots are judged live against the same moment.
    const uint32_t now = nowMillis();
    for (int s = 0; s < meterSlotCount; ++s)
    {
        if (!isSlotLive (*block, s, now))
            continue;
        LiveMeter m;
        m.slot = s;
        m.reading = readMeterSlot (block->slots[(size_t) s]);
        if (m.reading.spectrumValid)
            m.bandLevels.assign (m.reading.spectrumDb.begin(), m.reading.spectrumDb.end());
        meters.push_back (std::move (m));
    }
    return meters;
}

// Averages power, not decibels: meters at -20 and -23 give about -21.2, where a plain mean would
// give -21.5.
std::vector<double> measuredTrackLevels (const std::vector<LiveMeter>& meters)
{
    std::vector<double> sum ((size_t) trackCount, 0.0);
    std::vector<int> count ((size_t) trackCount, 0);
    for (const auto& m : meters)
    {
        const int t = m.reading.identifiedTrack;
        const double level = m.reading.calibrationLufs;
        // Written as a negated comparison so that NaN is rejected too; level <= -200.0 would let
        // it in.
        if (!isTrack (t) || !(level > -200.0))
            continue;
        // Adding 0.691 undoes the constant offset of the LUFS formula, leaving plain power to be
        // averaged.
        sum[(size_t) t] += std::pow (10.0, (level + 0.691) / 10.0);
        ++count[(size_t) t];
    }
    std::vector<double> levels ((size_t) trackCount, notMeasured);
    for (size_t t = 0; t < levels.size(); ++t)
        if (count[t] > 0)
            levels[t] = powerToLufs (sum[t] / count[t]);
    return levels;
}

// Works from the median so that one stray attack cannot set the reference. Attacks of 40, 55, 90
// and 1500 ms have the median 90; 1500 is dropped, 40 is the fastest, and the leads are 0, 15 and
// 50.
std::vector<double> measuredNoteLeads (const std::vector<LiveMeter>& meters)
{
    std::vector<std::pair<int, double>> attacks;
    for (const auto& m : meters)
        if (m.reading.attackValid && isTrack (m.reading.identifiedTrack))
            attacks.emplace_back (m.reading.identifiedTrack, m.reading.attackMs);
    std::vector<double> leads ((size_t) trackCount, notMeasured);
    if (attacks.empty())
        return leads;
    std::vector<double> times;
    for (const auto& a : attacks)
        times.push_back (a.second);
    std::sort (times.begin(), times.end());
    // With an even count this is the upper of the two middle values.
    const double median = times[times.size() / 2];
    double fastest = median;
    for (const double x : times)
        if (std::abs (x - median) < 1000.0)
            fastest = std::min (fastest, x);
    // Two meters on the same track are not averaged: the later one in the list overwrites the
    // earlier.
    for (const auto& [track, x] : attacks)
        if (std::abs (x - median) < 1000.0)
            leads[(size_t) track] = std::round (x - fastest);
    return leads;
}

std::vector<std::vector<double>> meterBandSpectra (const std::vector<LiveMeter>& meters)
{
    std::vector<std::vector<double>> sums ((size_t) trackCount);
    std::vector<int> count ((size_t) trackCount, 0);
    for (const auto& m : meters)
    {
        const int t = m.reading.identifiedTrack;
        if (!isTrack (t) || m.bandLevels.size() != (size_t) calibrationBandCount)
            continue;
        auto& s = sums[(size_t) t];
        // Allocates on the track's first meter and changes nothing afterwards, so an empty list
        // keeps meaning that no spectrum was measured.
        s.resize ((size_t) calibrationBandCount, 0.0);
        for (size_t b = 0; b < s.size(); ++b)
            s[b] += std::pow (10.0, m.bandLevels[b] / 10.0);
        ++count[(size_t) t];
    }
    for (size_t t = 0; t < sums.size(); ++t)
        for (auto& band : sums[t])
            band = 10.0 * std::log10 (std::max (band / count[t], 1e-20));
    return sums;
}

int computeBalance (CantabelProcessor& p)
{
    return computeBalance (p, openSharedMeterBlock());
}

// Copies the settings under a short lock, calculates without it, then locks again to store the
// results.
int computeBalance (CantabelProcessor& p, const SharedMeterBlock* block)
{
    const auto meters = listLiveMeters (block);
    const auto levels = measuredTrackLevels (meters);
    const auto leads = measuredNoteLeads (meters);
    const int measured =
        (int) std::count_if (levels.begin(), levels.end(), [] (double v) { return std::isfinite (v); });
    if (measured == 0)
        return 0;

    FamilyTrims trims;
    NoteRangeOverrides ranges;
    {
        const StateLock::Scoped lock (p.stateLock);
        trims = p.bounce.ajusteFamilias;
        ranges = p.bounce.rangos;
    }
    const auto corrections = computeCorrections (levels, trims);
    const auto spectra = meterBandSpectra (meters);
    const auto eq = computeTrackEq (spectra, p.copyPercussionMap(), ranges);

    const StateLock::Scoped lock (p.stateLock);
    // Taken inside the same lock and before the first change, so undo returns to exactly the
    // values replaced here.
    p.pushUndoSnapshot (trString ("equilibrio"), false);
    auto& b = p.bounce;
    b.corregidaConMezcla = false;
    if (b.equilibrio.size() < (size_t) trackCount)
        b.equilibrio.resize ((size_t) trackCount, 0.0);
    // Tracks without a measurement keep their earlier correction, which allows calibrating in
    // several passes.
    for (size_t t = 0; t < levels.size(); ++t)
        if (std::isfinite (levels[t]))
            b.equilibrio[t] = roundedToTenth (corrections[t]);
    if (b.retrasos.size() < (size_t) trackCount)
        b.retrasos.resize ((size_t) trackCount, notMeasured);
    for (size_t t = 0; t < leads.size(); ++t)
        if (std::isfinite (leads[t]))
            b.retrasos[t] = std::clamp (leads[t], 0.0, 250.0);
    if (b.eq.size() < (size_t) trackCount)
        b.eq.resize ((size_t) trackCount);
    for (size_t t = 0; t < (size_t) trackCount; ++t)
    {
        auto& e = b.eq[t];
        // The high-pass is replaced for every track, even one without a spectrum. The other values
        // written below need a spectrum, and the mud settings are left as they are.
        e.highPassHz = eq[t].highPassHz;
        if (spectra[t].empty())
            continue;
        e.bodyHz = eq[t].bodyHz;
        e.bodyDb = eq[t].bodyDb;
        e.brillianceHz = eq[t].brillianceHz;
        e.brillianceDb = eq[t].brillianceDb;
        e.gainCompensationDb = eq[t].gainCompensationDb;
    }
    return measured;
}

int pushCorrectionsToMeters (CantabelProcessor& p)
{
    return pushCorrectionsToMeters (p, openSharedMeterBlock());
}

// Writes to live slots whose assigned track lies within the stored levels; a project with an empty
// level list therefore writes to none.
int pushCorrectionsToMeters (CantabelProcessor& p, SharedMeterBlock* block)
{
    if (block == nullptr)
        return 0;
    const auto c = copyCorrections (p);
    const uint32_t now = nowMillis();
    int written = 0;
    for (int s = 0; s < meterSlotCount; ++s)
    {
        if (!isSlotLive (*block, s, now))
            continue;
        auto& slot = block->slots[(size_t) s];
        const int track = checkedTrack (sharedLoad (slot.track));
        if (track < 0 || (size_t) track >= c.equilibrio.size())
            continue;
        writeMeterCorrection (slot, correctionFor (c, track));
        ++written;
    }
    return written;
}

double meterCorrectionForTrack (CantabelProcessor& p, int track)
{
    return meterCorrectionForTrack (p, openSharedMeterBlock(), track);
}

// Calculates the gain from the project's present corrections instead of reading it back from the
// slot. It takes the state lock through copyCorrections, once a matching meter is found.
double meterCorrectionForTrack (CantabelProcessor& p, const SharedMeterBlock* block, int track)
{
    if (block == nullptr || !isTrack (track))
        return notMeasured;
    const uint32_t now = nowMillis();
    for (int s = 0; s < meterSlotCount; ++s)
        if (isSlotLive (*block, s, now) && checkedTrack (sharedLoad (block->slots[(size_t) s].track)) == track)
            return correctionFor (copyCorrections (p), track).gainDb;
    return notMeasured;
}

juce::StringArray unmeasuredTrackNames (CantabelProcessor& p)
{
    return unmeasuredTrackNames (p, openSharedMeterBlock());
}

// Reads the meters again, so the names can differ from a meter list the caller took earlier.
juce::StringArray unmeasuredTrackNames (CantabelProcessor& p, const SharedMeterBlock* block)
{
    const auto layout = currentTrackLayout (p);
    const auto levels = measuredTrackLevels (listLiveMeters (block));
    juce::StringArray names;
    const int count = countActiveTracks (layout);
    for (int k = 0; k < count; ++k)
    {
        const int track = nthActiveTrack (layout, k);
        if (!std::isfinite (levels[(size_t) track]))
            names.add (trackDisplayName (track, layout.split));
    }
    return names;
}
