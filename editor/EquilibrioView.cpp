/*
 * Builds the controls of a panel for calibrating orchestral balance, writes the user's choices
 * into processor.bounce and passes the ones that concern the meters on through meterBlock. The
 * constructor creates every control, then loads the stored settings and starts a timer that keeps
 * the table up to date. Data goes both ways: handlers write a changed value to the processor, and
 * refreshFromProcessor reads all of them back with updating set, so that loading is not taken for
 * an edit. Access to the processor's settings here is made under stateLock, and an undo snapshot,
 * where one is pushed, comes before the value changes. The buttons that compute or reset then
 * report in statusLabel and redraw the table.
 */
#include "editor/EquilibrioView.h"

#include "balance/CalibrationMidi.h"
#include "balance/LevelCorrections.h"
#include "balance/MixTuning.h"
#include "balance/PieceForeground.h"
#include "balance/libbase/SharedMeterBlock.h"
#include "balance/StagePublishing.h"
#include "balance/TrackLayoutState.h"
#include "editor/CantabelLookAndFeel.h"
#include "export/ExportSettings.h"
#include "export/libdsp/PartFamilies.h"
#include "model/libbase/PartCatalogue.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

#include <algorithm>

namespace
{
// Gives the text to show for a Spanish source string. The product placeholder is filled in after
// trString has returned, so the string handed to trString still contains {producto} and its result
// has to keep it wherever the name should appear.
juce::String T (const char* spanish)
{
    return trString (spanish).replace ("{producto}", "Cantabel");
}

// Kept raw and passed through T when the label is filled. On a narrow window the layout measures
// this text to size its group, so a longer text takes height from the meters there, up to the
// fixed limit of 150.
const char* const helpText =
    "1. Pon «{producto} Ruduvuz» como inserto en cada pista de instrumento de tu plantilla.\n"
    "2. Arrastra el MIDI de calibración a esas pistas, una pista por parte, como la obra.\n"
    "3. Reprodúcelo entero desde el principio: cada instrumento de la obra suena solo en su hueco.\n"
    "4. Pulsa «Calcular y aplicar».\n"
    "5. Opcional, con «{producto} Redivivi» en el Stereo Out: vuelve a reproducirlo y pulsa «Afinar con la mezcla».\n"
    "La corrección iguala las librerías entre sí; la dinámica la sigue poniendo la partitura.";

const char* const familyTooltip =
    "Sube o baja la familia en el equilibrio que busca la corrección, sobre el de fábrica (los vientos un poco por "
    "debajo de la cuerda). Cuenta la diferencia entre familias: subirlas todas no cambia nada. Doble clic: 0. "
    "Después, «Calcular y aplicar».";

// Ids start at 1 because JUCE uses 0 for a box with nothing selected. The settings store the id
// minus one, so the position in the list is the stored value: in the room box the third item has
// id 3 and is saved as 2. Reordering items, or inserting one before the end, would change the
// meaning of settings already stored.
void addItems (juce::ComboBox& box, std::initializer_list<const char*> items)
{
    int id = 1;
    for (const char* item : items)
        box.addItem (T (item), id++);
}
} // namespace

// The order matters: the controls need their ranges and items before stored values are loaded into
// them, and the timer starts last, so its callback finds a finished view.
EquilibrioView::EquilibrioView (CantabelProcessor& p) : processor (p), meterBlock (openSharedMeterBlock())
{
    buildControls();
    refreshFromProcessor();
    startTimer (500);
}

// Cuts the ways back into this object before its members go: the timer's callback, the table's
// pointer to this view as its model, and the provider lambda that captured this.
EquilibrioView::~EquilibrioView()
{
    stopTimer();
    table.setModel (nullptr);
    dragButton.filesProvider = nullptr;
}

// The family labels and sliders are added to the view while they are built, whereas the other
// controls only become visible in addChildControls. A new control therefore needs an entry in that
// list, or an addAndMakeVisible of its own, besides its place in resized.
void EquilibrioView::buildControls()
{
    // The family sliders come first in focus order, before the calibration's groups.
    buildFamilySliders();
    buildCalibrationButtons();
    buildCorrectionToggles();
    buildMeterTable();
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    metersStatusLabel.setJustificationType (juce::Justification::centredLeft);
    metersStatusLabel.setFont (juce::Font (12.0f));
    buildStageControls();
    buildLibraryControls();
    buildMixControls();
    buildForegroundControls();
    buildOnlyCalibratedToggle();
    addChildControls();
}

