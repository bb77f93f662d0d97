/*
 * Shows the processor's measurements in a plugin window with two tabs, each with its own table. A
 * timer runs timerStep six times a second; it reads the processor's current values, refreshes the
 * text lines and rebuilds the rows of both tables. Each rebuild condenses its rows into a
 * signature text and leaves the table alone while that text stays the same. The table models then
 * paint from the row vectors stored in the editor, so painting measures nothing itself. In the
 * other direction, the slider and buttons change the processor through its listening level and its
 * methods.
 */
#include "plugins/redivivi/RediviviEditor.h"

#include "balance/libbase/CalibrationTargets.h"
#include "balance/libbase/MeterBlockAccess.h"
#include "balance/libbase/TrackLayout.h"
#include "model/libbase/Texts.h"

#include <cmath>

namespace
{
const juce::Colour light (0xffe6e8ee), grey (0xff8c8f99);
const juce::Colour green (0xff4f9d5a), amber (0xffd9a93b), red (0xffc0584a);

// The text is translated first and the placeholder replaced afterwards, so each translation has to
// keep "{producto}" exactly as written for the name to appear.
juce::String withProduct (const char* spanish)
{
    return trString (spanish).replace ("{producto}", "Cantabel");
}

juce::String oneDecimal (double v)
{
    return juce::String (v, 1);
}

// Readings of -90 or lower are shown as a dash, so silence does not appear as a huge negative
// number. For example -23.46 gives "-23.5" and -120 gives "-".
juce::String loudnessText (float v)
{
    return v <= -90.0f ? juce::String ("-") : oneDecimal (v);
}

void styleLabel (juce::Label& l, float points, bool bold = false)
{
    l.setFont (juce::Font (points, bold ? juce::Font::bold : juce::Font::plain));
    l.setColour (juce::Label::textColourId, light);
}

void styleTable (juce::TableListBox& table)
{
    auto& header = table.getHeader();
    // The columns share out the full table width, so the widths passed to addColumn act as
    // proportions within each column's minimum and maximum.
    header.setStretchToFitActive (true);
    header.setColour (juce::TableHeaderComponent::backgroundColourId, juce::Colour (0xff1b1f29));
    header.setColour (juce::TableHeaderComponent::textColourId, juce::Colour (0xfff0d57a));
    header.setColour (juce::TableHeaderComponent::outlineColourId, juce::Colour (0xff3a3f4c));
    table.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff12151c));
    table.setColour (juce::ListBox::outlineColourId, juce::Colour (0xff3a3f4c));
    table.setOutlineThickness (1);
    table.setRowHeight (22);
}

// The id is what paintCell receives and switches on. The user can drag columns into another order,
// so the id, not the position, ties a column to its content. JUCE does not accept 0 as an id,
// hence the numbering from 1.
void addColumn (juce::TableListBox& table, int id, const char* spanish, int width, int minimum, int maximum)
{
    const int flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable |
                      juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu;
    table.getHeader().addColumn (trString (spanish), id, width, minimum, maximum, flags);
}

void rowBackground (juce::Graphics& g, int row)
{
    // Odd rows get the slightly lighter shade; even rows match the table's own background colour.
    g.fillAll (juce::Colour ((row % 2) == 1 ? 0xff171b24 : 0xff12151c));
}

void cellText (juce::Graphics& g, const juce::String& text, juce::Colour colour, int width, int height)
{
    g.setColour (colour);
    g.setFont (juce::Font (13.0f));
    // The text keeps 4 pixels free on each side. A column narrower than 8 pixels gets width 0
    // instead of a negative one, and text that does not fit ends in an ellipsis.
    g.drawText (text, 4, 0, std::max (0, width - 8), height, juce::Justification::centredLeft, true);
}

// Takes up to the given height off the top, never more than there is.
juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int height)
{
    return area.removeFromTop (std::min (height, area.getHeight()));
}
} // namespace

juce::String formatSignedDb (double db)
{
    // Only the plus sign is added by hand, because the number brings its own minus. Zero counts as
    // positive and gives "+0.0 dB".
    return (db >= 0.0 ? "+" : "") + oneDecimal (db) + " dB";
}

