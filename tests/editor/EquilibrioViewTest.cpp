/*
 * Tests the balance tab on a shared block made for each test, so that nothing depends on real
 * meters. Peer processes write measurements into the block and read corrections back, while
 * openBalance points the view at the same memory. A test works a control, lets the posted messages
 * run, and then compares the processor's bounce settings, the counters in the block, the status
 * text and the undo steps. The last two tests save pictures of the view in Spanish and in English.
 */
#include "editor/EditorWindowSupport.h"
#include "editor/PeerInput.h"
#include "editor/TextWalk.h"

#include "balance/LevelCorrections.h"
#include "balance/libbase/MeterBlockAccess.h"
#include "balance/libbase/SharedMeterBlock.h"
#include "editor/EquilibrioView.h"
#include "export/ExportSettings.h"
#include "form/SectionTimeline.h"
#include "model/libbase/PartCatalogue.h"
#include "model/libbase/Texts.h"

#include "../balance/MeterPeerProcess.h"
#include "../balance/PieceFromBarThree.h"
#include "../balance/TestBlockName.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace
{
using cantabel::test::MeterPeerProcess;
using cantabel::test::PeerInput;
using cantabel::test::slotOf;
using cantabel::test::slotOffset;
using cantabel::test::TestBlockName;

// The tab on a block of its own, with peer processes standing in for the
// meters and the analyser.
class EquilibrioViewTest : public cantabel::test::EditorWindowTest
{
protected:
    EquilibrioView& openBalance()
    {
        auto& editor = showEditor();
        editor.equilibrioView.meterBlock = block;
        editor.tabs.setCurrentTabIndex (5);
        runUntil ([&] { return editor.equilibrioView.isShowing(); }, 2000);
        // Refreshing by hand puts meters that were set up before this call into the table without
        // waiting for the view's timer.
        editor.equilibrioView.refreshMeterTable();
        return editor.equilibrioView;
    }

    // "Sala común" switched on, then an undo step to come back to.
    EquilibrioView& openWithSharedRoom()
    {
        auto& view = openBalance();
        view.setSize (680, 800);
        settle();
        view.roomToggle.triggerClick();
        settle();
        // Pushed after the room is switched on, so a single undo of a later change has to land
        // here and not on the switch.
        processor.pushUndoSnapshot ("marca", false);
        return view;
    }

    // Runs the message loop for a fixed 40 ms. Clicks from triggerClick are only posted, so their
    // effects cannot be checked before this or runUntil has run.
    void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (40); }

    // Has the peer write one value at an offset; the text starts with a type letter, as in "i 4"
    // or "f -20". A failed ASSERT leaves only this function, so the caller carries on.
    void set (MeterPeerProcess& peer, const std::string& offset, const std::string& typeAndValue)
    {
        ASSERT_EQ (peer.send ("set " + offset + " " + typeAndValue), "ok") << offset;
    }

    // A live meter peer standing for the track, in a calibration state.
    int meter (int track, int state, const char* lufs = nullptr, const char* loudness = "-200")
    {
        auto peer = std::make_unique<MeterPeerProcess> (name.name);
        // The claim comes first because the offsets below are worked out from the slot number it
        // returns.
        const int slot = slotOf (peer->send ("claim"));
        EXPECT_GE (slot, 0);
        set (*peer, slotOffset (slot, 2), "i " + std::to_string (track));
        set (*peer, slotOffset (slot, 3), "i " + std::to_string (track));
        set (*peer, slotOffset (slot, 4), "i " + std::to_string (state));
        set (*peer, slotOffset (slot, 6), std::string ("f ") + loudness);
        // With no lufs given, the field keeps whatever the claim left in it.
        if (lufs != nullptr)
            set (*peer, slotOffset (slot, 5), std::string ("f ") + lufs);
        // The peer goes on beating by itself, as the tests send no further beats.
        EXPECT_EQ (peer->send ("beatevery 100"), "ok");
        // The returned index serves both lists, so peers and slots have to grow together.
        peers.push_back (std::move (peer));
        slots.push_back (slot);
        return (int) peers.size() - 1;
    }

    // The peer is asked, and not the block in this process, so the answer shows that the
    // correction crossed over. The counter is the first number of the reply; a reply without one
    // gives 0.
    unsigned correctionCounter (int peer)
    {
        std::istringstream in (peers[(size_t) peer]->send ("readcorr " + std::to_string (slots[(size_t) peer])));
        unsigned counter = 0;
        in >> counter;
        return counter;
    }

    void pieceFromBarThree (std::initializer_list<int> moreParts = {})
    {
        // The full name is needed: a plain call would find this member and not the helper.
        cantabel::test::pieceFromBarThree (processor, moreParts);
    }

    // Undoes one step and names the one now on top. If a drag had pushed two steps, this would
    // still give "escenario" and not "marca".
    juce::String undoneTo()
    {
        processor.undo();
        return processor.lastUndoDescription();
    }

    // The order of these members matters. The mapping needs the name and block comes from the
    // mapping, while the peers, declared later, are destroyed before the mapping is closed. Tests
    // that read block first assert that it is not null.
    TestBlockName name;
    MeterBlockMapping mapping = MeterBlockMapping::open (name.name);
    SharedMeterBlock* block = mapping.block();
    std::vector<std::unique_ptr<MeterPeerProcess>> peers;
    std::vector<int> slots;
};