void EquilibrioView::buildFamilySliders()
{
    // The index i is the family's number everywhere: it picks the label's name, the slider, the
    // drag flag and the entry of ajusteFamilias, so the order of these must stay the same.
    for (int i = 0; i < 5; ++i)
    {
        auto& label = familyLabels[(size_t) i];
        label.setText (T (familyName (i)), juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centredRight);
        label.setFont (juce::Font (11.0f));
        // Almost no border, since the layout gives these labels at most 76 pixels; the 2 on the
        // right keep the right-aligned name off its slider.
        label.setBorderSize ({ 1, 0, 1, 2 });
        addAndMakeVisible (label);
        auto& slider = familySliders[(size_t) i];
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setRange (-12.0, 12.0, 0.5);
        slider.setTextValueSuffix (" dB");
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 44, 20);
        slider.setDoubleClickReturnValue (true, 0.0);
        slider.setTooltip (T (familyTooltip));
        // Takes one snapshot for the whole gesture. The flag is set first so that
        // familyTrimChanged, which runs for each value passed during the drag, does not push more;
        // undo then goes back to the value from before the drag instead of through every half
        // decibel.
        slider.onDragStart = [this, i]
        {
            draggingFamily[(size_t) i] = true;
            const StateLock::Scoped lock (processor.stateLock);
            processor.pushUndoSnapshot (T ("equilibrio por familias"), false);
        };
        slider.onDragEnd = [this, i] { draggingFamily[(size_t) i] = false; };
        slider.onValueChange = [this, i] { familyTrimChanged (i); };
        addAndMakeVisible (slider);
    }
}

void EquilibrioView::buildCalibrationButtons()
{
    howGroup.setText (T ("Cómo se calibra"));
    metersGroup.setText (T ("Lo que miden los medidores"));
    helpLabel.setText (T (helpText), juce::dontSendNotification);
    helpLabel.setJustificationType (juce::Justification::topLeft);
    helpLabel.setFont (juce::Font (12.0f));

    dragButton.setButtonText (T ("Arrastrar el MIDI de calibración"));
    dragButton.setTooltip (
        T ("Una pista por parte: un golpe de sincronía en todas a la vez y luego cada parte sola, en "
           "mf. El medidor sabe qué parte es por la distancia entre las dos, así que da igual el "
           "tempo del proyecto y dónde lo sueltes."));
    // The MIDI file is written when the provider is called, so it follows the processor's state at
    // that moment. The path is read only after the write has succeeded, and under the lock; on
    // failure no file is added, the status label says so and false is returned.
    dragButton.filesProvider = [this] (juce::StringArray& files)
    {
        if (!writeCalibrationMidi (processor))
        {
            statusLabel.setText (T ("No se ha podido escribir el MIDI de calibración"), juce::dontSendNotification);
            return false;
        }
        const StateLock::Scoped lock (processor.stateLock);
        files.add (processor.lastCalibrationMidiFile);
        return true;
    };

    computeButton.setButtonText (T ("Calcular y aplicar"));
    CantabelLookAndFeel::markPrincipal (computeButton);
    computeButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff1b1608));
    computeButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff1b1608));
    computeButton.onClick = [this] { computeAndApply(); };
    resetButton.setButtonText (T ("Corrección a cero"));
    resetButton.onClick = [this] { resetCorrection(); };
}

void EquilibrioView::buildCorrectionToggles()
{
    cc7Toggle.setButtonText (T ("Escribir la corrección como CC7 en el MIDI exportado"));
    cc7Toggle.setTooltip (T ("Para usar la corrección sin medidores: el MIDI que se arrastra lleva un CC7 al principio "
                             "de cada pista (100 es 0 dB), que solo deja subir 4 dB. Con medidores abiertos no se "
                             "escribe: la corrección ya la aplican ellos."));
    // Only stores the choice. Unlike the equaliser toggle below, nothing is pushed to the meters,
    // because this setting concerns the exported MIDI.
    cc7Toggle.onClick = [this]
    {
        if (updating)
            return;
        const StateLock::Scoped lock (processor.stateLock);
        processor.pushUndoSnapshot (T ("equilibrio"), false);
        processor.bounce.equilibrioCC7 = cc7Toggle.getToggleState();
    };
    eqToggle.setButtonText (T ("Ecualizar: paso alto por el rango y color frente a su familia"));
    eqToggle.setTooltip (
        T ("Con la corrección de volumen, cada medidor recibe un paso alto suave por debajo de la nota "
           "más grave del instrumento y, si se ha medido, el cuerpo y el brillo que lo igualan con los "
           "de su familia (+-4 dB como mucho)."));
    eqToggle.onClick = [this]
    {
        if (updating)
            return;
        {
            // The inner block releases the lock before the push, which is given the processor
            // itself. The same shape, change under the lock and then publish outside it, is used
            // by the other handlers that talk to the meters.
            const StateLock::Scoped lock (processor.stateLock);
            processor.pushUndoSnapshot (T ("equilibrio"), false);
            processor.bounce.ecualizar = eqToggle.getToggleState();
        }
        pushCorrectionsToMeters (processor, meterBlock);
    };
}

