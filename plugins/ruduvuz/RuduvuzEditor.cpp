/*
 * Shows a track meter's readings and lets the user change its settings. Control and processor meet
 * in the processor's atomics: a user's change is stored by a control's callback, and a timer
 * running eight times a second copies the stored values back into most controls. Those copies send
 * no notification, so they do not set off the callbacks again. Changes to placement, room or
 * reverb are also followed by bumpStage(). The constructor fills the controls once itself, so the
 * window does not open empty.
 */
#include "plugins/ruduvuz/RuduvuzEditor.h"

#include "export/libdsp/LibraryProfiles.h"
#include "model/libbase/PartCatalogue.h"
#include "model/libbase/Texts.h"
#include "plugins/ruduvuz/RuduvuzTexts.h"

#include <cmath>

namespace
{
// Bottom of the level scale in LUFS; a level or mark at or below it is not drawn.
constexpr float barLow = -60.0f;

float barPosition (float lufs, float width)
{
    // On a bar 200 pixels wide, -30 lands at 100. Values outside -60..0 stick to the ends.
    return (juce::jlimit (barLow, 0.0f, lufs) - barLow) / -barLow * width;
}

void setUpSlider (juce::Slider& slider, double low, double high, double step, const char* suffix, int boxWidth)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setRange (low, high, step);
    // Suffixes such as the multiplication sign are not ASCII, so the bytes have to be read as
    // UTF-8.
    slider.setTextValueSuffix (juce::String (juce::CharPointer_UTF8 (suffix)));
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, boxWidth, 20);
}

// Without the mouse test, the timer would pull the thumb away from the user in the middle of a
// drag.
void showUnlessDragged (juce::Slider& slider, double value)
{
    if (!slider.isMouseButtonDown())
        slider.setValue (value, juce::dontSendNotification);
}
} // namespace

void BarraNivel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth();
    // The bar takes at most 16 pixels, which leaves the rest of the height to the ticks and their
    // labels.
    const float hb = std::min (bounds.getHeight(), 16.0f);
    const juce::Rectangle<float> track (x, y + 2, w, std::max (hb - 4, 0.0f));
    g.setColour (juce::Colour (0xff0d0f14));
    g.fillRoundedRectangle (track, 3.0f);
    if (level > barLow)
    {
        // The gradient spans the full width, not just the filled part, so a colour always stands
        // for the same level. The stop at 0.62 is -22.8 LUFS and the one at 0.82 is -10.8.
        juce::ColourGradient gradient (juce::Colour (0xff4f9d5a), x, 0, juce::Colour (0xffd0503c), x + w, 0, false);
        gradient.addColour (0.62, juce::Colour (0xff6fbf73));
        gradient.addColour (0.82, juce::Colour (0xffd9b13b));
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (track.withWidth (barPosition (level, w)), 3.0f);
    }
    g.setColour (juce::Colour (0xff4a5062));
    g.drawRoundedRectangle (track, 3.0f, 1.0f);
    if (mark > barLow)
    {
        g.setColour (juce::Colour (0xffe0b94a));
        // Shifted left by one pixel so that the two-pixel mark is centred on its level.
        g.fillRect (x + barPosition (mark, w) - 1.0f, y, 2.0f, hb);
    }
    g.setFont (11.0f);
    for (int db : { -48, -36, -24, -12, 0 })
    {
        const float at = x + barPosition ((float) db, w);
        g.setColour (juce::Colour (0xff4a5062));
        g.fillRect (at, y + hb, 1.0f, 3.0f);
        auto box = juce::Rectangle<float> (at - 16.0f, y + hb + 3.0f, 32.0f, 12.0f);
        // The label for 0 is centred on the right edge and would be cut in half, so it is pushed
        // inside and aligned right.
        if (box.getRight() > x + w)
            box.setX (x + w - box.getWidth());
        g.setColour (juce::Colour (0xff8c8f99));
        g.drawText (juce::String (db), box, db == 0 ? juce::Justification::centredRight : juce::Justification::centred);
    }
}

