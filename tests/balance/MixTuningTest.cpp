/*
 * Runs the mix tuning, foreground and stage code of a CantabelProcessor on a shared block whose
 * other side is played by child processes. The peers act as analyser and meters: each test sends
 * them text commands that write values at computed byte offsets. Results are then read from the
 * processor's bounce settings and undo label, or back through a peer. An undo entry named "marca"
 * is a marker: while it is the last one, the call under test has added no step.
 */
#include "balance/MixTuning.h"
#include "balance/libbase/CalibrationTargets.h"
#include "balance/libbase/MeterBlockAccess.h"
#include "balance/PieceForeground.h"
#include "balance/StagePublishing.h"
#include "export/ExportSettings.h"
#include "form/SectionTimeline.h"
#include "model/libbase/PartCatalogue.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

#include "MeterPeerProcess.h"
#include "PieceFromBarThree.h"
#include "TestBlockName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

using cantabel::test::MeterPeerProcess;
using cantabel::test::slotOf;
using cantabel::test::slotOffset;
using cantabel::test::TestBlockName;

namespace
{
// Byte offsets into the block. The 128 slots of 7688 bytes behind the 64-byte header end at
// 984128, and these tables follow. Tables with one four-byte value per track lie 540 bytes apart,
// room for 135 tracks; the per-bar tables lie 69120 apart, 135 rows of 512 one-byte cells. A
// change of the block's layout must be repeated here by hand.
constexpr long long trackLufs = 984144, trackPhons = 984684, lufsValid = 985224;
constexpr long long gainAtMeasurement = 985764, gainValid = 986304;
constexpr long long pieceCounter = 986848, lowestBar = 986852;
constexpr long long maskedShare = 986856, neededRise = 1055976, masker = 1125096;
constexpr long long mudExcess = 1194216, mudHz = 1194224, mudDb = 1194764;

// A negative bar picks a table with one four-byte value per track, otherwise each track has a row
// of 512 bytes. Track 11, bar index 4 in maskedShare is 986856 + 512 * 11 + 4 = 992492.
std::string at (long long base, int track, int bar = 0)
{
    return std::to_string (base + (bar < 0 ? 4LL * track : 512LL * track + bar));
}

// Member order matters: the name exists before the mapping opens it, and destruction runs
// backwards, so the peers are killed before the mapping closes and the name goes.
struct PeerBlock
{
    TestBlockName name;
    MeterBlockMapping mapping = MeterBlockMapping::open (name.name);
    SharedMeterBlock* block = mapping.block();
    std::vector<std::unique_ptr<MeterPeerProcess>> peers;
    std::vector<int> slots;

    MeterPeerProcess& analyser()
    {
        if (peers.empty())
            peers.push_back (std::make_unique<MeterPeerProcess> (name.name));
        return *peers.front();
    }

    void set (const std::string& offset, const std::string& typeAndValue)
    {
        ASSERT_EQ (analyser().send ("set " + offset + " " + typeAndValue), "ok") << offset;
    }

    // A meter standing for the track, kept live.
    int meterOn (int track)
    {
        // Puts the analyser at index 0 of peers before any meter, so the first meter is peer 1
        // with its slot in slots[0]. correctionCounter() relies on this shift by one.
        analyser();
        auto peer = std::make_unique<MeterPeerProcess> (name.name);
        const int slot = slotOf (peer->send ("claim"));
        EXPECT_GE (slot, 0);
        EXPECT_EQ (peer->send ("set " + slotOffset (slot, 2) + " i " + std::to_string (track)), "ok");
        EXPECT_EQ (peer->send ("beatevery 100"), "ok");
        peers.push_back (std::move (peer));
        slots.push_back (slot);
        return (int) peers.size() - 1;
    }

    // The analyser measured the track at the stereo output.
    void mixMeasured (int track, double lufs, double gainDb)
    {
        set (at (trackLufs, track, -1), "f " + std::to_string (lufs));
        set (at (trackPhons, track, -1), "f " + std::to_string (lufs + 70.0));
        set (at (lufsValid, track, -1), "i 1");
        set (at (gainAtMeasurement, track, -1), "f " + std::to_string (gainDb));
        set (at (gainValid, track, -1), "i 1");
    }