// Runs once, from the constructor. Column widths are worked out from the real fonts and translated
// texts, because a fixed minimum could cut a title or value in another language.
void EquilibrioView::buildMeterTable()
{
    table.setModel (this);
    table.setRowHeight (22);
    table.setOutlineThickness (1);
    table.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff12151c));
    table.setColour (juce::ListBox::outlineColourId, juce::Colour (0xff3a3f4c));
    auto& header = table.getHeader();
    header.setColour (juce::TableHeaderComponent::backgroundColourId, juce::Colour (0xff1b1f29));
    header.setColour (juce::TableHeaderComponent::textColourId, juce::Colour (0xfff0d67a));
    header.setColour (juce::TableHeaderComponent::outlineColourId, juce::Colour (0xff3a3f4c));
    header.setStretchToFitActive (true);
    struct Column
    {
        const char* title;
        int width, min, max;
    };
    // Column ids are the positions in this list, from 1 to 10, and contents below is read by the
    // same position. Adding, removing or moving a column means changing both arrays together, and
    // whatever else goes by the column's id.
    const Column columns[] = { { "Pista", 190, 50, 400 },      { "Ruduvuz", 150, 50, 220 },
                               { "Medido", 84, 40, 120 },      { "Objetivo", 64, 40, 100 },
                               { "Corrección", 150, 40, 260 }, { "Paso alto", 70, 40, 100 },
                               { "Color", 170, 20, 400 },      { "Adelanto", 80, 30, 120 },
                               { "Reverb", 110, 20, 200 },     { "Mezcla", 80, 20, 120 } };
    const int flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable |
                      juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu;
    // No column narrower than its title and the widest value it shows: below
    // that the table scrolls sideways rather than cutting them.
    const juce::Font cellFont (13.0f), titleFont ((float) table.getHeaderHeight() * 0.5f, juce::Font::bold);
    // Width of the longest text in the cell font, rounded up so no fraction of a pixel is lost,
    // plus 9 for the cell's margins. An empty list gives just the 9.
    const auto widest = [&cellFont] (const juce::StringArray& texts)
    {
        float w = 0.0f;
        for (const auto& t : texts)
            w = std::max (w, cellFont.getStringWidthFloat (t));
        return (int) std::ceil (w) + 9;
    };
    juce::StringArray names;
    // Names are measured as they are when the view is built; the minimum of the first column is
    // not worked out again when the rows are refreshed.
    for (const auto& row : buildBalanceTable (processor).rows)
        names.add (row.name);
    int widestState = widest ({ T ("sin medidor") });
    // A state's pill and the meter's loudness beside it.
    const int loudness = (int) std::ceil (juce::Font (12.0f).getStringWidthFloat ("-88.8"));
    // Goes through states 0 to 5, so a further state has to raise this limit or its name will not
    // count for the width. The 26 is room around the name: a name 60 wide with a loudness 28 wide
    // needs 60 + 26 + 28 = 114.
    for (int state = 0; state <= 5; ++state)
        widestState = std::max (
            widestState,
            (int) std::ceil (juce::Font (12.0f, juce::Font::bold).getStringWidthFloat (meterStateName (state))) + 26 +
                loudness);
    // The correction's bar needs room beside its text.
    const int contents[] = { widest (names),
                             widestState,
                             widest ({ "-40.5 LUFS" }),
                             widest ({ "+10.0" }),
                             widest ({ "-12.5 dB", "+12.5 dB" }) + 22,
                             widest ({ "180 Hz" }),
                             0,
                             0,
                             0,
                             widest ({ "-12.5 dB", "+12.5 dB" }) };
    int id = 1;
    for (const auto& c : columns)
    {
        const int title = (int) std::ceil (titleFont.getStringWidthFloat (T (c.title))) + 8;
        // The largest of the fixed minimum, the title and the content wins. A 0 in contents leaves
        // the column to the first two, as for Color, Adelanto and Reverb.
        const int minimum = std::max ({ c.min, title, contents[id - 1] });
        // The preferred and maximum widths are lifted to the minimum where needed, so that minimum
        // <= width <= maximum holds. With Objetivo (64, 40, 100) and a title needing 110, all
        // three become 110; with a title needing 80 they are 80 wide, 80 minimum and 100 maximum.
        header.addColumn (T (c.title), id, std::max (c.width, minimum), minimum, std::max (c.max, minimum), flags);
        ++id;
    }
}

