// The meter's saved state: keys, clamps, re-basing and what a bad block does.

#include "plugins/ruduvuz/RuduvuzProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Returns the saved bytes, so two states can be compared whole, including the order of their keys.
juce::MemoryBlock stateOf (RuduvuzProcessor& meter)
{
    juce::MemoryBlock block;
    meter.getStateInformation (block);
    return block;
}

// Writes a tree in JUCE's binary form, the form readFromData accepts. Tests can thus hand the
// meter keys and values that it would not save itself.
juce::MemoryBlock treeBlock (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream (block, false);
    tree.writeToStream (stream);
    return block;
}

void load (RuduvuzProcessor& meter, const juce::MemoryBlock& block)
{
    meter.setStateInformation (block.getData(), (int) block.getSize());
}
} // namespace

TEST (RuduvuzState, RestoredValuesAreReBasedAndClamped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One row of the table: the edit puts keys into an empty tree, and the predicate looks at the
    // meter after that tree is loaded.
    struct Case
    {
        const char* name;
        std::function<void (juce::ValueTree&)> edit;
        std::function<bool (const RuduvuzProcessor&)> holds;
    };
    // A tree without pasoClaves is read as having 36 parts per variant. Track 40 is then part 4 of
    // variant 1, since 40 = 36 + 4, and becomes 45 + 4 = 49 in today's numbering.
    const Case cases[] = {
        { "36 parts per variant", [] (auto& t) { t.setProperty ("parteFija", 40, nullptr); },
          [] (const auto& m) { return m.parteFija.load() == 49; } },
        { "45 parts per variant",
          [] (auto& t)
          {
              // With a step of 45 the number is already in today's numbering: 94 = 2 * 45 + 4 goes
              // in and comes out unchanged.
              t.setProperty ("parteFija", 94, nullptr);
              t.setProperty ("pasoClaves", 45, nullptr);
          },
          [] (const auto& m) { return m.parteFija.load() == 94; } },
        { "past the last track",
          [] (auto& t)
          {
              // Three variants of 45 parts end at track 134, so anything higher is clamped to
              // that.
              t.setProperty ("parteMedida", 400, nullptr);
              t.setProperty ("pasoClaves", 45, nullptr);
          },
          [] (const auto& m) { return m.parteMedida.load() == 134; } },
        { "re-based in 64 bits",
          [] (auto& t)
          {
              // With a step of 2 the largest int is variant 1073741823, part 1. Times 45 that is
              // about 48.3 thousand million, far past 32 bits. The clamp must see the full
              // product, as a wrapped one could land anywhere.
              t.setProperty ("parteFija", std::numeric_limits<int>::max(), nullptr);
              t.setProperty ("pasoClaves", 2, nullptr);
          },
          [] (const auto& m) { return m.parteFija.load() == 134; } },
        { "gain above the range", [] (auto& t) { t.setProperty ("ganancia", 30.0, nullptr); },
          [] (const auto& m) { return m.ganancia.load() == 24.0f; } },
        { "gain not a number", [nan] (auto& t) { t.setProperty ("ganancia", nan, nullptr); },
          [] (const auto& m) { return m.ganancia.load() == 0.0f; } },
        { "track not a number", [nan] (auto& t) { t.setProperty ("parteFija", nan, nullptr); },
          [] (const auto& m) { return m.parteFija.load() == -1; } },
        { "gain as text", [] (auto& t) { t.setProperty ("ganancia", " -3.5", nullptr); },
          [] (const auto& m) { return m.ganancia.load() == -3.5f; } },
        { "room width not a number", [nan] (auto& t) { t.setProperty ("anchoLibreria", nan, nullptr); },
          [] (const auto& m) { return m.anchoLibreria.load() == 1.0f; } },
        { "room type", [] (auto& t) { t.setProperty ("tipoSala", 7, nullptr); },
          [] (const auto& m) { return m.tipoSala.load() == 2; } },
        { "mud cut", [] (auto& t) { t.setProperty ("barroDb", -9.0, nullptr); },
          [] (const auto& m) { return m.barroDb.load() == -3.0f; } },
        { "group meter", [] (auto& t) { t.setProperty ("familiaGrupo", 3, nullptr); },
          [] (const auto& m) { return m.groupMode.load(); } },
        { "absent keys take their defaults", [] (auto&) {},
          [] (const auto& m)
          {
              // A level of -1000 stands for not measured, and the group mode stays off because its
              // key is missing.
              return m.eqActiva.load() && m.tipoSala.load() == 1 && m.cantidadSala.load() == 0.5f &&
                     m.predelayCola.load() == 18.0f && m.medido.load() == -1000.0f && !m.groupMode.load();
          } },
    };
    for (const auto& c : cases)
    {
        juce::ValueTree tree ("Ruduvuz");
        c.edit (tree);
        RuduvuzProcessor meter (nullptr);
        // These two are moved off their defaults before loading. Otherwise the row for absent keys
        // would pass even if loading left missing keys alone.
        meter.tipoSala.store (0);
        meter.eqActiva.store (false);
        load (meter, treeBlock (tree));
        EXPECT_TRUE (c.holds (meter)) << c.name;
    }
}

