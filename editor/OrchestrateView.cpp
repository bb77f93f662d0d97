/*
 * Builds the orchestration view's controls, ties them to the processor's settings and reloads them
 * when those settings change elsewhere. The constructor holds the state lock while buildControls
 * sets texts, fills boxes, adds children and then wires sound and exports. Most handlers that
 * alter a work setting pass a small function to changeSetting, which gets the setting's name along
 * with it. refreshFromProcessor carries values the other way, from processor to controls. The
 * updating flag marks the times when controls are being filled by code, and shownPart is the part
 * that the roll and the sound controls refer to.
 */
#include "editor/OrchestrateView.h"

#include "editor/CantabelLookAndFeel.h"
#include "form/LearnedStyle.h"
#include "model/libbase/PartCatalogue.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"
#include "sound/libbase/DownloadServer.h"

namespace
{
// The position is the style's number in the processor: entry 0, "1 Coral Bach", is style 0 and has
// id 1 in styleBox. Reordering the list would change what a stored style means. The whole string,
// number included, is the key given to trString.
const char* const styleNames[] = { "1 Coral Bach",
                                   "2 Clasico Vienes",
                                   "3 Romantico Tardio",
                                   "4 Impresionista",
                                   "5 Cine Moderno",
                                   "6 Fuga Barroca",
                                   "7 Neoclasico",
                                   "8 Minimalista",
                                   "9 Epico Trailer",
                                   "10 Marcha",
                                   "11 Nocturno",
                                   "12 Scherzo",
                                   "13 Camara",
                                   "14 Cuarteto cuerdas",
                                   "15 Solo",
                                   "16 Banda rock",
                                   "17 Banda pop",
                                   "18 Banda jazz",
                                   "19 Blues",
                                   "20 Folk",
                                   "21 Funk",
                                   "22 Musica latina",
                                   "23 Banda de marcha" };
// Stops the build if a name is added or dropped without this count being changed too.
static_assert (std::size (styleNames) == 23);

// Items appear in score order, but the id is the part's own number plus one. Selecting by id
// therefore works wherever the part stands in the list: part 0 has id 1 even if it is not listed
// first.
void addPartItems (juce::ComboBox& box)
{
    for (const int part : scoreOrder())
        box.addItem (juce::String (part + 1) + " " + partLabel (part), part + 1);
}

// The range is set before the value because a slider clips its value to the range it has at that
// moment.
void setUpSlider (juce::Slider& slider, double low, double high, double initial)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 46, 18);
    slider.setTextBoxIsEditable (true);
    slider.setRange (low, high, 0.01);
    slider.setValue (initial, juce::dontSendNotification);
}
} // namespace

// The count of ended reads is taken before any control is built. A read that ends during the build
// then still differs from defaultBankEndsShown, and pollDefaultBank refreshes the controls; a
// count taken afterwards would hide it. The lock covers the whole build, since the build methods
// read style, structure, part and other shared settings without locking for themselves.
OrchestrateView::OrchestrateView (CantabelProcessor& p) : processor (p)
{
    // A default bank read that ended before this view is in the controls it builds.
    defaultBankEndsShown = p.defaultBankReadsEnded();
    const StateLock::Scoped sl (processor.stateLock);
    buildControls();
}

OrchestrateView::~OrchestrateView()
{
    // The callback is this view's own; a view built without the editor
    // leaves no call into a dead view behind.
    processor.onStyleLearned = nullptr;
    // Both timers stop before the members are destroyed, so no tick can reach a control that is
    // already gone. The watcher is created partway through the build, hence the null check.
    stopTimer();
    if (renderWatcher != nullptr)
        renderWatcher->stopTimer();
}

