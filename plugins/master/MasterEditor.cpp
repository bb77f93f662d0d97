/*
 * Shows the processor's readings and passes the user's choices back to it. The setting controls
 * store a choice in an atomic of the processor and bump its settings; a timer brings the readings
 * the other way, six times a second, into labels and repaints. Layout sets the bar and light
 * rectangles that painting then fills. The buttons that adjust, compare and calculate hand the
 * work to functions outside the window and show the text they give back.
 */
#include "plugins/master/MasterEditor.h"

#include "model/libbase/Texts.h"
#include "plugins/master/MasterTexts.h"

#include <cmath>

namespace
{
// Anything outside 0 to 1 is clamped, so a level off the scale shows an empty or a full bar. The
// outline comes last, over the fill's edge.
void drawMeterBar (juce::Graphics& g, juce::Rectangle<int> bar, double fraction, juce::Colour colour)
{
    g.setColour (juce::Colour (0xff12151c));
    g.fillRect (bar);
    g.setColour (colour);
    g.fillRect (bar.withWidth ((int) std::lround (bar.getWidth() * juce::jlimit (0.0, 1.0, fraction))));
    g.setColour (juce::Colour (0xff3a3f4c));
    g.drawRect (bar, 1);
}

juce::Colour lightColour (int peakClassValue)
{
    switch (peakClassValue)
    {
    case 1:
        return juce::Colour (0xff4f9d5a);
    case 2:
        return juce::Colour (0xffd9a93b);
    case 3:
        return juce::Colour (0xffc0584a);
    default:
        return juce::Colour (0xff6b7080);
    }
}

// The range goes in before the value, which the slider fits to it in steps of 0.1.
void setupSlider (juce::Slider& s, double low, double high, double value, const juce::String& suffix)
{
    s.setSliderStyle (juce::Slider::LinearHorizontal);
    s.setTextBoxStyle (juce::Slider::TextBoxRight, false, 80, 20);
    s.setRange (low, high, 0.1);
    s.setTextValueSuffix (suffix);
    s.setValue (value, juce::dontSendNotification);
}
} // namespace

