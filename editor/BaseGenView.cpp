/*
 * Builds and runs the panel where a base melody is set up, generated, played and edited. The
 * constructor fills the controls from the processor, wires their callbacks, starts a timer and
 * calls refreshFromProcessor, which points the roll at the melody or at a contrasting theme.
 * Control changes go back to the processor under its stateLock, and the updating flag keeps values
 * filled in by code from being taken for user input. A successful generation, a note edit, a metre
 * change or a new pair of themes ends in the optional onBaseChanged callback.
 */
#include "editor/BaseGenView.h"

#include "editor/CantabelLookAndFeel.h"
#include "export/MidiExports.h"
#include "form/ScaleType.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

#include <algorithm>

namespace
{
const char* const tonicNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
// Ids of the metres on offer, in the order the box lists them. The last two digits are the
// denominator: 608 splits into 608 / 100 = 6 and 608 % 100 = 8. An entry added here reaches both
// the box and metreId.
const int metreIds[] = { 204, 304, 404, 504, 608, 708, 908, 1208, 202, 302 };

void setUpSlider (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 22);
    slider.setRange (0.0, 1.0, 0.01);
}
} // namespace

int BaseGenView::metreId (int numerator, int denominator)
{
    // 6/8 gives 6 * 100 + 8 = 608, which is listed and returned; 5/8 gives 508, which is not, so
    // the result is 0. ComboBox keeps 0 for "nothing selected", so it cannot clash with an item.
    const int id = numerator * 100 + denominator;
    return std::find (std::begin (metreIds), std::end (metreIds), id) != std::end (metreIds) ? id : 0;
}