// The order matters. Texts come first because later steps replace some of them and copy others.
// Children are added before setUpVariationsAndReport, which hides one of them again. The part and
// download controls come before wireSound, which selects the sound of shownPart and makes the
// download button visible.
void OrchestrateView::buildControls()
{
    // Stays set for the whole build, so a handler that checks updating does nothing if filling a
    // control triggers it.
    const juce::ScopedValueSetter<bool> quiet (updating, true);

    setControlTexts();

    // Work settings.
    buildStyleControls();
    buildLearningControls();
    // These are fixed starting values; refreshFromProcessor is what puts the sampler's own values
    // into the three sliders.
    setUpSlider (reverbSlider, 0.0, 1.0, 0.16);
    setUpSlider (volumeSlider, 0.0, 2.0, 1.0);
    setUpSlider (releaseSlider, 0.2, 2.0, 1.0);
    // A capture may already be running when the view is built. The button then has to offer the
    // stop, and the base melody cannot be switched to editing.
    if (processor.capturing.load())
    {
        captureButton.setButtonText (trString ("Stop (4+ compases)"));
        editBaseToggle.setEnabled (false);
    }
    buildTemplateToggle();

    buildGenerationControls();
    buildUndoAndProjectButtons();

    // Children, then the right column, the sound and the exports.
    addChildControls();
    setUpVariationsAndReport();
    buildPartControls();
    buildDownloadControls();
    wireSound();
    wireExports();

    if (!processor.sampler.hasBank())
        statusLabel.setText (trString ("No hay sonidos: pulsa \"Descargar sonidos\""), juce::dontSendNotification);
    startTimer (100);
}

// Gives the controls their first texts, looked up through trString. The capture, bank and download
// buttons get others later, depending on state, so this has to run before the steps that set
// those.
void OrchestrateView::setControlTexts()
{
    for (auto [label, text] : std::initializer_list<std::pair<juce::Label*, const char*>>{
             { &statusLabel, "Importa o captura al menos 4 compases de una sola voz" },
             { &reverbCaption, "Reverberación" },
             { &volumeCaption, "Volumen general" },
             { &releaseCaption, "Release" },
             { &learnedLabel, "0 notas aprendidas" },
             { &articulationCaption, "Articulación" },
             { &cubaseHintLabel, "Tempo en Cubase: desmarca «Ignore Master Track Events on Merge»." },
             { &bankCaption, "Banco de sonido" },
             { &styleCaption, "Estilo" },
             { &structureCaption, "Estructura" },
             { &trackCaption, "Pista" },
             { &presetCaption, "Instrumento" },
             { &noteLengthCaption, "Duración nota" },
             { &blendCaption, "Mezclar con" },
             { &midiInputCaption, "Entrada MIDI" },
         })
        label->setText (trString (text), juce::dontSendNotification);
    for (auto [button, text] : std::initializer_list<std::pair<juce::Button*, const char*>>{
             { &editBaseToggle, "Editar base" },
             { &melodyCompleteToggle, "Melodía completa" },
             { &fullOrchestraToggle, "Orquesta completa" },
             { &autoInstrumentsToggle, "Instrumentos auto" },
             { &learnStyleToggle, "Aprender mi estilo" },
             { &reuseMultitrackToggle, "Reusar mi multipista" },
             { &forgetStyleButton, "Olvidar estilo" },
             { &variationsButton, "Crear variaciones" },
             { &wavButton, "Audio WAV…" },
             { &importButton, "Importar .mid" },
             { &captureButton, "Capturar" },
             { &generateButton, "Generar" },
             { &playButton, "Tocar la orquesta" },
             { &stemsButton, "Stems MIDI…" },
             { &reaperButton, "Reaper…" },
             { &saveProjectButton, "Guardar proyecto" },
             { &loadProjectButton, "Cargar proyecto" },
             { &dragAllButton, "Arrastrar todo al DAW" },
             { &bankButton, "Banco…" },
             { &downloadButton, "Descargar sonidos" },
         })
        button->setButtonText (trString (text));
    abButton.setButtonText ("A/B");
    soundGroup.setText (trString ("Sonido"));
    baseMelodyGroup.setText (trString ("Melodía base"));
    dawGroup.setText (trString ("Llevar al DAW"));
    reportGroup.setText (trString ("Informe armónico"));
    rollGroup.setText ("Pianoroll");
    rollHintLabel.setText (
        trString ("Rueda: octavas · Ctrl + rueda: zoom · Mayús + rueda: desplazar · Flechas: mover la nota"),
        juce::dontSendNotification);
}

