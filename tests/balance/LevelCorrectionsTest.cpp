/*
 * Follows the corrections from meter readings to the values written back to each meter. The first
 * tests feed readings and spectra made in memory to the averaging and equaliser functions. The
 * peer tests use a real shared block: child processes claim slots, write raw words and keep
 * beating, then computeBalance stores its result in the processor and pushCorrectionsToMeters
 * writes it to the slots. The balance must be computed before the push, which sends what the
 * processor holds.
 */
#include "balance/LevelCorrections.h"
#include "balance/libdsp/Biquad.h"
#include "balance/TrackEqDesign.h"
#include "model/libbase/PartCatalogue.h"
#include "model/PartNoteRange.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

#include "MeterPeerProcess.h"
#include "TestBlockName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

using cantabel::test::MeterPeerProcess;
using cantabel::test::slotOf;
using cantabel::test::slotOffset;
using cantabel::test::TestBlockName;

namespace
{
// The defaults describe a meter without readings: -1000 is below the -200 limit for a level, and a
// negative attack is marked as not valid.
LiveMeter meterOn (int track, float lufs = -1000.0f, float attackMs = -1.0f)
{
    LiveMeter m;
    m.reading.track = track;
    m.reading.identifiedTrack = track;
    m.reading.calibrationLufs = lufs;
    m.reading.attackValid = attackMs >= 0.0f;
    m.reading.attackMs = attackMs;
    return m;
}

// Equal temperament with note 69 at 440 Hz, so note 21 is 27.5 Hz.
double noteHz (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

// A spectrum falling 6 dB per band, then raised by `lift` dB around 2 f0 and 4 f0.
std::vector<double> spectrumWithLift (double f0, double lift)
{
    std::vector<double> bands (31);
    for (int k = 0; k < 31; ++k)
    {
        // Bands are a third of an octave apart with band 17 at 1000 Hz. Each is 2 dB below the one
        // before it, which makes 6 dB per octave.
        const double centre = 1000.0 * std::pow (2.0, (k - 17) / 3.0);
        bands[(size_t) k] = -20.0 - 2.0 * k;
        // The limits 1.5 and 6 times f0 take in the bands around the second and fourth harmonics
        // and leave the fundamental as it is.
        if (centre > 1.5 * f0 && centre < 6.0 * f0)
            bands[(size_t) k] += lift;
    }
    return bands;
}

struct Correction
{
    unsigned counter = 0;
    double gain = 0.0, highPass = 0.0, mud = 0.0;
    // Neither 0 nor 1, so a reply that ends early is not mistaken for a switch that is off.
    int eqOn = -1;
};

Correction readCorrection (MeterPeerProcess& peer, int slot)
{
    // The peer reads the slot from its own process, so this shows what a meter would see. The
    // fields must be read in the order in which the peer prints them.
    std::istringstream in (peer.send ("readcorr " + std::to_string (slot)));
    Correction c;
    in >> c.counter >> c.gain >> c.highPass >> c.mud >> c.eqOn;
    return c;
}
} // namespace

TEST (CalibrationReadings, LevelsAverageAsEnergiesAndLeadsSkipOutliers)
{
    const auto levels = measuredTrackLevels ({ meterOn (11, -20.0f), meterOn (11, -26.0f), meterOn (12, -300.0f),
                                               meterOn (-1, -10.0f), meterOn (13, -18.0f) });
    // The mean of 0.01 and 0.00251 is 0.00626, or -22.04 dB. A plain mean of the decibels would
    // give -23.
    EXPECT_NEAR (std::round (levels[11] * 10.0) / 10.0, -22.0, 1e-9);
    EXPECT_TRUE (std::isnan (levels[12])); // at or below -200: no reading
    EXPECT_NEAR (levels[13], -18.0, 1e-9);
    // Only tracks 11 and 13 remain: the reading on track -1 belongs to no track and must not land
    // in the vector.
    EXPECT_EQ (std::count_if (levels.begin(), levels.end(), [] (double v) { return std::isfinite (v); }), 2);

    const auto leads =
        measuredNoteLeads ({ meterOn (0, -20.0f, 40.0f), meterOn (1, -20.0f, 55.0f), meterOn (2, -20.0f, 60.0f),
                             meterOn (3, -20.0f, 1900.0f), meterOn (4, -20.0f) });
    // A lead is the attack time less the shortest one: 40, 55 and 60 ms give 0, 15 and 20. The
    // 1900 ms outlier gets no lead.
    EXPECT_EQ (leads[0], 0.0);
    EXPECT_EQ (leads[1], 15.0);
    EXPECT_EQ (leads[2], 20.0);
    EXPECT_TRUE (std::isnan (leads[3]));
    EXPECT_TRUE (std::isnan (leads[4]));
    // Without meters the result still has an entry per track, filled with NaN.
    EXPECT_TRUE (std::isnan (measuredNoteLeads ({})[0]));

    auto a = meterOn (5), b = meterOn (5), c = meterOn (6);
    a.bandLevels.assign (31, -20.0);
    b.bandLevels.assign (31, -30.0);
    c.bandLevels.assign (30, -30.0); // not a spectrum
    const auto spectra = meterBandSpectra ({ a, b, c });
    ASSERT_EQ (spectra[5].size(), 31u);
    // Bands are averaged as powers too: -20 and -30 dB are 0.01 and 0.001. A list of 30 bands is
    // left out because a spectrum has 31.
    EXPECT_NEAR (spectra[5][0], 10.0 * std::log10 ((0.01 + 0.001) / 2.0), 1e-9);
    EXPECT_TRUE (spectra[6].empty());
}

TEST (CalibrationEq, HighShelfMatchesItsAnalyticResponse)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const double gain : { 6.0, -4.0 })
        {
            SCOPED_TRACE (rate);
            Biquad shelf;
            designHighShelf (shelf, rate, 3000.0, gain);
            const auto db = [&] (double f) { return 10.0 * std::log10 (biquadPowerResponse (shelf, rate, f)); };
            // A high shelf leaves 0 Hz untouched, reaches its full gain at half the sample rate
            // and has half of it, in dB, at the corner: 3 dB at 3000 Hz for a gain of 6.
            EXPECT_NEAR (db (0.0), 0.0, 1e-9);
            EXPECT_NEAR (db (rate / 2.0), gain, 1e-6);
            EXPECT_NEAR (db (3000.0), gain / 2.0, 1e-9);
        }
}