void EquilibrioView::buildStageControls()
{
    stageLabel.setText (T ("Escenario:"), juce::dontSendNotification);
    placeToggle.setButtonText (T ("Colocar cada pista en su sitio"));
    placeToggle.setTooltip (
        T ("Cada medidor lleva su pista a su sitio en una orquesta (violines a la izquierda, chelos "
           "a la derecha, maderas en medio, metales y percusión al fondo). Si la librería ya viene "
           "grabada en su sitio, la calibración lo mide y solo se mueve lo que falta."));
    // The lambda given to sendStageClicked only writes the new value; the lock, the undo snapshot,
    // the publishing and the message are handled there, the same for every stage control.
    placeToggle.onClick = [this]
    {
        if (!updating)
            sendStageClicked ([this] { processor.bounce.escenarioColocar = placeToggle.getToggleState(); });
    };
    roomToggle.setButtonText (T ("Sala común"));
    roomToggle.setTooltip (T ("Las mismas reflexiones y la misma cola en todas las pistas: suena a una sola sala, con "
                              "más sala cuanto más al fondo. Lo que va a la sala se quita del directo, así que la "
                              "corrección de volumen no cambia. Si has puesto reverbs en las pistas, quítalas."));
    roomToggle.onClick = [this]
    {
        if (!updating)
            sendStageClicked ([this] { processor.bounce.escenarioSala = roomToggle.getToggleState(); });
    };
    addItems (roomTypeBox, { "Estudio", "Sala de conciertos", "Catedral" });
    roomTypeBox.onChange = [this]
    {
        // Without the check for an id above 0, a box with nothing selected would store -1 as the
        // room type.
        if (!updating && roomTypeBox.getSelectedId() > 0)
            sendStageClicked ([this] { processor.bounce.tipoSala = roomTypeBox.getSelectedId() - 1; });
    };
    roomAmountSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    roomAmountSlider.setRange (0.0, 100.0, 1.0);
    roomAmountSlider.setTextValueSuffix (" %");
    roomAmountSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 20);
    roomAmountSlider.setTooltip (T ("Cuánta sala. Con librerías grabadas en sala (con su reverb), poca o ninguna."));
    // Works like the family sliders: the snapshot is taken once at the start, and draggingRoom
    // tells onValueChange that it already exists.
    roomAmountSlider.onDragStart = [this]
    {
        draggingRoom = true;
        const StateLock::Scoped lock (processor.stateLock);
        processor.pushUndoSnapshot (T ("escenario"), false);
    };
    roomAmountSlider.onDragEnd = [this] { draggingRoom = false; };
    // Two paths. Outside a drag the change goes through sendStageClicked and gets its own
    // snapshot; during a drag the value is only written and published, so the meters follow the
    // slider live without one undo step per movement.
    roomAmountSlider.onValueChange = [this]
    {
        if (updating)
            return;
        // The slider shows whole percents while the setting is a fraction: 35 on the slider is
        // stored as 0.35. refreshFromProcessor does the reverse.
        const double amount = roomAmountSlider.getValue() / 100.0;
        if (!draggingRoom)
        {
            sendStageClicked ([this, amount] { processor.bounce.cantidadSala = amount; });
            return;
        }
        {
            const StateLock::Scoped lock (processor.stateLock);
            processor.bounce.cantidadSala = amount;
        }
        publishStageSettings (processor, meterBlock);
    };
}