// Fills the style, structure, duration and texture boxes from the processor and connects their
// handlers. Selections are made silently, so showing a stored value does not count as a change by
// the user.
void OrchestrateView::buildStyleControls()
{
    for (int i = 0; i < (int) std::size (styleNames); ++i)
        styleBox.addItem (trString (styleNames[i]), i + 1);
    styleBox.setSelectedId (processor.style + 1, juce::dontSendNotification);
    // Filled after the style is selected, and again on each change of style, since the structures
    // on offer go with the style.
    fillStructureList();
    structureBox.onChange = [this]
    { changeSetting ("estructura", [this] { processor.structure = structureBox.getSelectedId() - 1; }); };

    // The ids are the seconds themselves, apart from id 1 for a free duration. The processor
    // stores free as 0, so 0 is shown as id 1 and 60 as id 60.
    durationBox.addItem (trString ("Duración libre"), 1);
    for (const int seconds : { 30, 60, 90 })
        durationBox.addItem (juce::String (seconds) + " s", seconds);
    durationBox.setSelectedId (processor.duracionFija >= 1 ? processor.duracionFija : 1, juce::dontSendNotification);
    durationBox.setTooltip (
        trString ("Una versión corta para librería: la obra dura eso exactamente (medio segundo menos, con la cola "
                  "del golpe final), en frases de cuatro compases y a tempo fijo."));
    durationBox.onChange = [this]
    {
        changeSetting ("duración",
                       [this]
                       {
                           const int id = durationBox.getSelectedId();
                           // The way back: id 1, or 0 when nothing is selected, is stored as 0,
                           // and 30, 60 or 90 as they are.
                           processor.duracionFija = id >= 2 ? id : 0;
                       });
    };
    styleBox.onChange = [this]
    {
        changeSetting ("género",
                       [this]
                       {
                           processor.style = styleBox.getSelectedId() - 1;
                           // The structure is an index into the old style's list, so it returns to
                           // the first entry. Both values change inside one changeSetting call and
                           // so form a single change.
                           processor.structure = 0;
                       });
        // The list is refilled only after the new style is stored. While updating is set this is
        // skipped; refreshFromProcessor fills the list itself.
        if (!updating)
            fillStructureList();
    };

    melodyCompleteToggle.setTooltip (trString (
        "La melodía es el tema entero, de principio a fin: su estructura (frases, estrofas, estribillos, "
        "introducción) sale de ella, se armoniza sin cambiarle ni una nota y se orquesta debajo, compás a compás y "
        "a su tempo. Captúrala con el DAW tocando desde el compás 1, o importa su .mid."));
    melodyCompleteToggle.onClick = [this]
    {
        if (updating)
            return;
        // The toggle is read once and captured by value, so the stored setting and the status text
        // below cannot disagree.
        const bool on = melodyCompleteToggle.getToggleState();
        changeSetting ("melodía completa", [this, on] { processor.melodiaCompleta = on; });
        updateMelodyCompleteState();
        statusLabel.setText (trString (on ? "Melodía completa: la estructura sale de la melodía y la melodía no se toca"
                                          : "Melodía como tema: el motor la desarrolla en la estructura elegida"),
                             juce::dontSendNotification);
    };
    updateMelodyCompleteState();

    textureBox.addItem (trString ("Textura: auto"), 1);
    textureBox.addItem (trString ("Textura: air"), 2);
    textureBox.addItem (trString ("Textura: balanced"), 3);
    textureBox.addItem (trString ("Textura: tutti"), 4);
    // Texture ids run two ahead of the target: auto is target -1 with id 1, air is 0 with id 2,
    // and tutti is 2 with id 4.
    textureBox.setSelectedId (processor.textureTarget + 2, juce::dontSendNotification);
    textureBox.onChange = [this]
    { changeSetting ("textura", [this] { processor.textureTarget = textureBox.getSelectedId() - 2; }); };
}