BaseGenView::BaseGenView (CantabelProcessor& p) : processor (p)
{
    // Holds until the constructor ends, so a callback fired during the fill writes nothing back.
    // The setter restores the value it found, which lets refreshFromProcessor nest its own without
    // clearing this one early.
    const juce::ScopedValueSetter<bool> filling (updating, true);

    pitchGroup.setText (trString ("Altura y escala"));
    addAndMakeVisible (pitchGroup);
    for (int i = 0; i < 12; ++i)
        tonicBox.addItem (tonicNames[i], i + 1);
    // ComboBox ids start at 1 while the processor counts tonics from 0: C is 0 there and id 1
    // here, B is 11 and id 12. The clamp makes a stored value outside 0..11 still select an
    // existing item.
    tonicBox.setSelectedId (juce::jlimit (0, 11, processor.tonica) + 1, juce::dontSendNotification);
    addAndMakeVisible (tonicBox);
    // The names come translated already.
    const auto scales = scaleTypeNames();
    for (size_t i = 0; i < scales.size(); ++i)
        scaleBox.addItem (juce::String::fromUTF8 (scales[i].c_str()), (int) i + 1);
    scaleBox.setSelectedId (processor.escala + 1, juce::dontSendNotification);
    addAndMakeVisible (scaleBox);
    tonicLabel.setText (trString ("Tónica"), juce::dontSendNotification);
    addAndMakeVisible (tonicLabel);
    scaleLabel.setText (trString ("Escala / modo"), juce::dontSendNotification);
    addAndMakeVisible (scaleLabel);

    phrasingGroup.setText (trString ("Fraseo y ritmo"));
    addAndMakeVisible (phrasingGroup);
    // Here the id is the bar count itself, so processor.frase needs no offset. A stored value
    // other than 2, 4 or 8 matches no item and leaves the box without a selection.
    phraseBox.addItem (trString ("2 compases"), 2);
    phraseBox.addItem (trString ("4 compases"), 4);
    phraseBox.addItem (trString ("8 compases"), 8);
    phraseBox.setSelectedId (processor.frase, juce::dontSendNotification);
    addAndMakeVisible (phraseBox);
    densityBox.addItem (trString ("Poca"), 1);
    densityBox.addItem (trString ("Media"), 2);
    densityBox.addItem (trString ("Mucha"), 3);
    densityBox.setSelectedId (processor.densidad, juce::dontSendNotification);
    addAndMakeVisible (densityBox);
    phraseLabel.setText (trString ("Frase"), juce::dontSendNotification);
    addAndMakeVisible (phraseLabel);
    densityLabel.setText (trString ("Densidad rítmica"), juce::dontSendNotification);
    addAndMakeVisible (densityLabel);
    metreLabel.setText (trString ("Compás"), juce::dontSendNotification);
    addAndMakeVisible (metreLabel);
    for (const int id : metreIds)
        metreBox.addItem (juce::String (id / 100) + "/" + juce::String (id % 100), id);
    addAndMakeVisible (metreBox);

    characterGroup.setText (trString ("Carácter"));
    addAndMakeVisible (characterGroup);
    setUpSlider (randomnessSlider);
    randomnessSlider.setValue (processor.aleatoriedad, juce::dontSendNotification);
    addAndMakeVisible (randomnessSlider);
    setUpSlider (stepsSlider);
    stepsSlider.setValue (processor.pasosSaltos, juce::dontSendNotification);
    addAndMakeVisible (stepsSlider);
    randomnessLabel.setText (trString ("Aleatoriedad"), juce::dontSendNotification);
    addAndMakeVisible (randomnessLabel);
    stepsLabel.setText (trString ("Grados / saltos"), juce::dontSendNotification);
    addAndMakeVisible (stepsLabel);

    generateButton.setButtonText (trString ("Generar base"));
    CantabelLookAndFeel::markPrincipal (generateButton);
    addAndMakeVisible (generateButton);
    statusLabel.setText (trString ("Elige los parámetros y pulsa Generar base"), juce::dontSendNotification);
    addAndMakeVisible (statusLabel);
    hintLabel.setText (
        trString ("Notas verdes: clic para crear, arrastra el borde derecho para alargar, clic derecho para borrar"),
        juce::dontSendNotification);
    addAndMakeVisible (hintLabel);

    previewGroup.setText (trString ("Vista previa"));
    addAndMakeVisible (previewGroup);
    addAndMakeVisible (roll);
    themeBox.addItem (trString ("Tema principal"), 1);
    themeBox.addItem (trString ("Segundo tema"), 2);
    themeBox.addItem (trString ("Tercer tema"), 3);
    themeBox.setSelectedId (1, juce::dontSendNotification);
    themeBox.setTooltip (trString ("La obra presenta un segundo tema en las secciones de contraste, y un tercero si es "
                                   "larga. Salen del principal y contrastan con él: aquí los ves, los oyes y los "
                                   "editas."));
    addAndMakeVisible (themeBox);
    newThemesButton.setButtonText (trString ("Otros temas de contraste"));
    newThemesButton.setTooltip (trString (
        "Dos temas de contraste nuevos para el mismo tema principal. Se aplican al volver a generar la obra."));
    addAndMakeVisible (newThemesButton);
    // Two lines of its row when the sentence is longer than the room.
    themesLabel.setFont (juce::Font (12.0f));
    themesLabel.setBorderSize ({ 1, 5, 1, 5 });
    addAndMakeVisible (themesLabel);
    tonicBox.setComponentID ("tonic");
    scaleBox.setComponentID ("scale");
    metreBox.setComponentID ("metre");
    generateButton.setComponentID ("generateBase");
    statusLabel.setComponentID ("status");
    roll.setComponentID ("roll");
    themeBox.setComponentID ("theme");

    // Order matters at the end: refreshFromProcessor comes last because it selects the metre,
    // which the fill above leaves open, and gives the roll its notes. The timer ticks every 100
    // ms.
    wireControls();
    wireRoll();
    startTimer (100);
    refreshFromProcessor();
}

BaseGenView::~BaseGenView()
{
    // The Timer base would otherwise stop in its own destructor, which runs after the members that
    // timerCallback uses are gone.
    stopTimer();
}