juce::Colour deviationColour (double db)
{
    // The sign is dropped, so too loud and too quiet are judged alike: -2.0 and +2.0 are both
    // amber.
    const double a = std::abs (db);
    return a < 1.0 ? green : a < 3.0 ? amber : red;
}

juce::Colour shareColour (double share)
{
    return share < 0.1 ? green : share < 0.3 ? amber : red;
}

// Lets the processor create its window without knowing the editor class. The caller takes
// ownership of the returned editor.
juce::AudioProcessorEditor* createRediviviEditor (RediviviProcessor& processor)
{
    return new RediviviEditor (processor);
}

RediviviEditor::RediviviEditor (RediviviProcessor& p) : juce::AudioProcessorEditor (p), redivivi (p)
{
    // Texts are translated once, here in the constructor, so the language has to be loaded before
    // the editor is built; createEditor in the processor does that.
    title.setText (withProduct ("{producto} Redivivi"), juce::dontSendNotification);
    styleLabel (title, 17.0f, true);
    help.setText (withProduct ("En el Stereo Out. Reproduce el MIDI de calibración desde el principio: cada parte se "
                               "mide como llega a la mezcla, en LUFS y en sonoridad percibida (fonios). El desvío es "
                               "lo que se aparta del equilibrio buscado, sin el volumen general. Corrígelo en "
                               "{producto}, pestaña Equilibrio."),
                  juce::dontSendNotification);
    styleLabel (help, 12.0f);
    help.setJustificationType (juce::Justification::topLeft);
    styleLabel (loudnessLine, 13.0f);
    styleLabel (stateLine, 13.0f);
    levelLabel.setText (trString ("Nivel de escucha"), juce::dontSendNotification);
    styleLabel (levelLabel, 13.0f);
    levelSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    levelSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 150, 20);
    // Whole steps from 60 to 100. The range is set before the value, because the slider fits a
    // value to the range it has at that moment.
    levelSlider.setRange (60.0, 100.0, 1.0);
    levelSlider.setTextValueSuffix (trString (" dB SPL a -20 dBFS"));
    levelSlider.setTooltip (trString (
        "A qué volumen escuchas: lo que suena en la sala con un ruido a -20 dBFS RMS. El oído oye distinto según el "
        "nivel (los graves, sobre todo), y la sonoridad percibida lo tiene en cuenta. 83 dB SPL es la calibración "
        "habitual de monitores. Vuelve a reproducir la calibración si lo cambias."));
    // The processor stores the level for 0 dBFS, while the slider shows it for -20 dBFS, so the
    // two differ by 20: a slider at 83 stands for a stored 103. Reading subtracts 20 and writing
    // adds it; both directions must change together.
    levelSlider.setValue (redivivi.listeningLevel.load() - 20.0, juce::dontSendNotification);
    // The handler is attached after the initial value is set, so opening the window does not write
    // the level back to the processor.
    levelSlider.onValueChange = [this] { redivivi.listeningLevel.exchange ((float) (levelSlider.getValue() + 20.0)); };
    clearButton.setButtonText (trString ("Borrar medidas"));
    clearButton.onClick = [this]
    {
        // clearMeasurements empties the stored values and publishes that at once. The rows are
        // then rebuilt here so the table empties with the click and not at the next timer step.
        redivivi.clearMeasurements();
        redivivi.meter.resetPeak();
        rebuildCalibrationRows();
    };
    // The editor itself is the model of this table. The piece table needs a separate model object,
    // since one class can answer getNumRows and paintCell for one table only.
    calibrationTable.setModel (this);
    styleTable (calibrationTable);
    // The ids 1 to 6 must match the cases in RediviviEditor::paintCell.
    addColumn (calibrationTable, 1, "Pista", 170, 60, 300);
    addColumn (calibrationTable, 2, "Objetivo", 64, 40, 90);
    addColumn (calibrationTable, 3, "LUFS", 64, 40, 90);
    addColumn (calibrationTable, 4, "Desvío", 74, 40, 110);
    addColumn (calibrationTable, 5, "Fonios", 64, 40, 90);
    addColumn (calibrationTable, 6, "Desvío percibido", 110, 50, 160);
    correctionLabel.setText (withProduct ("Para corregir: «Afinar con la mezcla» en {producto}, pestaña Equilibrio."),
                             juce::dontSendNotification);
    styleLabel (correctionLabel, 12.0f);

    for (auto* tab : { &calibrationTab, &pieceTab })
    {
        // A shared radio group makes the two buttons exclude each other: pressing one releases the
        // other, and pressing the active one leaves it on.
        tab->setRadioGroupId (1);
        tab->setClickingTogglesState (true);
        tab->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff4a5a7a));
    }
    calibrationTab.setButtonText (trString ("Calibración"));
    pieceTab.setButtonText (trString ("Obra"));
    calibrationTab.setToggleState (true, juce::dontSendNotification);
    calibrationTab.onClick = [this] { showTab (0); };
    pieceTab.onClick = [this] { showTab (1); };

    pieceHelp.setText (
        trString ("Mientras suena la obra, qué se oye de cada parte con todas las demás a la vez: la parte del tiempo "
                  "que toca en que queda tapada, dónde (la frecuencia) y por quién, y en qué compases. No se busca "
                  "que todo suene igual, sino que se oiga lo que tiene que oírse. Necesita un medidor en cada "
                  "pista; calibra antes para tener en cuenta los faders."),
        juce::dontSendNotification);
    styleLabel (pieceHelp, 12.0f);
    pieceHelp.setJustificationType (juce::Justification::topLeft);
    analyseToggle.setButtonText (trString ("Analizar la obra mientras suena"));
    analyseToggle.setColour (juce::ToggleButton::textColourId, light);
    // Runs on a click only. timerStep sets the same toggle without notification, so following the
    // processor's state does not call back into it.
    analyseToggle.onClick = [this] { redivivi.setPieceAnalysisOn (analyseToggle.getToggleState()); };
    restartButton.setButtonText (trString ("Empezar de cero"));
    restartButton.onClick = [this]
    {
        // The analysis is reset first and the rows rebuilt from the empty result, so the old
        // figures leave the table immediately.
        redivivi.restartPieceAnalysis();
        rebuildPieceRows();
    };
    styleLabel (pieceStatus, 13.0f);
    pieceTable.setModel (&pieceModel);
    styleTable (pieceTable);
    // The ids 1 to 7 must match the cases in ModeloObra::paintCell.
    addColumn (pieceTable, 1, "Pista", 150, 60, 300);
    addColumn (pieceTable, 2, "Toca", 56, 36, 80);
    addColumn (pieceTable, 3, "Tapada", 64, 40, 90);
    addColumn (pieceTable, 4, "Dónde", 64, 40, 90);
    addColumn (pieceTable, 5, "La tapa", 130, 50, 260);
    addColumn (pieceTable, 6, "Compases", 150, 50, 600);
    addColumn (pieceTable, 7, "A volumen bajo", 96, 50, 140);

    styleLabel (connectionLine, 13.0f);
    // Asked once, while the window is built. The processor tries to open the shared block a single
    // time and keeps the result, so timerStep does not repeat the question.
    connectionLine.setText (redivivi.block() != nullptr ? trString ("Conectado: el plugin principal ve estas medidas.")
                                                        : trString ("Sin conexión con el plugin principal."),
                            juce::dontSendNotification);

    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &title, &help, &loudnessLine, &stateLine, &levelLabel, &levelSlider, &clearButton, &calibrationTable,
             &correctionLabel, &calibrationTab, &pieceTab, &pieceHelp, &analyseToggle, &restartButton, &pieceStatus,
             &pieceTable, &connectionLine })
        addAndMakeVisible (c);
    // Has to come after addAndMakeVisible, which has just made the controls of both tabs visible
    // on top of each other.
    showTab (0);
    setResizable (true, true);
    setResizeLimits (440, 360, 1200, 1200);
    // Setting the size triggers resized, so the children are already in place by then.
    setSize (600, 480);
    // One step by hand fills the texts and tables, so the window does not open blank until the
    // first timer tick.
    timerStep();
    startTimerHz (6);
}