// Each control takes its value from the processor before its callback is attached, and without
// notification, so that opening the window writes nothing back.
MasterEditor::MasterEditor (MasterProcessor& p) : juce::AudioProcessorEditor (p), master (p)
{
    const auto label = [this] (juce::Label& l, const juce::String& text, float points, bool bold = false)
    {
        l.setText (text, juce::dontSendNotification);
        l.setFont (juce::Font (points, bold ? juce::Font::bold : juce::Font::plain));
        addAndMakeVisible (l);
    };
    label (title, "Cantabel Master", 17.0f, true);
    label (help,
           trString ("El último inserto del Stereo Out, después de «{producto} Redivivi» (en Cubase, en una ranura "
                     "post-fader). Reproduce la obra entera, de principio a fin: se mide como la miden las "
                     "plataformas, y «Ajustar al destino» pone la ganancia que la lleva allí. El limitador no deja "
                     "pasar ningún pico del techo, ni entre muestra y muestra.")
               .replace ("{producto}", "Cantabel"),
           12.0f);
    help.setJustificationType (juce::Justification::topLeft);

    label (targetLabel, trString ("Destino"), 15.0f);
    // A combo box keeps ID 0 for no selection, so the destinations 0 to 3 become IDs 1 to 4; the
    // change handler takes the one off again.
    for (int i = 0; i < 4; ++i)
        targetBox.addItem (trString (targetName (i)), i + 1);
    targetBox.setSelectedId (master.targetIndex.load() + 1, juce::dontSendNotification);
    targetBox.setTooltip (trString ("La sonoridad integrada a la que se lleva la obra. Las plataformas bajan lo que "
                                    "pasa de su nivel, pero casi nunca suben lo que queda por debajo: un master más "
                                    "bajo sonará algo más flojo que otras obras, con toda su dinámica."));
    targetBox.onChange = [this]
    {
        master.targetIndex.exchange (targetBox.getSelectedId() - 1);
        master.bumpSettings();
    };
    addAndMakeVisible (targetBox);

    label (ceilingLabel, trString ("Techo"), 15.0f);
    setupSlider (ceilingSlider, -3.0, -0.1, master.ceiling.load(), " dBTP");
    ceilingSlider.setTooltip (trString ("El pico real más alto que deja salir el limitador. -1 dBTP deja sitio a la "
                                        "conversión a MP3 o AAC, que reconstruye la onda y sube algo los picos."));
    ceilingSlider.onValueChange = [this] { write (master.ceiling, ceilingSlider.getValue()); };
    addAndMakeVisible (ceilingSlider);

    label (gainLabel, trString ("Ganancia"), 15.0f);
    setupSlider (gainSlider, -24.0, 24.0, master.gain.load(), " dB");
    gainSlider.onValueChange = [this] { write (master.gain, gainSlider.getValue()); };
    addAndMakeVisible (gainSlider);

    adjustButton.setButtonText (trString ("Ajustar al destino"));
    adjustButton.setTooltip (trString ("Con la última pasada (la obra entera, reproducida de principio a fin), pone "
                                       "la ganancia que lleva su sonoridad integrada al destino."));
    adjustButton.onClick = [this]
    {
        // Adjusting may change the processor's gain, so the slider is read back from it. It is set
        // without notification: the slider rounds to 0.1 and would otherwise write 3.5 over a gain
        // of 3.47.
        actionLabel.setText (adjustToTarget (master), juce::dontSendNotification);
        gainSlider.setValue (master.gain.load(), juce::dontSendNotification);
    };
    addAndMakeVisible (adjustButton);

    glueToggle.setButtonText (trString ("Pegamento: compresión suave de los tuttis"));
    glueToggle.setToggleState (master.glueOn.load(), juce::dontSendNotification);
    glueToggle.setTooltip (trString ("1,5:1, lenta, y solo en lo que pasa del destino en 4 LU: los fortísimos. "
                                     "Junta la orquesta sin quitarle la dinámica; 3 dB como mucho."));
    glueToggle.onClick = [this] { write (master.glueOn, glueToggle.getToggleState()); };
    addAndMakeVisible (glueToggle);

    subsonicToggle.setButtonText (trString ("Subsónico: quita lo de debajo de 20 Hz"));
    subsonicToggle.setToggleState (master.subsonicOn.load(), juce::dontSendNotification);
    subsonicToggle.setTooltip (trString ("Por debajo de 20 Hz no hay música, solo rumor y golpes, que gastan margen "
                                         "del limitador sin oírse."));
    subsonicToggle.onClick = [this] { write (master.subsonicOn, subsonicToggle.getToggleState()); };
    addAndMakeVisible (subsonicToggle);

    resetPeakButton.setButtonText (trString ("Reiniciar el pico"));
    // Puts the held peak at a floor of -120. It is a reading and not a setting, so there is no
    // bump; the label shows it at the next timer tick.
    resetPeakButton.onClick = [this] { master.truePeakHold.exchange (-120.0f); };
    addAndMakeVisible (resetPeakButton);

    label (nowLabel, {}, 13.0f);
    label (limiterLabel, {}, 13.0f);
    label (passLabel, {}, 13.0f);
    label (adviceLabel, {}, 12.0f);
    adviceLabel.setJustificationType (juce::Justification::topLeft);
    label (actionLabel, {}, 12.0f);
    actionLabel.setJustificationType (juce::Justification::topLeft);

    compareToggle.setButtonText (trString ("Comparar a igual sonoridad"));
    compareToggle.setToggleState (master.compareOn.load(), juce::dontSendNotification);
    compareToggle.setTooltip (trString ("Deja oír lo que entra, sin master, a la misma sonoridad que lo que sale (con "
                                        "la última pasada). Lo más fuerte siempre parece mejor: así se oye lo que "
                                        "hace el master, no cuánto sube."));
    compareToggle.onClick = [this]
    {
        // Comparing can be refused: the toggle then goes back off, without notification. An empty
        // text leaves the earlier message standing.
        juce::String text;
        if (!toggleCompare (master, compareToggle.getToggleState(), text))
            compareToggle.setToggleState (false, juce::dontSendNotification);
        if (text.isNotEmpty())
            actionLabel.setText (text, juce::dontSendNotification);
    };
    addAndMakeVisible (compareToggle);

    levellingToggle.setButtonText (trString ("Nivelar secciones"));
    levellingToggle.setToggleState (master.levellingOn.load(), juce::dontSendNotification);
    levellingToggle.setTooltip (trString (
        "Acerca cada compás a la sonoridad media de la obra: la mitad de la diferencia, 3 dB como mucho y en rampa. "
        "Solo con los destinos de -14 y -16 LUFS, donde una sección muy floja se pierde; con -18 y -23, la dinámica "
        "es de la obra."));
    levellingToggle.onClick = [this] { write (master.levellingOn, levellingToggle.getToggleState()); };
    addAndMakeVisible (levellingToggle);

    calculateButton.setButtonText (trString ("Calcular con la pasada"));
    calculateButton.setTooltip (trString ("Calcula la ganancia de cada compás con la última pasada (la obra entera, "
                                          "de principio a fin)."));
    calculateButton.onClick = [this] { actionLabel.setText (calculateFromPass (master), juce::dontSendNotification); };
    addAndMakeVisible (calculateButton);

    label (inputLabel, {}, 13.0f);

    setResizable (true, true);
    setResizeLimits (440, 500, 1200, 1000);
    // Triggers resized(), so the bars have their places before the callback below asks to repaint
    // them. That direct call fills the labels at once instead of at the first tick, about 167 ms
    // later.
    setSize (600, 560);
    timerCallback();
    startTimerHz (6);
}