// Counts the slider's notifications, to be set against the number of times the settings were sent.
struct ValueCounter : juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider*) override { ++changes; }
    int changes = 0;
};
} // namespace

TEST_F (EquilibrioViewTest, RoomAmountDragIsOneUndoStepAndSendsEveryValue)
{
    ASSERT_NE (block, nullptr);
    auto& view = openWithSharedRoom();
    ASSERT_TRUE (view.roomAmountSlider.isEnabled());

    ValueCounter values;
    view.roomAmountSlider.addListener (&values);
    // Read after the room was switched on, so whatever that sent is left out of the count.
    const uint32_t before = readStageSettingsCounter (*block);
    PeerInput input (view.roomAmountSlider);
    // The slider also holds a value box, so the ends of the drag are taken from the track's own
    // bounds, 2 pixels inside each end.
    const auto track = view.roomAmountSlider.getLookAndFeel().getSliderLayout (view.roomAmountSlider).sliderBounds;
    input.drag ({ (float) track.getX() + 2.0f, (float) track.getCentreY() },
                { (float) track.getRight() - 2.0f, (float) track.getCentreY() });
    settle();
    // The counter is a local and goes before the slider does, so it must not stay in the listener
    // list.
    view.roomAmountSlider.removeListener (&values);

    // With three or more changes the drag has passed through values in between, which gives the
    // one-send-per-change check below something to prove.
    EXPECT_GE (values.changes, 3);
    EXPECT_EQ (readStageSettingsCounter (*block), before + (uint32_t) values.changes);
    // The slider counts in percent and the processor in fractions: 70 is stored as 0.7.
    EXPECT_NEAR (processor.bounce.cantidadSala, view.roomAmountSlider.getValue() / 100.0, 1e-9);
    EXPECT_FLOAT_EQ (readStageSettings (*block).cantidadSala, (float) processor.bounce.cantidadSala);
    EXPECT_EQ (processor.lastUndoDescription(), trString ("escenario"));
    EXPECT_EQ (undoneTo(), juce::String ("marca"));
}