RediviviEditor::~RediviviEditor()
{
    // The timer goes first, so no further step can touch the tables while they are being taken
    // apart.
    stopTimer();
    // The tables keep plain pointers to their models. This table is a member of its own model, the
    // editor, and would otherwise outlive the part of it that answers the calls.
    calibrationTable.setModel (nullptr);
    pieceTable.setModel (nullptr);
}

// Shows the controls of one tab and hides those of the other; 0 is the calibration and 1 the
// piece. The title, the loudness line, the level slider and the connection line belong to neither
// list and stay visible.
void RediviviEditor::showTab (int tab)
{
    shownTab = tab;
    for (juce::Component* c : std::initializer_list<juce::Component*>{ &help, &stateLine, &clearButton,
                                                                       &calibrationTable, &correctionLabel })
        c->setVisible (tab == 0);
    for (juce::Component* c : std::initializer_list<juce::Component*>{ &pieceHelp, &analyseToggle, &restartButton,
                                                                       &pieceStatus, &pieceTable })
        c->setVisible (tab == 1);
    // Set without notification, so a call from code moves the buttons too without running their
    // click handlers, which would call showTab again.
    calibrationTab.setToggleState (tab == 0, juce::dontSendNotification);
    pieceTab.setToggleState (tab == 1, juce::dontSendNotification);
    resized();
}

void RediviviEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15171e));
}

// Cuts strips off the top and bottom of one shrinking rectangle, so the order of the calls is the
// layout. Both tabs are laid out each time and reuse the same places, which works because showTab
// keeps only one of them visible. Each strip is limited to what is left, so a small window gives
// empty rectangles and not negative sizes.
void RediviviEditor::resized()
{
    auto area = getLocalBounds().reduced (12);
    title.setBounds (takeTop (area, 24));
    loudnessLine.setBounds (takeTop (area, 22));
    auto levelRow = takeTop (area, 24);
    levelLabel.setBounds (levelRow.removeFromLeft (std::min (110, levelRow.getWidth())));
    levelSlider.setBounds (levelRow);
    takeTop (area, 6);
    auto tabs = takeTop (area, 26);
    calibrationTab.setBounds (tabs.removeFromLeft (std::min (130, tabs.getWidth())));
    tabs.removeFromLeft (std::min (4, tabs.getWidth()));
    pieceTab.setBounds (tabs.removeFromLeft (std::min (130, tabs.getWidth())));
    takeTop (area, 6);
    // The connection line is taken from the bottom before the middle is shared out, so it keeps
    // its place whatever the tables need.
    connectionLine.setBounds (area.removeFromBottom (std::min (20, area.getHeight())));
    area.removeFromBottom (std::min (4, area.getHeight()));

    const auto helpArea = takeTop (area, 48);
    help.setBounds (helpArea);
    pieceHelp.setBounds (helpArea);
    auto row = takeTop (area, 24);
    // The button sits at the right end of the row, up to 130 pixels wide, and stateLine gets the
    // rest. The piece tab puts its restart button in the same spot.
    clearButton.setBounds (row.getRight() - std::min (130, row.getWidth()), row.getY(), std::min (130, row.getWidth()),
                           row.getHeight());
    stateLine.setBounds (row.withTrimmedRight (std::min (130, row.getWidth())));
    analyseToggle.setBounds (row.getX(), row.getY(), std::min (240, row.getWidth()), row.getHeight());
    restartButton.setBounds (clearButton.getBounds());
    const int statusLeft = analyseToggle.getRight();
    // The status fills the gap between the toggle and the restart button, less 8 pixels. At the
    // initial 600 pixel width the toggle ends at 252 and the button starts at 458, which leaves
    // 198; in a narrow window the result is held at 0.
    pieceStatus.setBounds (statusLeft, row.getY(), std::max (0, restartButton.getX() - 8 - statusLeft),
                           row.getHeight());
    takeTop (area, 4);

    // The piece table is placed before the correction line is cut off, because that line is shown
    // on the calibration tab only. At the initial size 248 pixels remain: the piece table gets all
    // of them, the calibration table 220 after 24 for the line and 4 of spacing.
    pieceTable.setBounds (area);
    correctionLabel.setBounds (area.removeFromBottom (std::min (24, area.getHeight())));
    area.removeFromBottom (std::min (4, area.getHeight()));
    calibrationTable.setBounds (area);
}