MasterEditor::~MasterEditor()
{
    // The timer must be still before the labels it writes to are destroyed.
    stopTimer();
}

// For the sliders. The value is stored before the bump, so that whoever reacts to the bump finds
// the new one; the toggles' version keeps the same order.
void MasterEditor::write (std::atomic<float>& setting, double value)
{
    setting.exchange ((float) value);
    master.bumpSettings();
}

void MasterEditor::write (std::atomic<bool>& setting, bool value)
{
    setting.exchange (value);
    master.bumpSettings();
}

void MasterEditor::timerCallback()
{
    nowLabel.setText (nowText (master.momentary.load(), master.shortTerm.load(), master.truePeakHold.load()),
                      juce::dontSendNotification);
    limiterLabel.setText (limiterText (master.limiterReduction.load(), master.glueReduction.load()),
                          juce::dontSendNotification);
    // Read once, so that the pass line, the advice and the input line all describe the same pass.
    const auto pass = readLastPass (master);
    passLabel.setText (passText (pass), juce::dontSendNotification);
    const double target = loudnessTarget (master.targetIndex.load());
    adviceLabel.setText (adviceText (pass, target, master.ceiling.load(), master.gain.load()),
                         juce::dontSendNotification);
    inputLabel.setText (inputText (master.inputPeak.load(), master.correlationLatest.load(),
                                   master.correlationMean.load(), master.correlationWorst.load(), pass.hasData),
                        juce::dontSendNotification);
    // The limit lies between the destinations: -14 and -16 LUFS can be levelled, -18 and -23
    // can't. This only greys out the toggle; the stored setting stays as it was.
    levellingToggle.setEnabled (target >= -16.5);
    // Follows a gain changed elsewhere, but not while the mouse holds the slider. The tolerance is
    // half the slider's step: a gain of 3.47 shows as 3.5, a difference of 0.03, and is left
    // alone.
    if (!gainSlider.isMouseButtonDown() && std::abs (gainSlider.getValue() - master.gain.load()) > 0.05)
        gainSlider.setValue (master.gain.load(), juce::dontSendNotification);
    // Repaints only the bars' surroundings, with room for the target mark, 3 pixels above and
    // below, and for the captions, which end 16 pixels under the bars.
    repaint (shortTermBar.getUnion (limiterBar).expanded (4, 20));
    repaint (inputLight.expanded (2));
}

void MasterEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15171e));
    const double target = loudnessTarget (master.targetIndex.load());
    const double shortTermLufs = master.shortTerm.load();
    // The scale runs from -40 to 0 LUFS, so -20 fills half the bar. Green means within 1 LU of the
    // target, amber further off, above or below.
    drawMeterBar (g, shortTermBar, (shortTermLufs + 40.0) / 40.0,
                  juce::Colour (std::abs (shortTermLufs - target) <= 1.0 ? 0xff4f9d5a : 0xffd9a93b));
    g.setColour (juce::Colour (0xfff0d67a));
    // Same scale as the bar: a target of -14 LUFS lies at 0.65 of the width. One pixel back
    // centres the 2-pixel mark on the spot, and drawn after the bar it stays visible.
    const int markX = shortTermBar.getX() + (int) std::lround (shortTermBar.getWidth() * (target + 40.0) / 40.0) - 1;
    g.fillRect (markX, shortTermBar.getY() - 3, 2, shortTermBar.getHeight() + 6);

    const double reduction = master.limiterReduction.load();
    // Full at 12 dB: a reduction of 3 dB fills a quarter, in amber. Red begins at 4 dB.
    drawMeterBar (g, limiterBar, reduction / 12.0,
                  juce::Colour (reduction < 2.0   ? 0xff4f9d5a
                                : reduction < 4.0 ? 0xffd9a93b
                                                  : 0xffc0584a));

    g.setColour (juce::Colour (0xff8c8f99));
    g.setFont (11.0f);
    g.drawFittedText (trString ("Corta (de -40 a 0 LUFS)"),
                      shortTermBar.withY (shortTermBar.getBottom() + 2).withHeight (14),
                      juce::Justification::centredLeft, 1, 1.0f);
    g.drawFittedText (trString ("Limitador (de 0 a 12 dB)"),
                      limiterBar.withY (limiterBar.getBottom() + 2).withHeight (14), juce::Justification::centredLeft,
                      1, 1.0f);

    if (!inputLight.isEmpty())
    {
        g.setColour (lightColour (peakClass (master.inputPeak.load())));
        g.fillEllipse (inputLight.toFloat());
    }
}

void MasterEditor::resized()
{
    // Each row is cut off the top of what is left, so the order of the statements is the order on
    // the screen. The rows take 386 pixels: at the smallest height, 500, that leaves 90 for the
    // action and advice texts.
    auto area = getLocalBounds().reduced (12);
    const auto row = [&area] (int height) { return area.removeFromTop (height); };
    title.setBounds (row (24));
    help.setBounds (row (64));
    row (4);
    {
        auto r = row (24);
        targetLabel.setBounds (r.removeFromLeft (80));
        targetBox.setBounds (r.reduced (0, 1));
    }
    row (6);
    {
        auto r = row (24);
        ceilingLabel.setBounds (r.removeFromLeft (80));
        ceilingSlider.setBounds (r);
    }
    row (6);
    {
        auto r = row (24);
        gainLabel.setBounds (r.removeFromLeft (80));
        adjustButton.setBounds (r.removeFromRight (160));
        r.removeFromRight (8);
        gainSlider.setBounds (r);
    }
    row (6);
    {
        auto r = row (24);
        glueToggle.setBounds (r.removeFromLeft (r.getWidth() / 2));
        subsonicToggle.setBounds (r);
    }
    row (6);
    {
        auto r = row (20);
        resetPeakButton.setBounds (r.removeFromRight (130));
        nowLabel.setBounds (r);
    }
    row (6);
    limiterLabel.setBounds (row (20));
    row (6);
    {
        auto r = row (34);
        // Two bars with a gap of 12: at a window width of 600 the row has 576 and each bar 282.
        // The second takes the remainder, so an odd width still ends flush at the right.
        const int barWidth = r.getWidth() / 2 - 6;
        shortTermBar = { r.getX(), r.getY() + 2, barWidth, 14 };
        limiterBar = { shortTermBar.getRight() + 12, r.getY() + 2, r.getRight() - (shortTermBar.getRight() + 12), 14 };
    }
    row (6);
    passLabel.setBounds (row (20));
    row (6);
    {
        auto r = row (20);
        auto column = r.removeFromLeft (14);
        inputLight = juce::Rectangle<int> (12, 12).withCentre (column.getCentre());
        r.removeFromLeft (6);
        inputLabel.setBounds (r);
    }
    row (6);
    {
        auto r = row (24);
        compareToggle.setBounds (r.removeFromLeft (r.getWidth() / 2));
        calculateButton.setBounds (r.removeFromRight (170));
        levellingToggle.setBounds (r);
    }
    row (6);
    // The action text keeps its 34 pixels at the bottom; the advice above it gets any extra
    // height.
    actionLabel.setBounds (area.removeFromBottom (34));
    adviceLabel.setBounds (area);
}

juce::AudioProcessorEditor* MasterProcessor::createEditor()
{
    // The language has to be loaded before the editor is built, since the constructor sets the
    // translated texts once. The caller owns the editor returned.
    loadLanguageSetting ("Cantabel");
    return new MasterEditor (*this);
}