TEST (CalibrationEq, BodyAndBrillianceAgainstTheFamily)
{
    const auto map = defaultPercussionMap();
    const NoteRangeOverrides none ((size_t) partCount, { -1, -1 });
    // One spectrum per track, and an empty one means not measured. Only the four string parts are
    // filled in at first.
    std::vector<std::vector<double>> spectra ((size_t) trackCount);
    // Strings: violins I and II, violas, cellos; the violas stand out.
    const auto f0Of = [&] (int part) { return noteHz (calibrationPitch (part, map, none)); };
    for (const int part : { 11, 12, 14 })
        spectra[(size_t) part] = spectrumWithLift (f0Of (part), 0.0);
    spectra[13] = spectrumWithLift (f0Of (13), 3.0);
    auto eq = computeTrackEq (spectra, map, none);
    // The violas stand 3 dB above the other strings around their harmonics and get the same amount
    // as a cut. The violins, which fit their family, get none.
    EXPECT_DOUBLE_EQ (eq[13].bodyDb, -3.0);
    // The filters follow the pitch, at 3 and 10 times f0, but stay inside fixed ranges for very
    // low or high parts.
    EXPECT_DOUBLE_EQ (eq[13].bodyHz, std::clamp (3.0 * f0Of (13), 150.0, 3000.0));
    EXPECT_DOUBLE_EQ (eq[13].brillianceHz, std::clamp (10.0 * f0Of (13), 2000.0, 12000.0));
    EXPECT_DOUBLE_EQ (eq[11].bodyDb, 0.0);
    EXPECT_NE (eq[13].gainCompensationDb, 0.0);
    // The compensation is the loudness change that the equaliser causes on this very spectrum, so
    // that a later gain can take it out again.
    EXPECT_DOUBLE_EQ (eq[13].gainCompensationDb, eqLoudnessChange (eq[13], spectra[13]));

    spectra[13] = spectrumWithLift (f0Of (13), 5.0);
    eq = computeTrackEq (spectra, map, none);
    EXPECT_DOUBLE_EQ (eq[13].bodyDb, -4.0); // the limit

    // Alone in its family and variant: no body or brilliance.
    spectra[45 + 13] = spectrumWithLift (f0Of (13), 5.0);
    eq = computeTrackEq (spectra, map, none);
    EXPECT_DOUBLE_EQ (eq[45 + 13].bodyDb, 0.0);
    EXPECT_DOUBLE_EQ (eq[45 + 13].brillianceDb, 0.0);

    // High-pass from the lowest note: A0 gives the 20 Hz floor; none for percussion and the guide.
    auto ranges = none;
    // Note 21 is 27.5 Hz, and 0.7 times that is 19.25 Hz, below the floor.
    ranges[9] = { 21, 108 };
    // The high-pass needs only the note range, so it is set even without any spectrum.
    eq = computeTrackEq ({}, map, ranges);
    EXPECT_DOUBLE_EQ (eq[9].highPassHz, 20.0);
    const auto violin = partNoteRange (11, { -1, -1 });
    EXPECT_DOUBLE_EQ (eq[11].highPassHz, std::max (20.0, 0.7 * noteHz (violin.first)));
    EXPECT_DOUBLE_EQ (eq[24].highPassHz, 0.0);
    EXPECT_DOUBLE_EQ (eq[16].highPassHz, 0.0);
    EXPECT_DOUBLE_EQ (eq[11].gainCompensationDb, 0.0); // no spectrum

    // A piccolo's 16th harmonic lies above 16 kHz and adds nothing.
    EXPECT_GT (f0Of (19), 1000.0);
    // An equaliser with nothing set changes no loudness, and a spectrum without its 31 bands
    // counts as no spectrum and gives 0.
    EXPECT_EQ (eqLoudnessChange (TrackEq{}, spectra[11]), 0.0);
    EXPECT_EQ (eqLoudnessChange (TrackEq{ 200.0 }, std::vector<double> (30, -20.0)), 0.0);
}