// Pulls everything shown from the processor, for both tabs, whichever is visible. A tab therefore
// has current contents as soon as it is selected.
void RediviviEditor::timerStep()
{
    const auto& m = redivivi.meter;
    loudnessLine.setText (trString ("Momentánea ") + loudnessText (m.momentaryLufs()) + trString (" · corta ") +
                              loudnessText (m.shortTermLufs()) + trString (" · integrada ") +
                              loudnessText (m.integratedLufs()) + trString (" LUFS · pico ") +
                              (m.peakDbfs() <= -119.0f ? juce::String ("-") : oneDecimal (m.peakDbfs())) + " dBFS",
                          juce::dontSendNotification);
    static const char* const phases[] = { "Calibración: esperando la sincronía", "Calibración: sincronizado",
                                          "Calibración: midiendo las partes…", "Calibración: medida entera",
                                          "Lo que suena no es la calibración" };
    // The phase indexes the list above, so it is checked against 0 to 4 first; any other value
    // shows an empty line. A new phase needs a new text here and a wider check.
    const int phase = redivivi.calibrationPhase.load();
    stateLine.setText (phase >= 0 && phase <= 4 ? trString (phases[phase]) : juce::String(),
                       juce::dontSendNotification);
    // Follows a level changed elsewhere, but not while the user holds the slider, or it would be
    // pulled from under the mouse. The tolerance of 0.5 matches the whole steps: a stored 103.4
    // means 83.4, which the slider can only show as 83, and that is left alone.
    if (!levelSlider.isMouseButtonDown() &&
        std::abs (levelSlider.getValue() - (redivivi.listeningLevel.load() - 20.0)) > 0.5)
        levelSlider.setValue (redivivi.listeningLevel.load() - 20.0, juce::dontSendNotification);
    rebuildCalibrationRows();
    analyseToggle.setToggleState (redivivi.pieceAnalysisOn.load(), juce::dontSendNotification);
    rebuildPieceRows();
}

// Turns the stored measurements into table rows: it collects the values of all tracks, computes
// the deviations from the full set, and then keeps the active tracks that have a LUFS value.
void RediviviEditor::rebuildCalibrationRows()
{
    const auto* block = redivivi.block();
    TrackLayout layout;
    // Without a shared block the layout stays at its defaults and the trims at zero, so the table
    // still works unconnected.
    FamilyTrims trims{};
    if (block != nullptr)
    {
        const auto published = readPublishedLayout (*block);
        layout = { published.longShortSplit, published.layerTracks, published.partMask };
        trims = readFamilyTrims (*block);
    }
    // NaN marks a track without a measurement in the vectors given to computeDeviations. Zero
    // would not do, since it is a possible reading.
    constexpr double missing = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> lufs ((size_t) RediviviProcessor::trackCount, missing), phons = lufs;
    for (size_t t = 0; t < lufs.size(); ++t)
    {
        const float l = redivivi.trackLufs[t].load(), p = redivivi.trackPhons[t].load();
        // Anything at or below -500 counts as not measured. Phons are taken only together with a
        // LUFS value, so a track can have LUFS alone but not phons alone.
        if (l > -500.0f)
        {
            lufs[t] = l;
            if (p > -500.0f)
                phons[t] = p;
        }
    }
    // Computed before the rows are filtered and indexed by track number, not by row; the loop
    // below looks them up with t.
    const auto lufsDeviations = computeDeviations (lufs, trims);
    const auto phonsDeviations = computeDeviations (phons, trims);

    std::vector<CalibrationRow> rows;
    juce::String signature;
    const int n = countActiveTracks (layout);
    for (int i = 0; i < n; ++i)
    {
        // Converts a position among the active tracks into a track number. A negative result or a
        // track without LUFS gets no row, so the row index and i can differ.
        const int t = nthActiveTrack (layout, i);
        if (t < 0 || !std::isfinite (lufs[(size_t) t]))
            continue;
        CalibrationRow row;
        row.name = trackDisplayName (t, layout.split);
        row.target = partTargetOffset (t, trims);
        row.lufs = lufs[(size_t) t];
        row.lufsDeviation = lufsDeviations[(size_t) t];
        // The flag tells a missing phon value from a real one; the zeros stored below without it
        // are only fillers, and paintCell shows a dash for them.
        row.phonsPresent = std::isfinite (phons[(size_t) t]);
        row.phons = row.phonsPresent ? phons[(size_t) t] : 0.0;
        row.phonsDeviation = row.phonsPresent ? phonsDeviations[(size_t) t] : 0.0;
        // Built from the rounded texts the user sees, so a change too small to show causes no
        // repaint: -18.42 and -18.44 both read "-18.4".
        signature << row.name << formatSignedDb (row.target) << oneDecimal (row.lufs)
                  << formatSignedDb (row.lufsDeviation) << (row.phonsPresent ? oneDecimal (row.phons) : "-")
                  << formatSignedDb (row.phonsDeviation) << "|";
        rows.push_back (row);
    }
    // Without this exit the table would be refreshed six times a second even when nothing visible
    // had changed.
    if (signature == calibrationSignature && rows.size() == calibrationRows.size())
        return;
    calibrationSignature = signature;
    calibrationRows = std::move (rows);
    // updateContent makes the table ask for the new number of rows; repaint is needed as well,
    // because values can change while the number stays the same.
    calibrationTable.updateContent();
    calibrationTable.repaint();
}