void BaseGenView::wireControls()
{
    // A host saving its state reads these keys from another thread.
    const auto write = [this] (const std::function<void()>& change)
    {
        // A fill by code is not a user change; without this return a refresh would store back what
        // it had just read.
        if (updating)
            return;
        const StateLock::Scoped sl (processor.stateLock);
        change();
    };
    // Tonic and scale ids are one above the stored index, hence the - 1. Phrase and density ids
    // are stored as they are.
    tonicBox.onChange = [this, write] { write ([this] { processor.tonica = tonicBox.getSelectedId() - 1; }); };
    scaleBox.onChange = [this, write] { write ([this] { processor.escala = scaleBox.getSelectedId() - 1; }); };
    phraseBox.onChange = [this, write] { write ([this] { processor.frase = phraseBox.getSelectedId(); }); };
    densityBox.onChange = [this, write] { write ([this] { processor.densidad = densityBox.getSelectedId(); }); };
    randomnessSlider.onValueChange = [this, write]
    { write ([this] { processor.aleatoriedad = randomnessSlider.getValue(); }); };
    stepsSlider.onValueChange = [this, write] { write ([this] { processor.pasosSaltos = stepsSlider.getValue(); }); };
    metreBox.onChange = [this, write]
    {
        const int id = metreBox.getSelectedId();
        // Tested here as well as in write, because the undo snapshot comes before write and must
        // not be taken during a fill.
        if (id <= 0 || updating)
            return;
        // The metre re-bars the melody and every later export: a melody edit
        // that one undo takes back.
        if (processor.melody.timeNum == id / 100 && processor.melody.timeDen == id % 100)
            return;
        // Taken before the change, so that it holds the old metre. Choosing the metre already in
        // force has returned above and adds no undo step.
        processor.pushUndoSnapshot (trString ("compás"), true);
        write (
            [this, id]
            {
                processor.melody.timeNum = id / 100;
                processor.melody.timeDen = id % 100;
            });
        if (onBaseChanged)
            onBaseChanged();
    };
    generateButton.onClick = [this] { generateBaseFromControls(); };
    themeBox.onChange = [this]
    {
        if (!updating)
            selectTheme();
    };
    newThemesButton.onClick = [this] { makeNewThemes(); };
}

void BaseGenView::wireRoll()
{
    roll.dragFiles = [this] (juce::StringArray& files)
    {
        // The export and the reading of lastPartMidiFile share one lock, so no other holder of the
        // lock can change the name in between. If the export fails, files stays untouched.
        const StateLock::Scoped sl (processor.stateLock);
        if (!exportBaseMelodyMidi (processor))
            return false;
        files.add (processor.lastPartMidiFile);
        return true;
    };
    roll.onNotesChanged = [this] { baseMelodyEdited(); };
    // A note edit is split over three hooks: this one stores the undo state, applyEdit runs the
    // change under the lock, and onNotesChanged leads to baseMelodyEdited for the follow-up.
    roll.beforeEdit = [this] { processor.pushUndoSnapshot (trString ("melodía base"), true); };
    roll.applyEdit = [this] (const std::function<void()>& change)
    {
        const StateLock::Scoped sl (processor.stateLock);
        change();
    };
    roll.onPlay = [this]
    {
        // Play doubles as resume: a paused transport carries on, and neither the shown list nor
        // the roll's cursor is consulted.
        if (processor.paused.load())
        {
            processor.resumePlayback();
            return;
        }
        NoteList notes;
        int ppq = 480, tempo = 112;
        {
            // Notes, resolution and tempo are copied in one locked step so that they belong
            // together. Playback then starts from the copies, with the lock released.
            const StateLock::Scoped sl (processor.stateLock);
            notes = *shownList();
            ppq = processor.melody.ppq;
            tempo = processor.tempo;
        }
        processor.startPlayback (notes, ppq, tempo, roll.cursorTick);
    };
    roll.onPause = [this] { processor.pausePlayback(); };
    roll.onStop = [this] { processor.stopPlayback(); };
    roll.onNotePreview = [this] (int pitch) { processor.auditionNote (pitch, 95, 0); };
    roll.onSeek = [this] (int tick) { processor.seekPlayback (tick); };
}

