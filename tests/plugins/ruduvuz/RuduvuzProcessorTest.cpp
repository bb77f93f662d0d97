// The meter processor: its slot, its calibration against the shared test
// signal, the corrections it takes and the processing it applies.

#include "plugins/ruduvuz/RuduvuzProcessor.h"

#include "balance/libbase/MeterBlockAccess.h"

#include "RuduvuzTestSupport.h"
#include "balance/CalibrationSignal.h"
#include "balance/FreshBlock.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ruduvuztest;

namespace
{
// Sets the lowest count bits of the mask and leaves the other fields at their defaults: a count of
// 3 gives (1 << 3) - 1 = 7, parts 0 to 2. The count must stay below 64, since shifting a 64-bit
// value by 64 is undefined.
TrackLayout firstParts (int count)
{
    TrackLayout layout;
    layout.mask = (uint64_t (1) << count) - 1;
    return layout;
}

void publish (SharedMeterBlock& block, const TrackLayout& layout)
{
    writePublishedLayout (block, { layout.split, layout.layer, layout.mask });
}
} // namespace

// A new meter gets the lowest free slot, so a slot given back is used again before higher ones.
// The block is declared first and therefore outlives the meters, which still touch it in their
// destructors.
TEST (RuduvuzProcessor, InstancesClaimSlotsInOrderAndFreeThemWhenDestroyed)
{
    auto block = cantabel::test::freshBlock();
    auto first = std::make_unique<RuduvuzProcessor> (block.get());
    RuduvuzProcessor second (block.get());
    EXPECT_EQ (first->slotIndex(), 0);
    EXPECT_EQ (second.slotIndex(), 1);
    EXPECT_EQ (sharedLoad (block->slots[1].loudnessLufs), -200.0f);
    EXPECT_EQ (sharedLoad (block->slots[1].calibrationLufs), -1000.0f);
    EXPECT_EQ (sharedLoad (block->slots[1].track), -1);
    // Destroying the meter is what frees slot 0. The second meter keeps slot 1, so the third one
    // can only get 0 by reusing the freed slot.
    first.reset();
    EXPECT_EQ (sharedLoad (block->slots[0].inUse), 0);
    RuduvuzProcessor third (block.get());
    EXPECT_EQ (third.slotIndex(), 0);

    // A null block is a valid argument: the meter then has no slot but processes and measures as
    // usual.
    RuduvuzProcessor alone (nullptr);
    EXPECT_FALSE (alone.isConnected());
    prepare (alone, 48000.0);
    auto buffer = sine (2, 4800, 0.3);
    run (alone, buffer);
    EXPECT_GT (alone.loudness.load(), -30.0f) << "unconnected, it still measures";
}

// Each pass plays a calibration in which a single slot sounds, at a level that belongs to that
// ordinal alone. Ordinal 4 sounds at -19 LUFS, so a meter that picked a neighbour's slot would
// miss both the track and the level.
TEST (RuduvuzProcessor, EveryMeterFindsItsOwnTrackInTheCalibration)
{
    auto block = cantabel::test::freshBlock();
    const auto layout = firstParts (6);
    publish (*block, layout);
    const int count = countActiveTracks (layout);
    ASSERT_EQ (count, 6);
    for (int ordinal = 0; ordinal < count; ++ordinal)
    {
        // Built anew in each pass, so no result of the previous track carries over, and destroyed
        // at its end, which gives the slot back.
        RuduvuzProcessor meter (block.get());
        prepare (meter, 48000.0);
        calibrationsignal::Spec spec;
        spec.slotLufs.assign ((size_t) count, calibrationsignal::silentLufs);
        spec.slotLufs[(size_t) ordinal] = -23.0 + ordinal;
        FixedTempoPlayHead head (spec.sampleRate, spec.bpm);
        playThrough (meter, head, calibrationsignal::render (spec), 512);
        // The calibration counts active tracks, while the meter reports track numbers. This turns
        // the one into the other before they are compared.
        const int track = nthActiveTrack (layout, ordinal);
        EXPECT_EQ (meter.calibrationState.load(), 4) << ordinal;
        EXPECT_EQ (meter.parteMedida.load(), track) << ordinal;
        EXPECT_EQ (meter.resolvedTrack(), track);
        EXPECT_NEAR (meter.medido.load(), -23.0 + ordinal, 0.3) << ordinal;
        // The results are checked twice, in the meter's own fields and in its slot, because other
        // users of the block see only the slot.
        const auto& slot = block->slots[(size_t) meter.slotIndex()];
        EXPECT_EQ (sharedLoad (slot.identifiedTrack), track);
        EXPECT_EQ (sharedLoad (slot.track), track);
        EXPECT_EQ (sharedLoad (slot.spectrumValid), 1);
        EXPECT_EQ (sharedLoad (slot.attackValid), 1);
        EXPECT_NEAR (sharedLoad (slot.attackMs), 0.0f, 1.0f) << "the sync hit sounds on beat 0";
        EXPECT_FALSE (meter.hayImagen.load() && meter.anchoLibreria.load() > 0.05f)
            << "one tone in both channels has no width";
    }
}