// Refreshes the status line each time, but the table only when the summary of the tracks has
// changed.
void RediviviEditor::rebuildPieceRows()
{
    const auto& a = redivivi.analysis;
    if (a.sixteenthsSeen > 0)
        pieceStatus.setText (juce::String (a.sixteenthsSeen / 4) + trString (" negras analizadas, ") +
                                 juce::String (redivivi.meteredTracks) + trString (" pistas con medidor"),
                             juce::dontSendNotification);
    else
        pieceStatus.setText (redivivi.pieceAnalysisOn.load() ? trString ("Esperando a que suene la obra…")
                                                             : trString ("Marca la casilla y reproduce la obra."),
                             juce::dontSendNotification);

    auto rows = pieceSummaryRows (a);
    // Holds the raw counts and track numbers of each row, so it is compared before the display
    // names are worked out.
    juce::String signature;
    for (const auto& r : rows)
        signature << r.track << ":" << r.sounding << ":" << r.masked << ":" << r.worstBand << ":" << r.mainMasker << ":"
                  << r.lowVolumeLosses << "|";
    if (signature == pieceSignature)
        return;
    pieceSignature = signature;
    // Without a shared block the tracks are named as if long and short were not split.
    bool split = false;
    if (const auto* block = redivivi.block())
        split = readPublishedLayout (*block).longShortSplit;
    // pieceNames runs parallel to pieceRows, entry by entry, so both are replaced in the same
    // pass. Keeping the names spares paintCell from reading the shared block. A negative masker
    // means no single track is to blame and is named as the rest of the mix.
    pieceNames.clear();
    for (const auto& r : rows)
        pieceNames.push_back ({ trackDisplayName (r.track, split), r.mainMasker < 0
                                                                       ? trString ("el resto de la mezcla")
                                                                       : trackDisplayName (r.mainMasker, split) });
    pieceRows = std::move (rows);
    pieceTable.updateContent();
    pieceTable.repaint();
}

int RediviviEditor::getNumRows()
{
    return (int) calibrationRows.size();
}

void RediviviEditor::paintRowBackground (juce::Graphics& g, int row, int, int, bool)
{
    rowBackground (g, row);
}

