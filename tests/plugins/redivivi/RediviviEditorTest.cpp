/*
 * Opens the plug-in's window on a real processor and compares its texts, tables and colours with
 * the processor's state. State is loaded or analysis data is fed in directly, then the controls
 * are clicked and the timer step is called by hand, so no audio has to be played. Clicks are
 * delivered through the message loop, which the tests run briefly before checking their effect.
 * The active language is shared by the whole process, so tests that depend on it set it first and
 * go back to Spanish at the end.
 */
#include "plugins/redivivi/RediviviEditor.h"
#include "model/libbase/Texts.h"
#include "platform/SystemPaths.h"
#include "plugins/redivivi/RediviviTestSupport.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

using namespace cantabel::test;

namespace
{
// The expected texts contain accents and other non-ASCII characters, which a juce::String must be
// told to read as UTF-8.
juce::String es (const char* utf8)
{
    return juce::String::fromUTF8 (utf8);
}

// Restores the processor through setStateInformation, the way a host does. Entries are separated
// by commas and start with the track, its LUFS and its phons; -1000 stands for a value not
// measured.
void loadState (RediviviProcessor& p, const juce::String& entries)
{
    const auto data = stateWith (103.0, entries, 45);
    p.setStateInformation (data.getData(), (int) data.getSize());
}

void savePng (juce::Component& c, const juce::String& name)
{
    const auto folder = juce::File (CANTABEL_BINARY_DIR).getChildFile ("screenshots/redivivi");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    // A FileOutputStream on an existing file writes after its old contents, so an earlier
    // screenshot has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    EXPECT_TRUE (out.openedOk() && png.writeImageToStream (c.createComponentSnapshot (c.getLocalBounds()), out));
}
} // namespace

TEST (RediviviEditorTest, FormatsAndColours)
{
    EXPECT_EQ (formatSignedDb (0.0), "+0.0 dB");
    EXPECT_EQ (formatSignedDb (-1.04), "-1.0 dB");
    EXPECT_EQ (formatSignedDb (2.36), "+2.4 dB");
    // The limit itself belongs to the stronger colour: -1.0 dB is already amber while -0.9 dB is
    // still green. The sign does not matter, as -1.0 and 3.0 both leave green.
    EXPECT_EQ (deviationColour (-1.0), juce::Colour (0xffd9a93b));
    EXPECT_EQ (deviationColour (-0.9), juce::Colour (0xff4f9d5a));
    EXPECT_EQ (deviationColour (3.0), juce::Colour (0xffc0584a));
    EXPECT_EQ (shareColour (0.0), juce::Colour (0xff4f9d5a));
    EXPECT_EQ (shareColour (0.1), juce::Colour (0xffd9a93b));
    EXPECT_EQ (shareColour (0.3), juce::Colour (0xffc0584a));
}

