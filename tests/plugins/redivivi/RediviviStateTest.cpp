/*
 * Takes plugin states through saving, loading, refusal and clearing, and checks what reaches the
 * processor's table and the shared meter block. States are either built as text by stateWith or
 * written by a processor itself, and they enter through load. Accepted values are read back from
 * the processor's atomics, from the block with readTrackMixMeasurement, or by saving again and
 * comparing bytes. Where input must be refused, a good state is loaded and saved first, so that
 * any change shows in the last comparison.
 */
#include "model/libbase/PluginStateTree.h"
#include "plugins/redivivi/RediviviProcessor.h"
#include "plugins/redivivi/RediviviTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace cantabel::test;

namespace
{
// Goes through the entry point a host uses; the cast is there because JUCE takes the size as an
// int.
void load (RediviviProcessor& p, const juce::MemoryBlock& data)
{
    p.setStateInformation (data.getData(), (int) data.getSize());
}

// Stands for a missing value. The tests compare it with EXPECT_EQ, so it has to equal itself and
// could not be a NaN.
constexpr float none = RediviviProcessor::none;
} // namespace

// Properties 0 and 1 are also checked by index, so their order in the saved tree is fixed here as
// well as their names and values.
TEST (RediviviStateTest, AFreshPluginWritesAnEmptyTableAndItsDefaults)
{
    RediviviRig rig;
    juce::MemoryBlock data;
    rig.processor->getStateInformation (data);
    const auto t = juce::ValueTree::readFromData (data.getData(), data.getSize());
    EXPECT_TRUE (t.hasType ("Redivivi"));
    EXPECT_EQ (t.getNumProperties(), 3);
    EXPECT_EQ (t.getPropertyName (0).toString(), "nivelEscucha");
    EXPECT_EQ ((double) t["nivelEscucha"], 103.0);
    EXPECT_EQ (t.getPropertyName (1).toString(), "medidas");
    EXPECT_EQ (t["medidas"].toString(), "");
    EXPECT_EQ ((int) t["pasoClaves"], 45);
}

TEST (RediviviStateTest, EntriesAreReadByTheRulesOfTheTable)
{
    // One state to load and what a single entry must hold afterwards. Level and step are juce::var
    // because a void one makes stateWith leave the property out, which is how the case without a
    // step is built.
    struct Case
    {
        const char* name;
        juce::var level;
        juce::String entries;
        juce::var step;
        float wantLevel;
        // This is the index after renumbering. With a step of 36, key 40 is 36 + 4 and lands on 45
        // + 4 = 49; with a step of 45 it stays 40.
        int track; // checked track
        float lufs, phons, gain;
    };
    // Comparisons with NaN are false, so a plain clamp could let it through; the expected result
    // is the default of 103.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each entry is key:LUFS:phons:gain. The gain may be absent and then reads as none, but two
    // fields are too few. Key 200 must not be pulled down to 134 either. The huge key is the
    // largest signed 64-bit number: scaled from step 36 to 45 it would no longer fit, and it must
    // not end up as track 0.
    const Case cases[] = {
        { "old numbering, three fields", 95.0, "40:-23.00:61.50", 36, 95.0f, 49, -23.0f, 61.5f, none },
        { "no step reads 36", 95.0, "40:-23.00:61.50:1.50", {}, 95.0f, 49, -23.0f, 61.5f, 1.5f },
        { "step 45 unchanged", 95.0, "40:-23.00:61.50:1.50", 45, 95.0f, 40, -23.0f, 61.5f, 1.5f },
        { "level clamped", 200.0, "3:-20.00:-1000.00:-1000.00", 45, 120.0f, 3, -20.0f, none, none },
        { "NaN level reads 103", nan, "3:-20.00:70.00:0.00", 45, 103.0f, 3, -20.0f, 70.0f, 0.0f },
        { "track 200 ignored", 90.0, "200:-20.00:70.00:0.00", 45, 90.0f, 134, none, none, none },
        { "two fields ignored", 90.0, "5:-20.00", 45, 90.0f, 5, none, none, none },
        { "non-finite LUFS skipped", 90.0, "5:nan:70.00:0.00,6:inf:70.00:0.00", 45, 90.0f, 5, none, none, none },
        { "LUFS above +20 skipped", 90.0, "5:35.00:70.00:0.00", 45, 90.0f, 5, none, none, none },
        { "phons past 200 skipped", 90.0, "5:-20.00:250.00:0.00", 45, 90.0f, 5, none, none, none },
        { "gain past 24 dB skipped", 90.0, "5:-20.00:70.00:30.00", 45, 90.0f, 5, none, none, none },
        { "text for a track skipped", 90.0, "x:-20.00:70.00:0.00", 45, 90.0f, 0, none, none, none },
        { "huge key does not wrap", 90.0, "9223372036854775807:-20.00:70.00:0.00", 36, 90.0f, 0, none, none, none },
        { "negative key ignored", 90.0, "-1:-20.00:70.00:0.00", 36, 90.0f, 0, none, none, none },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new rig for each case keeps entries of the previous one out of the table.
        RediviviRig rig;
        auto& p = *rig.processor;
        // Read after the rig is prepared, so only the load below is counted.
        const int counter = p.resultCounter.load();
        load (p, stateWith (c.level, c.entries, c.step));
        EXPECT_FLOAT_EQ (p.listeningLevel.load(), c.wantLevel);
        // Exact comparison works because the accepted numbers, such as -23.0, 61.5 and 1.5, have
        // exact float values.
        EXPECT_EQ (p.trackLufs[(size_t) c.track].load(), c.lufs);
        EXPECT_EQ (p.trackPhons[(size_t) c.track].load(), c.phons);
        EXPECT_EQ (p.trackGain[(size_t) c.track].load(), c.gain);
        // A load counts once, even if its entries are all skipped.
        EXPECT_EQ (p.resultCounter.load(), counter + 1);
        // Loading alone must have published the entry to the block; nothing here calls
        // publishCalibration.
        if (c.lufs != none)
        {
            const auto m = readTrackMixMeasurement (*rig.block, c.track);
            EXPECT_TRUE (m.lufsValid);
            EXPECT_EQ (m.lufs, c.lufs);
            EXPECT_EQ (m.gainValid, c.gain != none);
        }
    }
}