    // Takes an index returned by meterOn(); peer 0 has no slot. An answer that does not start with
    // a number, such as "timeout", gives 0.
    unsigned correctionCounter (int peer)
    {
        std::istringstream in (peers[(size_t) peer]->send ("readcorr " + std::to_string (slots[(size_t) peer - 1])));
        unsigned counter = 0;
        in >> counter;
        return counter;
    }
};

// NaN stands for a track without a measurement, as in the list readMixMeasurements() returns.
std::vector<double> lufsLevels (std::initializer_list<std::pair<int, double>> values)
{
    std::vector<double> levels ((size_t) trackCount, std::nan (""));
    for (const auto& [track, lufs] : values)
        levels[(size_t) track] = lufs;
    return levels;
}
} // namespace

// Track 11 was measured at -20 with 0 dB and now has a correction of 2 dB, so it counts as -18.
// Balancing moves it by -3 to -1 dB and track 12 by 5 dB: both then stand at -21, while track 4
// stays at -23.
TEST (MixTuning, ACorrectionSentAfterTheMeasurementCountsAsApplied)
{
    PeerBlock b;
    ASSERT_NE (b.block, nullptr);
    const int violins = b.meterOn (11);
    b.meterOn (12);
    b.meterOn (4);
    b.mixMeasured (11, -20.0, 0.0);
    b.mixMeasured (12, -26.0, 0.0);
    b.mixMeasured (4, -23.0, 0.0);

    CantabelProcessor p;
    {
        const StateLock::Scoped lock (p.stateLock);
        p.bounce.metricaMezcla = 1;
        p.bounce.equilibrio.assign ((size_t) trackCount, 0.0);
        p.bounce.equilibrio[11] = 2.0; // sent after the analyser measured with 0 dB
    }
    const auto m = readMixMeasurements (b.block);
    EXPECT_EQ (m.count, 3);
    EXPECT_DOUBLE_EQ (m.lufs[12], -26.0);
    EXPECT_TRUE (std::isnan (m.lufs[13]));

    std::vector<bool> flags;
    const auto devs = mixDeviations (p, b.block, &flags);
    const auto expected = computeDeviations (lufsLevels ({ { 11, -18.0 }, { 12, -26.0 }, { 4, -23.0 } }), {});
    for (const int t : { 4, 11, 12 })
    {
        EXPECT_NEAR (devs[(size_t) t], expected[(size_t) t], 1e-5) << t;
        EXPECT_TRUE (flags[(size_t) t]);
    }
    EXPECT_FALSE (flags[13]);

    EXPECT_EQ (applyBalance (p, b.block), 3);
    {
        const StateLock::Scoped lock (p.stateLock);
        EXPECT_NEAR (p.bounce.equilibrio[11], -1.0, 1e-9);
        EXPECT_NEAR (p.bounce.equilibrio[12], 5.0, 1e-9);
        EXPECT_NEAR (p.bounce.equilibrio[4], 0.0, 1e-9);
        EXPECT_TRUE (p.bounce.corregidaConMezcla);
    }
    EXPECT_EQ (p.lastUndoDescription(), trString ("equilibrio"));
    const unsigned sentOnce = b.correctionCounter (violins);
    EXPECT_GE (sentOnce, 1u);

    // The same measurements again: the list stays, no undo step, still sent.
    p.pushUndoSnapshot ("marca", false);
    // The deviations now include the correction just sent, so the second call arrives at the
    // values already stored. The counter still rises by one, which shows the repeat in the block
    // although the project is unchanged.
    const auto before = p.bounce.equilibrio;
    EXPECT_EQ (applyBalance (p, b.block), 3);
    EXPECT_EQ (p.bounce.equilibrio, before);
    EXPECT_EQ (p.lastUndoDescription(), juce::String ("marca"));
    EXPECT_EQ (b.correctionCounter (violins), sentOnce + 1);
}