// Three track meters as separate processes, a group meter, a broken one.
TEST (CalibrationPeers, ComputeBalanceAndSendToEveryLiveMeter)
{
    TestBlockName name;
    auto mapping = MeterBlockMapping::open (name.name);
    ASSERT_NE (mapping.block(), nullptr);
    auto* block = mapping.block();

    struct Peer
    {
        int track;
        const char* lufs;
        const char* attack;
    };
    // The last two rows carry good readings but no valid track: 140 is past the last track, 134,
    // and -1 is none. They must neither count in the balance nor receive a correction.
    const Peer peers[] = {
        { 11, "-20", "40" }, { 12, "-26", "55" }, { 4, "-23", "60" }, { 140, "-20", "50" }, { -1, "-20", "50" }
    };
    std::vector<std::unique_ptr<MeterPeerProcess>> processes;
    std::vector<int> slots;
    for (const auto& peer : peers)
    {
        auto process = std::make_unique<MeterPeerProcess> (name.name);
        ASSERT_TRUE (process->hasBlock());
        const int slot = slotOf (process->send ("claim"));
        ASSERT_GE (slot, 0);
        // Writes one word of the claimed slot by its offset, so the word numbers used below must
        // match the layout of the shared slot.
        const auto set = [&] (int word, const std::string& type, const std::string& value)
        { ASSERT_EQ (process->send ("set " + slotOffset (slot, word) + " " + type + " " + value), "ok"); };
        set (2, "i", std::to_string (peer.track));
        set (3, "i", std::to_string (peer.track));
        set (5, "f", peer.lufs);
        // The 31 bands take the words 10 to 40.
        for (int band = 0; band < 31; ++band)
            set (10 + band, "f", std::to_string (-20 - 2 * band));
        set (41, "i", "1");
        set (58, "f", peer.attack);
        set (59, "i", "1");
        // Sent last, so the peer starts beating only when its slot is filled.
        ASSERT_EQ (process->send ("beatevery 100"), "ok");
        // slots and processes keep the order of peers: index i means the same meter in all three,
        // and the loops below rely on it.
        slots.push_back (slot);
        processes.push_back (std::move (process));
    }
    // A meter on track 13 writing NaN levels, spectra and attacks.
    auto broken = std::make_unique<MeterPeerProcess> (name.name);
    const int brokenSlot = slotOf (broken->send ("claim"));
    ASSERT_GE (brokenSlot, 0);
    const auto setBroken = [&] (int word, const std::string& typeAndValue)
    { ASSERT_EQ (broken->send ("set " + slotOffset (brokenSlot, word) + " " + typeAndValue), "ok"); };
    setBroken (2, "i 13");
    setBroken (3, "i 13");
    setBroken (5, "f nan");
    for (int band = 0; band < 31; ++band)
        setBroken (10 + band, "f nan");
    setBroken (41, "i 1");
    setBroken (58, "f nan");
    setBroken (59, "i 1");
    ASSERT_EQ (broken->send ("beatevery 100"), "ok");

    CantabelProcessor p;
    // Tracks 11, 12 and 4 count. The broken meter's track 13 has no usable level.
    EXPECT_EQ (computeBalance (p, block), 3);
    {
        const StateLock::Scoped lock (p.stateLock);
        ASSERT_EQ (p.bounce.equilibrio.size(), (size_t) trackCount);
        // Without an attack the delay stays non-finite, whereas the balance of an unmeasured track
        // is 0 and so can be sent as it is.
        EXPECT_FALSE (std::isfinite (p.bounce.retrasos[13]));
        EXPECT_EQ (p.bounce.retrasos[11], 0.0);
        EXPECT_EQ (p.bounce.retrasos[12], 15.0);
        EXPECT_EQ (p.bounce.retrasos[4], 20.0);
        EXPECT_EQ (p.bounce.equilibrio[13], 0.0);
        for (const int t : { 4, 11, 12 })
        {
            EXPECT_NE (p.bounce.eq[(size_t) t].highPassHz, 0.0);
            EXPECT_TRUE (std::isfinite (p.bounce.eq[(size_t) t].gainCompensationDb));
        }
        // Violins I at -20 and II at -26 against 0 dB targets, horn at -23 against -2: median -21.
        EXPECT_DOUBLE_EQ (p.bounce.equilibrio[11], -1.0);
        EXPECT_DOUBLE_EQ (p.bounce.equilibrio[12], 5.0);
        EXPECT_DOUBLE_EQ (p.bounce.equilibrio[4], 0.0);
        EXPECT_EQ (p.lastUndoDescription(), trString ("equilibrio"));
    }

    EXPECT_EQ (pushCorrectionsToMeters (p, block), 4); // the three and the broken one on track 13
    // The gain sent is the balance less the equaliser's own loudness change, so that switching the
    // equaliser in does not shift the level.
    std::vector<double> sent;
    {
        const StateLock::Scoped lock (p.stateLock);
        for (const int t : { 11, 12, 4 })
            sent.push_back (p.bounce.equilibrio[(size_t) t] - p.bounce.eq[(size_t) t].gainCompensationDb);
    }
    for (size_t i = 0; i < 3; ++i)
    {
        const auto c = readCorrection (*processes[i], slots[i]);
        // The counter goes up by one with each push, which is how a meter can tell that new values
        // have arrived.
        EXPECT_EQ (c.counter, 1u);
        // The slot holds floats, hence the wider tolerance here than for the value computed in
        // double further down.
        EXPECT_NEAR (c.gain, sent[i], 1e-5);
        EXPECT_EQ (c.eqOn, 1);
        EXPECT_GT (c.highPass, 0.0);
        EXPECT_NEAR (meterCorrectionForTrack (p, block, peers[i].track), sent[i], 1e-12);
    }
    // The group meter and the one without a track must not have been written to at all.
    for (size_t i = 3; i < 5; ++i)
        EXPECT_EQ (readCorrection (*processes[i], slots[i]).counter, 0u) << "track " << peers[i].track;
    EXPECT_TRUE (std::isnan (meterCorrectionForTrack (p, block, 140)));
    // No live meter sits on track 20, so it has no correction, which is told apart from a
    // correction of 0 by NaN.
    EXPECT_TRUE (std::isnan (meterCorrectionForTrack (p, block, 20)));

    // Equaliser off: the values still go, the switch is 0, no compensation.
    {
        const StateLock::Scoped lock (p.stateLock);
        p.bounce.ecualizar = false;
    }
    EXPECT_EQ (pushCorrectionsToMeters (p, block), 4);
    for (size_t i = 0; i < 3; ++i)
    {
        const auto c = readCorrection (*processes[i], slots[i]);
        EXPECT_EQ (c.counter, 2u);
        EXPECT_EQ (c.eqOn, 0);
        const StateLock::Scoped lock (p.stateLock);
        EXPECT_NEAR (c.gain, p.bounce.equilibrio[(size_t) peers[i].track], 1e-5);
    }
    // Every float sent is finite and inside what the meter clamps to.
    const auto& brokenSlotWords = block->slots[(size_t) brokenSlot];
    for (const float v : { sharedLoad (brokenSlotWords.gainCorrectionDb), sharedLoad (brokenSlotWords.eqHighPassHz),
                           sharedLoad (brokenSlotWords.eqBodyHz), sharedLoad (brokenSlotWords.eqBrillianceHz) })
        EXPECT_TRUE (std::isfinite (v));
    EXPECT_LE (sharedLoad (brokenSlotWords.eqHighPassHz), 2000.0f);

    const auto missing = unmeasuredTrackNames (p, block);
    EXPECT_FALSE (missing.contains (partLabel (11)));
    EXPECT_TRUE (missing.contains (partLabel (13)));
    // 44 tracks calibrate here and three were measured, which leaves 41 names. The broken meter's
    // track is among them.
    EXPECT_EQ (missing.size(), 44 - 3);

    for (auto& process : processes)
        process->quit();
    broken->quit();
    // No meters live: nothing measured, nothing changed.
    CantabelProcessor q;
    // The copy proves that a run without meters leaves the whole bounce state alone and adds no
    // undo step.
    const auto before = q.bounce;
    EXPECT_EQ (computeBalance (q, nullptr), 0);
    EXPECT_EQ (pushCorrectionsToMeters (q, nullptr), 0);
    const StateLock::Scoped lock (q.stateLock);
    EXPECT_TRUE (q.bounce == before);
    EXPECT_TRUE (q.lastUndoDescription().isEmpty());
}