// Connects the toggles for automatic instruments, style learning and reuse of imported material.
// The label with the learned amount is redrawn after each action here that can change it, and also
// when the processor reports that it has learned something.
void OrchestrateView::buildLearningControls()
{
    autoInstrumentsToggle.setToggleState (true, juce::dontSendNotification);
    autoInstrumentsToggle.onClick = [this]
    {
        const bool on = autoInstrumentsToggle.getToggleState();
        changeSetting ("instrumentos automáticos", [this, on] { processor.autoInstruments = on; });
    };
    // The processor holds a callback that captures this view, so the destructor has to clear it.
    processor.onStyleLearned = [this] { updateLearnedLabel(); };
    learnStyleToggle.setToggleState (processor.learn, juce::dontSendNotification);
    learnStyleToggle.onClick = [this]
    {
        if (updating)
            return;
        const bool on = learnStyleToggle.getToggleState();
        changeSetting ("aprender tu estilo",
                       [this, on]
                       {
                           // The learning switch is kept in two places, the processor and the
                           // shared learned style. Both are written in the same change so that
                           // they stay equal.
                           processor.learn = on;
                           learnedStyle().enabled.store (on);
                       });
        updateLearnedLabel();
    };
    forgetStyleButton.onClick = [this]
    {
        // Forgetting goes directly to the processor and not through changeSetting, unlike the
        // toggles around it.
        processor.forgetLearnedStyle();
        updateLearnedLabel();
        statusLabel.setText (trString ("Estilo aprendido borrado"), juce::dontSendNotification);
    };
    updateLearnedLabel();
    reuseMultitrackToggle.setToggleState (processor.useImported, juce::dontSendNotification);
    reuseMultitrackToggle.onClick = [this]
    {
        const bool on = reuseMultitrackToggle.getToggleState();
        changeSetting ("usar material propio", [this, on] { processor.useImported = on; });
    };
}

void OrchestrateView::buildTemplateToggle()
{
    fullOrchestraToggle.setToggleState (true, juce::dontSendNotification);
    fullOrchestraToggle.onClick = [this]
    {
        if (updating)
            return;
        const bool on = fullOrchestraToggle.getToggleState();
        changeSetting ("plantilla", [this, on] { processor.fullOrchestra = on; });
        // The number is joined in between two translated texts, so it belongs to neither key and
        // can change without touching the translations.
        statusLabel.setText (on ? trString ("Orquesta completa: el MIDI lleva las ") + "45" +
                                      trString (" partes, también las vacías")
                                : trString ("Plantilla apropiada al género: solo las partes con notas"),
                             juce::dontSendNotification);
    };
}

void OrchestrateView::buildGenerationControls()
{
    // The button calls whatever generateAction holds at the time of the click, so the action can
    // be replaced without rewiring the button. An empty action makes the click do nothing.
    generateButton.onClick = [this]
    {
        if (generateAction)
            generateAction();
    };
    generateAction = [this] { generate(); };
    CantabelLookAndFeel::markPrincipal (generateButton);

    variationsButton.onClick = [this] { createVariations(); };
    variationBox.onChange = [this] { variationChosen(); };
    // The watcher has a timer of its own, ticking every 120 ms beside the view's 100 ms one. It
    // keeps a reference to the processor, which must outlive it.
    renderWatcher = std::make_unique<RenderWatcher> (processor);
    renderWatcher->startTimer (120);

    cubaseHintLabel.setFont (juce::Font (11.0f));
    cubaseHintLabel.setJustificationType (juce::Justification::centredLeft);
    // The hint is long for the narrow column: its text may be squeezed to 70 percent of its width
    // before it is cut, and the label's usual border is removed to gain room.
    cubaseHintLabel.setMinimumHorizontalScale (0.7f);
    cubaseHintLabel.setBorderSize ({});
    cubaseHintLabel.setTooltip (trString (
        "Preferencias > MIDI > Archivo MIDI. El MIDI arrastrado ya lleva los cambios de tempo y de compás. Cubase "
        "los descarta al soltarlo en un proyecto mientras esa preferencia esté marcada, que es como viene de "
        "fábrica. Otra vía: Archivo > Importar > Archivo MIDI en un proyecto nuevo."));
    dragAllButton.setTooltip (
        trString ("Arrastra la obra entera al DAW: una pista por parte, con los cambios de tempo, compases y "
                  "armaduras.\nEn Cubase, para que entren los cambios de tempo, desmarca en Preferencias > MIDI > "
                  "Archivo MIDI «Ignorar eventos de la pista de tempo al fusionar»."));
}

