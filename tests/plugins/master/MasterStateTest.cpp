/*
 * Checks what MasterProcessor accepts from a saved state and what it writes back. The tests build
 * a ValueTree, turn it into a binary block as a host would hand it over, load it with
 * setStateInformation and read the processor's values. An accepted block sets every setting, with
 * defaults for what is absent, and raises settingsCounter by one; a refused block leaves both
 * settings and counter alone. The bar gains travel as one comma-separated text, which must save
 * the same again after being loaded.
 */
#include "MasterTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string_view>

namespace
{
juce::MemoryBlock blockOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    return block;
}

// Goes through the same bytes and entry point as a host's saved project, so the tree's reader is
// tested as well.
void load (MasterProcessor& p, const juce::ValueTree& tree)
{
    const auto block = blockOf (tree);
    p.setStateInformation (block.getData(), (int) block.getSize());
}

juce::ValueTree masterTree()
{
    return juce::ValueTree ("Master");
}
} // namespace

TEST (MasterState, ValuesAreLimitedAndDefaultedWhenRead)
{
    struct Row
    {
        const char* key;
        juce::var value;
        int destino;
        float techo, ganancia;
        bool pegamento;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Finite numbers outside a range go to its nearest end: destino 7 gives 3, techo -9 gives -3,
    // ganancia 40 gives 24. NaN and infinity give the default instead, so an infinite techo
    // becomes -1 and not the upper limit of -0.1.
    const Row rows[] = {
        { "destino", 7, 3, -1.0f, 0.0f, true },
        { "destino", -2, 0, -1.0f, 0.0f, true },
        { "destino", nan, 0, -1.0f, 0.0f, true },
        { "techo", 0.0, 0, -0.1f, 0.0f, true },
        { "techo", -9.0, 0, -3.0f, 0.0f, true },
        { "techo", nan, 0, -1.0f, 0.0f, true },
        { "techo", std::numeric_limits<double>::infinity(), 0, -1.0f, 0.0f, true },
        { "ganancia", 40.0, 0, -1.0f, 24.0f, true },
        { "ganancia", "nan", 0, -1.0f, 0.0f, true },
        { "pegamento", false, 0, -1.0f, 0.0f, false },
    };
    for (const auto& row : rows)
    {
        MasterProcessor p;
        // Both differ from the defaults, so a row that does not name them shows that an absent
        // property is reset and does not keep its old value.
        p.targetIndex.exchange (2);
        p.glueOn.exchange (false);
        const int counter = p.settingsCounter.load();
        auto tree = masterTree();
        tree.setProperty (row.key, row.value, nullptr);
        load (p, tree);
        EXPECT_EQ (p.targetIndex.load(), row.destino) << row.key << " " << row.value.toString();
        EXPECT_FLOAT_EQ (p.ceiling.load(), row.techo) << row.key;
        EXPECT_FLOAT_EQ (p.gain.load(), row.ganancia) << row.key;
        EXPECT_EQ (p.glueOn.load(), row.pegamento) << row.key;
        EXPECT_TRUE (p.subsonicOn.load());
        EXPECT_FALSE (p.levellingOn.load());
        EXPECT_EQ (p.settingsCounter.load(), counter + 1);
    }
}

TEST (MasterState, BarGainsAreReadAndWritten)
{
    MasterProcessor p;
    auto tree = masterTree();
    // Gains are limited to 3 dB either way, so 4 becomes 3 and -5 becomes -3; bars after the end
    // of the list get 0.
    tree.setProperty ("nivelado", "4,-5,0.5", nullptr);
    load (p, tree);
    EXPECT_EQ (p.barGains[0].load(), 3.0f);
    EXPECT_EQ (p.barGains[1].load(), -3.0f);
    EXPECT_EQ (p.barGains[2].load(), 0.5f);
    for (int i = 3; i < MasterProcessor::barCount; ++i)
        ASSERT_EQ (p.barGains[(size_t) i].load(), 0.0f);

    // An entry that is no finite number becomes 0 but keeps its place, so the 2 still lands on bar
    // index 3. The -3 from the first load must be gone.
    tree.setProperty ("nivelado", "1,nan,inf,2", nullptr);
    load (p, tree);
    EXPECT_EQ (p.barGains[1].load(), 0.0f);
    EXPECT_EQ (p.barGains[2].load(), 0.0f);
    EXPECT_EQ (p.barGains[3].load(), 2.0f);

    MasterProcessor fresh;
    juce::MemoryBlock block;
    fresh.getStateInformation (block);
    auto saved = juce::ValueTree::readFromData (block.getData(), block.getSize());
    EXPECT_EQ (saved.getType().toString(), "Master");
    EXPECT_EQ (saved.getProperty ("nivelado").toString(), "");
    // These names are the saved format. A renamed key would no longer be found in an older
    // project, and its setting would fall back to the default.
    const char* keys[] = { "destino", "techo", "ganancia", "pegamento", "subsonico", "nivelar", "nivelado" };
    ASSERT_EQ (saved.getNumProperties(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (saved.getPropertyName (i).toString(), keys[i]);

    // Zeros before the last gain that is not 0 are written to hold its place: index 10 gives
    // eleven entries.
    fresh.barGains[10].exchange (1.0f);
    fresh.getStateInformation (block);
    saved = juce::ValueTree::readFromData (block.getData(), block.getSize());
    EXPECT_EQ (saved.getProperty ("nivelado").toString(), "0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,1.00");

    // A round trip keeps every setting.
    fresh.targetIndex.exchange (1);
    fresh.ceiling.exchange (-0.5f);
    fresh.gain.exchange (3.4f);
    fresh.subsonicOn.exchange (false);
    fresh.levellingOn.exchange (true);
    fresh.getStateInformation (block);
    // Starts from the defaults, so a setting missing from the block would show.
    MasterProcessor copy;
    copy.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (copy.targetIndex.load(), 1);
    EXPECT_NEAR (copy.ceiling.load(), -0.5f, 1e-6f);
    EXPECT_NEAR (copy.gain.load(), 3.4f, 1e-6f);
    EXPECT_FALSE (copy.subsonicOn.load());
    EXPECT_TRUE (copy.levellingOn.load());
    EXPECT_EQ (copy.barGains[10].load(), 1.0f);
}

TEST (MasterState, ForeignAndBrokenBlobsChangeNothing)
{
    MasterProcessor p;
    p.targetIndex.exchange (2);
    p.gain.exchange (5.0f);
    const int counter = p.settingsCounter.load();

    // The property names are valid and only the tree's type is wrong. Without a check of the type,
    // the target would become 0 and the gain -20.
    juce::ValueTree other ("Redivivi");
    other.setProperty ("destino", 0, nullptr);
    other.setProperty ("ganancia", -20.0, nullptr);
    load (p, other);

    auto tree = masterTree();
    tree.setProperty ("destino", 1, nullptr);
    // Cut in half below, this block must not be applied in part: destino would change from 2 to 1.
    auto block = blockOf (tree);
    p.setStateInformation (block.getData(), (int) block.getSize() / 2);
    p.setStateInformation (nullptr, 0);
    const char junk[] = "not a tree at all";
    p.setStateInformation (junk, (int) sizeof (junk));

    EXPECT_EQ (p.targetIndex.load(), 2);
    EXPECT_EQ (p.gain.load(), 5.0f);
    EXPECT_EQ (p.settingsCounter.load(), counter);
}

TEST (MasterState, BarGainsAreWrittenBackAsTheyWereRead)
{
    // A gain below half a hundredth was written "0.00", read back as 0 and
    // then left out: every value is read as the two decimals it is written as.
    struct Row
    {
        const char* nivelado;
        const char* written;
    };
    // The text is rounded to two decimals and zeros at the end are dropped, so "1.234,-2.5,0.0049"
    // becomes "1.23,-2.50". A small negative gain is written "0.00", without a minus sign. "0.29"
    // must come back whole although 0.29 times 100 falls just under 29 in binary, where cutting
    // off would give 0.28.
    const Row rows[] = {
        { "0.004", "" },
        { "0,0,0.004", "" },
        { "0.003,1", "0.00,1.00" },
        { "-0.004,0.2", "0.00,0.20" },
        { "1.234,-2.5,0.0049", "1.23,-2.50" },
        { "0.29,-0.01", "0.29,-0.01" },
    };
    for (const auto& row : rows)
    {
        MasterProcessor p;
        auto tree = masterTree();
        tree.setProperty ("nivelado", row.nivelado, nullptr);
        load (p, tree);
        juce::MemoryBlock first;
        p.getStateInformation (first);
        EXPECT_EQ (juce::ValueTree::readFromData (first.getData(), first.getSize()).getProperty ("nivelado").toString(),
                   row.written)
            << row.nivelado;
        MasterProcessor q;
        q.setStateInformation (first.getData(), (int) first.getSize());
        juce::MemoryBlock second;
        q.getStateInformation (second);
        // Byte for byte the same, so loading and saving again does not alter a project.
        EXPECT_EQ (second, first) << row.nivelado;
        for (int i = 0; i < MasterProcessor::barCount; ++i)
            ASSERT_EQ (q.barGains[(size_t) i].load(), p.barGains[(size_t) i].load()) << row.nivelado;
    }

    // Gains a pass computed go out rounded; what comes back saves the same.
    MasterProcessor p;
    // Stored directly, these gains have not been rounded by the reader. p therefore keeps 1.23456
    // while q gets 1.23, and only the saved blocks are compared, not the gains.
    p.barGains[3].exchange (0.0042f);
    p.barGains[4].exchange (-0.0042f);
    p.barGains[5].exchange (1.23456f);
    juce::MemoryBlock first;
    p.getStateInformation (first);
    MasterProcessor q;
    q.setStateInformation (first.getData(), (int) first.getSize());
    juce::MemoryBlock second;
    q.getStateInformation (second);
    EXPECT_EQ (second, first);
    EXPECT_EQ (juce::ValueTree::readFromData (first.getData(), first.getSize()).getProperty ("nivelado").toString(),
               "0.00,0.00,0.00,0.00,0.00,1.23");
}

TEST (MasterState, NumbersAndNamesTheFrameworkCannotReadAreRefused)
{
    // The framework's number reader gathers an exponent in an int that
    // overflows, and its stream reader makes strings of whatever bytes come.
    MasterProcessor p;
    auto tree = masterTree();
    tree.setProperty ("ganancia", "1e99999999999", nullptr);
    // The two entries with huge exponents count as 0, even the one that mathematically is almost
    // 0, and their neighbours 1 and -1 are still read.
    tree.setProperty ("nivelado", "1,2e-99999999999,0.5e99999999999,-1", nullptr);
    load (p, tree);
    EXPECT_EQ (p.gain.load(), 0.0f);
    EXPECT_EQ (p.barGains[0].load(), 1.0f);
    EXPECT_EQ (p.barGains[1].load(), 0.0f);
    EXPECT_EQ (p.barGains[2].load(), 0.0f);
    EXPECT_EQ (p.barGains[3].load(), -1.0f);

    p.gain.exchange (5.0f);
    const int counter = p.settingsCounter.load();
    // This tree has no ganancia, so accepting it would reset the gain from 5 to 0. That makes a
    // refusal visible.
    tree = masterTree();
    tree.setProperty ("nivelado", "1,2", nullptr);
    auto block = blockOf (tree);
    auto* bytes = static_cast<char*> (block.getData());
    // The tree's binary form holds the text as plain bytes, so it can be found and damaged in
    // place without changing any length. One bad byte has the whole block refused, not just its
    // property.
    const auto at = std::string_view (bytes, block.getSize()).find ("1,2");
    ASSERT_NE (at, std::string_view::npos);
    bytes[at + 1] = (char) 0x80; // a lone continuation byte in the text
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (p.settingsCounter.load(), counter);
    EXPECT_EQ (p.gain.load(), 5.0f);
}
