/*
 * Builds the controls of the export page and keeps them in step with the processor, whose settings
 * are the ones that count. The option handlers take the state lock, push an undo snapshot, change
 * processor.bounce and then call refreshExportSummary, which builds the tracks afresh and writes
 * the counts, the table and the option controls from them. The flag updating is up during that
 * write-back and makes the option handlers leave at once. refreshFromProcessor does the wider job
 * of rebuilding the rows and range fields of the chosen part as well. Tab moves through the fields
 * that tabFields finds usable at that moment, by index and not by pointer.
 */
#include "editor/BounceView.h"

#include "editor/CantabelLookAndFeel.h"
#include "editor/FileChooserLauncher.h"
#include "export/BounceGuide.h"
#include "export/ExportFolder.h"
#include "export/ExportTrackLayout.h"
#include "export/KeyswitchMap.h"
#include "model/libbase/PartCatalogue.h"
#include "model/libbase/Texts.h"
#include "platform/SystemPaths.h"
#include "processor/CantabelProcessor.h"

#include <algorithm>

namespace
{
constexpr juce::uint32 warningColour = 0xFFD9A93B;
constexpr juce::uint32 listBackground = 0xFF12151C;
constexpr juce::uint32 outlineColour = 0xFF3A3F4C;

// Selecting all on focus lets a new number replace the old one at once. The range and tick fields
// switch this off again after the call.
void setUp (juce::TextEditor& field, float fontHeight, const juce::String& tooltip)
{
    field.setFont (juce::Font (fontHeight));
    field.setJustification (juce::Justification::centred);
    field.setTooltip (tooltip);
    field.setSelectAllWhenFocused (true);
}

// Text fields hold at most a few digits, but a pasted text may be long.
int fieldValue (const juce::TextEditor& field)
{
    // Read as 64 bits and clamped before the cast, because a longer number would lose its upper
    // bits in an int: 3000000 becomes 1000000. Empty text gives 0, which the vibrato and bend
    // handlers treat as no number.
    return (int) std::clamp<juce::int64> (field.getText().trim().getLargeIntValue(), -1000000, 1000000);
}
} // namespace

// The controls have to exist before the refreshes write to them. The summary comes last, as in
// refreshFromProcessor.
BounceView::BounceView (CantabelProcessor& p) : processor (p)
{
    buildControls();
    {
        // Only the read needs the lock, so it ends with this block; refreshExportSummary takes the
        // lock itself further down.
        const StateLock::Scoped lock (processor.stateLock);
        // The stored part may lie outside the present range; clamping keeps the index usable for
        // the rows built from it.
        selectedPart = std::clamp (processor.parteBounce, 0, partCount - 1);
    }
    // Ids are part + 1 because a combo box uses 0 for no selection. No notification is sent, so
    // selectPart does not run during construction.
    partBox.setSelectedId (selectedPart + 1, juce::dontSendNotification);
    rebuildTechniqueRows();
    refreshRangeEditors();
    rebuildSpanRows();
    refreshPercussionNotice();
    refreshExportSummary();
}

BounceView::~BounceView()
{
    // The table holds a plain pointer to this view as its model, so it is detached while the view
    // is still whole. The rows go next, while the other members still exist.
    table.setModel (nullptr);
    techniqueRows.clear();
    spanRows.clear();
}

// The groups are added first and so lie behind the controls added later, which are their siblings
// in content and not their children.
void BounceView::buildControls()
{
    buildGroups();
    buildExportOptions();
    buildKeyswitchButtons();
    buildFileButtons();
    buildInstrumentControls();
    buildCaptionsAndNotices();
    buildScrollingLists();
    buildTrackTable();
}

void BounceView::buildGroups()
{
    // The false keeps ownership here: content is a member, and a viewport that owned it would
    // delete it.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    // Must equal scrollBar in the layout, which takes this width off the content.
    viewport.setScrollBarThickness (8);
    addAndMakeVisible (viewport);

    const std::pair<juce::GroupComponent*, const char*> groups[] = {
        { &optionsGroup, "Para todas las pistas" },    { &instrumentGroup, "Instrumento" },
        { &techniquesGroup, "Técnicas y sus teclas" }, { &spansGroup, "Dónde se usa, por compás" },
        { &summaryGroup, "Lo que se va a exportar" },
    };
    for (auto& [group, text] : groups)
    {
        group->setText (trString (text));
        content.addAndMakeVisible (*group);
    }
    CantabelLookAndFeel::markSubgroup (techniquesGroup);
    CantabelLookAndFeel::markSubgroup (spansGroup);
    summaryGroup.setName ("cantabel.exporta.resumen");
    optionsGroup.setName ("cantabel.exporta.opciones");
    instrumentGroup.setName ("cantabel.exporta.parte");
    techniquesGroup.setName ("cantabel.exporta.tecnicas");
    spansGroup.setName ("cantabel.exporta.tramos");
    percussionNotice.setName ("cantabel.exporta.avisoMapa");
}

