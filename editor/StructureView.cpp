/*
 * Shows the edited form as a table, one row of widgets per section, and writes the user's changes
 * back to the processor. The processor's formEdit is the data; rows hold a section number and are
 * thrown away and rebuilt from it. Changing one field goes through editSection and leaves the rows
 * in place, while the row buttons go through editForm, which queues a rebuild. Both take an undo
 * snapshot first and then change the form under the state lock. The updating flag is set while
 * widgets are being filled, and edits arriving meanwhile through either are refused.
 */
#include "editor/StructureView.h"

#include "editor/CantabelLookAndFeel.h"
#include "processor/EditedForm.h"
#include "form/FormFitting.h"
#include "form/KeyDetection.h"
#include "form/ScaleType.h"
#include "form/SectionTimeline.h"
#include "model/libbase/PartCatalogue.h"
#include "model/TechniqueKeys.h"
#include "model/libbase/Texts.h"
#include "orchestration/writer/PitchPlacement.h"
#include "processor/CantabelProcessor.h"

#include <algorithm>

namespace
{
constexpr std::pair<int, int> metres[] = { { 2, 4 }, { 3, 4 }, { 4, 4 }, { 5, 4 }, { 6, 4 }, { 7, 4 }, { 2, 2 },
                                           { 3, 2 }, { 3, 8 }, { 6, 8 }, { 7, 8 }, { 9, 8 }, { 12, 8 } };

void styleCaption (juce::Label& label, const char* text, juce::Justification justification)
{
    label.setText (trString (text), juce::dontSendNotification);
    label.setJustificationType (justification);
    label.setFont (juce::Font (12.0f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, juce::Colour (0xFFC9A227));
    label.setMinimumHorizontalScale (0.7f);
}
} // namespace

// The form is settled before the rows are built, because rebuildRows reads it. That call also ends
// in a layout, which needs the headers, viewport and buttons to be set up by then.
StructureView::StructureView (CantabelProcessor& p) : processor (p)
{
    sectionsGroup.setText (trString ("Secciones"));
    helpGroup.setText (trString ("Cómo funciona"));
    addAndMakeVisible (sectionsGroup);
    addChildComponent (helpGroup);

    static constexpr std::pair<const char*, const char*> headerTexts[] = {
        { "Sección", "hdrName" }, { "Compases", "hdrBars" },  { "Compás", "hdrMeter" },
        { "Tempo", "hdrTempo" },  { "Tonalidad", "hdrKey" },  { "Nivel", "hdrLevel" },
        { "Dinámica", "hdrDyn" }, { "Transp.", "hdrTransp" }, { "Solista", "hdrSolo" },
    };
    for (size_t i = 0; i < headers.size(); ++i)
    {
        styleCaption (headers[i], headerTexts[i].first,
                      i == 1 ? juce::Justification::centred : juce::Justification::centredLeft);
        headers[i].setComponentID (headerTexts[i].second);
        addAndMakeVisible (headers[i]);
    }

    viewport.setComponentID ("listaSecciones");
    // False because the list is a member of the view, so the viewport must not delete it.
    viewport.setViewedComponent (&lista, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (8);
    addAndMakeVisible (viewport);

    applyButton.setButtonText (trString ("Aplicar y orquestar"));
    revertButton.setButtonText (trString ("Volver a la forma predefinida"));
    addButton.setButtonText (trString ("Añadir sección"));
    helpButton.setButtonText (trString ("Mostrar ayuda"));
    CantabelLookAndFeel::markPrincipal (applyButton);
    applyButton.onClick = [this] { applyAndOrchestrate(); };
    revertButton.onClick = [this] { revertToTemplate(); };
    addButton.onClick = [this] { addSection(); };
    helpButton.onClick = [this] { toggleHelp(); };
    for (auto* b : { &applyButton, &revertButton, &addButton, &helpButton })
        addAndMakeVisible (*b);

    summaryLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (summaryLabel);
    applyButton.setComponentID ("applyStructure");
    revertButton.setComponentID ("revertStructure");
    addButton.setComponentID ("addSection");
    summaryLabel.setComponentID ("structureSummary");

    helpEditor.setReadOnly (true);
    helpEditor.setMultiLine (true, true);
    helpEditor.setText (helpText(), false);
    addChildComponent (helpEditor);

    followThePiece();
    rebuildRows();
}

void StructureView::followThePiece()
{
    // With no form of the user's in force, a new piece (generated from
    // another template, or opened) brings its own form to the table, where
    // its chords belong; a draft stays while the piece stays.
    if (!processor.formEditActive && !processor.formPlan.sections.empty() && !(processor.formPlan == shownPiece))
        processor.formEdit = processor.formPlan;
    // Recorded even when the form was not copied. Otherwise the same piece would count as new once
    // formEditActive goes off, and would overwrite the draft.
    shownPiece = processor.formPlan;
    // A project opened or a step undone may bring no edited form: the table
    // then shows the style's form, as it does when the view is built.
    if (processor.formEdit.sections.empty())
        resetEditedForm (processor);
}

// Brings the table up to date with the processor. The rows are replaced at once, so this must not
// be called from a handler of a row widget; postRebuild serves that case.
void StructureView::refresh()
{
    ++refreshCount;
    followThePiece();
    rebuildRows();
}

StructureView::~StructureView()
{
    // The row widgets go first, while the list that contains them still exists, whatever the order
    // of the members.
    rows.clear();
}

// An unknown scale type leaves the scale part empty, so the result is the note name and a space.
juce::String StructureView::keyName (int pitchClass, int scaleType)
{
    const auto names = scaleTypeNames();
    // The names come translated already.
    const juce::String scale = scaleType >= 0 && scaleType < (int) names.size()
                                   ? juce::String::fromUTF8 (names[(size_t) scaleType].c_str())
                                   : juce::String();
    return trString (pitchClassNameEs (pitchClass).c_str()) + " " + scale;
}

// Pitch class of the piece's tonic, taken from the first source available: the melody's own root,
// then a key detected from its notes, then the processor's key, where a negative value counts as
// 0. A root of 62 gives 2.
int StructureView::pieceTonic() const
{
    if (processor.melody.root >= 0)
        return processor.melody.root % 12;
    if (!processor.melody.notes.empty())
        return pitchClassOf (detectKey (processor.melody));
    return std::max (0, processor.key) % 12;
}

// Deletes the old row widgets, so references to them end with this call. The key boxes are filled
// once all rows exist, and resized() comes last to place the new widgets, which have no bounds
// until then.
void StructureView::rebuildRows()
{
    ++rebuildCount;
    const juce::ScopedValueSetter<bool> quiet (updating, true);
    rows.clear();
    const auto chordLines = sectionChordLines (processor.report, processor.formPlan, processor.formEdit);
    for (int i = 0; i < (int) processor.formEdit.sections.size(); ++i)
        buildRow (i, chordLines);
    updateKeyBoxes();
    updateSummary();
    resized();
}

void StructureView::buildRow (int index, const std::vector<SectionChordLine>& chordLines)
{
    const auto& section = processor.formEdit.sections[(size_t) index];
    // On the heap, so that the reference held by the handlers stays valid while rows grows.
    auto row = std::make_unique<SectionRow>();
    auto& r = *row;
    // The number is fixed for the life of the row. Once sections are moved, inserted or removed it
    // can name another section, which is why those edits end in a rebuild.
    r.section = index;

    // The handlers capture the row, which lives as long as the view keeps it in rows.
    buildRowLabels (r, section, index, chordLines);
    buildRowSectionBoxes (r, section);
    buildRowTimeBoxes (r, section);
    buildRowButtons (r);
    addRowChildren (r);
    rows.push_back (std::move (row));
}

void StructureView::buildRowLabels (SectionRow& r, const Section& section, int index,
                                    const std::vector<SectionChordLine>& chordLines)
{
    r.name.setComponentID ("nameSeccion");
    r.name.setText (trString (section.name.c_str()), juce::dontSendNotification);
    r.name.setEditable (false, true, false);
    r.name.setTooltip (trString ("Doble clic para cambiar el nombre"));
    r.name.setFont (juce::Font (15.0f, juce::Font::bold));
    r.name.setJustificationType (juce::Justification::centredLeft);
    // The name also ties a section to the last piece: after a rename, the next rebuild finds no
    // match, and all rows show the placeholder in place of chords.
    r.name.onTextChange = [this, &r]
    {
        const auto text = r.name.getText().toStdString();
        editSection (r.section, "nombre de sección", [text] (Section& s) { s.name = text; });
    };

    r.bars.setComponentID ("lblBars");
    r.plus.setComponentID ("barsPlus");
    r.bars.setText (juce::String (section.bars), juce::dontSendNotification);
    r.bars.setJustificationType (juce::Justification::centred);
    r.bars.setTooltip (trString ("Compases de la sección"));

    const std::pair<juce::Label*, const char*> captions[] = { { &r.levelCaption, "Nivel" },
                                                              { &r.dynamicsCaption, "Dinámica" },
                                                              { &r.transpositionCaption, "Transp." },
                                                              { &r.soloCaption, "Solista" } };
    const char* captionIds[] = { "lblLevel", "lblDyn", "lblTransp", "lblSolo" };
    for (size_t i = 0; i < std::size (captions); ++i)
    {
        captions[i].first->setText (trString (captions[i].second), juce::dontSendNotification);
        captions[i].first->setJustificationType (juce::Justification::centredRight);
        captions[i].first->setFont (juce::Font (12.0f));
        captions[i].first->setBorderSize ({ 1, 2, 1, 2 });
        captions[i].first->setColour (juce::Label::textColourId, juce::Colour (0xFFC9A227));
        captions[i].first->setMinimumHorizontalScale (0.7f);
        captions[i].first->setComponentID (captionIds[i]);
    }

    r.chords.setComponentID ("acordes");
    r.chords.setFont (juce::Font (14.0f));
    r.chords.setJustificationType (juce::Justification::centredLeft);
    r.chords.setMinimumHorizontalScale (0.6f);
    if (index < (int) chordLines.size() && chordLines[(size_t) index].chords.isNotEmpty())
    {
        const auto& line = chordLines[(size_t) index];
        juce::String suffix;
        // The chords belong to the length in the report, so a section that had 8 bars there and
        // now has 12 says that it had 8 in the piece.
        if (line.bars >= 1 && line.bars != section.bars)
            suffix << " (" << line.bars << trString (" compases en la obra") << ")";
        r.chords.setText (trString ("Acordes") + suffix + ":  " + compactChordText (line.chords),
                          juce::dontSendNotification);
        r.chords.setColour (juce::Label::textColourId, juce::Colour (0xFFF5EBD7));
        r.chords.setTooltip (line.chords);
    }
    else
    {
        r.chords.setText (trString ("Acordes: se ven al pulsar «Aplicar y orquestar»"), juce::dontSendNotification);
        r.chords.setColour (juce::Label::textColourId, juce::Colour (0xFF8A8370));
    }
}

// Item ids are the stored values moved up, because a ComboBox reserves id 0 for no selection:
// level and dynamics by 1, transposition by 13, the solo part by 2. The handlers take the same
// amount off again, so both sides have to change together. Selections are made without
// notification, so that filling a row does not edit the form.
void StructureView::buildRowSectionBoxes (SectionRow& r, const Section& section)
{
    r.level.setComponentID ("intensity");
    r.level.addItem (trString ("calma"), 1);
    r.level.addItem (trString ("base"), 2);
    r.level.addItem (trString ("tutti"), 3);
    r.level.setSelectedId (section.level + 1, juce::dontSendNotification);
    r.level.setTooltip (trString ("Cuántas familias entran: calma, base o tutti"));
    r.level.onChange = [this, &r]
    {
        const int level = r.level.getSelectedId() - 1;
        editSection (r.section, "nivel", [level] (Section& s) { s.level = level; });
    };

    r.transposition.setComponentID ("transp");
    for (int v = -12; v <= 12; ++v)
        r.transposition.addItem (v > 0 ? "+" + juce::String (v) : juce::String (v), v + 13);
    r.transposition.setSelectedId (section.keyOffset + 13, juce::dontSendNotification);
    r.transposition.setTooltip (trString ("Semitonos sobre la tonalidad de la obra"));
    r.transposition.onChange = [this, &r]
    {
        const int offset = r.transposition.getSelectedId() - 13;
        // A new transposition changes the tonic named in the key box. That is another widget than
        // the one reporting the change, so it can be refilled right away.
        if (editSection (r.section, "transporte", [offset] (Section& s) { s.keyOffset = offset; }))
            updateKeyBoxes();
    };

    r.key.setComponentID ("tonalidad");
    r.key.setTooltip (trString ("Tonalidad de la sección: la de la obra con el transporte, en el modo de la obra, en "
                                "el paralelo o en auto"));
    r.key.onChange = [this, &r]
    {
        // Ids 1 to 3 are auto, the piece's mode and the parallel mode, stored as 0 to 2. No
        // selection gives -1 and is taken as auto.
        const int mode = std::clamp (r.key.getSelectedId() - 1, 0, 2);
        // updateKeyBoxes clears and refills this same box, so it waits until the box has finished
        // its own change. The weak reference covers a view closed in between.
        if (editSection (r.section, "tonalidad", [mode] (Section& s) { s.modeChange = mode; }))
            juce::MessageManager::callAsync (
                [safe = juce::WeakReference<StructureView> (this)]
                {
                    if (safe != nullptr)
                        safe->updateKeyBoxes();
                });
    };

    r.solo.setComponentID ("solo");
    r.solo.addItem (trString ("tutti"), 1);
    // The list follows the score order, but the id comes from the part number, so the order can
    // change without changing what is stored. A soloPart of -1 selects id 1, tutti.
    for (int part : scoreOrder())
        r.solo.addItem (partLabel (part), part + 2);
    r.solo.setSelectedId (section.soloPart + 2, juce::dontSendNotification);
    r.solo.onChange = [this, &r]
    {
        const int solo = r.solo.getSelectedId() - 2;
        editSection (r.section, "solista", [solo] (Section& s) { s.soloPart = solo; });
    };

    r.dynamics.setComponentID ("dyn");
    int id = 1;
    for (const auto& d : dynamicsNames())
        r.dynamics.addItem (d, id++);
    r.dynamics.setSelectedId (section.dynamics + 1, juce::dontSendNotification);
    r.dynamics.onChange = [this, &r]
    {
        const int dynamics = r.dynamics.getSelectedId() - 1;
        editSection (r.section, "dinámica", [dynamics] (Section& s) { s.dynamics = dynamics; });
    };
}

void StructureView::buildRowTimeBoxes (SectionRow& r, const Section& section)
{
    r.tempo.setComponentID ("tempo");
    r.tempo.addItem ("auto", 1);
    // tempoValues is indexed by item id. The first two entries are 0: id 0 is no selection and id
    // 1 is auto. So 50 bpm has id 2 and 180 has id 15.
    r.tempoValues.assign (2, 0);
    for (int bpm = 50; bpm <= 180; bpm += 10)
    {
        r.tempo.addItem (juce::String (bpm) + " bpm", (int) r.tempoValues.size());
        r.tempoValues.push_back (bpm);
    }
    // A tempo that is not in the list, such as 84, gets an extra item at the end, id 16, so that
    // the box can show it. The search skips the two zeros.
    if (section.tempo > 0 &&
        std::find (r.tempoValues.begin() + 2, r.tempoValues.end(), section.tempo) == r.tempoValues.end())
    {
        r.tempo.addItem (juce::String (section.tempo) + " bpm", (int) r.tempoValues.size());
        r.tempoValues.push_back (section.tempo);
    }
    if (section.tempo > 0)
    {
        const auto found = std::find (r.tempoValues.begin() + 2, r.tempoValues.end(), section.tempo);
        r.tempo.setSelectedId ((int) (found - r.tempoValues.begin()), juce::dontSendNotification);
    }
    else
        r.tempo.setSelectedId (1, juce::dontSendNotification);
    r.tempo.onChange = [this, &r]
    {
        const int selected = r.tempo.getSelectedId();
        const int tempo = selected >= 2 && selected < (int) r.tempoValues.size() ? r.tempoValues[(size_t) selected] : 0;
        editSection (r.section, "tempo", [tempo] (Section& s) { s.tempo = tempo; });
    };

    r.metre.setComponentID ("meter");
    r.metre.addItem ("auto", 1);
    for (size_t i = 0; i < std::size (metres); ++i)
        r.metre.addItem (juce::String (metres[i].first) + "/" + juce::String (metres[i].second), (int) i + 2);
    r.metre.setSelectedId (1, juce::dontSendNotification);
    for (size_t i = 0; i < std::size (metres); ++i)
        if (metres[i].first == section.meterNum && metres[i].second == section.meterDen)
            r.metre.setSelectedId ((int) i + 2, juce::dontSendNotification);
    r.metre.onChange = [this, &r]
    {
        const int selected = r.metre.getSelectedId() - 2;
        // Auto has id 1, which becomes -1 here and is stored as 0/0.
        const auto metre = selected >= 0 && selected < (int) std::size (metres) ? metres[selected] : std::pair (0, 0);
        editSection (r.section, "compás",
                     [metre] (Section& s)
                     {
                         s.meterNum = metre.first;
                         s.meterDen = metre.second;
                     });
    };
}

void StructureView::buildRowButtons (SectionRow& r)
{
    r.up.setButtonText (juce::String::fromUTF8 ("\xe2\x86\x91"));
    r.down.setButtonText (juce::String::fromUTF8 ("\xe2\x86\x93"));
    r.duplicate.setButtonText (juce::String::fromUTF8 ("\xe2\xa7\x89"));
    r.remove.setButtonText (juce::String::fromUTF8 ("\xe2\x9c\x95"));
    r.minus.setTooltip (trString ("Un compás menos"));
    r.plus.setTooltip (trString ("Un compás más"));
    r.up.setTooltip (trString ("Subir la sección"));
    r.down.setTooltip (trString ("Bajar la sección"));
    r.duplicate.setTooltip (trString ("Duplicar la sección"));
    r.remove.setTooltip (trString ("Eliminar la sección"));
    // The section number is read at the click and copied into the change. editForm can run a
    // change twice, so these functions work on the list they are given and touch nothing else.
    const auto changeBars = [this, &r] (int step)
    {
        const int at = r.section;
        editForm ("compases",
                  [at, step] (std::vector<Section>& sections)
                  {
                      if (at < 0 || at >= (int) sections.size())
                          return false;
                      sections[(size_t) at].bars = std::clamp (sections[(size_t) at].bars + step, 1, 64);
                      return true;
                  });
    };
    r.minus.onClick = [changeBars] { changeBars (-1); };
    r.plus.onClick = [changeBars] { changeBars (1); };
    const auto move = [this, &r] (int step)
    {
        const int at = r.section;
        editForm ("mover sección",
                  [at, step] (std::vector<Section>& sections)
                  {
                      const int other = at + step;
                      if (at < 0 || at >= (int) sections.size() || other < 0 || other >= (int) sections.size())
                          return false;
                      std::swap (sections[(size_t) at], sections[(size_t) other]);
                      return true;
                  });
    };
    r.up.onClick = [move] { move (-1); };
    r.down.onClick = [move] { move (1); };
    r.duplicate.onClick = [this, &r]
    {
        const int at = r.section;
        editForm ("duplicar sección",
                  [at] (std::vector<Section>& sections)
                  {
                      if (at < 0 || at >= (int) sections.size())
                          return false;
                      // The copy lands right after its source, and later sections move down by
                      // one. The added apostrophe tells the two apart: A is followed by A'.
                      Section copy = sections[(size_t) at];
                      copy.name += "'";
                      sections.insert (sections.begin() + at + 1, copy);
                      return true;
                  });
    };
    r.remove.onClick = [this, &r]
    {
        const int at = r.section;
        editForm ("eliminar sección",
                  [at] (std::vector<Section>& sections)
                  {
                      // The last section stays, because followThePiece takes an empty form as
                      // missing and puts the style's form in its place.
                      if (at < 0 || at >= (int) sections.size() || sections.size() <= 1)
                          return false;
                      sections.erase (sections.begin() + at);
                      return true;
                  });
    };
}

void StructureView::addRowChildren (SectionRow& r)
{
    // Parented to the scrolled list, not to the view, so the rows move with the scroll position.
    // This makes the captions visible as well; layoutRows hides them again in the one-line layout.
    for (juce::Component* c : std::initializer_list<juce::Component*>{ &r.name,
                                                                       &r.bars,
                                                                       &r.levelCaption,
                                                                       &r.dynamicsCaption,
                                                                       &r.transpositionCaption,
                                                                       &r.soloCaption,
                                                                       &r.chords,
                                                                       &r.minus,
                                                                       &r.plus,
                                                                       &r.up,
                                                                       &r.down,
                                                                       &r.duplicate,
                                                                       &r.remove,
                                                                       &r.level,
                                                                       &r.transposition,
                                                                       &r.solo,
                                                                       &r.dynamics,
                                                                       &r.tempo,
                                                                       &r.metre,
                                                                       &r.key })
        lista.addAndMakeVisible (c);
}

// Changes one section in place and returns whether it did. No rebuild follows, so the widget in
// use survives; a caller that must refresh others does so on true. The snapshot comes before the
// change, so that it holds the old values.
bool StructureView::editSection (int section, const char* undoLabel, const std::function<void (Section&)>& change)
{
    if (updating || section < 0 || section >= (int) processor.formEdit.sections.size())
        return false;
    processor.pushUndoSnapshot (trString (undoLabel), true);
    const StateLock::Scoped sl (processor.stateLock);
    // The first check ran without the lock, so the index is checked again before it is used.
    if (section >= (int) processor.formEdit.sections.size())
        return false;
    change (processor.formEdit.sections[(size_t) section]);
    return true;
}

// Runs change first on a copy, to learn whether it is accepted, and then on the real list under
// the lock. The function must therefore give the same result both times and have no side effects.
void StructureView::editForm (const char* undoLabel, const std::function<bool (std::vector<Section>&)>& change)
{
    if (updating)
        return;
    // Refused edits (an end row moved, the only section deleted) leave no
    // undo step: they change nothing.
    auto probe = processor.formEdit.sections;
    if (!change (probe))
        return;
    processor.pushUndoSnapshot (trString (undoLabel), true);
    {
        const StateLock::Scoped sl (processor.stateLock);
        change (processor.formEdit.sections);
    }
    postRebuild();
}

// Runs the rebuild from the message loop, after the current handler has returned. If the view is
// gone by then, nothing happens.
void StructureView::postRebuild()
{
    // The clicked button belongs to a row the rebuild deletes.
    juce::MessageManager::callAsync (
        [safe = juce::WeakReference<StructureView> (this)]
        {
            if (safe != nullptr)
                safe->rebuildRows();
        });
}

// The edited form is applied before generation is asked for. The rebuild is merely queued, so
// onFormChanged still runs with the old rows in place and the table is renewed afterwards.
void StructureView::applyAndOrchestrate()
{
    applyEditedForm (processor);
    if (onGenerate)
        onGenerate();
    postRebuild();
    if (onFormChanged)
        onFormChanged();
}

// The button behind this is not part of a row, so the rows can be replaced at once, and
// onFormChanged runs when the table has already been rebuilt.
void StructureView::revertToTemplate()
{
    revertToTemplateForm (processor);
    resetEditedForm (processor);
    rebuildRows();
    if (onFormChanged)
        onFormChanged();
}

void StructureView::addSection()
{
    processor.pushUndoSnapshot (trString ("añadir sección"), true);
    {
        const StateLock::Scoped sl (processor.stateLock);
        Section s;
        s.name = ("S" + juce::String ((int) processor.formEdit.sections.size() + 1)).toStdString();
        s.bars = 8;
        s.keyOffset = 0;
        // In the row's boxes these values select base, tutti and auto: level 1, no solo part, and
        // zeros for tempo, metre and mode.
        s.level = 1;
        s.soloPart = -1;
        s.dynamics = 0;
        s.tempo = 0;
        s.meterNum = 0;
        s.meterDen = 0;
        s.modeChange = 0;
        processor.formEdit.sections.push_back (s);
    }
    rebuildRows();
    // Scrolls to the new row, which works because rebuildRows has already given the list its new
    // height. A list shorter than the viewport stays at 0.
    viewport.setViewPosition (0, std::max (lista.getHeight() - viewport.getHeight(), 0));
}

void StructureView::toggleHelp()
{
    helpShown = !helpShown;
    helpButton.setButtonText (trString (helpShown ? "Ocultar ayuda" : "Mostrar ayuda"));
    resized();
}

// Refills the key box of each row from the form, without changing the form. Item 1 is auto, item 2
// the piece's mode and item 3 the parallel mode, which is left out when parallelScale gives a
// negative value. Inside rebuildRows the updating flag is set already; the setter puts back the
// earlier value, so it stays set there.
void StructureView::updateKeyBoxes()
{
    const juce::ScopedValueSetter<bool> quiet (updating, true);
    const int t = pieceTonic();
    const int m = processor.melody.scale;
    const int p = parallelScale (m);
    const auto& form = processor.formEdit;
    const auto& used = processor.escalasObra;
    bool matches = used.size() == form.sections.size() && processor.formPlan.sections.size() == form.sections.size();
    for (size_t i = 0; matches && i < form.sections.size(); ++i)
        matches = processor.formPlan.sections[i].name == form.sections[i].name;
    const int contrasting = contrastingSectionIndex (form);
    for (auto& row : rows)
    {
        const int c = row->section;
        if (c < 0 || c >= (int) form.sections.size())
            continue;
        const auto& section = form.sections[(size_t) c];
        const int h = pitchClassOf (t + section.keyOffset);
        // Auto means the parallel mode, if there is one, for the contrasting section and the
        // piece's mode for the others.
        const int automatic = p >= 0 && c == contrasting ? p : m;
        auto& box = row->key;
        box.clear (juce::dontSendNotification);
        box.addItem (keyName (h, automatic) + " (auto)", 1);
        box.addItem (keyName (h, m), 2);
        if (p >= 0)
            box.addItem (keyName (h, p), 3);
        // Without a parallel mode the box has two items, so a stored modeChange of 2 asks for id 3
        // and is shown as id 2. The section itself keeps its value.
        const int selected = std::clamp (section.modeChange + 1, 1, box.getNumItems());
        box.setSelectedId (selected, juce::dontSendNotification);
        if (matches && c < (int) used.size())
        {
            // Name the mode the last piece really used.
            box.changeItemText (selected, keyName (h, used[(size_t) c]) + (selected == 1 ? " (auto)" : ""));
            // changeItemText alters the list entry but not the text on display; selecting the same
            // id again updates it.
            box.setSelectedId (selected, juce::dontSendNotification);
        }
    }
}

void StructureView::updateSummary()
{
    const auto& form = processor.formEdit;
    int bars = 0;
    for (const auto& s : form.sections)
        bars += s.bars;
    const int tempo = styleDefaultTempo (processor.style);
    // The duration is taken from the timeline of the form and not worked out from the bar count,
    // since sections can have a tempo and metre of their own.
    const double seconds = buildSectionTimeline (form, tempo, 4, 4, 480, 0, false).totalSeconds;
    const int minutes = (int) (seconds / 60.0);
    // Fractions are cut off, not rounded: 65.9 seconds give 1 and 5, shown as 1:05.
    const int rest = (int) (seconds - minutes * 60.0);
    juce::String text;
    text << (int) form.sections.size() << trString (" secciones · ") << bars << trString (" compases · ") << minutes
         << ":" << juce::String (rest).paddedLeft ('0', 2) << trString (" min a ") << tempo << " bpm · "
         << trString ("tonalidad de la obra:") << " " << keyName (pieceTonic(), processor.melody.scale);
    summaryLabel.setText (text, juce::dontSendNotification);
}
