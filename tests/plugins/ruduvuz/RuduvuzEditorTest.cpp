// The meter's window: its part choice, texts and controls.

#include "plugins/ruduvuz/RuduvuzEditor.h"
#include "plugins/ruduvuz/RuduvuzTexts.h"

#include "model/libbase/Texts.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The expected texts are Spanish and the language is a global setting, so it is set anew for each
// test.
struct SpanishTexts
{
    SpanishTexts() { setEnglishActive (false); }
};

class RuduvuzEditorTest : public ::testing::Test
{
protected:
    // Comes first because members are built in order and destroyed in reverse: JUCE's message
    // system must outlast the components and the meter.
    juce::ScopedJuceInitialiser_GUI gui;
    SpanishTexts spanish;
    // Has no shared block, which is why the connection label reads "Sin conexión".
    RuduvuzProcessor meter{ nullptr };
};
} // namespace

TEST_F (RuduvuzEditorTest, PartChoiceSetsTheTrackAndLeavesGroupMode)
{
    struct Case
    {
        const char* name;
        int partId, trackId, track;
        bool trackEnabled;
    };
    // Part id 1 is automatic and the others are the part plus 2, so id 13 is part 11. The track
    // box adds 45 for id 2 and 90 for id 3: 11 + 45 = 56. Parts with one track ignore that box, so
    // id 10 with track id 3 stays 8.
    const Case cases[] = {
        { "automatic", 1, 2, -1, false },
        { "violins I, long", 13, 1, 11, true },
        { "violins I, short", 13, 2, 56, true },
        { "flute, layer", 2, 3, 90, true },
        { "timpani have one track", 10, 3, 8, false },
        { "percussion has one track", 30, 2, 28, false },
    };
    for (const auto& c : cases)
    {
        // Set again for each case, since choosing a part switches it off.
        meter.groupMode.store (true);
        RuduvuzEditor editor (meter);
        // Set silently, so that the part box alone triggers the change being tested.
        editor.trackBox.setSelectedId (c.trackId, juce::dontSendNotification);
        // Cleared after the editor is built, so the flag checked below can only come from the
        // choice.
        meter.calibrationDirty.store (false);
        // Synchronous, so the handler has run when the call returns and no message loop is needed.
        editor.partBox.setSelectedId (c.partId, juce::sendNotificationSync);
        EXPECT_EQ (meter.parteFija.load(), c.track) << c.name;
        EXPECT_FALSE (meter.groupMode.load()) << c.name;
        EXPECT_TRUE (meter.calibrationDirty.load()) << c.name;
        EXPECT_EQ (editor.trackBox.isEnabled(), c.trackEnabled) << c.name;
    }
}

TEST_F (RuduvuzEditorTest, AGroupMeterOpensWithNoPartAndItsText)
{
    meter.groupMode.store (true);
    // 50 is 45 + 5, which selects track id 2; the part box still shows 0, no selection, because of
    // group mode.
    meter.parteFija.store (50);
    RuduvuzEditor editor (meter);
    EXPECT_EQ (editor.partBox.getSelectedId(), 0);
    EXPECT_EQ (editor.trackBox.getSelectedId(), 2);
    EXPECT_TRUE (editor.statusLabel.getText().startsWith ("Ruduvuz de grupo"));
    EXPECT_EQ (editor.getWidth(), 440);
    EXPECT_EQ (editor.getHeight(), 384);
    EXPECT_TRUE (editor.connectionLabel.getText().startsWith ("Sin conexión"));
}