void BounceView::buildExportOptions()
{
    const auto vibratoTip = trString (
        "La curva de vibrato: entra tras el ataque de cada nota tenida y crece con la tensión. El 21 es el de "
        "Spitfire, Cinematic Studio y muchas otras; si tu librería usa otro, cámbialo. Desmarcado, no se exporta.");
    const auto bendTip = trString (
        "La afinación de cada nota: unos cents arriba o abajo, y los vientos entran un poco por debajo. Va en el "
        "pitch bend, así que el rango tiene que ser el mismo que el del patch (casi siempre ±2): con otro, los "
        "cents salen multiplicados. Desmarcado, no se exporta.");
    // The table feeds the loop below, which sets text and parent only; tooltips and click handlers
    // follow separately, so a new toggle needs an entry here and a handler there.
    const std::pair<juce::ToggleButton*, const char*> toggles[] = {
        { &splitToggle, "Dividir en notas largas y cortas" },
        { &oneChannelToggle, "Un solo canal para todas las pistas" },
        { &vibratoToggle, "Vibrato en el CC" },
        { &bendToggle, "Afinación por pitch bend, ±" },
        { &layerToggle, "Capa corta bajo lo largo" },
        { &chordsToggle, "Pista de acordes" },
    };
    for (auto& [toggle, text] : toggles)
    {
        toggle->setButtonText (trString (text));
        content.addAndMakeVisible (*toggle);
    }
    oneChannelToggle.setTooltip (trString (
        "En una DAW el canal no enruta nada: cada pista es una pista. Ponerlo todo en el mismo funciona igual "
        "tengas o no el filtrado por canal activado."));
    vibratoToggle.setTooltip (vibratoTip);
    bendToggle.setTooltip (bendTip);
    layerToggle.setTooltip (trString (
        "Una pista más por instrumento, «(capa)», para un patch corto (spiccato o staccato) debajo del largo: una "
        "nota corta y más suave en el ataque de las notas largas que lo piden (tras un silencio, un acento, un "
        "salto grande) y doblando las escalas rápidas ligadas. Da definición al legato."));
    chordsToggle.setTooltip (trString (
        "Una pista «Acordes» al final del MIDI de la obra, con cada acorde en un bloque de notas y su nombre como "
        "texto. En Cubase: selecciona la parte y Proyecto > Pista de acordes > Crear símbolos de acordes."));
    // These four store a plain bool and share one handler. Vibrato and bend store a number that
    // doubles as the on/off state, so they have handlers of their own.
    splitToggle.onClick = [this] { storeToggle (splitToggle, "dividir por articulación"); };
    oneChannelToggle.onClick = [this] { storeToggle (oneChannelToggle, "un solo canal"); };
    layerToggle.onClick = [this] { storeToggle (layerToggle, "capa corta"); };
    chordsToggle.onClick = [this] { storeToggle (chordsToggle, "pista de acordes"); };
    vibratoToggle.onClick = [this] { commitVibrato (true); };
    bendToggle.onClick = [this] { commitBend (true); };

    setUp (vibratoField, 15.0f, vibratoTip);
    // Limits length and characters, not the value: 999 can be typed, and commitVibrato then
    // ignores it.
    vibratoField.setInputRestrictions (3, "0123456789");
    setUp (bendField, 15.0f, bendTip);
    bendField.setInputRestrictions (2, "0123456789");
    // Return and loss of focus run the same commit, so one edit may commit twice. The second finds
    // the value already stored and pushes no further undo snapshot.
    vibratoField.onReturnKey = vibratoField.onFocusLost = [this] { commitVibrato (false); };
    bendField.onReturnKey = bendField.onFocusLost = [this] { commitBend (false); };
    content.addAndMakeVisible (vibratoField);
    content.addAndMakeVisible (bendField);

    semitonesLabel.setText (trString ("semitonos"), juce::dontSendNotification);
    content.addAndMakeVisible (semitonesLabel);
}