void EquilibrioView::buildLibraryControls()
{
    libraryLabel.setText (T ("Librería:"), juce::dontSendNotification);
    addItems (libraryBox, { "Ninguno", "BBC Symphony Orchestra Core", "Musio (CineStrings, CineBrass, CineWinds)" });
    libraryBox.setTooltip (T ("Con BBC Symphony Orchestra Core o con Musio (CineStrings, CineBrass, CineWinds): la "
                              "sala solo añade cola, porque la librería ya trae la suya (Maida Vale; el escenario de "
                              "Sony), menos en las notas cortas que en las largas y menos aún con Musio, que trae "
                              "también la reverb de la mezcla; compresión suave en metales y percusión, solo por "
                              "encima de su mf; y, para las pistas sin medir, los retrasos que ha publicado la "
                              "comunidad."));
    // The library is sent along the same path as the room, since its profile is part of the stage
    // settings; the first item, Ninguno, is stored as 0.
    libraryBox.onChange = [this]
    {
        if (!updating && libraryBox.getSelectedId() > 0)
            sendStageClicked ([this] { processor.bounce.perfilLibreria = libraryBox.getSelectedId() - 1; });
    };
    leadToggle.setButtonText (T ("Adelantar las notas en el MIDI exportado"));
    leadToggle.setTooltip (T ("Las librerías no suenan en el note-on: el arco, el soplo o el labio tardan. Cada nota "
                              "del MIDI que se arrastra sale antes lo que tarda su pista (larga o corta), con su "
                              "keyswitch. Lo que tarda se mide en la calibración, en el golpe de sincronía, frente a "
                              "la pista más rápida; sin medida, lo del perfil. No pongas además un retraso negativo "
                              "en las pistas del DAW."));
    // Nothing is published to the meters here, because the lead is applied to the notes of the
    // exported MIDI. The table is refreshed so that it reflects the new setting at once.
    leadToggle.onClick = [this]
    {
        if (updating)
            return;
        {
            const StateLock::Scoped lock (processor.stateLock);
            processor.pushUndoSnapshot (T ("adelanto"), false);
            processor.bounce.adelantar = leadToggle.getToggleState();
        }
        refreshMeterTable();
    };
}

void EquilibrioView::buildMixControls()
{
    mixLabel.setText (T ("Mezcla:"), juce::dontSendNotification);
    familiesLabel.setText (T ("Familias:"), juce::dontSendNotification);
    addItems (mixMetricBox, { "Sonoridad percibida (fonios)", "LUFS" });
    mixMetricBox.setTooltip (T ("Con qué se compara lo que llega al Stereo Out con el equilibrio buscado. La "
                                "sonoridad percibida (Zwicker, ISO 532-1) suma como el oído: un metal con muchos "
                                "armónicos suena más fuerte que una flauta con la misma energía, y los LUFS casi no "
                                "lo ven."));
    // Changing the measure does not alter the stored correction; it only saves the choice and
    // refreshes the table. A new correction is applied when the user presses the tune button.
    mixMetricBox.onChange = [this]
    {
        if (updating || mixMetricBox.getSelectedId() <= 0)
            return;
        {
            const StateLock::Scoped lock (processor.stateLock);
            processor.pushUndoSnapshot (T ("equilibrio"), false);
            processor.bounce.metricaMezcla = mixMetricBox.getSelectedId() - 1;
        }
        refreshMeterTable();
    };
    tuneButton.setButtonText (T ("Afinar con la mezcla"));
    tuneButton.setTooltip (T (
        "Pon «{producto} Redivivi» en el Stereo Out y reproduce el MIDI de calibración: mide cada parte como llega a "
        "la mezcla, después del fader, los envíos y la sala. Esto quita de la corrección de cada pista lo que se "
        "aparta "
        "del equilibrio buscado y la manda a los medidores; también compensa los faders, los envíos y los buses de "
        "grupo. La columna Mezcla cuenta ya la corrección de ahora; vuelve a reproducir la calibración para "
        "comprobarlo."));
    tuneButton.onClick = [this] { tuneWithMix(); };
    // Two lines of the row when the message is longer than its room.
    mixStatusLabel.setFont (juce::Font (11.0f));
    // The order is top, left, bottom, right. One pixel above and below leaves the 24-pixel row
    // enough height for two lines of this small font.
    mixStatusLabel.setBorderSize ({ 1, 4, 1, 4 });
}