// The layout has parts 0 to 2 and the user's choice is 20, which has no slot in the calibration.
// The meter must not fall back on one of the sounding slots, yet the choice itself stays in force
// as the resolved track.
TEST (RuduvuzProcessor, AChosenTrackOutsideTheLayoutIsNeverIdentified)
{
    auto block = cantabel::test::freshBlock();
    const auto layout = firstParts (3);
    publish (*block, layout);
    RuduvuzProcessor meter (block.get());
    meter.parteFija.store (20);
    prepare (meter, 48000.0);
    calibrationsignal::Spec spec;
    // All three slots sound equally loud, so there is plenty to identify if the meter ignored its
    // fixed choice.
    spec.slotLufs = { -20.0, -20.0, -20.0 };
    FixedTempoPlayHead head (spec.sampleRate, spec.bpm);
    playThrough (meter, head, calibrationsignal::render (spec), 512);
    EXPECT_NE (meter.calibrationState.load(), 4);
    EXPECT_EQ (meter.parteMedida.load(), -1);
    EXPECT_EQ (meter.resolvedTrack(), 20);
}

TEST (RuduvuzProcessor, ACorrectionCounterMovedOnceAppliesOnce)
{
    auto block = cantabel::test::freshBlock();
    RuduvuzProcessor meter (block.get());
    prepare (meter, 48000.0);
    auto& slot = block->slots[(size_t) meter.slotIndex()];
    MeterCorrection correction;
    // Only the gain and the EQ switch are set. The narrow tolerance on the level below therefore
    // also requires that the EQ, with its other values at their defaults, leaves the 997 Hz tone
    // alone.
    correction.gainDb = -6.0;
    correction.eqOn = true;
    writeMeterCorrection (slot, correction);
    // This run does two jobs: it takes the correction and, being 0.2 s long, outlasts the gain
    // ramp. The next buffer then has one constant gain.
    auto settle = sine (2, 9600, 0.3);
    run (meter, settle);
    EXPECT_EQ (meter.ganancia.load(), -6.0f);
    // Stores the value directly, bypassing writeMeterCorrection. If the meter took it, the ratio
    // below would be 0.1 instead of 0.501.
    sharedStore (slot.gainCorrectionDb, -20.0f); // without the counter
    auto buffer = sine (2, 4800, 0.3);
    const double before = rms (buffer, 0, 0, 4800);
    run (meter, buffer);
    EXPECT_EQ (meter.ganancia.load(), -6.0f);
    EXPECT_NEAR (rms (buffer, 0, 0, 4800) / before, std::pow (10.0, -6.0 / 20.0), 1e-3);
    EXPECT_EQ (sharedLoad (slot.gainDb), -6.0f);
}

// 50 ms at 44100 Hz are 2205 samples, indices 0 to 2204. Sample 2203 must still lie above the
// target and sample 2204 must be exactly on it, which pins the ramp's length to the sample.
TEST (RuduvuzProcessor, TheGainRampLastsFiftyMilliseconds)
{
    RuduvuzProcessor meter (nullptr);
    prepare (meter, 44100.0);
    meter.ganancia.store (-6.0f);
    // With an input of constant ones, each output sample is the gain applied at that moment.
    juce::AudioBuffer<float> ones (2, 4410);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, 4410);
    run (meter, ones);
    const float target = (float) std::pow (10.0, -0.3);
    EXPECT_GT (ones.getSample (0, 2203), target + 1e-6f);
    EXPECT_FLOAT_EQ (ones.getSample (0, 2204), target);
    EXPECT_FLOAT_EQ (ones.getSample (1, 4000), target);
}