TEST (RediviviStateTest, TheStateRoundTripsAndForeignOrCutOffTreesChangeNothing)
{
    RediviviRig rig;
    auto& p = *rig.processor;
    // The second entry has a loudness but neither phons nor gain, so the round trip also covers
    // missing values, which are written as -1000.00.
    load (p, stateWith (91.0, "0:-21.50:66.25:1.00,49:-30.00:-1000.00:-1000.00", 45));
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto t = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    EXPECT_EQ (t["medidas"].toString(), "0:-21.50:66.25:1.00,49:-30.00:-1000.00:-1000.00");

    // A second processor on its own block must save the same bytes, so the state depends on
    // nothing but the loaded values.
    RediviviRig other;
    load (*other.processor, saved);
    juce::MemoryBlock again;
    other.processor->getStateInformation (again);
    EXPECT_EQ (again, saved);

    // The same properties under another root type. Its level of 110 and its LUFS of -5 differ from
    // the loaded ones and would show if the type were not checked.
    auto foreign = stateWith (110.0, "0:-5.00:90.00:0.00", 45);
    auto master = juce::ValueTree::readFromData (foreign.getData(), foreign.getSize());
    juce::ValueTree masterTree ("Master");
    masterTree.copyPropertiesFrom (master, nullptr);
    foreign.reset();
    {
        // The stream has to be closed before the block is used, since its destructor trims the
        // block to the bytes written.
        juce::MemoryOutputStream out (foreign, false);
        masterTree.writeToStream (out);
    }
    load (p, foreign);
    // Starts at 0, so empty data is covered too. A shortened state must be dropped whole, not read
    // as a table with fewer entries.
    for (size_t cut = 0; cut < saved.getSize(); ++cut)
        p.setStateInformation (saved.getData(), (int) cut);
    // Cuts of the saved state could hide a partial load behind equal values; here the level and
    // the entries are different.
    auto changed = stateWith (110.0, "0:-5.00:90.00:0.00,1:-5.00:90.00:0.00", 45);
    for (size_t cut = 1; cut < changed.getSize(); ++cut)
        p.setStateInformation (changed.getData(), (int) cut);
    juce::MemoryBlock after;
    p.getStateInformation (after);
    // One comparison is enough for all the loads above, as no valid state was loaded in between
    // that could restore the values.
    EXPECT_EQ (after, saved);
}