// Tells two outcomes apart: 0 when there is no block or no measurement, -1 when tracks were
// measured but none has a live meter. Neither may touch the bounce settings or leave an undo step.
TEST (MixTuning, NoMeasurementsGiveZeroAndGoneMetersMinusOne)
{
    CantabelProcessor p;
    EXPECT_EQ (applyBalance (p, nullptr), 0);
    EXPECT_EQ (readMixMeasurements (nullptr).count, 0);
    EXPECT_FALSE (readMixMeasurements (nullptr).analyserLive);

    PeerBlock b;
    ASSERT_NE (b.block, nullptr);
    const auto before = p.bounce;
    EXPECT_EQ (applyBalance (p, b.block), 0);
    b.mixMeasured (20, -20.0, 0.0); // no meter stands for track 20 now
    b.mixMeasured (21, -22.0, 0.0);
    EXPECT_EQ (applyBalance (p, b.block), -1);
    EXPECT_TRUE (p.bounce == before);
    EXPECT_EQ (p.lastUndoDescription(), juce::String());
}

TEST (PieceForeground, BarOffsetMudAndRefusedBytes)
{
    PeerBlock b;
    ASSERT_NE (b.block, nullptr);
    CantabelProcessor p;
    const int bars = (int) cantabel::test::pieceFromBarThree (p).size();

    // No publication yet: nothing usable, nothing changed.
    EXPECT_EQ (computeForeground (p, b.block).raised, -1);
    EXPECT_EQ (p.lastUndoDescription(), juce::String());

    // A share of 255 keeps a bar out of the result, so only the cells rewritten below can count.
    // Leaving the table at zero would not do: the next test gets raises from zeros.
    for (int t = 0; t < trackCount; ++t)
        for (int i = 0; i < 20; ++i)
            ASSERT_NO_FATAL_FAILURE (b.set (at (maskedShare, t, i), "b 255"));
    // DAW bar 5 (lowest analysed) is the project's bar 3, its first with notes.
    b.set (at (maskedShare, 11, 4), "b 100");
    // Columns count DAW bars from zero, so bar 5 is column 4. The offset 5 - 3 = 2 maps column 4
    // to project index 2 and column 2 to index 0. Rises are stored in half decibels.
    b.set (at (neededRise, 11, 4), "b 6");    // 3 dB
    b.set (at (masker, 11, 4), "b 254");      // no such track: the rest of the mix
    b.set (at (maskedShare, 11, 2), "b 100"); // project bar 0: no melody there
    b.set (at (neededRise, 11, 2), "b 6");
    b.set (std::to_string (mudExcess), "f 2.5");
    b.set (at (mudHz, 11, -1), "f 250");
    b.set (at (mudDb, 11, -1), "f -2");
    b.set (at (mudHz, 12, -1), "f 0"); // a frequency of 0 is no cut
    b.set (at (mudDb, 12, -1), "f -2");
    b.set (std::to_string (lowestBar), "i 5");
    // The counter goes last, when the content is complete, since it announces the publication.
    b.set (std::to_string (pieceCounter), "u 1");

    auto report = computeForeground (p, b.block);
    EXPECT_EQ (report.barOffset, 2);
    EXPECT_EQ (report.raised, 1);
    EXPECT_EQ (report.lowered, 0);
    EXPECT_NEAR (report.mudExcessDb, 2.5, 1e-6);
    EXPECT_EQ (report.mudTracks, (std::vector<int>{ 11 }));
    EXPECT_EQ (p.lastUndoDescription(), trString ("primer plano"));
    {
        const StateLock::Scoped lock (p.stateLock);
        ASSERT_EQ (p.bounce.ajusteExpresion.size(), (size_t) trackCount);
        ASSERT_EQ (p.bounce.ajusteExpresion[11].size(), (size_t) bars);
        EXPECT_DOUBLE_EQ (p.bounce.ajusteExpresion[11][2], 3.0);
        EXPECT_DOUBLE_EQ (p.bounce.ajusteExpresion[11][0], 0.0);
        EXPECT_DOUBLE_EQ (p.bounce.eq[11].mudHz, 250.0);
        EXPECT_DOUBLE_EQ (p.bounce.eq[11].mudDb, -2.0);
        EXPECT_DOUBLE_EQ (p.bounce.eq[12].mudHz, 0.0);
        EXPECT_DOUBLE_EQ (p.bounce.eq[12].mudDb, 0.0);
    }

    // A lowest bar no analyser could report is refused.
    p.pushUndoSnapshot ("marca", false);
    // The counter is left alone, so the bar number is the sole reason for the refusal.
    b.set (std::to_string (lowestBar), "i 2147483647");
    EXPECT_EQ (computeForeground (p, b.block).raised, -1);
    EXPECT_EQ (p.lastUndoDescription(), juce::String ("marca"));
}

