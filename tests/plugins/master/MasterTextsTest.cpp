/*
 * Compares the texts of the master plug-in with whole expected sentences and then drives its
 * editor without a user. The text functions get a PassResult or plain levels and return the
 * finished line, so the numbers in it show rounding, limits and the choice of wording. The
 * language is a global switch, which is why the tests set it before they ask for text. The editor
 * test connects both sides: clicks and choices reach the processor, and the timer brings its
 * values back.
 */
#include "plugins/master/MasterTexts.h"
#include "MasterTestSupport.h"
#include "model/libbase/Texts.h"
#include "plugins/master/MasterEditor.h"

#include <gtest/gtest.h>

namespace
{
PassResult finishedPass (double integrated, double pre)
{
    PassResult pass;
    pass.hasData = true;
    pass.steady = true;
    pass.seconds = 125.4;
    pass.integratedOutput = integrated;
    pass.integratedPreLimiter = pre;
    pass.range = 7.26;
    pass.largestTruePeak = -1.04;
    pass.largestReduction = 2.34;
    return pass;
}

// The accents need fromUTF8, since juce::String takes a plain char pointer as ASCII.
juce::String es (const char* utf8)
{
    return juce::String::fromUTF8 (utf8);
}
} // namespace

TEST (MasterTexts, AdviceFollowsThePass)
{
    setEnglishActive (false);
    EXPECT_EQ (adviceText (PassResult{}, -14.0, -1.0, 0.0), "");
    auto pass = finishedPass (-14.3, -14.2);
    EXPECT_EQ (adviceText (pass, -14.0, -1.0, 0.0), es ("En el destino (a menos de 0,5 LU)."));
    // The loudness is still on target, but settings that changed during the pass outweigh that.
    pass.steady = false;
    EXPECT_EQ (adviceText (pass, -14.0, -1.0, 0.0),
               es ("Los ajustes cambiaron mientras medía: vuelve a reproducir la obra."));

    // Quiet peaks: the limiter will hardly work.
    pass = finishedPass (-20.0, -20.0);
    // With 6 dB more the loudest block reaches -6 dB, under the ceiling of -1.
    pass.blockPeaks = { -12.0f, -70.0f };
    EXPECT_EQ (adviceText (pass, -14.0, -1.0, 0.0),
               es ("Para llegar a -14 LUFS hacen falta +6.0 dB de ganancia, y el limitador apenas trabajará."));

    // The limiter took more than 1 LU: the pre-limiter loudness decides.
    pass = finishedPass (-16.0, -14.5);
    // The gain is -23 minus -14.5, so -8.5 dB; counted from the output's -16 it would be -7. The
    // one peak at 2 then falls to -6.5, under the ceiling.
    pass.blockPeaks = std::vector<float> (100, -8.0f);
    pass.blockPeaks[0] = 2.0f;
    EXPECT_EQ (adviceText (pass, -23.0, -1.0, 0.0),
               es ("Para llegar a -23 LUFS hacen falta -8.5 dB de ganancia, y el limitador apenas trabajará."));

    // Loud peaks: how far, how often, and the warning past 4 dB.
    pass = finishedPass (-20.0, -20.0);
    // With 6 dB more the peaks are 4, -0.5, -0.5 and -6, which is 5, 0.5, 0.5 and 0 dB over the
    // ceiling of -1. One block in four goes over by more than 1 dB, hence 25.0 %.
    pass.blockPeaks = { -2.0f, -6.5f, -6.5f, -12.0f };
    EXPECT_EQ (adviceText (pass, -14.0, -1.0, 0.0),
               es ("Para llegar a -14 LUFS hacen falta +6.0 dB de ganancia: el limitador bajaría los picos hasta 5.0 "
                   "dB, más de 1 dB un 25.0 % del tiempo. Es mucho para una orquesta: los golpes perderían pegada. "
                   "Mejor un destino más bajo: sonará algo más flojo que otras obras, con toda su dinámica."));
    setEnglishActive (true);
    EXPECT_TRUE (adviceText (pass, -14.0, -1.0, 0.0).startsWith ("To reach -14 LUFS it takes +6.0 dB of gain"));
    // Back to Spanish, as the switch outlives this test.
    setEnglishActive (false);
}