void BounceView::buildKeyswitchButtons()
{
    addSpanButton.setButtonText (trString ("+ tramo"));
    addSpanButton.onClick = [this] { addSpan(); };
    defaultKeysButton.setButtonText (trString ("Poner C-1…G-1"));
    defaultKeysButton.setTooltip (trString ("Las ocho técnicas en C-1 a G-1, por orden (notas 12 a 19). Es el mapa "
                                            "más habitual; luego cambias lo que haga falta."));
    defaultKeysButton.onClick = [this] { setDefaultKeyswitches(); };
    content.addAndMakeVisible (addSpanButton);
    content.addAndMakeVisible (defaultKeysButton);

    // The minus sign and the digit are separate literals because a hex escape takes in every hex
    // digit that follows it; joined, the 8 or 1 would become part of the escape. The last element
    // is the shift in semitones.
    const std::tuple<juce::TextButton*, const char*, const char*, int> transposers[] = {
        { &octaveDownButton,
          "\xe2\x88\x92"
          "8\xc2\xaa",
          "Baja una octava todas las teclas asignadas de este instrumento", -12 },
        { &semitoneDownButton,
          "\xe2\x88\x92"
          "1",
          "Baja un semitono todas las teclas asignadas de este instrumento", -1 },
        { &semitoneUpButton, "+1", "Sube un semitono todas las teclas asignadas de este instrumento", 1 },
        { &octaveUpButton, "+8\xc2\xaa", "Sube una octava todas las teclas asignadas de este instrumento", 12 },
    };
    for (auto& [button, text, tip, delta] : transposers)
    {
        button->setButtonText (trString (text));
        button->setTooltip (trString (tip));
        // C++17 lambdas cannot capture a structured binding by name, so the shift is copied into
        // d. The copy also outlives this loop.
        button->onClick = [this, d = delta] { transposeKeys (d); };
        content.addAndMakeVisible (*button);
    }
}

void BounceView::buildFileButtons()
{
    saveGuideButton.setButtonText (trString ("Guardar como texto"));
    saveGuideButton.setTooltip (
        trString ("Escribe este resumen en Documentos/bounce.txt, para tenerlo a mano al montar las pistas."));
    saveGuideButton.onClick = [this] { saveGuide(); };
    saveMapButton.setButtonText (trString ("Guardar mapa…"));
    saveMapButton.setTooltip (trString ("Guarda las keyswitches de todos los instrumentos y las notas de la percusión "
                                        "en un fichero de texto, para cargarlas en otra obra."));
    saveMapButton.onClick = [this] { saveMap(); };
    loadMapButton.setButtonText (trString ("Cargar mapa…"));
    loadMapButton.setTooltip (trString (
        "Carga keyswitches y notas de percusión de un fichero. Lo que el fichero no trae se queda como está."));
    loadMapButton.onClick = [this] { loadMap(); };
    for (auto* b : { &saveGuideButton, &saveMapButton, &loadMapButton })
        content.addAndMakeVisible (*b);
}

void BounceView::buildInstrumentControls()
{
    // Items stand in score order, so their position says nothing about the part. The id carries
    // it, and readers subtract 1 from the id instead of using the index.
    for (const int part : scoreOrder())
        partBox.addItem (partLabel (part) + juce::String::fromUTF8 (" \xc2\xb7 ") + juce::String (part + 1), part + 1);
    partBox.onChange = [this] { selectPart(); };
    content.addAndMakeVisible (partBox);

    const auto rangeTip = trString (
        "El rango de notas que acepta este instrumento en tu librería, como en Cubase (C3 = 60). La orquestación "
        "lleva a una octava que entre lo que se salga, y la calibración toca dentro de él. Vacío: el de la "
        "plantilla, en gris.");
    rangeLabel.setText (trString ("Rango"), juce::dontSendNotification);
    rangeLabel.setTooltip (rangeTip);
    toLabel.setText (trString ("a"), juce::dontSendNotification);
    toLabel.setJustificationType (juce::Justification::centred);
    content.addAndMakeVisible (rangeLabel);
    content.addAndMakeVisible (toLabel);
    for (auto* field : { &lowField, &highField })
    {
        setUp (*field, 15.0f, rangeTip);
        // Undoes what setUp has just switched on, so a click places the caret in the range and not
        // over the whole text.
        field->setSelectAllWhenFocused (false);
        field->setTextToShowWhenEmpty ({}, juce::Colour (0xFF808080));
        content.addAndMakeVisible (*field);
    }
    // The flag tells commitRangeEdit which end was edited: false for the low one, true for the
    // high one.
    lowField.onReturnKey = lowField.onFocusLost = [this] { commitRangeEdit (false); };
    highField.onReturnKey = highField.onFocusLost = [this] { commitRangeEdit (true); };

    setUp (leadField, 12.0f,
           trString ("Ticks de antelación de la keyswitch. Cuanto más, más tiempo tiene la librería para conmutar. "
                     "A 120 BPM suele hacer falta 30 o 40; a 60, 10 bastan."));
    setUp (lengthField, 12.0f,
           trString ("Ticks que dura la nota de keyswitch. Veinte es un corchea a 120 BPM, que es lo que suele "
                     "necesitar Kontakt para registrar el cambio."));
    for (auto* field : { &leadField, &lengthField })
        field->setSelectAllWhenFocused (false);
    // The flag picks the setting: true stores bounceLead, false bounceDur. Swapping them would
    // exchange the two values without any visible error.
    leadField.onReturnKey = leadField.onFocusLost = [this] { commitTicks (leadField, true); };
    lengthField.onReturnKey = lengthField.onFocusLost = [this] { commitTicks (lengthField, false); };
    content.addAndMakeVisible (leadField);
    content.addAndMakeVisible (lengthField);
}

