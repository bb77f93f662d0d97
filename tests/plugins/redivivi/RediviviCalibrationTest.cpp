/*
 * Plays a synthetic calibration recording into the processor under a simulated play head and
 * checks what it measures. A Spec gives tempo and slot levels, the rendered signal goes through
 * the rig's processor block by block, and the tests then read the processor's atomics and the
 * shared block the main program reads. Slot k of the signal belongs to the k-th active track of
 * the layout, so expected levels are looked up by slot and results by track. The tests also cover
 * a held chord, seeks, a layout change and allocation on the audio thread.
 */
#include "AllocationProbe.h"
#include "balance/CalibrationSignal.h"
#include "balance/libbase/TrackLayout.h"
#include "plugins/redivivi/RediviviProcessor.h"
#include "plugins/redivivi/RediviviTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace cantabel::test;

namespace
{
// Five long tracks, calibration order = score order of these parts.
const std::vector<int> fewParts = { 0, 8, 11, 14, 20 };
const std::vector<double> slotLevels = { -23.0, -31.5, -18.0, -44.0, -27.25 };

struct Run
{
    // Starts with the phase before any audio. A phase is added when it differs from the last one,
    // so a phase entered twice appears twice.
    std::vector<int> phases; // each distinct phase as it appears
    int mostClosedInOneBlock = 0;
};

// Plays the whole rendered signal and samples the processor's atomics in the callback. A phase
// that began and ended between two callbacks would not be recorded.
Run playCalibration (RediviviRig& rig, const calibrationsignal::Spec& spec, int blockSize)
{
    const auto signal = calibrationsignal::render (spec);
    FixedTempoPlayHead head (spec.sampleRate, spec.bpm);
    Run run;
    run.phases.push_back (rig.processor->calibrationPhase.load());
    int lastCounter = rig.processor->resultCounter.load();
    playThrough (*rig.processor, head, signal, blockSize,
                 [&] (int64_t)
                 {
                     const int phase = rig.processor->calibrationPhase.load();
                     if (run.phases.empty() || run.phases.back() != phase)
                         run.phases.push_back (phase);
                     const int counter = rig.processor->resultCounter.load();
                     // The growth of the counter since the previous callback is the number of
                     // results closed in between. Keeping the maximum shows whether two slots were
                     // ever closed together.
                     run.mostClosedInOneBlock = std::max (run.mostClosedInOneBlock, counter - lastCounter);
                     lastCounter = counter;
                 });
    return run;
}

// The track measured in slot k.
int slotTrack (int k)
{
    return nthActiveTrack (TrackLayout{ false, false, partsMask (fewParts) }, k);
}
} // namespace

TEST (RediviviCalibrationTest, MeasuresEachSlotAtEveryBlockSizeAndTempo)
{
    // The nine combinations range from tiny to coarse steps: 64 samples at 60 BPM are about 0.0013
    // beats, while 4096 samples at 240 BPM are about 0.34 beats.
    for (const int blockSize : { 64, 512, 4096 })
        for (const double bpm : { 60.0, 120.0, 240.0 })
        {
            SCOPED_TRACE (std::to_string (blockSize) + " samples at " + std::to_string ((int) bpm) + " BPM");
            RediviviRig rig (48000.0, blockSize, partsMask (fewParts));
            calibrationsignal::Spec spec;
            spec.bpm = bpm;
            spec.slotLufs = slotLevels;
            const auto run = playCalibration (rig, spec, blockSize);
            // Phase 0 waits for the sync and phase 3 is the finished state. Listing the whole path
            // also proves that the run never fell back or skipped a step.
            EXPECT_EQ (run.phases, (std::vector<int>{ 0, 1, 2, 3 }));
            EXPECT_EQ (run.mostClosedInOneBlock, 1);
            EXPECT_EQ (rig.processor->calibrationTrackCount(), 5);
            for (size_t k = 0; k < fewParts.size(); ++k)
            {
                const int t = slotTrack ((int) k);
                EXPECT_NEAR (rig.processor->trackLufs[(size_t) t].load(), slotLevels[k], 0.05) << "part " << t;
                EXPECT_TRUE (std::isfinite (rig.processor->trackPhons[(size_t) t].load()));
                EXPECT_GT (rig.processor->trackPhons[(size_t) t].load(), 0.0f);
            }
            // Tracks outside the layout stay unmeasured.
            EXPECT_EQ (rig.processor->trackLufs[1].load(), RediviviProcessor::none);
            // Published as the program reads them, with one counter step per copy.
            const auto m = readTrackMixMeasurement (*rig.block, slotTrack (2));
            EXPECT_TRUE (m.lufsValid);
            EXPECT_NEAR (m.lufs, slotLevels[2], 0.05);
            EXPECT_EQ (sharedLoad (rig.block->analysis.calibrationState), 3);
            // A lower bound, because the five slots need at least one step each but further copies
            // may be published too.
            EXPECT_GE (sharedLoad (rig.block->analysis.calibrationCounter), 5u);
        }
}

TEST (RediviviCalibrationTest, LouderPartsReadMorePhonsAndSilentSlotsStayEmpty)
{
    RediviviRig rig (48000.0, 512, partsMask (fewParts));
    calibrationsignal::Spec spec;
    // One normal slot, one 10 dB softer, one silent, one just too soft to be valid, and a normal
    // one again. The last shows that two empty slots do not shift the tracks that follow.
    spec.slotLufs = { -20.0, -30.0, -200.0, -75.0, -20.0 };
    playCalibration (rig, spec, 512);
    auto& p = *rig.processor;
    const auto at = [] (int k) { return (size_t) slotTrack (k); };
    EXPECT_GT (p.trackPhons[at (0)].load(), p.trackPhons[at (1)].load() + 5.0f);
    EXPECT_EQ (p.trackLufs[at (2)].load(), RediviviProcessor::none); // silent
    EXPECT_EQ (p.trackLufs[at (3)].load(), RediviviProcessor::none); // below -70 LUFS: not valid
    EXPECT_EQ (p.trackPhons[at (3)].load(), RediviviProcessor::none);
    EXPECT_NEAR (p.trackLufs[at (4)].load(), -20.0f, 0.05);
}