RuduvuzEditor::RuduvuzEditor (RuduvuzProcessor& processor) : juce::AudioProcessorEditor (processor), meter (processor)
{
    title.setText (juce::String ("Cantabel") + " Ruduvuz", juce::dontSendNotification);
    title.setFont (juce::Font (17.0f, juce::Font::bold));
    for (auto* small : { &eqLabel, &stageLabel, &profileLabel, &connectionLabel })
        small->setFont (12.0f);

    // A combo box uses id 0 for "nothing selected", so ids start at 1. Automatic is 1 and a part
    // is its number plus 2.
    partBox.addItem (trString ("Parte: automática (por la calibración)"), 1);
    for (int part : scoreOrder())
        if (part != 16)
            partBox.addItem (partLabel (part), part + 2);
    trackBox.addItem (trString ("Pista única o larga"), 1);
    trackBox.addItem (trString ("Pista corta"), 2);
    trackBox.addItem (trString ("Pista de la capa"), 3);
    // One number holds both choices, the part plus 45 for each step in the track list; a negative
    // number means automatic. For 52 the part is 52 % 45 = 7, shown by id 9, and the track id is
    // 52 / 45 + 1 = 2.
    const int fixed = meter.parteFija.load();
    // In group mode the part box stays without a selection, and partChoiceChanged() then does
    // nothing until the user picks a part.
    if (meter.groupMode.load())
        trackBox.setSelectedId (fixed < 0 ? 1 : fixed / 45 + 1, juce::dontSendNotification);
    else
    {
        partBox.setSelectedId (fixed < 0 ? 1 : fixed % 45 + 2, juce::dontSendNotification);
        trackBox.setSelectedId (fixed < 0 ? 1 : fixed / 45 + 1, juce::dontSendNotification);
    }
    // Attached after the stored choice has been shown, so opening the window does not count as
    // choosing a part.
    partBox.onChange = [this] { partChoiceChanged(); };
    trackBox.onChange = [this] { partChoiceChanged(); };
    partBox.setTooltip (trString ("Déjalo en automático si el medidor va en una pista de un solo instrumento. En un "
                                  "bus de grupo, elige la parte que tiene que medir."));
    trackBox.setTooltip (trString ("Con la obra dividida en notas largas y cortas, cada instrumento tiene dos pistas "
                                   "(y tres con la capa), y cada una se mide por separado."));

    setUpSlider (gainSlider, -24.0, 24.0, 0.1, " dB", 70);
    // A double click returns the correction to 0 dB.
    gainSlider.setDoubleClickReturnValue (true, 0.0);
    gainSlider.setValue (meter.ganancia.load(), juce::dontSendNotification);
    // The slider's double is narrowed to the float that the processor stores.
    gainSlider.onValueChange = [this] { meter.ganancia.store ((float) gainSlider.getValue()); };

    eqToggle.setButtonText (trString ("Ecualizar"));
    eqToggle.setToggleState (meter.eqActiva.load(), juce::dontSendNotification);
    eqToggle.onClick = [this] { meter.eqActiva.store (eqToggle.getToggleState()); };
    eqToggle.setTooltip (trString ("El paso alto por debajo del rango del instrumento y el color (cuerpo y brillo) "
                                   "frente a su familia. Lo manda el plugin principal con la calibración."));
    saturationToggle.setButtonText (trString ("Saturación"));
    saturationToggle.setToggleState (meter.saturar.load(), juce::dontSendNotification);
    saturationToggle.onClick = [this] { meter.saturar.store (saturationToggle.getToggleState()); };
    saturationToggle.setTooltip (
        trString ("Una saturación muy suave (en torno al 1 % de armónicos a mf, más en fuerte) en la cuerda y el "
                  "metal. Con librerías ya grabadas con carácter apenas aporta: pruébalo de oído."));
    correctionLabel.setText (trString ("Corrección"), juce::dontSendNotification);

    placeToggle.setButtonText (trString ("Colocar"));
    // The setting is stored before bumpStage(), so that whatever reacts to the bump finds the new
    // value. The other stage controls keep the same order.
    placeToggle.onClick = [this]
    {
        meter.colocar.store (placeToggle.getToggleState());
        bumpStage();
    };
    placeToggle.setTooltip (
        trString ("Lleva la pista a su sitio en el escenario de una orquesta (violines a la izquierda, chelos a la "
                  "derecha, metales al fondo). Si la librería ya viene grabada en su sitio, la calibración lo mide y "
                  "solo se mueve lo que falta."));
    roomToggle.setButtonText (trString ("Sala"));
    roomToggle.onClick = [this]
    {
        meter.sala.store (roomToggle.getToggleState());
        bumpStage();
    };
    roomToggle.setTooltip (
        trString ("Una sala común para toda la orquesta: las mismas paredes y la misma cola en todas las pistas, con "
                  "más sala cuanto más al fondo. Lo que va a la sala se quita del directo, así que el equilibrio de "
                  "volumen no cambia."));
    roomTypeBox.addItem (trString ("Estudio"), 1);
    roomTypeBox.addItem (trString ("Sala de conciertos"), 2);
    roomTypeBox.addItem (trString ("Catedral"), 3);
    roomTypeBox.onChange = [this]
    {
        // With nothing selected the id is 0, which would store a room type of -1.
        if (roomTypeBox.getSelectedId() < 1)
            return;
        meter.tipoSala.store (roomTypeBox.getSelectedId() - 1);
        bumpStage();
    };
    setUpSlider (roomAmountSlider, 0.0, 100.0, 1.0, " %", 50);
    roomAmountSlider.onValueChange = [this]
    {
        // The slider shows percent while the processor keeps a fraction: 35 % is stored as 0.35.
        meter.cantidadSala.store ((float) (roomAmountSlider.getValue() / 100.0));
        bumpStage();
    };
    roomAmountSlider.setTooltip (trString ("Cuánta sala: con el 100 % lo del fondo suena casi todo a sala."));

    manualToggle.setButtonText (trString ("A mano"));
    manualToggle.onClick = [this] { manualToggled(); };
    manualToggle.setTooltip (
        trString ("Retoca la reverb de esta pista: cuánto dura su cola (veces la de la sala), su pre-delay y el corte "
                  "de graves de lo que va a la sala. Al marcarlo parte de lo del perfil."));
    setUpSlider (tailSlider, 0.5, 1.5, 0.05, " ×", 52);
    tailSlider.onValueChange = [this]
    {
        meter.escalaCola.store ((float) tailSlider.getValue());
        bumpStage();
    };
    tailSlider.setTooltip (trString ("Cuánto dura la cola de esta pista, en veces la de la sala."));
    setUpSlider (preDelaySlider, 0.0, 60.0, 1.0, " ms", 52);
    preDelaySlider.onValueChange = [this]
    {
        meter.predelayCola.store ((float) preDelaySlider.getValue());
        bumpStage();
    };
    preDelaySlider.setTooltip (trString ("Lo que tarda en entrar la cola: deja oír el ataque antes que la sala."));
    setUpSlider (lowCutSlider, 0.0, 400.0, 10.0, " Hz", 52);
    lowCutSlider.onValueChange = [this]
    {
        meter.corteGraves.store ((float) lowCutSlider.getValue());
        bumpStage();
    };
    lowCutSlider.setTooltip (trString ("Los graves por debajo de esto no van a la sala (0: todos van)."));
    profileLabel.setTooltip (
        trString ("El perfil de la librería lo elige el plugin principal, en Equilibrio. El ataque es cuándo se oyó "
                  "el golpe de sincronía de la calibración: el principal lo compara con las demás pistas para "
                  "adelantar las notas."));
    bar.setTooltip (trString ("Lo que oye ahora, en LUFS. La marca dorada es lo que midió en la calibración."));

    // Written just once: the timer does not refresh this text, so it describes the connection as
    // it was when the window opened.
    connectionLabel.setText (meter.isConnected()
                                 ? trString ("Conectado: el plugin principal ve este medidor.")
                                 : trString ("Sin conexión con el plugin principal: aplica su corrección guardada."),
                             juce::dontSendNotification);

    // The explicit element type lets pointers to different control classes share one list. A
    // control missing from it is neither a child nor visible.
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &title,        &loudnessLabel, &statusLabel,      &correctionLabel,  &connectionLabel,
             &eqLabel,      &bar,           &eqToggle,         &saturationToggle, &placeToggle,
             &roomToggle,   &roomTypeBox,   &roomAmountSlider, &stageLabel,       &profileLabel,
             &manualToggle, &tailSlider,    &preDelaySlider,   &lowCutSlider,     &partBox,
             &trackBox,     &gainSlider })
        addAndMakeVisible (c);
    // Setting the size calls resized(), which places the controls.
    setSize (440, 384);
    // Fills the controls at once instead of leaving them blank for the first 125 ms. The periodic
    // timer starts last, when everything it touches has been set up.
    timerCallback();
    startTimerHz (8);
}