// A peer that fills the whole block with NaN, infinities and wild indexes.
TEST (CalibrationPeers, AGarbageBlockGivesNothingToSortOrSend)
{
    TestBlockName name;
    auto mapping = MeterBlockMapping::open (name.name);
    ASSERT_NE (mapping.block(), nullptr);
    MeterPeerProcess peer (name.name);
    const int slot = slotOf (peer.send ("claim"));
    ASSERT_GE (slot, 0);
    // The slot is claimed before the garbage is written and the beat starts after it, so the peer
    // still acts as a running meter.
    ASSERT_EQ (peer.send ("garbage " + std::to_string (slot)), "ok");
    ASSERT_EQ (peer.send ("beatevery 100"), "ok");

    CantabelProcessor p;
    // How many meters survive is left open. What matters is that a listed one has only finite
    // levels and bands.
    const auto meters = listLiveMeters (mapping.block());
    for (const auto& m : meters)
    {
        EXPECT_TRUE (std::isfinite (m.reading.calibrationLufs));
        for (const double band : m.bandLevels)
            EXPECT_TRUE (std::isfinite (band));
    }
    const int measured = computeBalance (p, mapping.block());
    {
        const StateLock::Scoped lock (p.stateLock);
        for (const double v : p.bounce.equilibrio)
            EXPECT_TRUE (std::isfinite (v));
        for (const auto& e : p.bounce.eq)
            EXPECT_TRUE (std::isfinite (e.gainCompensationDb) && std::isfinite (e.bodyDb));
    }
    // Some of the garbage may happen to look like a valid reading, so no exact count can be
    // expected.
    EXPECT_GE (measured, 0);
    // The garbage also fills the counters, so they are noted before the push. A counter that has
    // changed afterwards marks a slot that the push wrote.
    std::vector<uint32_t> counters;
    for (const auto& s : mapping.block()->slots)
        counters.push_back (sharedLoad (s.correctionCounter));
    pushCorrectionsToMeters (p, mapping.block());
    for (size_t i = 0; i < counters.size(); ++i)
    {
        const auto& s = mapping.block()->slots[i];
        // An untouched slot still holds the peer's garbage, which says nothing about the values
        // sent.
        if (sharedLoad (s.correctionCounter) == counters[i])
            continue;
        const float gain = sharedLoad (s.gainCorrectionDb);
        // The sent values must lie within fixed limits, not just be finite: 24 dB of gain either
        // way, a high-pass up to 2000 Hz and a mud cut of at most 3 dB. The comparisons are also
        // false for NaN.
        EXPECT_TRUE (std::isfinite (gain) && std::abs (gain) <= 24.0f) << i;
        const float highPass = sharedLoad (s.eqHighPassHz);
        EXPECT_TRUE (highPass >= 0.0f && highPass <= 2000.0f) << i;
        const float mud = sharedLoad (s.eqMudDb);
        EXPECT_TRUE (mud >= -3.0f && mud <= 0.0f) << i;
    }
    peer.quit();
}