void RediviviEditor::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    // A table can ask for a row that the vector no longer has, so the index is checked before use.
    if (row < 0 || row >= (int) calibrationRows.size())
        return;
    const auto& r = calibrationRows[(size_t) row];
    switch (column)
    {
    case 1:
        cellText (g, r.name, light, width, height);
        break;
    case 2:
        cellText (g, formatSignedDb (r.target), grey, width, height);
        break;
    case 3:
        cellText (g, oneDecimal (r.lufs), light, width, height);
        break;
    case 4:
        cellText (g, formatSignedDb (r.lufsDeviation), deviationColour (r.lufsDeviation), width, height);
        break;
    case 5:
        cellText (g, r.phonsPresent ? oneDecimal (r.phons) : juce::String ("-"), light, width, height);
        break;
    case 6:
        // Without phons the stored deviation is a filler 0.0, which would look like a perfect
        // green result; a grey dash is drawn instead.
        if (r.phonsPresent)
            cellText (g, formatSignedDb (r.phonsDeviation), deviationColour (r.phonsDeviation), width, height);
        else
            cellText (g, "-", grey, width, height);
        break;
    default:
        break;
    }
}

int RediviviEditor::ModeloObra::getNumRows()
{
    return (int) editor.pieceRows.size();
}

void RediviviEditor::ModeloObra::paintRowBackground (juce::Graphics& g, int row, int, int, bool)
{
    rowBackground (g, row);
}

void RediviviEditor::ModeloObra::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    // The row and its names come from two vectors, so the index has to fit both.
    if (row < 0 || row >= (int) editor.pieceRows.size() || row >= (int) editor.pieceNames.size())
        return;
    const auto& r = editor.pieceRows[(size_t) row];
    const auto& names = editor.pieceNames[(size_t) row];
    const bool everMasked = r.masked > 0;
    // The part of the track's own sounding time in which it is covered, with 0 for a track that
    // has not sounded. Sounding in 8 sixteenths and masked in 2 gives 0.25, shown as "25 %" in
    // amber.
    const double share = r.sounding > 0 ? (double) r.masked / r.sounding : 0.0;
    switch (column)
    {
    case 1:
        cellText (g, names.first, light, width, height);
        break;
    case 2:
        // Measured against all sixteenths analysed, unlike the masked share, which uses only those
        // where the track sounds: 30 of 120 gives "25 %". The minimum of 1 avoids dividing by zero
        // after a restart.
        cellText (
            g,
            juce::String (std::lround (r.sounding * 100.0 / std::max (editor.redivivi.analysis.sixteenthsSeen, 1))) +
                " %",
            grey, width, height);
        break;
    case 3:
        cellText (g, juce::String (std::lround (share * 100.0)) + " %", shareColour (share), width, height);
        break;
    case 4:
        // Band, masker and bars mean something only if the track was masked at least once;
        // otherwise this column and the next two show a grey dash.
        if (!everMasked)
            cellText (g, "-", grey, width, height);
        else
        {
            const char* band = thirdOctaveBandName (r.worstBand);
            // A band without a name comes back as an empty text and is also shown as a dash.
            cellText (g, band[0] != '\0' ? juce::String::fromUTF8 (band) : juce::String ("-"), light, width, height);
        }
        break;
    case 5:
        cellText (g, everMasked ? names.second : juce::String ("-"), everMasked ? light : grey, width, height);
        break;
    case 6:
        cellText (g, everMasked ? juce::String (formatBarRanges (r.maskedBarRanges)) : juce::String ("-"),
                  everMasked ? light : grey, width, height);
        break;
    case 7:
        if (r.lowVolumeLosses <= 0)
            cellText (g, "-", grey, width, height);
        else
        {
            // Losses out of the sixteenths it sounded in.
            const double loss = (double) r.lowVolumeLosses / std::max (r.sounding, 1);
            // The limits are those of shareColour, 0.1 and 0.3, but a small loss stays grey and
            // not green. Losing 3 of 20 sixteenths gives 0.15, shown as 15 % in amber.
            cellText (g, trString ("se pierde ") + juce::String (std::lround (loss * 100.0)) + " %",
                      loss < 0.1   ? grey
                      : loss < 0.3 ? amber
                                   : red,
                      width, height);
        }
        break;
    default:
        break;
    }
}