TEST_F (RuduvuzEditorTest, RoomControlsFollowTheRoomSwitchAndKeepTheirValues)
{
    meter.cantidadSala.store (0.35f);
    RuduvuzEditor editor (meter);
    EXPECT_FALSE (editor.roomAmountSlider.isEnabled());
    // The slider shows percent of the stored fraction: 0.35 reads 35, even while it is disabled.
    EXPECT_EQ (editor.roomAmountSlider.getValue(), 35.0);
    const int generation = meter.stageGeneration.load();
    editor.roomToggle.triggerClick();
    // triggerClick only posts a message, so the loop has to run before the click takes effect.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (meter.sala.load());
    EXPECT_GT (meter.stageGeneration.load(), generation);
    // Called by hand, so the controls are refreshed without depending on the timer having fired.
    editor.timerCallback();
    EXPECT_TRUE (editor.roomAmountSlider.isEnabled());
    EXPECT_TRUE (editor.manualToggle.isEnabled());
    // The tail needs the manual switch as well as the room.
    EXPECT_FALSE (editor.tailSlider.isEnabled());

    // Part and profile must be set before the click, since going manual takes its starting values
    // from them.
    meter.parteFija.store (11);
    meter.perfil.store (1);
    editor.manualToggle.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (meter.reverbManual.load());
    EXPECT_FLOAT_EQ (meter.escalaCola.load(), 1.15f) << "from the profile's timing";
    EXPECT_FLOAT_EQ (meter.predelayCola.load(), 25.0f);
    EXPECT_TRUE (editor.tailSlider.isEnabled());
}

TEST_F (RuduvuzEditorTest, TextsOfTheReadouts)
{
    // A reduction is stored as a positive number and shown as negative gain: 2.04 becomes -2.0.
    meter.compressorReduction.store (2.04f);
    EXPECT_EQ (profileText (meter), juce::String (juce::CharPointer_UTF8 ("comprime -2.0 dB")));
    meter.attackValid.store (true);
    // The compressor value is still set, but the text now begins with the profile.
    meter.perfil.store (1);
    EXPECT_TRUE (profileText (meter).startsWith (
        juce::CharPointer_UTF8 ("Perfil: BBC Symphony Orchestra Core · ataque medido")));
    EXPECT_EQ (panText (0.02), "centro");
    EXPECT_EQ (panText (-0.456), "izquierda 46 %");
    EXPECT_EQ (reverbText (1.0, 18.0, 150.0, 1), "reverb 2.0 s, pre-delay 18 ms, corte 150 Hz");
    // A pre-delay of -1 and a cut of 0 mean there is none, and their parts of the text are left
    // out.
    EXPECT_EQ (reverbText (0.5, -1.0, 0.0, 2), "reverb 1.8 s");
    // Must come before the filter values are stored, while there is nothing to list.
    EXPECT_EQ (equaliserText (meter), juce::String (juce::CharPointer_UTF8 ("sin ecualización todavía")));
    meter.pasoAlto.store (79.6f);
    meter.cuerpoDb.store (1.3f);
    meter.barroDb.store (-2.0f);
    EXPECT_EQ (equaliserText (meter), "paso alto 80 Hz, cuerpo +1.3 dB, barro -2.0 dB");
    EXPECT_EQ (stageText (meter, 1),
               juce::String (juce::CharPointer_UTF8 ("Pista mono: el escenario necesita una pista estéreo.")));
    // The meter's state builds up from here on: placing is on but no part is known yet, so the
    // text asks for one.
    meter.colocar.store (true);
    EXPECT_EQ (stageText (meter, 2),
               juce::String (juce::CharPointer_UTF8 ("Sitio: falta saber qué parte es (calibra o elígela arriba) · sin "
                                                     "calibrar: la librería se toma como centrada")));
    meter.parteFija.store (11);
    // centroLibreria counts only with this flag; before it, the library is taken as centred. A
    // centre of 0.3 then reads as 30 % to the right.
    meter.hayImagen.store (true);
    meter.centroLibreria.store (0.3f);
    EXPECT_EQ (stageText (meter, 2), juce::String (juce::CharPointer_UTF8 (
                                         "Sitio: izquierda 55 %, delante · librería grabada en derecha 30 %")));
    EXPECT_EQ (loudnessText (-95.0), "Oye: silencio");
    EXPECT_EQ (loudnessText (-18.26), "Oye: -18.3 LUFS");
}