int BaseGenView::shownListTheme() const
{
    // With one contrasting theme stored, shownTheme 1 gives 1 but shownTheme 2 gives 0, the
    // melody. The field itself is not changed here; refreshFromProcessor compares the two and
    // resets it.
    return shownTheme > 0 && shownTheme <= (int) processor.melody.themes.size() ? shownTheme : 0;
}

NoteList* BaseGenView::shownList()
{
    // Theme 1 is themes[0], hence the - 1. The pointer leads into the processor's own data and
    // goes stale when the themes vector reallocates, so don't keep it beyond the lock it was
    // fetched under.
    const int theme = shownListTheme();
    return theme > 0 ? &processor.melody.themes[(size_t) theme - 1] : &processor.melody.notes;
}

void BaseGenView::showBaseStatus()
{
    // Counts the main melody even while a contrasting theme is shown.
    int notes = 0, bars = 0;
    {
        const StateLock::Scoped sl (processor.stateLock);
        notes = (int) processor.melody.notes.size();
        bars = processor.melody.bars;
    }
    statusLabel.setText (trString ("Base: ") + juce::String (notes) + trString (" notas, ") + juce::String (bars) +
                             trString (" compases"),
                         juce::dontSendNotification);
}

void BaseGenView::generateBaseFromControls()
{
    // Read from the controls, not from the processor's stored keys. Tonic, scale and density go
    // from ids that start at 1 to values that start at 0: "Media" is id 2 and becomes density 1,
    // although processor.densidad holds 2.
    BaseMelodySettings settings;
    settings.tonic = tonicBox.getSelectedId() - 1;
    settings.scaleType = scaleBox.getSelectedId() - 1;
    const int phrase = phraseBox.getSelectedId();
    // Anything but 2 and 8 becomes 4, including the 0 of a box with no selection.
    settings.phraseBars = phrase == 2 || phrase == 8 ? phrase : 4;
    settings.randomness = randomnessSlider.getValue();
    settings.stepsLeaps = stepsSlider.getValue();
    settings.density = densityBox.getSelectedId() - 1;
    const int metre = metreBox.getSelectedId();
    settings.meterNum = metre / 100;
    settings.meterDen = metre % 100;

    bool ok = false;
    {
        const StateLock::Scoped sl (processor.stateLock);
        ok = processor.createBaseMelody (settings);
    }
    // On failure just the status text changes here: the roll is not reloaded and onBaseChanged is
    // not called.
    if (!ok)
    {
        statusLabel.setText (trString ("Fallo al generar"), juce::dontSendNotification);
        return;
    }
    showBaseStatus();
    // Drops back to the melody if the theme on show no longer exists, before onBaseChanged lets
    // others react.
    refreshFromProcessor();
    if (onBaseChanged)
        onBaseChanged();
}

void BaseGenView::baseMelodyEdited()
{
    // An edit to a contrasting theme leaves the melody's bar count alone. For the melody, the
    // recount must come before showBaseStatus, which prints it.
    if (shownListTheme() == 0)
    {
        const StateLock::Scoped sl (processor.stateLock);
        processor.recomputeMelodyBars();
    }
    showBaseStatus();
    roll.repaint();
    if (onBaseChanged)
        onBaseChanged();
}