void OrchestrateView::buildUndoAndProjectButtons()
{
    // Undo and A/B begin disabled, so a click cannot run their actions until something enables
    // them.
    undoButton.setEnabled (false);
    undoButton.setButtonText (trString ("Deshacer"));
    undoButton.onClick = [this] { undoAction(); };
    abButton.setEnabled (false);
    abButton.onClick = [this] { toggleAB(); };
    saveProjectButton.onClick = [this] { saveProjectAction(); };
    loadProjectButton.onClick = [this] { loadProjectAction(); };
}

// The left column's controls go into the scrolling column.
void OrchestrateView::addChildControls()
{
    // addAndMakeVisible shows every control in the list, so one that should start hidden has to be
    // hidden afterwards, as happens to renderProgressBar. The download controls are left out of
    // both lists because they are added hidden in buildDownloadControls.
    for (auto* c : std::initializer_list<juce::Component*>{ &soundGroup,
                                                            &styleBox,
                                                            &structureBox,
                                                            &styleCaption,
                                                            &structureCaption,
                                                            &fullOrchestraToggle,
                                                            &textureBox,
                                                            &autoInstrumentsToggle,
                                                            &durationBox,
                                                            &learnStyleToggle,
                                                            &reuseMultitrackToggle,
                                                            &forgetStyleButton,
                                                            &learnedLabel,
                                                            &articulationCaption,
                                                            &articulationBox,
                                                            &reverbCaption,
                                                            &reverbSlider,
                                                            &volumeCaption,
                                                            &volumeSlider,
                                                            &releaseCaption,
                                                            &releaseSlider,
                                                            &baseMelodyGroup,
                                                            &importButton,
                                                            &captureButton,
                                                            &midiInputCaption,
                                                            &midiInputBox,
                                                            &editBaseToggle,
                                                            &melodyCompleteToggle,
                                                            &generateButton,
                                                            &playButton,
                                                            &variationsButton,
                                                            &variationBox,
                                                            &dawGroup,
                                                            &dragAllButton,
                                                            &cubaseHintLabel,
                                                            &renderProgressBar,
                                                            &stemsButton,
                                                            &reaperButton,
                                                            &wavButton })
        leftColumn.addAndMakeVisible (c);
    // The false keeps ownership here: leftColumn is a member, and the viewport must not delete it.
    leftViewport.setViewedComponent (&leftColumn, false);
    // Only the vertical bar may appear. The third argument keeps vertical scrolling possible even
    // without a bar, and the last one rules out sideways scrolling.
    leftViewport.setScrollBarsShown (true, false, true, false);
    leftViewport.setScrollBarThickness (8);
    addAndMakeVisible (leftViewport);
    for (auto* c : std::initializer_list<juce::Component*>{ &statusLabel, &reportGroup, &rollGroup, &trackCaption,
                                                            &presetCaption, &noteLengthCaption, &partBox, &presetBox,
                                                            &noteLengthBox, &bankCaption, &bankButton, &blendCaption,
                                                            &layerBox, &layerMixSlider, &roll, &reportEditor })
        addAndMakeVisible (c);
    // The ids stay the same in every language, unlike the visible texts, so a control can be found
    // by its id. Renaming one breaks any lookup that uses it.
    leftViewport.setComponentID ("leftColumn");
    styleBox.setComponentID ("style");
    importButton.setComponentID ("importMelody");
    editBaseToggle.setComponentID ("editBase");
    generateButton.setComponentID ("generate");
    cubaseHintLabel.setComponentID ("dawHint");
    stemsButton.setComponentID ("stems");
    reaperButton.setComponentID ("reaper");
    wavButton.setComponentID ("wav");
    statusLabel.setComponentID ("status");
    bankButton.setComponentID ("bank");
    downloadButton.setComponentID ("download");
    roll.setComponentID ("roll");
    reportEditor.setComponentID ("report");
}