RuduvuzEditor::~RuduvuzEditor()
{
    // Stops the callbacks before the controls they write to are destroyed.
    stopTimer();
}

// Serves both boxes, since the stored track number depends on the two together. It does nothing
// while no part is selected.
void RuduvuzEditor::partChoiceChanged()
{
    const int partId = partBox.getSelectedId();
    if (partId <= 0)
        return;
    trackBox.setEnabled (trackChoiceApplies (partId));
    // A choice made here ends group mode.
    meter.groupMode.store (false);
    meter.parteFija.store (chosenTrack (partId, trackBox.getSelectedId()));
    // Raised last, so a reader that sees the flag also finds the new track.
    meter.calibrationDirty.store (true);
}

// Ticking the box copies the library profile's tail, pre-delay and low cut into the manual
// settings, so the user starts from what the profile gives. Values set by hand earlier are
// overwritten. Unticking only clears the flag and leaves the three values stored.
void RuduvuzEditor::manualToggled()
{
    if (manualToggle.getToggleState())
    {
        const int roomType = meter.tipoSala.load();
        const auto timing = libraryTrackTiming (meter.perfil.load(), meter.resolvedTrack());
        meter.escalaCola.store ((float) timing.tailFactor);
        // A negative pre-delay means that the profile gives none. It then becomes 18 ms times the
        // factor of the room type, so a factor of 1.5 would give 27 ms.
        meter.predelayCola.store (
            (float) (timing.preDelayMs >= 0.0 ? timing.preDelayMs : 18.0 * ruduvuz::roomSizeFactor (roomType)));
        meter.corteGraves.store ((float) timing.lowCutHz);
        // Set after the three values, so a reader that sees manual mode does not pick up older
        // ones.
        meter.reverbManual.store (true);
    }
    else
        meter.reverbManual.store (false);
    bumpStage();
    // Enables and moves the three sliders now rather than at the next tick.
    timerCallback();
}