TEST (RediviviStateTest, ClearingEmptiesTheTableAndPublishesIt)
{
    RediviviRig rig;
    auto& p = *rig.processor;
    load (p, stateWith (100.0, "7:-21.00:66.00:0.00", 45));
    // Taken after the load, which has already published track 7.
    const uint32_t published = sharedLoad (rig.block->analysis.calibrationCounter);
    EXPECT_TRUE (readTrackMixMeasurement (*rig.block, 7).lufsValid);
    // Clearing must publish by itself: the block loses the entry and its counter moves by exactly
    // one.
    p.clearMeasurements();
    EXPECT_EQ (p.trackLufs[7].load(), none);
    EXPECT_FALSE (readTrackMixMeasurement (*rig.block, 7).lufsValid);
    EXPECT_EQ (sharedLoad (rig.block->analysis.calibrationCounter), published + 1);
    // Nothing new: publishing again moves no counter.
    p.publishCalibration();
    EXPECT_EQ (sharedLoad (rig.block->analysis.calibrationCounter), published + 1);
}

TEST (RediviviStateTest, CountsTheDataCannotHoldAreRefusedBeforeTheFrameworkReadsThem)
{
    RediviviRig rig;
    auto& p = *rig.processor;
    // A good state comes first, so a check that refuses everything would fail, and there is
    // something to lose.
    const auto good = stateWith (91.0, "0:-21.50:66.25:1.00", 45);
    EXPECT_TRUE (hasPlausibleCounts (good.getData(), good.getSize()));
    load (p, good);
    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    // "Redivivi", then two thousand million properties, or children.
    const uint8_t manyProperties[] = { 'R', 'e', 'd', 'i', 'v', 'i', 'v', 'i', 0, 4, 0xff, 0xff, 0xff, 0x7f };
    // The first 0 ends the name and the second is a property count of zero, so the large number
    // falls on the children. JUCE writes such a count as its byte length and then the bytes,
    // lowest first: 4, ff ff ff 7f is 2147483647.
    const uint8_t manyChildren[] = { 'R', 'e', 'd', 'i', 'v', 'i', 'v', 'i', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f };
    // One property holding a binary value said to be 2 GB long.
    const uint8_t hugeValue[] = {
        'R', 'e', 'd', 'i', 'v', 'i', 'v', 'i', 0, 1, 1, 'x', 0, 4, 0xff, 0xff, 0xff, 0x7f, 8
    };
    // Found by the fuzzer: children without a type between nested counts.
    const uint8_t nested[] = { 0x02, 0xac, 0xde, 0x0b, 0x0b, 0x75, 0x00, 0x00, 0x01, 0x0b, 0x9b, 0x01, 0xfd, 0x00, 0x00,
                               0x01, 0x0b, 0x9b, 0x01, 0x0b, 0xc4, 0x0a, 0x7e, 0x3a, 0x26, 0x80, 0x53, 0x00, 0x00, 0x00,
                               0x6c, 0x00, 0x00, 0x00, 0x00, 0x0a, 0xf7, 0xad, 0xad, 0xff, 0xf8, 0x00, 0x04, 0x23, 0x9b,
                               0x0a, 0x0a, 0xad, 0xad, 0xff, 0xf8, 0x00, 0x00, 0x00, 0x80, 0xf9, 0x00 };
    // Only the load is tried with these bytes: it has to return and leave the state as it was.
    load (p, juce::MemoryBlock (nested, sizeof nested));
    for (const auto& bytes :
         { juce::MemoryBlock (manyProperties, sizeof manyProperties),
           juce::MemoryBlock (manyChildren, sizeof manyChildren), juce::MemoryBlock (hugeValue, sizeof hugeValue) })
    {
        // The check is asked directly and then through the processor, which shows that loading
        // obeys it.
        EXPECT_FALSE (hasPlausibleCounts (bytes.getData(), bytes.getSize()));
        load (p, bytes);
    }
    juce::MemoryBlock after;
    p.getStateInformation (after);
    EXPECT_EQ (after, saved);
}