void BounceView::buildCaptionsAndNotices()
{
    const std::pair<juce::Label*, const char*> captions[] = {
        { &leadLabel, "Keyswitch, en ticks: antelación" },
        { &lengthLabel, "duración" },
        { &mapLabel, "Mapa de teclas" },
    };
    for (auto& [label, text] : captions)
    {
        label->setText (trString (text), juce::dontSendNotification);
        label->setFont (juce::Font (13.0f));
        // Lets the text be squeezed to 80 percent before it is cut short; mapLabel gets only a
        // quarter of a narrow row.
        label->setMinimumHorizontalScale (0.8f);
        content.addAndMakeVisible (*label);
    }
    lengthLabel.setJustificationType (juce::Justification::centredRight);

    noSpanHint.setText (trString ("Sin tramos: cada nota toma la técnica que le toca por su duración."),
                        juce::dontSendNotification);
    noSpanHint.setFont (juce::Font (12.0f));
    noSpanHint.setJustificationType (juce::Justification::topLeft);
    noSpanHint.setColour (juce::Label::textColourId, juce::Colour (0xFFB9AE95));
    // Added without being shown: layOutSpanRows decides when the hint appears. The same goes for
    // percussionNotice below.
    content.addChildComponent (noSpanHint);

    statusLabel.setFont (juce::Font (12.0f));
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    statusLabel.setText (trString ("Técnica = una tecla que cambia el patch. Tramo = desde qué compás."),
                         juce::dontSendNotification);
    content.addAndMakeVisible (statusLabel);

    percussionNotice.setFont (juce::Font (11.0f));
    percussionNotice.setJustificationType (juce::Justification::topLeft);
    content.addChildComponent (percussionNotice);
}

void BounceView::buildScrollingLists()
{
    for (auto [vp, holder] :
         { std::pair (&techniqueViewport, &techniqueHolder), std::pair (&spanViewport, &spanHolder) })
    {
        // Again without ownership, since both holders are members. The layout gives the holder the
        // height of all its rows and the viewport that of the rows shown; the difference is what
        // scrolls.
        vp->setViewedComponent (holder, false);
        vp->setScrollBarsShown (true, false);
        vp->setScrollBarThickness (8);
        content.addAndMakeVisible (*vp);
    }

    summaryText.setMultiLine (true, true);
    summaryText.setReadOnly (true);
    summaryText.setScrollbarsShown (true);
    summaryText.setIndents (8, 4);
    summaryText.setFont (juce::Font (12.0f));
    content.addAndMakeVisible (summaryText);
}

void BounceView::buildTrackTable()
{
    auto& header = table.getHeader();
    // There is no sortable flag, so a click on a header leaves the rows in the order of
    // summaryRows.
    const int flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable |
                      juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu;
    struct Column
    {
        const char* name;
        int width, minimum, maximum;
    };
    // Title, starting width, minimum and maximum. The order has to match the cells delivered by
    // exportTrackSummaries, because paintCell finds a cell by its column id alone.
    static constexpr Column columns[] = { { "Pista", 190, 70, 400 },    { "Parte", 46, 30, 60 },
                                          { "Notas", 52, 34, 80 },      { "Registro", 80, 44, 120 },
                                          { "Velocidad", 96, 44, 140 }, { "Articulación", 96, 44, 160 },
                                          { "Canal", 48, 30, 70 },      { "Keyswitches", 200, 30, 600 } };
    // Ids start at 1, as a table header does not accept 0. They stay with their column when it is
    // dragged elsewhere, so column id - 1 remains the right cell index.
    for (int i = 0; i < (int) std::size (columns); ++i)
        header.addColumn (trString (columns[i].name), i + 1, columns[i].width, columns[i].minimum, columns[i].maximum,
                          flags);
    header.setStretchToFitActive (true);
    header.setColour (juce::TableHeaderComponent::textColourId, juce::Colour (0xFFF0D57A));
    header.setColour (juce::TableHeaderComponent::backgroundColourId, juce::Colour (0xFF1B1F29));
    header.setColour (juce::TableHeaderComponent::outlineColourId, juce::Colour (outlineColour));
    table.setColour (juce::ListBox::backgroundColourId, juce::Colour (listBackground));
    table.setColour (juce::ListBox::outlineColourId, juce::Colour (outlineColour));
    table.setOutlineThickness (1);
    table.setRowHeight (22);
    // From here on the table calls back into this view; the destructor has to undo it.
    table.setModel (this);
    content.addAndMakeVisible (table);
    splitToggle.setComponentID ("split");
    partBox.setComponentID ("exportPart");
    defaultKeysButton.setComponentID ("defaultKeys");
    techniqueViewport.setComponentID ("techniqueList");
    saveGuideButton.setComponentID ("saveGuide");
    saveMapButton.setComponentID ("saveKeyMap");
    loadMapButton.setComponentID ("loadKeyMap");
    statusLabel.setComponentID ("exportStatus");
    summaryText.setComponentID ("exportSummary");
    table.setComponentID ("exportTable");
}