// Copies the processor's state into the controls, so a change made elsewhere, such as one sent by
// the main plug-in, shows up within about 125 ms. Also called directly by the constructor and by
// manualToggled().
void RuduvuzEditor::timerCallback()
{
    trackBox.setEnabled (trackChoiceApplies (partBox.getSelectedId()));
    const float hears = meter.loudness.load();
    const float measured = meter.medido.load();
    loudnessLabel.setText (loudnessText (hears), juce::dontSendNotification);
    // Repaints the bar only when the level or the mark has moved by more than 0.05, which spares
    // the drawing while the sound is steady.
    if (std::abs (hears - bar.level) > 0.05f || std::abs (measured - bar.mark) > 0.05f)
    {
        bar.level = hears;
        bar.mark = measured;
        bar.repaint();
    }
    statusLabel.setText (statusText (meter), juce::dontSendNotification);
    // The slider moves in steps of 0.1, so it can sit up to 0.05 from the stored gain. A smaller
    // tolerance would set it again at each tick.
    if (!gainSlider.isMouseButtonDown() && std::abs (gainSlider.getValue() - meter.ganancia.load()) > 0.05)
        gainSlider.setValue (meter.ganancia.load(), juce::dontSendNotification);
    eqToggle.setToggleState (meter.eqActiva.load(), juce::dontSendNotification);
    saturationToggle.setToggleState (meter.saturar.load(), juce::dontSendNotification);
    eqLabel.setText (equaliserText (meter), juce::dontSendNotification);

    const bool roomOn = meter.sala.load();
    placeToggle.setToggleState (meter.colocar.load(), juce::dontSendNotification);
    roomToggle.setToggleState (roomOn, juce::dontSendNotification);
    // Room types count from 0 and box ids from 1, the reverse of the step taken when the user
    // chooses.
    roomTypeBox.setSelectedId (meter.tipoSala.load() + 1, juce::dontSendNotification);
    roomTypeBox.setEnabled (roomOn);
    roomAmountSlider.setEnabled (roomOn);
    // Rounded to whole percent, the slider's own step.
    showUnlessDragged (roomAmountSlider, (double) std::lround (meter.cantidadSala.load() * 100.0f));
    stageLabel.setText (stageText (meter, meter.getTotalNumOutputChannels()), juce::dontSendNotification);
    profileLabel.setText (profileText (meter), juce::dontSendNotification);

    const bool byHand = meter.reverbManual.load();
    manualToggle.setToggleState (byHand, juce::dontSendNotification);
    // Manual reverb needs the room: with the room off, its switch is disabled but keeps its state,
    // and the three sliders need both switches on.
    manualToggle.setEnabled (roomOn);
    for (auto* slider : { &tailSlider, &preDelaySlider, &lowCutSlider })
        slider->setEnabled (byHand && roomOn);
    showUnlessDragged (tailSlider, meter.escalaCola.load());
    showUnlessDragged (preDelaySlider, meter.predelayCola.load());
    showUnlessDragged (lowCutSlider, meter.corteGraves.load());
}

void RuduvuzEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15171e));
}

// Cuts the window into rows from top to bottom, so the order of the statements is the order on
// screen. With the 12-pixel margin there are 360 pixels of height, of which the rows and gaps use
// 310; a new row has to fit in the remaining 50 or the window must grow.
void RuduvuzEditor::resized()
{
    auto area = getLocalBounds().reduced (12);
    // Captures the area by reference, because each call has to shorten what the next one sees.
    const auto row = [&area] (int gap, int height)
    {
        area.removeFromTop (gap);
        return area.removeFromTop (height);
    };
    title.setBounds (row (0, 24));
    partBox.setBounds (row (4, 24));
    trackBox.setBounds (row (4, 24));
    {
        auto r = row (6, 30);
        loudnessLabel.setBounds (r.removeFromLeft (150).withHeight (20));
        r.removeFromLeft (6);
        // Takes 28 of the row's 30 pixels, since the bar also draws its scale underneath.
        bar.setBounds (r.withTrimmedTop (2).withHeight (28));
    }
    statusLabel.setBounds (row (0, 20));
    {
        auto r = row (6, 24);
        correctionLabel.setBounds (r.removeFromLeft (90));
        gainSlider.setBounds (r);
    }
    {
        auto r = row (4, 22);
        eqToggle.setBounds (r.removeFromLeft (110));
        saturationToggle.setBounds (r.removeFromRight (100));
        // Gets what the two switches leave, 206 of the 416 pixels, so the right-hand one must be
        // cut off first.
        eqLabel.setBounds (r);
    }
    {
        auto r = row (4, 24);
        placeToggle.setBounds (r.removeFromLeft (90));
        roomToggle.setBounds (r.removeFromLeft (64));
        roomTypeBox.setBounds (r.removeFromLeft (140).withTrimmedTop (1).withHeight (22));
        r.removeFromLeft (4);
        roomAmountSlider.setBounds (r);
    }
    stageLabel.setBounds (row (0, 20));
    profileLabel.setBounds (row (0, 20));
    {
        auto r = row (0, 24);
        manualToggle.setBounds (r.removeFromLeft (76));
        // Integer division: of 340 pixels the first two sliders get 113 each, and the last takes
        // the remaining 114.
        const int third = r.getWidth() / 3;
        tailSlider.setBounds (r.removeFromLeft (third));
        preDelaySlider.setBounds (r.removeFromLeft (third));
        lowCutSlider.setBounds (r);
    }
    connectionLabel.setBounds (row (6, 20));
}