TEST (PieceForeground, ACopyOverlappingAPublicationIsNotUsed)
{
    PeerBlock b;
    ASSERT_NE (b.block, nullptr);
    CantabelProcessor p;
    cantabel::test::pieceFromBarThree (p);
    b.set (std::to_string (lowestBar), "i 3");
    b.set (std::to_string (pieceCounter), "u 1");

    // The analyser publishes again and again, faster than the tables can be
    // copied: a copy that saw the counter move is not used. The content
    // stays the same, so a copy that slipped between two publications (the
    // peer held up by the machine) gives the settled result.
    ASSERT_EQ (b.analyser().send ("republish 1"), "ok");
    juce::Thread::sleep (20);
    // A loaded machine may starve the peer for a while: call until it was seen busy.
    std::vector<int> whileBusy;
    // Ends at the first refused copy or after 5 seconds; the count checked below fails the test if
    // no overlap was seen.
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (std::count (whileBusy.begin(), whileBusy.end(), -1) == 0 && juce::Time::getMillisecondCounter() < end)
    {
        // Compared with the label just before the call, because an earlier round may have
        // succeeded and pushed its own step.
        const auto undoBefore = p.lastUndoDescription();
        whileBusy.push_back (computeForeground (p, b.block).raised);
        if (whileBusy.back() < 0)
            EXPECT_EQ (p.lastUndoDescription(), undoBefore);
    }
    ASSERT_EQ (b.analyser().send ("republish 0"), "ok");
    juce::Thread::sleep (50);

    const int settled = computeForeground (p, b.block).raised;
    EXPECT_GT (settled, 0);
    EXPECT_EQ (p.lastUndoDescription(), trString ("primer plano"));
    EXPECT_GE (std::count (whileBusy.begin(), whileBusy.end(), -1), 1);
    for (const int raised : whileBusy)
        EXPECT_TRUE (raised == -1 || raised == settled) << raised;
}

// Six changed fields go out in one publication, so the counter moves by exactly one. The style
// does not travel as such: style 8 arrives as room class 3.
TEST (StagePublishing, SettingsAndTrimsReachTheHeaderOnce)
{
    CantabelProcessor p;
    publishStageSettings (p, nullptr); // no block: nothing to do
    PeerBlock b;
    ASSERT_NE (b.block, nullptr);
    {
        const StateLock::Scoped lock (p.stateLock);
        p.bounce.escenarioSala = true;
        p.bounce.tipoSala = 2;
        p.bounce.cantidadSala = 0.25;
        p.bounce.perfilLibreria = 1;
        p.bounce.ajusteFamilias = { 1.5, 0.0, -2.0, 0.0, 3.0 };
        p.style = 8;
    }
    const uint32_t before = readStageSettingsCounter (*b.block);
    publishStageSettings (p, b.block);
    EXPECT_EQ (readStageSettingsCounter (*b.block), before + 1);
    const auto s = readStageSettings (*b.block);
    EXPECT_FALSE (s.escenarioColocar);
    EXPECT_TRUE (s.escenarioSala);
    EXPECT_EQ (s.tipoSala, 2);
    EXPECT_FLOAT_EQ (s.cantidadSala, 0.25f);
    EXPECT_EQ (s.perfilLibreria, 1);
    EXPECT_EQ (s.styleRoomClass, 3);
    EXPECT_EQ (readFamilyTrims (*b.block), (FamilyTrims{ 1.5, 0.0, -2.0, 0.0, 3.0 }));
    // The peer starts here, after the publication, and reads the counter at byte 16 of the 64-byte
    // header.
    EXPECT_EQ (b.analyser().send ("get 16 u"), std::to_string (before + 1)); // as another process sees it
}