void EquilibrioView::buildForegroundControls()
{
    foregroundLabel.setText (T ("Primer plano:"), juce::dontSendNotification);
    foregroundToggle.setButtonText (T ("Hacer oír la melodía en el MIDI (CC11)"));
    foregroundToggle.setTooltip (T (
        "En los compases en que el analizador oyó la melodía tapada, el MIDI que se arrastra sube su expresión (CC11) "
        "lo que le falta para oírse, hasta 4 dB, y si no basta baja lo que la tapa, salvo que también la lleve. Lo que "
        "lleva la melodía lo sabe {producto}: las partes que tocan las notas del tema. Queda en el MIDI, a la vista y "
        "editable en el DAW."));
    // Stored for the export and nothing else: there is no push and no table refresh, and the
    // analysis itself is started by pieceButton.
    foregroundToggle.onClick = [this]
    {
        if (updating)
            return;
        const StateLock::Scoped lock (processor.stateLock);
        processor.pushUndoSnapshot (T ("primer plano"), false);
        processor.bounce.primerPlano = foregroundToggle.getToggleState();
    };
    pieceButton.setButtonText (T ("Calcular con la obra"));
    pieceButton.setTooltip (
        T ("Antes: en «{producto} Redivivi», vista Obra, analiza la obra mientras suena entera en el DAW, con un "
           "medidor en cada pista."));
    pieceButton.onClick = [this] { computeFromPiece(); };
    foregroundResultLabel.setFont (juce::Font (12.0f));
}

void EquilibrioView::buildOnlyCalibratedToggle()
{
    onlyCalibratedToggle.setButtonText (T ("Solo las pistas que se calibran"));
    onlyCalibratedToggle.setTooltip (
        T ("La tabla solo con las pistas del MIDI de calibración: las de los instrumentos que suenan en la obra. Sin "
           "marcar salen también las que tienen medidor o una medida de antes aunque la obra no las use."));
    // This is a filter on what the table shows, not a change to the balance, so it is saved
    // without an undo snapshot.
    onlyCalibratedToggle.onClick = [this]
    {
        if (updating)
            return;
        {
            const StateLock::Scoped lock (processor.stateLock);
            processor.bounce.soloCalibradas = onlyCalibratedToggle.getToggleState();
        }
        refreshMeterTable();
    };
}

// Children added later are drawn on top, so the two groups come first and their frames stay behind
// the controls placed inside them. The family sliders and their labels are missing from the list
// because buildFamilySliders has already added them.
void EquilibrioView::addChildControls()
{
    for (juce::Component* c : std::initializer_list<juce::Component*>{ &howGroup,
                                                                       &metersGroup,
                                                                       &helpLabel,
                                                                       &dragButton,
                                                                       &computeButton,
                                                                       &resetButton,
                                                                       &cc7Toggle,
                                                                       &eqToggle,
                                                                       &table,
                                                                       &statusLabel,
                                                                       &metersStatusLabel,
                                                                       &stageLabel,
                                                                       &placeToggle,
                                                                       &roomToggle,
                                                                       &roomTypeBox,
                                                                       &roomAmountSlider,
                                                                       &libraryLabel,
                                                                       &libraryBox,
                                                                       &leadToggle,
                                                                       &mixLabel,
                                                                       &familiesLabel,
                                                                       &mixMetricBox,
                                                                       &tuneButton,
                                                                       &mixStatusLabel,
                                                                       &foregroundLabel,
                                                                       &foregroundToggle,
                                                                       &pieceButton,
                                                                       &foregroundResultLabel,
                                                                       &onlyCalibratedToggle })
        addAndMakeVisible (c);
}

// Call this whenever the settings have been changed from elsewhere, so that the controls show the
// stored values. It writes nothing back to processor.bounce.
void EquilibrioView::refreshFromProcessor()
{
    ++refreshCount;
    {
        // Sets updating until the end of the block and then restores its earlier value, whichever
        // way the block is left. Together with dontSendNotification it keeps the handlers from
        // pushing undo snapshots or publishing while values are being loaded.
        const juce::ScopedValueSetter<bool> quiet (updating, true);
        const StateLock::Scoped lock (processor.stateLock);
        const auto& b = processor.bounce;
        cc7Toggle.setToggleState (b.equilibrioCC7, juce::dontSendNotification);
        eqToggle.setToggleState (b.ecualizar, juce::dontSendNotification);
        placeToggle.setToggleState (b.escenarioColocar, juce::dontSendNotification);
        roomToggle.setToggleState (b.escenarioSala, juce::dontSendNotification);
        // Turns the stored index back into an id, the inverse of the minus one in the handlers: a
        // stored 0 selects id 1, the first item.
        roomTypeBox.setSelectedId (b.tipoSala + 1, juce::dontSendNotification);
        // Rounds away the error of the multiplication: 0.29 * 100 comes out a hair under 29 in
        // floating point, and the slider should read 29.
        roomAmountSlider.setValue (std::round (b.cantidadSala * 100.0), juce::dontSendNotification);
        updateRoomControls (b.escenarioSala);
        libraryBox.setSelectedId (b.perfilLibreria + 1, juce::dontSendNotification);
        leadToggle.setToggleState (b.adelantar, juce::dontSendNotification);
        mixMetricBox.setSelectedId (b.metricaMezcla + 1, juce::dontSendNotification);
        foregroundToggle.setToggleState (b.primerPlano, juce::dontSendNotification);
        onlyCalibratedToggle.setToggleState (b.soloCalibradas, juce::dontSendNotification);
        for (size_t i = 0; i < familySliders.size(); ++i)
            familySliders[i].setValue (b.ajusteFamilias[i], juce::dontSendNotification);
    }
    // Outside the block on purpose: the table is rebuilt with the lock released and updating back
    // to its earlier value.
    refreshMeterTable();
}