// Needs setControlTexts to have run, because the roll's tooltip is copied from the hint label, and
// addChildControls too, because that would make the progress bar visible again.
void OrchestrateView::setUpVariationsAndReport()
{
    learnedLabel.setFont (juce::Font (12.0f));
    roll.setTooltip (rollHintLabel.getText());
    variationBox.setTextWhenNothingSelected (trString ("Una sola versión"));
    variationBox.setTextWhenNoChoicesAvailable (trString ("Una sola versión"));
    variationBox.setEnabled (false);
    variationsButton.setTooltip (trString ("Genera cuatro versiones y activa la mejor. Las demás quedan en la lista."));
    renderProgressBar.setVisible (false);
    reportEditor.setReadOnly (true);
    // The report's tables are padded with spaces: a face of one width keeps
    // their columns, and rows that do not wrap keep them whole (the box
    // scrolls sideways instead).
    reportEditor.setMultiLine (true, false);
    reportEditor.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain));
    reportEditor.setText (trString ("Pulsa Generar para ver tonalidad y acordes por seccion"), false);
}

// Sets up the choice of part, the MIDI input part, the layer controls and the length of new notes.
// shownPart gets its first value here, and the sound controls depend on it.
void OrchestrateView::buildPartControls()
{
    addPartItems (partBox);
    // The stored part is limited to 0 up to partCount - 1, so it can be used as an index and has a
    // matching item in the box.
    shownPart = juce::jlimit (0, partCount - 1, processor.pista);
    // The asynchronous notice arrives once the message loop runs again, after the build. It then
    // finds the handler assigned below and draws the roll and sound of the first part; the handler
    // can take the state lock because the constructor has released it.
    partBox.setSelectedId (shownPart + 1, juce::sendNotificationAsync);
    partBox.onChange = [this]
    {
        const int id = partBox.getSelectedId();
        // Without a selection the id is 0, which would make shownPart -1.
        if (id < 1)
            return;
        shownPart = id - 1;
        {
            // The lock covers just the write to the processor and is released before the roll and
            // the sound controls are redrawn.
            const StateLock::Scoped sl (processor.stateLock);
            processor.pista = shownPart;
        }
        refreshRoll();
        showPartSound();
    };

    presetBox.setTextWhenNoChoicesAvailable (trString ("Sin SoundFont"));
    presetBox.setTextWhenNothingSelected (trString ("Sin SoundFont"));
    addPartItems (midiInputBox);
    midiInputBox.setSelectedId (processor.midiInputTrack.load() + 1, juce::dontSendNotification);
    midiInputBox.onChange = [this]
    {
        // No selection gives 0 - 1 = -1, which jmax raises to part 0, so the stored input part is
        // never negative.
        changeSetting ("entrada MIDI",
                       [this] { processor.midiInputTrack.store (juce::jmax (0, midiInputBox.getSelectedId() - 1)); });
    };
    layerBox.setTextWhenNoChoicesAvailable (trString ("Ningún timbre"));
    layerBox.setTextWhenNothingSelected (trString ("Ningún timbre"));
    layerMixSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    layerMixSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 46, 18);
    layerMixSlider.setRange (0.0, 1.0, 0.01);
    layerMixSlider.setPopupDisplayEnabled (true, true, nullptr);

    // Each id is the note length itself in ticks, with 480 to a quarter note: 120 is a sixteenth
    // and 1920 four quarters. The handler can therefore use the id without a table.
    noteLengthBox.addItem ("1/16", 120);
    noteLengthBox.addItem ("1/8", 240);
    noteLengthBox.addItem (trString ("1/4 negra"), 480);
    noteLengthBox.addItem ("1/2", 960);
    noteLengthBox.addItem (trString ("1 compas"), 1920);
    noteLengthBox.setSelectedId (480, juce::dontSendNotification);
    // The silent selection above runs no handler, so the roll is given the same length by hand.
    roll.newNoteLength = 480;
    wireMelodyInput();
    // The lower limit turns the 0 of an empty selection into a sixteenth, so a new note cannot
    // have zero length.
    noteLengthBox.onChange = [this] { roll.newNoteLength = juce::jmax (120, noteLengthBox.getSelectedId()); };
}