// Loading is all or nothing: either the whole block is accepted or the meter keeps what it had.
// Comparing complete saved states catches a change in any saved field, not just in the gain.
TEST (RuduvuzState, ABadBlockChangesNothing)
{
    RuduvuzProcessor source (nullptr);
    source.ganancia.store (-4.5f);
    source.parteFija.store (57);
    source.sala.store (true);
    const auto good = stateOf (source);

    RuduvuzProcessor meter (nullptr);
    meter.ganancia.store (3.0f);
    const auto untouched = stateOf (meter);

    // A well-formed tree with a key the meter knows, but with another root type. It must be
    // refused by its type alone.
    juce::ValueTree foreign ("Master");
    foreign.setProperty ("ganancia", -12.0, nullptr);
    load (meter, treeBlock (foreign));
    EXPECT_EQ (stateOf (meter), untouched) << "another plug-in's tree";
    meter.setStateInformation (nullptr, 0);
    const char junk[] = "not a tree at all";
    meter.setStateInformation (junk, (int) sizeof (junk));
    EXPECT_EQ (stateOf (meter), untouched);
    // Tries every proper prefix of a good block, from one byte to one byte short. A reader that
    // applied keys as it met them would fail at one of the later cuts.
    for (size_t cut = 1; cut < good.getSize(); ++cut)
    {
        meter.setStateInformation (good.getData(), (int) cut);
        ASSERT_EQ (stateOf (meter), untouched) << "cut at " << cut;
    }
    // The complete block does load, which shows that the refusals above were due to the cuts.
    load (meter, good);
    EXPECT_EQ (meter.ganancia.load(), -4.5f);
}

TEST (RuduvuzState, SaveLoadSaveIsIdenticalWith26Or27Keys)
{
    RuduvuzProcessor meter (nullptr);
    meter.ganancia.store (-2.3f);
    meter.parteMedida.store (101);
    meter.medido.store (-21.7f);
    meter.colocar.store (true);
    meter.perfil.store (2);
    meter.centroLibreria.store (-0.4f);
    const auto first = stateOf (meter);
    RuduvuzProcessor again (nullptr);
    load (again, first);
    // Equal bytes mean that no value is rounded on the way through and that the keys are written
    // in a fixed order.
    EXPECT_EQ (stateOf (again), first);
    EXPECT_EQ (juce::ValueTree::readFromData (first.getData(), first.getSize()).getNumProperties(), 26);

    juce::ValueTree group ("Ruduvuz");
    // The presence of the key makes a group meter, not its value: 0 is a valid entry and must
    // still be saved as the 27th key.
    group.setProperty ("familiaGrupo", 0, nullptr);
    load (again, treeBlock (group));
    const auto grouped = stateOf (again);
    const auto tree = juce::ValueTree::readFromData (grouped.getData(), grouped.getSize());
    EXPECT_EQ (tree.getNumProperties(), 27);
    // The extra key sits at index 5, not at the end, so the keys after it move up by one.
    EXPECT_EQ (tree.getPropertyName (5).toString(), "familiaGrupo");
    // The saved step tells the next load that the track numbers are already in steps of 45 and
    // must not be re-based again.
    EXPECT_EQ ((int) tree.getProperty ("pasoClaves"), 45);
}

// Nothing is prepared, processed or ticked between loading and checking, so setStateInformation
// itself has to publish the values. Other users of the block then see them before any audio runs.
TEST (RuduvuzState, ARestoredStateReachesTheSlotAtOnce)
{
    auto block = std::make_unique<SharedMeterBlock>();
    RuduvuzProcessor meter (block.get());
    juce::ValueTree tree ("Ruduvuz");
    tree.setProperty ("ganancia", -7.5, nullptr);
    tree.setProperty ("parteFija", 12, nullptr);
    tree.setProperty ("pasoClaves", 45, nullptr);
    load (meter, treeBlock (tree));
    const auto& slot = block->slots[(size_t) meter.slotIndex()];
    EXPECT_EQ (sharedLoad (slot.gainDb), -7.5f);
    EXPECT_EQ (sharedLoad (slot.track), 12);
}