// Called every 500 ms. The part mask is published even when the view is hidden, because the meters
// need it regardless of what is on screen; rebuilding the table is skipped then, as nobody would
// see it.
void EquilibrioView::timerCallback()
{
    publishPartMask (processor, meterBlock);
    if (isShowing())
        refreshMeterTable();
}

void EquilibrioView::updateRoomControls (bool roomOn)
{
    roomTypeBox.setEnabled (roomOn);
    roomAmountSlider.setEnabled (roomOn);
}

// Common path of the stage controls. The snapshot has to come before change(), or undo would bring
// back the new value. change runs with the lock held and should do no more than write settings.
// The room controls are updated each time, which matters when the room toggle is the one clicked,
// and publishing waits until the lock is released.
void EquilibrioView::sendStageClicked (const std::function<void()>& change)
{
    {
        const StateLock::Scoped lock (processor.stateLock);
        processor.pushUndoSnapshot (T ("escenario"), false);
        change();
        updateRoomControls (processor.bounce.escenarioSala);
    }
    publishStageSettings (processor, meterBlock);
    statusLabel.setText (T ("Escenario enviado a los medidores."), juce::dontSendNotification);
}

void EquilibrioView::familyTrimChanged (int family)
{
    if (updating)
        return;
    {
        const StateLock::Scoped lock (processor.stateLock);
        // A drag has already pushed its snapshot in onDragStart; this covers a value that changes
        // outside a drag.
        if (!draggingFamily[(size_t) family])
            processor.pushUndoSnapshot (T ("equilibrio por familias"), true);
        processor.bounce.ajusteFamilias[(size_t) family] = familySliders[(size_t) family].getValue();
    }
    // The trim is published and the table refreshed, but the correction itself stays as it was.
    // That is why the message asks for the compute button.
    publishStageSettings (processor, meterBlock);
    statusLabel.setText (T ("Equilibrio por familias cambiado: pulsa «Calcular y aplicar»."),
                         juce::dontSendNotification);
    refreshMeterTable();
}

void EquilibrioView::computeAndApply()
{
    bool tunedWithMix = false;
    {
        const StateLock::Scoped lock (processor.stateLock);
        // Read before computeBalance, so the warning further down speaks of the correction that
        // was in force when the button was pressed, not of the one replacing it.
        tunedWithMix = processor.bounce.corregidaConMezcla;
    }
    // The result is the number of measured parts. With 0 or less nothing is sent to the meters and
    // only the message changes.
    const int n = computeBalance (processor, meterBlock);
    juce::String text;
    if (n <= 0)
    {
        text = T ("Ningún medidor ha medido nada todavía: reproduce el MIDI de calibración.");
    }
    else
    {
        text = T ("Corrección calculada con ") + juce::String (n) + T (" partes medidas.");
        if (tunedWithMix)
            text << " " << T ("Ojo: sustituye lo que se había corregido con la mezcla; si no querías, deshazlo.");
        const auto unmeasured = unmeasuredTrackNames (processor, meterBlock);
        if (!unmeasured.isEmpty())
        {
            // Names at most four tracks to keep the message short: with seven unmeasured, it lists
            // four and adds that there are 3 more.
            juce::StringArray firstFour;
            for (int i = 0; i < std::min (4, unmeasured.size()); ++i)
                firstFour.add (unmeasured[i]);
            text << " " << T ("Sin medir: ") << firstFour.joinIntoString (", ");
            if (unmeasured.size() > 4)
                text << T (" y ") << juce::String (unmeasured.size() - 4) << T (" más");
            text << T (". ¿Tienen medidor y les llega el MIDI?");
        }
        // This expression does the sending as well as the reporting: the push happens while the
        // text is put together, and its return value is the number of meters shown. Dropping or
        // shortening the message must not drop the call.
        text << " " << T ("Enviada a ") << juce::String (pushCorrectionsToMeters (processor, meterBlock))
             << T (" medidores.");
    }
    statusLabel.setText (text, juce::dontSendNotification);
    refreshMeterTable();
}