void BounceView::refreshFromProcessor()
{
    ++refreshCount;
    // The box, not processor.parteBounce, decides which part stays selected across a refresh.
    const int id = partBox.getSelectedId();
    // Id 0, nothing selected, and id 1 both give part 0. Id 5 gives part 4, and an id past the end
    // gives the last part.
    selectedPart = id < 2 ? 0 : std::min (id - 1, partBox.getNumItems() - 1);
    rebuildTechniqueRows();
    refreshRangeEditors();
    rebuildSpanRows();
    refreshPercussionNotice();
    refreshExportSummary();
}

void BounceView::setStatus (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
}

void BounceView::post (std::function<void (BounceView&)> fn)
{
    // The function runs later on the message thread, when the view may be gone. The weak reference
    // is then null and the call is dropped. Work that deletes the control whose handler is running
    // has to take this way round.
    juce::MessageManager::callAsync (
        [safe = juce::WeakReference<BounceView> (this), fn = std::move (fn)]
        {
            if (auto* view = safe.get())
                fn (*view);
        });
}

// --- options

void BounceView::storeToggle (juce::ToggleButton& toggle, const char* undoLabel)
{
    // Stops a handler set off by refreshExportSummary from storing what that function is just
    // writing into the controls.
    if (updating)
        return;
    {
        const StateLock::Scoped lock (processor.stateLock);
        // Taken before the change, under the same lock, so that undo returns to the old setting.
        processor.pushUndoSnapshot (trString (undoLabel), true);
        auto& b = processor.bounce;
        const bool on = toggle.getToggleState();
        // The toggle is recognised by its address and the last branch takes whatever remains, at
        // present chordsToggle. Another toggle sent here needs a branch of its own, or it would
        // change bounceAcordes.
        if (&toggle == &splitToggle)
            b.bounceSplit = on;
        else if (&toggle == &oneChannelToggle)
            b.bounceOneChannel = on;
        else if (&toggle == &layerToggle)
            b.bounceCapa = on;
        else
            b.bounceAcordes = on;
    }
    // Outside the block, so the lock has been released before the summary takes it again.
    refreshExportSummary();
}

// One number holds both the choice and the controller: 0 is off, 1 to 127 is the CC. The toggle
// always stores something usable, while the field changes the setting only when its number is in
// range and new.
void BounceView::commitVibrato (bool fromToggle)
{
    if (updating)
        return;
    {
        const StateLock::Scoped lock (processor.stateLock);
        auto& stored = processor.bounce.bounceVibratoCC;
        const int typed = fieldValue (vibratoField);
        if (fromToggle)
        {
            processor.pushUndoSnapshot (trString ("vibrato"), true);
            // Switched on with an empty field this gives 21, with 200 it gives 127 and with 11 it
            // gives 11. Switched off it stores 0, so the number itself is not kept in the
            // settings.
            stored = vibratoToggle.getToggleState() ? (typed <= 0 ? 21 : std::min (typed, 127)) : 0;
        }
        else if (typed >= 1 && typed <= 127 && typed != stored)
        {
            processor.pushUndoSnapshot (trString ("vibrato"), true);
            stored = typed;
        }
    }
    refreshExportSummary();
}

// Same scheme as commitVibrato, with 0 for off and 1 to 24 semitones. Switching on with an empty
// field gives 2, with 30 it gives 24; typing 30 while it is on changes nothing.
void BounceView::commitBend (bool fromToggle)
{
    if (updating)
        return;
    {
        const StateLock::Scoped lock (processor.stateLock);
        auto& stored = processor.bounce.bounceBendRange;
        const int typed = fieldValue (bendField);
        if (fromToggle)
        {
            processor.pushUndoSnapshot (trString ("afinación"), true);
            stored = bendToggle.getToggleState() ? (typed <= 0 ? 2 : std::min (typed, 24)) : 0;
        }
        else if (typed >= 1 && typed <= 24 && typed != stored)
        {
            processor.pushUndoSnapshot (trString ("afinación"), true);
            stored = typed;
        }
    }
    refreshExportSummary();
}

void BounceView::commitTicks (juce::TextEditor& field, bool lead)
{
    if (updating)
        return;
    {
        const StateLock::Scoped lock (processor.stateLock);
        auto& stored = lead ? processor.bounce.bounceLead : processor.bounce.bounceDur;
        // Clamped where the vibrato and bend fields ignore a bad number: an empty field becomes 1
        // and 500 becomes 240. The refresh below then writes the stored value back into the field.
        const int value = std::clamp (fieldValue (field), 1, 240);
        // Leaving the field without a change must not add an undo step.
        if (value != stored)
        {
            processor.pushUndoSnapshot (trString ("keyswitch: antelación y duración"), true);
            stored = value;
        }
    }
    refreshExportSummary();
}

// --- summary