TEST_F (EquilibrioViewTest, ATypedRoomAmountIsOneSnapshotAndSaysItWasSent)
{
    ASSERT_NE (block, nullptr);
    auto& view = openWithSharedRoom();
    const uint32_t before = readStageSettingsCounter (*block);

    // The slider does not hand out its value box, so it is found among the children by its type.
    juce::Label* box = nullptr;
    for (auto* child : view.roomAmountSlider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    ASSERT_NE (box, nullptr);
    box->showEditor(); // what a click on the value does
    auto* editor = box->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->selectAll();
    editor->insertTextAtCaret ("40");
    // Return is what commits the typed text; the 40 then arrives as one change, with one send and
    // one undo step.
    ASSERT_TRUE (PeerInput (*editor).key (juce::KeyPress::returnKey));
    settle();

    EXPECT_DOUBLE_EQ (processor.bounce.cantidadSala, 0.4);
    EXPECT_EQ (readStageSettingsCounter (*block), before + 1);
    EXPECT_EQ (view.statusLabel.getText(), trString ("Escenario enviado a los medidores."));
    EXPECT_EQ (processor.lastUndoDescription(), trString ("escenario"));
    EXPECT_EQ (undoneTo(), juce::String ("marca"));
}

TEST_F (EquilibrioViewTest, SharedRoomOffDisablesTheRoomControlsAndKeepsTheirValues)
{
    auto& view = openBalance();
    view.roomToggle.triggerClick();
    settle();
    // Item ids start at 1 because a ComboBox keeps 0 for no selection, while tipoSala starts at 0:
    // id 3 is stored as 2. The synchronous notification lets the next checks run without settle.
    view.roomTypeBox.setSelectedId (3, juce::sendNotificationSync);
    view.roomAmountSlider.setValue (70.0, juce::sendNotificationSync);
    ASSERT_EQ (processor.bounce.tipoSala, 2);
    view.roomToggle.triggerClick();
    settle();
    EXPECT_FALSE (processor.bounce.escenarioSala);
    EXPECT_FALSE (view.roomTypeBox.isEnabled());
    EXPECT_FALSE (view.roomAmountSlider.isEnabled());
    EXPECT_EQ (processor.bounce.tipoSala, 2);
    EXPECT_DOUBLE_EQ (processor.bounce.cantidadSala, 0.7);
    EXPECT_EQ (view.roomTypeBox.getSelectedId(), 3);
    EXPECT_EQ (view.roomAmountSlider.getValue(), 70.0);
    // A double click on a family puts it back to 0, with one undo step.
    view.familySliders[2].setValue (3.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (processor.bounce.ajusteFamilias[2], 3.0);
    EXPECT_EQ (processor.lastUndoDescription(), trString ("equilibrio por familias"));
}

TEST_F (EquilibrioViewTest, WorkOutAndSendNamesTheUnmeasuredAndReachesThePeers)
{
    ASSERT_NE (block, nullptr);
    // Ten parts play; three are measured.
    pieceFromBarThree ({ 0, 1, 2, 3, 4, 5, 6, 7, 12 });
    // State 4 is the one the table shows as "medido", which the last check of this test looks for.
    const int a = meter (11, 4, "-20");
    const int b = meter (12, 4, "-26");
    const int c = meter (4, 4, "-23");
    auto& view = openBalance();
    view.computeButton.triggerClick();
    settle();

    const auto text = view.statusLabel.getText();
    EXPECT_TRUE (text.startsWith (trString ("Corrección calculada con ") + "3" + trString (" partes medidas.")))
        << text;
    const auto unmeasured = unmeasuredTrackNames (processor, block);
    // Ten parts less three measured leaves seven. The message names the first four and counts the
    // rest, hence the "3" before "más" below.
    ASSERT_EQ (unmeasured.size(), 7);
    EXPECT_TRUE (text.contains (trString ("Sin medir: ") + unmeasured[0] + ", " + unmeasured[1] + ", " + unmeasured[2] +
                                ", " + unmeasured[3] + trString (" y ")))
        << text;
    EXPECT_TRUE (text.contains (trString (" y ") + "3" + trString (" más") +
                                trString (". ¿Tienen medidor y les llega el MIDI?")))
        << text;
    EXPECT_TRUE (text.endsWith (trString ("Enviada a ") + "3" + trString (" medidores."))) << text;
    // One press must send each peer exactly one correction.
    for (const int peer : { a, b, c })
        EXPECT_EQ (correctionCounter (peer), 1u);
    EXPECT_EQ (processor.lastUndoDescription(), trString ("equilibrio"));
    EXPECT_DOUBLE_EQ (processor.bounce.equilibrio[12], 5.0);
    EXPECT_TRUE (view.tableSnapshot().contains (trString ("medido")));
}

TEST_F (EquilibrioViewTest, WorkOutFromThePieceSaysWhereThePieceStarts)
{
    ASSERT_NE (block, nullptr);
    pieceFromBarThree();
    // This peer claims no slot and writes at fixed offsets, which have to follow any change in the
    // layout of the block.
    auto analyser = std::make_unique<MeterPeerProcess> (name.name);
    for (int i = 0; i < 8; ++i)
        set (*analyser, std::to_string (986856 + 512 * 11 + i), "b 255");
    // Has to come after the loop, which also fills this byte with 255.
    set (*analyser, std::to_string (986856 + 512 * 11 + 4), "b 100");
    set (*analyser, std::to_string (1055976 + 512 * 11 + 4), "b 6");
    set (*analyser, "986852", "i 5");
    set (*analyser, "986848", "u 1");
    auto& view = openBalance();
    view.pieceButton.triggerClick();
    settle();
    // The 3 is the bar where the piece set up above begins. Both labels must carry the same
    // sentence.
    const auto expected = "1" + trString (" compases de melodía tapada, con su CC11 subido") +
                          trString (". La obra empieza en el compás ") + "3" + trString (" del DAW.");
    EXPECT_EQ (view.foregroundResultLabel.getText(), expected);
    EXPECT_EQ (view.statusLabel.getText(), expected);
    EXPECT_EQ (processor.lastUndoDescription(), trString ("primer plano"));
}

TEST_F (EquilibrioViewTest, TheTableRepaintsOnlyWhenItChanges)
{
    ASSERT_NE (block, nullptr);
    auto& view = openBalance();
    // openBalance has already refreshed the table, so with no meter changed two more calls must
    // leave the count alone.
    const int updates = view.tableUpdateCount;
    view.refreshMeterTable();
    view.refreshMeterTable();
    EXPECT_EQ (view.tableUpdateCount, updates);
    meter (13, 3);
    // Nothing refreshes by hand here, so the view has to find the new meter itself; 3000 ms leaves
    // room for about six ticks.
    ASSERT_TRUE (runUntil ([&] { return view.tableUpdateCount > updates; }, 3000)); // the 500 ms timer
    EXPECT_TRUE (view.tableSnapshot().contains (trString ("midiendo")));
}

// Takes the tab at two sizes, first without meters and then with one in each state from 0 to 5.
// The language has to be chosen before shoot, which opens the editor.
class EquilibrioViewShots : public EquilibrioViewTest
{
protected:
    void shoot (const juce::String& language)
    {
        auto& view = openBalance();
        // For "es" this passes whatever the walk finds; in another language no Spanish text may be
        // left.
        EXPECT_TRUE (cantabel::test::spanishLeftovers (view).empty() || language == "es");
        for (const auto& [w, h] : { std::pair (680, 800), std::pair (560, 620) })
        {
            view.setSize (w, h);
            view.refreshMeterTable();
            settle();
            save (view.createComponentSnapshot (view.getLocalBounds()),
                  "balance_" + language + "_nometers_" + juce::String (w) + "x" + juce::String (h));
        }
        // Tracks 10 to 15 get states 0 to 5. Only track 14, in state 4, has a lufs value, and
        // tracks 13 to 15 have a loudness of -18.4.
        for (int state = 0; state <= 5; ++state)
            meter (10 + state, state, state == 4 ? "-21" : nullptr, state >= 3 ? "-18.4" : "-200");
        {
            // Held over the resize and the four values, so code that takes the same lock cannot
            // see them half written, and released before the view reads them.
            const StateLock::Scoped lock (processor.stateLock);
            processor.bounce.equilibrio.assign ((size_t) trackCount, 0.0);
            processor.bounce.equilibrio[11] = 3.5;
            processor.bounce.equilibrio[12] = -7.0;
            processor.bounce.equilibrio[13] = 0.04;
            processor.bounce.equilibrio[14] = 14.0;
        }
        // The values were written directly to the processor, so the view has to be told to read
        // them.
        view.refreshFromProcessor();
        for (const auto& [w, h] : { std::pair (680, 800), std::pair (560, 620) })
        {
            view.setSize (w, h);
            // Going to the top first makes the scroll to the last row end the same way wherever
            // the table stood before.
            view.table.getVerticalScrollBar().setCurrentRangeStart (0);
            view.table.scrollToEnsureRowIsOnscreen (view.getNumRows() - 1);
            view.refreshMeterTable();
            settle();
            save (view.createComponentSnapshot (view.getLocalBounds()),
                  "balance_" + language + "_pills_" + juce::String (w) + "x" + juce::String (h));
        }
    }
};

TEST_F (EquilibrioViewShots, SpanishWithAndWithoutMeters)
{
    ASSERT_NE (block, nullptr);
    shoot ("es");
}

TEST_F (EquilibrioViewShots, EnglishWithAndWithoutMeters)
{
    ASSERT_NE (block, nullptr);
    ASSERT_TRUE (cantabel::test::languageFile().getParentDirectory().createDirectory());
    // Written before the editor is built, so that it opens in English; the fixture's destructor
    // deletes the file and switches English off again.
    ASSERT_TRUE (cantabel::test::languageFile().replaceWithText ("en"));
    shoot ("en");
    // Compared with plain English and not through trString, which would agree with the button even
    // if the language had not changed.
    EXPECT_EQ (editorPtr->equilibrioView.computeButton.getButtonText(), "Work out and send");
}