// Adds its controls with addChildComponent, which leaves them hidden. pollDownload shows the
// download button on its first call and the bar whenever a download or a bank read is under way.
void OrchestrateView::buildDownloadControls()
{
    extensionLabel.setJustificationType (juce::Justification::topLeft);
    extensionLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0xFF1B1F29));
    extensionLabel.setColour (juce::Label::outlineColourId, juce::Colour (0xFF3A3F4C));
    addChildComponent (extensionLabel);
    downloadButton.setTooltip (trString (tembrel::downloadFromHostText.c_str()));
    addChildComponent (downloadButton);
    downloadProgressBar.setPercentageDisplay (false);
    downloadProgressBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xFFD4AF37));
    downloadProgressBar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xFF2A2F3C));
    addChildComponent (downloadProgressBar);
}

// Reloads the controls after the processor's state has changed as a whole. Values are set without
// notification and with updating on, so showing a setting does not write it back. The part box is
// left alone: shownPart stays, and its roll and sound are drawn anew.
void OrchestrateView::refreshFromProcessor()
{
    ++refreshCount;
    const juce::ScopedValueSetter<bool> quiet (updating, true);
    {
        // The lock ends with this block. The redraws that follow run without it, and showReport
        // takes it again for its own short copy.
        const StateLock::Scoped sl (processor.stateLock);
        styleBox.setSelectedId (processor.style + 1, juce::dontSendNotification);
        // Comes after the style selection for the same reason as in buildStyleControls: the list
        // goes with the style.
        fillStructureList();
        updateMelodyCompleteState();
        textureBox.setSelectedId (processor.textureTarget + 2, juce::dontSendNotification);
        autoInstrumentsToggle.setToggleState (processor.autoInstruments, juce::dontSendNotification);
        learnStyleToggle.setToggleState (processor.learn, juce::dontSendNotification);
        reuseMultitrackToggle.setToggleState (processor.useImported, juce::dontSendNotification);
        fullOrchestraToggle.setToggleState (processor.fullOrchestra, juce::dontSendNotification);
        midiInputBox.setSelectedId (processor.midiInputTrack.load() + 1, juce::dontSendNotification);
        reverbSlider.setValue (processor.sampler.reverbMix.load(), juce::dontSendNotification);
        volumeSlider.setValue (processor.sampler.masterGain.load(), juce::dontSendNotification);
        releaseSlider.setValue (processor.sampler.articulation.load(), juce::dontSendNotification);
        durationBox.setSelectedId (processor.duracionFija > 0 ? processor.duracionFija : 1, juce::dontSendNotification);
    }
    refreshRoll();
    refreshBankControls();
    showReport();
    fillVariationBox();
}

// Copies the report while holding the lock and lays out the text after releasing it, so a long
// report does not keep others waiting for the state.
void OrchestrateView::showReport()
{
    juce::String text;
    {
        const StateLock::Scoped sl (processor.stateLock);
        // The report is a UTF-8 string with accented letters, which the plain juce::String
        // constructor would not decode correctly.
        text = juce::String::fromUTF8 (processor.report.c_str());
    }
    // An empty report keeps the hint of how to get one, which wraps; the
    // report's padded rows do not.
    reportEditor.setMultiLine (true, text.isEmpty());
    reportEditor.setText (
        text.isNotEmpty() ? text : trString ("Pulsa Generar para ver tonalidad y acordes por seccion"), false);
}