void BaseGenView::selectTheme()
{
    // Ids 1, 2 and 3 become 0, 1 and 2. A box with no selection would give -1 and is clamped to
    // the melody.
    shownTheme = juce::jlimit (0, 2, themeBox.getSelectedId() - 1);
    bool build = false;
    {
        const StateLock::Scoped sl (processor.stateLock);
        // Themes are built on demand: with one stored, choosing theme 2 makes 1 < 2 true and
        // starts a build. If the melody has fewer than four notes nothing is built, and
        // refreshFromProcessor puts the box back on the main theme.
        build =
            shownTheme > 0 && (int) processor.melody.themes.size() < shownTheme && processor.melody.notes.size() >= 4;
    }
    if (build)
    {
        processor.pushUndoSnapshot (trString ("temas de contraste"), false);
        const StateLock::Scoped sl (processor.stateLock);
        // The argument is the clock in milliseconds cut to an int, so builds made at different
        // moments normally get different values.
        processor.buildContrastingThemes ((int) juce::Time::currentTimeMillis());
    }
    refreshFromProcessor();
}

void BaseGenView::makeNewThemes()
{
    {
        const StateLock::Scoped sl (processor.stateLock);
        // The same threshold as in selectTheme, where a build needs at least four notes. Checked
        // before the snapshot, so a refused press adds no undo step.
        if (processor.melody.notes.size() <= 3)
        {
            statusLabel.setText (trString ("Primero hace falta un tema principal"), juce::dontSendNotification);
            return;
        }
    }
    processor.pushUndoSnapshot (trString ("temas de contraste"), false);
    {
        const StateLock::Scoped sl (processor.stateLock);
        processor.buildContrastingThemes ((int) juce::Time::currentTimeMillis());
    }
    // From the melody the view moves on to the first new theme: shownTheme 1 is box id 2. No
    // notification goes out, so selectTheme does not run, and the refresh below loads the roll.
    if (shownTheme == 0)
    {
        shownTheme = 1;
        themeBox.setSelectedId (2, juce::dontSendNotification);
    }
    statusLabel.setText (trString ("Temas de contraste nuevos: vuelve a generar la obra para oírlos en ella"),
                         juce::dontSendNotification);
    refreshFromProcessor();
    if (onBaseChanged)
        onBaseChanged();
}

void BaseGenView::refreshFromProcessor()
{
    ++refreshCount;
    const juce::ScopedValueSetter<bool> filling (updating, true);
    int ppq = 480, beats = 4, metre = 404;
    {
        const StateLock::Scoped sl (processor.stateLock);
        // The two differ when shownTheme points past the stored themes. The field and the box are
        // reset together so that they keep naming the list the roll shows.
        if (shownListTheme() != shownTheme)
        {
            shownTheme = 0;
            themeBox.setSelectedId (1, juce::dontSendNotification);
        }
        ppq = processor.melody.ppq;
        beats = processor.melody.beats;
        // A metre the box does not list, such as 5/8, leaves the default 404: the box then reads
        // 4/4 while processor.melody keeps its own values.
        if (const int id = metreId (processor.melody.timeNum, processor.melody.timeDen); id > 0)
            metre = id;
    }
    roll.editNotes ([this] { return shownList(); }, ppq, beats);
    metreBox.setSelectedId (metre, juce::dontSendNotification);
    updateThemesLabel();
}

void BaseGenView::updateThemesLabel()
{
    int n = 0;
    {
        const StateLock::Scoped sl (processor.stateLock);
        n = processor.themesInUse();
    }
    const auto text = n <= 0   ? trString ("La obra usa uno, dos o tres temas según su longitud.")
                      : n == 1 ? trString ("La última obra usa solo el tema principal (es corta, o su forma vive de "
                                           "un tema).")
                               : trString ("La última obra usa ") + juce::String (n) + trString (" temas.");
    // The timer comes here up to ten times a second, so the label is touched only when the
    // sentence differs.
    if (themesLabel.getText() != text)
        themesLabel.setText (text, juce::dontSendNotification);
}