TEST (RuduvuzProcessor, SaturationTouchesOnlyStringsAndBrass)
{
    // Part 0 must pass unchanged even with saturation switched on, while part 11 must be shaped.
    // For an amplitude of 0.8 the curve gives tanh (2.24) / 2.8, about 0.349.
    for (int part : { 0, 11 })
    {
        RuduvuzProcessor meter (nullptr);
        prepare (meter, 48000.0);
        meter.saturar.store (true);
        meter.parteFija.store (part);
        auto buffer = sine (2, 4800, 0.8);
        // A second, identical sine serves as the reference, since the run overwrites the first.
        const auto original = sine (2, 4800, 0.8);
        run (meter, buffer);
        const float peak = buffer.getMagnitude (0, 0, 4800);
        if (part == 0)
            EXPECT_EQ (peak, original.getMagnitude (0, 0, 4800));
        else
            EXPECT_NEAR (peak, std::tanh (2.8 * 0.8) / 2.8, 1e-3);
    }
}

// Placement and room are both switched on although there is one channel, so the stage code has to
// stay out of the way while the compressor still works. Code that reached for a right channel
// would go past the buffer.
TEST (RuduvuzProcessor, AMonoTrackIsCompressedButNeverPlaced)
{
    RuduvuzProcessor meter (nullptr);
    prepare (meter, 48000.0, 1);
    meter.parteFija.store (8); // timpani
    // The measured part and level are stored by hand, in place of playing a calibration first.
    meter.parteMedida.store (8);
    meter.medido.store (-30.0f);
    meter.perfil.store (2);
    meter.colocar.store (true);
    meter.sala.store (true);
    // Moved after the stage values are stored, so that whoever notices the new generation finds
    // the new values already there.
    meter.stageGeneration.fetch_add (1);
    // Twenty blocks of 4800 samples are 2 s, which gives the gain reduction time to build up.
    for (int b = 0; b < 20; ++b)
    {
        auto buffer = sine (1, 4800, 0.5);
        run (meter, buffer);
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, 100)));
    }
    EXPECT_GT (meter.compressorReduction.load(), 1.0f);
}

// Every stage that derives something from the rate is given a rate of 0. A division by it would
// show up as an infinite or NaN sample, which the loop looks for in both channels.
TEST (RuduvuzProcessor, ARateOfZeroRunsAt48k)
{
    RuduvuzProcessor meter (nullptr);
    prepare (meter, 0.0);
    meter.sala.store (true);
    meter.colocar.store (true);
    meter.parteFija.store (11);
    meter.stageGeneration.fetch_add (1);
    auto buffer = sine (2, 4800, 0.3);
    run (meter, buffer);
    for (int i = 0; i < 4800; ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)) && std::isfinite (buffer.getSample (1, i)));
    EXPECT_GT (meter.loudness.load(), -40.0f);
}

// The same tone is in every channel, so a record averaged per channel must not depend on how many
// the host hands over. Dividing the sum of two analysed channels by four would halve the second
// variant's values.
TEST (RuduvuzProcessor, BandRecordsAreDividedByTheChannelsAnalysed)
{
    std::array<BandValues, 2> records{};
    for (int variant = 0; variant < 2; ++variant)
    {
        auto block = cantabel::test::freshBlock();
        RuduvuzProcessor meter (block.get());
        prepare (meter, 48000.0);
        FixedTempoPlayHead head (48000.0, 120.0);
        meter.setPlayHead (&head);
        writeAnalysisHeartbeat (*block, nowMillis(), true);
        // A host handing the meter more channels than its buses hold.
        const int channels = variant == 0 ? 2 : 4;
        // The play head moves by 480 samples after each block, so the position the meter reads
        // stays in step with the audio it receives.
        for (int b = 0; b < 20; ++b)
        {
            auto buffer = sine (channels, 480, 0.3);
            run (meter, buffer);
            head.advance (480);
        }
        const auto& slot = block->slots[(size_t) meter.slotIndex()];
        // Checked before reading, because until the counter has moved no record has been written.
        ASSERT_GT (sharedLoad (slot.bandRecordCounter), 0u);
        ASSERT_TRUE (readBandRecord (slot, 0, records[(size_t) variant]));
    }
    for (int band = 0; band < bandRecordBands; ++band)
        EXPECT_FLOAT_EQ (records[1][(size_t) band], records[0][(size_t) band]) << band;
    // Two records full of zeros would also be equal, so one band must hold energy.
    EXPECT_GT (records[0][24], 0.0f);
}