TEST (RediviviEditorTest, ShowsTheCalibrationAndThePieceAsTheUserSeesThem)
{
    setEnglishActive (false);
    RediviviRig rig;
    auto& p = *rig.processor;
    // Violins I measured with phons, cellos without, a short track outside the unsplit layout.
    loadState (p, "11:-20.00:70.00:0.00,14:-26.00:-1000.00:-1000.00,56:-20.00:70.00:0.00");
    RediviviEditor editor (p);
    EXPECT_EQ (editor.getWidth(), 600);
    EXPECT_EQ (editor.getHeight(), 480);
    EXPECT_EQ (editor.title.getText(), es ("Cantabel Redivivi"));
    EXPECT_EQ (editor.connectionLine.getText(), es ("Conectado: el plugin principal ve estas medidas."));
    EXPECT_EQ (editor.stateLine.getText(), es ("Calibración: esperando la sincronía"));
    EXPECT_TRUE (editor.loudnessLine.getText().startsWith (es ("Momentánea - · corta - · integrada - LUFS · pico -")));
    // The slider shows the listening level minus 20: the loaded 103 appears as 83, and moving it
    // to 70 below stores 90.
    EXPECT_DOUBLE_EQ (editor.levelSlider.getValue(), 83.0);
    // Three entries were loaded, but track 56 is not in the current layout and gets no row.
    ASSERT_EQ (editor.calibrationRows.size(), 2u);
    EXPECT_TRUE (editor.calibrationRows[0].phonsPresent);
    EXPECT_FALSE (editor.calibrationRows[1].phonsPresent);
    EXPECT_TRUE (editor.calibrationTable.isVisible());
    EXPECT_FALSE (editor.pieceTable.isVisible());
    savePng (editor, "calibracion");

    // The synchronous notification runs the slider's listener before setValue returns, so the
    // level can be checked on the next line.
    editor.levelSlider.setValue (70.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (p.listeningLevel.load(), 90.0f);

    editor.pieceTab.triggerClick();
    // triggerClick only posts the click; without running the message loop the tab would not have
    // changed yet.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (editor.pieceTable.isVisible());
    EXPECT_FALSE (editor.calibrationTable.isVisible());
    EXPECT_EQ (editor.pieceStatus.getText(), es ("Marca la casilla y reproduce la obra."));
    editor.analyseToggle.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (p.pieceAnalysisOn.load());
    // The switch must also reach the shared block, where the main program can see it.
    EXPECT_EQ (sharedLoad (rig.block->analysis.pieceAnalysisOn), 1);
    // Called directly instead of waiting for the window's timer.
    editor.timerStep();
    EXPECT_EQ (editor.pieceStatus.getText(), es ("Esperando a que suene la obra…"));

    const MeteredTrack loud{ 11, {} }, soft{ 14, {} };
    std::vector<MeteredTrack> tracks = { loud, soft };
    // The two tracks are 40 dB apart in each band, so the violins cover the cellos completely.
    tracks[0].bands.fill (1e-2);
    tracks[1].bands.fill (1e-6);
    MixBands mix{};
    for (int i = 0; i < levelBandCount; ++i)
        mix[(size_t) i] = (float) (tracks[0].bands[(size_t) i] + tracks[1].bands[(size_t) i]);
    // Eight sixteenths make the two quarter notes of the status text. 1 + s / 4 puts the first
    // four in bar 1 and the rest in bar 2.
    for (int s = 0; s < 8; ++s)
        analyseMaskingSixteenth (p.analysis, 1 + s / 4, mix, tracks, 103.0, true);
    // Set by hand because no live meter feeds this rig.
    p.meteredTracks = 2;
    editor.timerStep();
    EXPECT_EQ (editor.pieceStatus.getText(), es ("2 negras analizadas, 2 pistas con medidor"));
    ASSERT_EQ (editor.pieceRows.size(), 2u);
    // The covered track comes first, although it was passed in second.
    EXPECT_EQ (editor.pieceRows[0].track, 14);
    EXPECT_EQ (editor.pieceNames[0].second, editor.pieceNames[1].first); // covered by the violins
    savePng (editor, "obra");

    editor.restartButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (editor.pieceRows.empty());

    editor.calibrationTab.triggerClick();
    editor.clearButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (editor.calibrationRows.empty());
    EXPECT_TRUE (editor.calibrationTable.isVisible());
}

TEST (RediviviEditorTest, WithoutTheBlockItSaysSo)
{
    setEnglishActive (true);
    // A null block stands for a plug-in running without the main program; the window must still
    // open.
    RediviviProcessor p (nullptr);
    RediviviEditor editor (p);
    EXPECT_EQ (editor.connectionLine.getText(), "Not connected to the main plugin.");
    EXPECT_EQ (editor.pieceTab.getButtonText(), "Piece");
    setEnglishActive (false);
}

// A host opens the window through createEditorIfNeeded: the window follows
// the program's language file, whatever language was active before.
TEST (RediviviEditorTest, TheWindowFollowsTheProgramsLanguageFile)
{
    const auto file = platform::productDataFolder ("Cantabel").getChildFile ("idioma.txt");
    struct Case
    {
        const char* setting;
        bool englishBefore;
        const char* pieceTab;
    };
    // Each case starts in the opposite language, so the expected tab name can only come from
    // reading the file.
    for (const auto& c : { Case{ "en", false, "Piece" }, Case{ "es", true, "Obra" } })
    {
        SCOPED_TRACE (c.setting);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (c.setting));
        setEnglishActive (c.englishBefore);
        RediviviRig rig;
        // The caller owns the returned editor. It is declared after the rig, so it is destroyed
        // before the processor it points to.
        std::unique_ptr<juce::AudioProcessorEditor> window (rig.processor->createEditorIfNeeded());
        auto* editor = dynamic_cast<RediviviEditor*> (window.get());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->pieceTab.getButtonText(), c.pieceTab);
        EXPECT_EQ (editor->title.getText(), "Cantabel Redivivi");
    }
    // Removes the setting so that later tests do not pick up its language.
    file.deleteFile();
    setEnglishActive (false);
}