void BaseGenView::timerCallback()
{
    // An unset generationRunning counts as not running, as calling an empty std::function would
    // throw. The transport code below goes on during a generation.
    if (!(generationRunning && generationRunning()))
        updateThemesLabel();

    // Paused counts as active, so the roll still gets the real position; with neither flag set it
    // gets -1.
    const bool active = processor.playing.load() || processor.paused.load();
    if (roll.followTransport (active, active ? (int) processor.playPosition.load() : -1))
        roll.repaint();
}

void BaseGenView::resized()
{
    // Each removeFromTop cuts a strip off area, so the order of the calls is the order on screen.
    // Strips and gaps above the preview add up to 364 pixels; with the margin of 10 the preview
    // group starts at y = 374.
    auto area = getLocalBounds().reduced (10);

    // A group's content: 24 below its top, 10 in from the other sides.
    const auto inside = [] (juce::Rectangle<int> group)
    { return group.withTrimmedTop (24).reduced (10, 0).withTrimmedBottom (10); };

    const auto pitch = area.removeFromTop (80);
    pitchGroup.setBounds (pitch);
    {
        // The 80 pixels less 24 and 10 leave 46, enough for label, gap and box: 14 + 4 + 26 = 44.
        // Taller controls need a taller group.
        auto content = inside (pitch);
        auto labels = content.removeFromTop (14);
        tonicLabel.setBounds (labels.removeFromLeft (96));
        scaleLabel.setBounds (labels);
        content.removeFromTop (4);
        auto boxes = content.removeFromTop (26);
        tonicBox.setBounds (boxes.removeFromLeft (96));
        boxes.removeFromLeft (8);
        scaleBox.setBounds (boxes);
    }

    area.removeFromTop (6);
    const auto phrasing = area.removeFromTop (80);
    phrasingGroup.setBounds (phrasing);
    {
        auto content = inside (phrasing);
        // The gaps are not taken off before dividing, so the last column pays for them: a width of
        // 300 gives cells of 100, 100 and 92, since removeFromLeft stops at what is left.
        const int column = content.getWidth() / 3;
        juce::Label* labels[] = { &phraseLabel, &densityLabel, &metreLabel };
        juce::ComboBox* boxes[] = { &phraseBox, &densityBox, &metreBox };
        for (int i = 0; i < 3; ++i)
        {
            auto cell = content.removeFromLeft (column);
            content.removeFromLeft (4);
            labels[i]->setBounds (cell.removeFromTop (14));
            cell.removeFromTop (4);
            boxes[i]->setBounds (cell.removeFromTop (26));
        }
    }

    area.removeFromTop (6);
    const auto character = area.removeFromTop (100);
    characterGroup.setBounds (character);
    {
        auto content = inside (character);
        auto row = content.removeFromTop (30);
        randomnessLabel.setBounds (row.removeFromLeft (110));
        row.removeFromLeft (6);
        randomnessSlider.setBounds (row);
        content.removeFromTop (4);
        row = content.removeFromTop (30);
        stepsLabel.setBounds (row.removeFromLeft (110));
        row.removeFromLeft (6);
        stepsSlider.setBounds (row);
    }

    area.removeFromTop (6);
    generateButton.setBounds (area.removeFromTop (32));
    area.removeFromTop (6);
    statusLabel.setBounds (area.removeFromTop (22));
    area.removeFromTop (4);
    hintLabel.setBounds (area.removeFromTop (18));
    area.removeFromTop (4);
    previewGroup.setBounds (area);
    {
        auto content = inside (area);
        auto row = content.removeFromTop (26);
        themeBox.setBounds (row.removeFromLeft (160));
        row.removeFromLeft (6);
        newThemesButton.setBounds (row.removeFromLeft (200));
        row.removeFromLeft (10);
        themesLabel.setBounds (row);
        content.removeFromTop (6);
        // The roll takes all the remaining space and so absorbs a change of window height: in a
        // view 700 high it runs from y = 430 to 680.
        roll.setBounds (content);
    }
}