TEST (MasterTexts, LabelsAndPeakClasses)
{
    setEnglishActive (false);
    EXPECT_EQ (passText (PassResult{}), es ("Sin medida: reproduce la obra entera, de principio a fin."));
    auto pass = finishedPass (-14.04, -14.0);
    EXPECT_EQ (passText (pass), es ("Última pasada (2:05): integrada -14.0 LUFS · rango 7.3 LU · pico real -1.0 dBTP · "
                                    "el limitador bajó hasta 2.3 dB"));
    pass.running = true;
    pass.range = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE (passText (pass).startsWith (es ("Midiendo la obra (2:05): integrada -14.0 LUFS · rango - LU")));
    // Levels as low as -120 and -95 are shown as a dash, not as numbers.
    EXPECT_EQ (nowText (-120.0, -13.96, -95.0), es ("Ahora: momentánea - · corta -14.0 LUFS · pico real - dBTP"));
    EXPECT_EQ (limiterText (1.26, 0.0), es ("Limitador: -1.3 dB · pegamento: -0.0 dB"));
    EXPECT_EQ (inputText (-3.2, 0.5, 0.9, 0.1, true), es ("Entrada: pico -3.2 dBFS (bien) · correlación 0.50"));
    // The worst correlation is 0.1 in both calls, so it is not what brings the mono warning; here
    // the mean has dropped from 0.9 to 0.15.
    EXPECT_EQ (inputText (-3.2, 0.1, 0.15, 0.1, true),
               es ("Entrada: pico -3.2 dBFS (bien) · correlación 0.10 · cuidado en mono: media 0.15, la peor 0.10"));
    // The limits belong to one side each: 0 is already class 3, while -1 and -6 are both still
    // class 1.
    const std::pair<double, int> classes[] = { { 0.0, 3 },  { 0.5, 3 },  { -0.5, 2 },
                                               { -1.0, 1 }, { -6.0, 1 }, { -6.1, 0 } };
    for (const auto& [db, expected] : classes)
        EXPECT_EQ (peakClass (db), expected) << db;
}

TEST (MasterEditor, ButtonsReportThroughTheActionLine)
{
    setEnglishActive (false);
    MasterProcessor p;
    p.targetIndex.exchange (2);
    MasterEditor editor (p);
    EXPECT_EQ (editor.getWidth(), 600);
    EXPECT_EQ (editor.getHeight(), 560);
    EXPECT_EQ (editor.passLabel.getText(), es ("Sin medida: reproduce la obra entera, de principio a fin."));
    EXPECT_EQ (editor.adviceLabel.getText(), "");
    EXPECT_FALSE (editor.levellingToggle.isEnabled());
    // triggerClick only posts a message, so nothing happens until the dispatch loop has run.
    editor.adjustButton.triggerClick();
    editor.calculateButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (editor.actionLabel.getText(),
               es ("Sin medida: reproduce la obra entera, de principio a fin, y para el transporte."));
    editor.compareToggle.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (p.compareOn.load());

    const int counter = p.settingsCounter.load();
    // Box ids start at 1 because JUCE keeps 0 for no selection, so id 1 is target 0. The
    // synchronous notification needs no dispatch loop.
    editor.targetBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (p.targetIndex.load(), 0);
    EXPECT_EQ (p.settingsCounter.load(), counter + 1);
    // Changed behind the editor's back, as loading a state would; the slider follows at the next
    // timer call, made here by hand.
    p.gain.exchange (4.5f);
    editor.timerCallback();
    EXPECT_TRUE (editor.levellingToggle.isEnabled());
    EXPECT_DOUBLE_EQ (editor.gainSlider.getValue(), 4.5);
}