TEST (RuduvuzProcessor, AMeterWhoseSlotWasTakenWhileItStalledStopsWritingThere)
{
    auto block = cantabel::test::freshBlock();
    RuduvuzProcessor stalled (block.get());
    ASSERT_EQ (stalled.slotIndex(), 0);
    const uint32_t now = nowMillis();
    // Every other slot is occupied with a current heartbeat, which leaves slot 0 as the only one a
    // claim can take over.
    for (int s = 1; s < meterSlotCount; ++s)
    {
        sharedStore (block->slots[(size_t) s].inUse, 1);
        sharedStore (block->slots[(size_t) s].heartbeat, now);
    }
    // Its host held the message thread for 31 s: the heartbeat aged.
    sharedStore (block->slots[0].heartbeat, now - 31000);
    // At now + 5 the heartbeat in slot 0 is 31005 ms old, while the others are 5 ms old. The
    // unsigned subtraction also works when the millisecond counter has wrapped.
    ASSERT_EQ (claimMeterSlot (*block, now + 5), 0);
    // A marker standing for the new owner's data. If the stalled meter wrote its own track here,
    // the 77 would be gone.
    sharedStore (block->slots[0].track, 77);
    // The tick has to notice the loss before it refreshes anything. Had it written its heartbeat
    // first, the value would no longer be now + 5.
    stalled.tick();
    EXPECT_FALSE (stalled.isConnected());
    EXPECT_EQ (sharedLoad (block->slots[0].heartbeat), now + 5);
    // Losing the slot must not stop the meter from processing, so it is prepared and run again. A
    // tone of 0.3 would raise the loudness word well above -200 if the audio path still wrote
    // there.
    prepare (stalled, 48000.0);
    auto buffer = sine (2, 4800, 0.3);
    run (stalled, buffer);
    stalled.tick();
    EXPECT_EQ (sharedLoad (block->slots[0].track), 77) << "the new owner's words stay";
    EXPECT_EQ (sharedLoad (block->slots[0].loudnessLufs), -200.0f);
}

TEST (RuduvuzProcessor, HeaderStageSettingsOverwriteTheEditorsChoice)
{
    auto block = cantabel::test::freshBlock();
    RuduvuzProcessor meter (block.get());
    prepare (meter, 48000.0);
    // Set to the opposite of what the header will carry, so the check below proves an overwrite
    // and not a default.
    meter.colocar.store (true);
    StageSettings settings;
    settings.escenarioColocar = false;
    settings.escenarioSala = true;
    settings.tipoSala = 2;
    settings.cantidadSala = 0.7f;
    settings.perfilLibreria = 1;
    settings.styleRoomClass = 3;
    writeStageSettings (*block, settings, {});
    auto buffer = sine (2, 480, 0.3);
    // The settings are taken while a block is processed, so the fields and the tail length are
    // read after this run. The expected tail is 3.6 * 1.8 + 0.2 = 6.68 s.
    run (meter, buffer);
    EXPECT_FALSE (meter.colocar.load());
    EXPECT_TRUE (meter.sala.load());
    EXPECT_EQ (meter.tipoSala.load(), 2);
    EXPECT_EQ (meter.perfil.load(), 1);
    EXPECT_EQ (meter.roomClass.load(), 3);
    EXPECT_NEAR (meter.getTailLengthSeconds(), 3.6 * 1.8 + 0.2, 1e-9);
}

// Equal sets on both sides are necessary but not enough: stereo into mono fails for being unequal,
// and 5.1 into 5.1 fails although both sides match.
TEST (RuduvuzProcessor, BusLayoutsAreMonoOrStereoInAndOutAlike)
{
    RuduvuzProcessor meter (nullptr);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (meter.checkBusesLayoutSupported (layout));
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE (meter.checkBusesLayoutSupported (layout));
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_TRUE (meter.checkBusesLayoutSupported (layout));
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE (meter.checkBusesLayoutSupported (layout));
}