void BounceView::refreshExportSummary()
{
    ++summaryRefreshCount;
    // Held to the end of the function, because b refers to the settings inside the processor and
    // is read again in the last lines.
    const StateLock::Scoped lock (processor.stateLock);
    // Built once and used for the counts, the help text and the table, so the three describe the
    // same tracks.
    const auto tracks = buildBounceTracks (processor);
    const auto& b = processor.bounce;

    int keyswitches = 0, layers = 0, layerNotes = 0, divided = 0, warnings = 0;
    for (const auto& track : tracks)
    {
        // Articulation 0 marks a keyswitch note here; other values are not counted. Layer tracks
        // are included in this count.
        keyswitches += (int) std::count_if (track.notes.begin(), track.notes.end(),
                                            [] (const Note& n) { return n.articulation == 0; });
        // Layers are sorted out first. Only the remaining tracks are tested for a bracket in the
        // name, which is what counts as divided, so a layer with a bracket in its name is not
        // counted twice.
        if (track.isLayer)
        {
            ++layers;
            layerNotes += (int) track.notes.size();
        }
        else if (track.name.find ('(') != std::string::npos)
            ++divided;
        warnings += (int) track.warnings.size();
    }
    // Parts with a count of zero are left out, which gives for example "12 pistas, 30 keyswitches,
    // 4 divididas."
    juce::String text = juce::String ((int) tracks.size()) + trString (" pistas, ") + juce::String (keyswitches) +
                        trString (" keyswitches");
    if (divided >= 1)
        text << ", " << divided << trString (" divididas");
    if (layers >= 1)
        text << ", " << layers << trString (" capas con ") << layerNotes << trString (" notas");
    if (b.bounceOneChannel)
        text << trString (", todas por el canal 1");
    if (warnings > 0)
        text << ", " << warnings << trString (" avisos");
    text << ".\n";
    juce::StringArray lines;
    lines.addLines (juce::String::fromUTF8 (bounceHelpText (processor, tracks, "Cantabel").c_str()));
    juce::StringArray shown;
    // Starts at 1: the first line of the help text is not shown, as the line of counts already
    // opens the summary. Blank lines are dropped too.
    for (int i = 1; i < lines.size(); ++i)
        if (lines[i].trim().isNotEmpty())
            shown.add (lines[i]);
    text << shown.joinIntoString ("\n");
    summaryText.setText (text, false);

    // The texts are copied into summaryRows, so painting and tooltips need neither the lock nor
    // the tracks, which end with this function.
    summaryRows.clear();
    for (const auto& row : exportTrackSummaries (processor, tracks))
    {
        SummaryRow shown;
        for (const auto& cell : row.cells)
            shown.cells.push_back (juce::String::fromUTF8 (cell.c_str()));
        for (const auto& warning : row.warnings)
            shown.warnings.push_back (juce::String::fromUTF8 (warning.c_str()));
        summaryRows.push_back (std::move (shown));
    }
    // Has to follow the filling of summaryRows, because the table asks getNumRows for the new
    // length here.
    table.updateContent();
    // A vertical scroll bar that comes with the rows narrows the list after
    // the header was fitted to it.
    table.getHeader().resizeAllColumnsToFit (table.getVisibleContentWidth());
    // The number of rows may be the same while their texts have changed, so the repaint is asked
    // for explicitly.
    table.repaint();

    // Raised only now, for the write-back into the controls, and put back to its former value when
    // the function ends, by whatever way it is left.
    const juce::ScopedValueSetter<bool> quiet (updating, true);
    splitToggle.setToggleState (b.bounceSplit, juce::dontSendNotification);
    oneChannelToggle.setToggleState (b.bounceOneChannel, juce::dontSendNotification);
    vibratoToggle.setToggleState (b.bounceVibratoCC > 0, juce::dontSendNotification);
    // A field being edited keeps its text, otherwise a refresh would overwrite a half-typed
    // number. When vibrato is off, the field shows 21 in place of the stored 0.
    if (!vibratoField.hasKeyboardFocus (false))
        vibratoField.setText (juce::String (b.bounceVibratoCC > 0 ? b.bounceVibratoCC : 21), false);
    // Disabling the field also takes it out of the tab order, since tabFields skips disabled
    // fields.
    vibratoField.setEnabled (b.bounceVibratoCC > 0);
    bendToggle.setToggleState (b.bounceBendRange > 0, juce::dontSendNotification);
    if (!bendField.hasKeyboardFocus (false))
        bendField.setText (juce::String (b.bounceBendRange > 0 ? b.bounceBendRange : 2), false);
    bendField.setEnabled (b.bounceBendRange > 0);
    layerToggle.setToggleState (b.bounceCapa, juce::dontSendNotification);
    chordsToggle.setToggleState (b.bounceAcordes, juce::dontSendNotification);
    leadField.setText (juce::String (b.bounceLead), false);
    lengthField.setText (juce::String (b.bounceDur), false);
}

int BounceView::getNumRows()
{
    return (int) summaryRows.size();
}