TEST (RediviviCalibrationTest, AHeldChordIsNotTheCalibration)
{
    RediviviRig rig (48000.0, 512, partsMask (fewParts));
    calibrationsignal::Spec spec;
    spec.syncHeld = true;
    spec.slotLufs = slotLevels;
    const auto run = playCalibration (rig, spec, 512);
    // Phase 2 is missing: the held chord is taken for a possible sync first and then rejected, so
    // no slot is measured.
    EXPECT_EQ (run.phases, (std::vector<int>{ 0, 1, 4 }));
    EXPECT_EQ (rig.processor->trackLufs[0].load(), RediviviProcessor::none);
}

TEST (RediviviCalibrationTest, ASeekBackPastAQuarterBeatRestartsAndKeepsTheResults)
{
    RediviviRig rig (48000.0, 512, partsMask (fewParts));
    calibrationsignal::Spec spec;
    spec.slotLufs = slotLevels;
    const auto signal = calibrationsignal::render (spec);
    FixedTempoPlayHead head (spec.sampleRate, spec.bpm);
    const auto play = [&] (double untilBeat) { playUntil (*rig.processor, head, signal, untilBeat); };
    // The sync takes beats 0 to 6 and each slot six more, so the third slot starts at beat 18 and
    // play stops at 22, four beats into it.
    play (6.0 + 6.0 * 2 + 4.0); // two tracks measured, the third's window closed
    EXPECT_EQ (rig.processor->calibrationPhase.load(), 2);
    const auto first = (size_t) slotTrack (0), second = (size_t) slotTrack (1);
    const float firstLufs = rig.processor->trackLufs[first].load();
    EXPECT_NEAR (firstLufs, slotLevels[0], 0.05);

    // 0.2 beats is under the quarter beat that counts as a seek, so the phase must stay at 2.
    head.setBeat (head.beat() - 0.2); // a jitter, not a seek
    play (head.beat() + 0.1);
    EXPECT_EQ (rig.processor->calibrationPhase.load(), 2);

    // The second slot covers beats 12 to 18, so 17.2 is 5.2 beats into it. The jump back of more
    // than four beats is well past the quarter-beat limit.
    head.setBeat (17.2); // back into the silence after the second slot's tone
    play (head.beat() + 0.05);
    // Listening for the sync again (the filter's ringing may already start it).
    EXPECT_LE (rig.processor->calibrationPhase.load(), 1);
    // Compared exactly: the restart must leave the stored value untouched, not measure it again to
    // something close.
    EXPECT_EQ (rig.processor->trackLufs[first].load(), firstLufs);
    EXPECT_NEAR (rig.processor->trackLufs[second].load(), slotLevels[1], 0.05);
}

TEST (RediviviCalibrationTest, ALayoutChangeRestartsWithTheNewTrackCount)
{
    RediviviRig rig (48000.0, 512, partsMask (fewParts));
    calibrationsignal::Spec spec;
    spec.slotLufs = slotLevels;
    playCalibration (rig, spec, 512);
    EXPECT_EQ (rig.processor->calibrationPhase.load(), 3);

    // Changes the layout in the shared block, as the main program would. A single silent block is
    // enough for the processor to notice it and go back to phase 0.
    writePublishedLayout (*rig.block, { true, false, partsMask (fewParts) });
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    juce::MidiBuffer midi;
    rig.processor->processBlock (silence, midi);
    EXPECT_EQ (rig.processor->calibrationPhase.load(), 0);
    // Timpani has only a long track: five long, four short.
    EXPECT_EQ (rig.processor->calibrationTrackCount(), 9);
}

TEST (RediviviCalibrationTest, TheAudioThreadDoesNotAllocate)
{
    if (!AllocationProbe::available())
        GTEST_SKIP() << "no allocation probe under sanitizers";
    RediviviRig rig (48000.0, 512, partsMask (fewParts));
    // Piece analysis is switched on so that its work on the audio thread is counted as well.
    rig.processor->setPieceAnalysisOn (true);
    calibrationsignal::Spec spec;
    spec.slotLufs = slotLevels;
    const auto signal = calibrationsignal::render (spec);
    FixedTempoPlayHead head (spec.sampleRate, spec.bpm);
    // Made before the probe and handed to playUntil, so that the test's own buffer does not add to
    // the count.
    juce::AudioBuffer<float> buffer (2, 512);
    const auto play = [&] (double untilBeat) { playUntil (*rig.processor, head, signal, untilBeat, buffer); };
    // Plays a little before counting starts, which keeps one-off work of the first blocks out of
    // the result.
    play (0.5);
    long allocations = 0;
    {
        // The probe covers just this scope. Its count is copied out before it ends, and the
        // assertions run afterwards.
        AllocationProbe probe;
        // Beat 14 is past the sync and the first slot (beats 6 to 12), so closing a slot is among
        // the counted work.
        play (14.0);
        // The program changes its layout mid-run; a seek follows.
        writePublishedLayout (*rig.block, { true, true, allMeterPartsMask });
        play (16.0);
        head.setBeat (2.0);
        play (4.0);
        allocations = probe.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (rig.processor->calibrationTrackCount(),
               countActiveTracks (TrackLayout{ true, true, allMeterPartsMask }));
}