void EquilibrioView::resetCorrection()
{
    {
        const StateLock::Scoped lock (processor.stateLock);
        processor.pushUndoSnapshot (T ("equilibrio"), false);
        auto& b = processor.bounce;
        // Clears both the volume correction and the equaliser of each track but keeps their sizes.
        // The family trims are left alone, since they describe the balance wanted and not the
        // correction.
        std::fill (b.equilibrio.begin(), b.equilibrio.end(), 0.0);
        std::fill (b.eq.begin(), b.eq.end(), TrackEq{});
    }
    // Zeros have to be sent like any other values; otherwise the meters would go on applying the
    // last correction they were given.
    pushCorrectionsToMeters (processor, meterBlock);
    statusLabel.setText (T ("Corrección a cero, también en los medidores."), juce::dontSendNotification);
    refreshMeterTable();
}

void EquilibrioView::tuneWithMix()
{
    // The sign carries the outcome: above 0 it is the number of tracks tuned, 0 means no
    // measurement of the mix, and below 0 means parts were measured but without a meter to match.
    // There is no separate push here, unlike in computeAndApply; applyBalance receives meterBlock
    // itself.
    const int r = applyBalance (processor, meterBlock);
    juce::String text;
    if (r > 0)
        text = T ("Corrección afinada con lo medido en la mezcla en ") + juce::String (r) +
               T (" pistas. Vuelve a reproducir la calibración para comprobarla.");
    else if (r == 0)
        text = T ("Sin medidas de la mezcla: pon «{producto} Redivivi» en el Stereo Out y reproduce el MIDI de "
                  "calibración.");
    else
        text = T ("Las partes medidas en la mezcla no tenían medidor al medirse o no lo tienen ahora: vuelve a "
                  "reproducir el MIDI de calibración con los medidores puestos.");
    statusLabel.setText (text, juce::dontSendNotification);
    refreshMeterTable();
}

void EquilibrioView::computeFromPiece()
{
    const auto report = computeForeground (processor, meterBlock);
    juce::String text;
    // A negative count means there is no report, and 0 means there is one with no covered melody.
    // The two must stay apart, because the later steps run for any report, including one with 0.
    if (report.raised < 0)
        text = T ("Sin informe de la obra: en «{producto} Redivivi», vista Obra, analiza la obra mientras suena.");
    else if (report.raised == 0)
        text = T ("La melodía se oye en toda la obra: nada que corregir.");
    else
    {
        text = juce::String (report.raised) + T (" compases de melodía tapada, con su CC11 subido");
        if (report.lowered > 0)
            text << T (" y lo que la tapa bajado en ") << juce::String (report.lowered) << T (" pistas");
        // barOffset counts from 0 and DAW bars from 1: an offset of 4 is shown as bar 5.
        text << T (". La obra empieza en el compás ") << juce::String (report.barOffset + 1) << T (" del DAW.");
    }
    // Checked separately from the melody, so a piece whose melody is heard throughout can still
    // get this note. Up to four tracks are named, followed by an ellipsis if there are more, and
    // the excess is shown with one decimal.
    if (report.raised >= 0 && !report.mudTracks.empty())
    {
        juce::StringArray names;
        for (size_t i = 0; i < std::min<size_t> (4, report.mudTracks.size()); ++i)
            names.add (trackDisplayName (processor, report.mudTracks[i]));
        text << T (" Barro en 200-450 Hz (") << juce::String (report.mudExcessDb, 1)
             << T (" dB sobre la mezcla): -2 dB en ") << names.joinIntoString (", ")
             << (report.mudTracks.size() > 4 ? juce::String::fromUTF8 ("…") : juce::String()) << ".";
    }
    // Without a report there is nothing new to send, so the meters and the table keep what they
    // had.
    if (report.raised >= 0)
    {
        pushCorrectionsToMeters (processor, meterBlock);
        refreshMeterTable();
    }
    // The same text goes to both labels: statusLabel is shared and the next action overwrites it,
    // while foregroundResultLabel keeps this result until the next computation from the piece.
    foregroundResultLabel.setText (text, juce::dontSendNotification);
    statusLabel.setText (text, juce::dontSendNotification);
}