// The selection or the stripe of odd rows is mixed from the list colour and its contrast, so it
// follows a change of that colour. The warning tint is laid over it with low alpha and leaves a
// selected row recognisable.
void BounceView::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected)
{
    const auto base = table.findColour (juce::ListBox::backgroundColourId);
    auto colour = base;
    if (selected)
        colour = base.overlaidWith (base.contrasting().withAlpha (0.15f));
    else if (row % 2 == 1)
        colour = base.overlaidWith (base.contrasting().withAlpha (0.04f));
    g.fillAll (colour);
    // The row number is checked before it is used as an index, because the table may ask about a
    // row beyond the current list.
    if (row >= 0 && row < (int) summaryRows.size() && !summaryRows[(size_t) row].warnings.empty())
    {
        g.fillAll (juce::Colour (warningColour).withAlpha (0.12f));
        g.setColour (juce::Colour (warningColour));
        g.fillRect (0, 0, 3, height);
    }
    juce::ignoreUnused (width);
}

void BounceView::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    // Column ids count from 1, so an id equal to the number of cells is still valid and the index
    // below subtracts 1.
    if (row < 0 || row >= (int) summaryRows.size() || column < 1 ||
        column > (int) summaryRows[(size_t) row].cells.size())
        return;
    const auto& shown = summaryRows[(size_t) row];
    auto text = shown.cells[(size_t) column - 1];
    // Cells that say nothing are greyed: empty ones, a dash, and a zero in the notes column. A
    // zero in another column keeps the normal colour.
    const bool faint = text.isEmpty() || text == "-" || (column == 3 && text == "0");
    g.setColour (faint ? juce::Colour (0xFF8C8F99) : getLookAndFeel().findColour (juce::Label::textColourId));
    g.setFont (juce::Font (13.0f));
    // text is a copy, so the mark is added on screen only and does not reach the tooltip or the
    // stored row.
    if (column == 1 && !shown.warnings.empty())
        text = "! " + text;
    // The columns for part, notes and channel hold numbers and line up on the right.
    const auto justification = column == 2 || column == 3 || column == 7 ? juce::Justification::centredRight
                                                                         : juce::Justification::centredLeft;
    g.drawText (text, 4, 0, width - 8, height, justification, true);
}

juce::String BounceView::getCellTooltip (int row, int column)
{
    if (row < 0 || row >= (int) summaryRows.size() || column < 1 ||
        column > (int) summaryRows[(size_t) row].cells.size())
        return {};
    const auto& shown = summaryRows[(size_t) row];
    // A row with warnings shows all of them over any of its cells. Other rows give the full cell
    // text, which helps where a narrow column has cut it short.
    if (!shown.warnings.empty())
    {
        juce::StringArray lines;
        for (const auto& w : shown.warnings)
            lines.add (w);
        return lines.joinIntoString ("\n");
    }
    return shown.cells[(size_t) column - 1];
}

// --- keyboard

std::vector<juce::TextEditor*> BounceView::tabFields()
{
    // The order of this list is the order of the Tab key: options, ticks, range, then the
    // technique rows and the span rows from top to bottom. The pointers belong to the view and its
    // rows, so they must not be kept across a rebuild.
    std::vector<juce::TextEditor*> all{ &vibratoField, &bendField, &leadField, &lengthField, &lowField, &highField };
    for (auto& row : techniqueRows)
        all.push_back (&row->note);
    for (auto& row : spanRows)
        all.push_back (&row->bar);
    // A row scrolled out of sight still counts as showing and keeps its place; one inside a hidden
    // list does not. The index of a field therefore shifts when an earlier one is disabled.
    std::vector<juce::TextEditor*> fields;
    for (auto* field : all)
        if (field->isShowing() && field->isEnabled() && !field->isReadOnly())
            fields.push_back (field);
    return fields;
}

namespace
{
// Every viewport between the field and the view scrolls it into sight.
void scrollIntoView (juce::Component& field)
{
    // Goes from the inside out: the list moves first, so the outer viewport measures the field
    // where it has come to rest.
    for (auto* c = field.getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (auto* vp = dynamic_cast<juce::Viewport*> (c))
            if (auto* viewed = vp->getViewedComponent())
            {
                const auto area = viewed->getLocalArea (&field, field.getLocalBounds());
                auto pos = vp->getViewPosition();
                const int visibleHeight = vp->getMaximumVisibleHeight();
                // Moves only as far as needed. With the view at 100 and 200 visible, a field from
                // 310 to 332 moves it to 132, a field at 80 moves it to 80, and one already inside
                // leaves it alone.
                if (area.getY() < pos.y)
                    pos.y = area.getY();
                else if (area.getBottom() > pos.y + visibleHeight)
                    pos.y = area.getBottom() - visibleHeight;
                vp->setViewPosition (pos);
            }
}
} // namespace

// Gives the position in the whole tab order, not within rowFields, so the result fits focusField.
// It is -1 when nothing is focused or the focused field is not one of those passed in.
int BounceView::focusedRowField (const std::vector<juce::Component*>& rowFields)
{
    const auto fields = tabFields();
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i]->hasKeyboardFocus (false))
            return std::find (rowFields.begin(), rowFields.end(), fields[i]) != rowFields.end() ? (int) i : -1;
    return -1;
}

// The index must not be negative, so a -1 from focusedRowField has to be sorted out by the caller.
// An index past the end goes to the last field, as happens when a rebuild leaves fewer rows.
void BounceView::focusField (int index)
{
    const auto fields = tabFields();
    if (fields.empty())
        return;
    auto* field = fields[(size_t) std::min (index, (int) fields.size() - 1)];
    scrollIntoView (*field);
    field->grabKeyboardFocus();
}

bool BounceView::keyPressed (const juce::KeyPress& key)
{
    // Returning false passes the key on, here for other keys and below for a Tab pressed while
    // none of the fields has the focus.
    if (key.getKeyCode() != juce::KeyPress::tabKey)
        return false;
    auto fields = tabFields();
    const auto focused =
        std::find_if (fields.begin(), fields.end(), [] (juce::TextEditor* f) { return f->hasKeyboardFocus (false); });
    if (focused == fields.end())
        return false;
    const int i = (int) (focused - fields.begin());
    const int n = (int) fields.size();
    // The framework reports a focus loss through a posted message, after
    // the next field has the focus: the field commits now. A rebuild the
    // commit posts gives the focus back by index.
    auto* field = *focused;
    // The field is used again right after its handler, so the handler must not delete it. That is
    // why a commit that rebuilds the rows has to post the rebuild instead of doing it at once.
    if (field->onFocusLost)
        field->onFocusLost();
    field->giveAwayKeyboardFocus();
    // Wraps at both ends: with eight fields, Tab from 7 goes to 0 and Shift+Tab from 0 goes to (0
    // + 7) % 8 = 7.
    const int target = key.getModifiers().isShiftDown() ? (i + n - 1) % n : (i + 1) % n;
    // Passed as an index because the commit may have changed which fields are usable; focusField
    // collects them again and limits the index to the new list.
    focusField (target);
    return true;
}

// --- files

void BounceView::saveGuide()
{
    // Held while the file is written, so the guide describes one consistent state.
    const StateLock::Scoped lock (processor.stateLock);
    const auto folder = platform::documentsFolder();
    // Does nothing if the folder exists. Its result is not looked at; the message depends on the
    // write below.
    folder.createDirectory();
    const auto file = folder.getChildFile ("bounce.txt");
    if (writeDawGuideFile (processor, file, "Cantabel"))
        setStatus (trString ("Guía escrita en ") + file.getFullPathName());
    else
        setStatus (trString ("No se ha podido escribir la guía"));
}

void BounceView::saveMap()
{
    auto chooser = makeFileChooser (trString ("Guardar el mapa de teclas"), exportFolder().getChildFile ("teclas.txt"),
                                    "*.txt", this);
    launchFileChooser (std::move (chooser), saveFileFlags(), this,
                       [this] (const juce::FileChooser& chooser)
                       {
                           auto file = chooser.getResult();
                           // An empty path means that the dialog was cancelled, so nothing is
                           // written and the status line stays as it was.
                           if (file.getFullPathName().isEmpty())
                               return;
                           // Done before the question about replacing, so that it concerns the
                           // file really written. "mapa" becomes "mapa.txt", and "mapa.bak" also
                           // becomes "mapa.txt", since another extension is replaced and not
                           // extended.
                           if (!file.hasFileExtension (".txt"))
                               file = file.withFileExtension (".txt");
                           // The answer comes through a callback, so file is captured by value and
                           // does not depend on the outer lambda still running.
                           confirmReplacing (file, this,
                                             [this, file] (bool replace)
                                             {
                                                 if (!replace)
                                                     return;
                                                 if (saveKeyswitchMapFile (processor, file))
                                                     setStatus (trString ("Mapa guardado en ") +
                                                                file.getFullPathName());
                                                 else
                                                     setStatus (trString ("No se ha podido guardar el mapa"));
                                             });
                       });
}

void BounceView::loadMap()
{
    auto chooser = makeFileChooser (trString ("Cargar un mapa de teclas"), exportFolder(), "*.txt", this);
    launchFileChooser (std::move (chooser), openFileFlags(), this,
                       [this] (const juce::FileChooser& chooser)
                       {
                           const auto file = chooser.getResult();
                           if (file.getFullPathName().isEmpty())
                               return;
                           const auto loaded = loadKeyswitchMapFile (processor, file);
                           // A load that changed nothing needs no rebuild. The message is shown in
                           // both cases, after the refresh, so it is the last text set here.
                           if (loaded.changed)
                               refreshFromProcessor();
                           setStatus (loaded.message);
                       });
}
