/*
 * Fills and commits the per-part fields of the bounce view: a note for each technique or
 * percussion stroke, the bars where techniques start, and the playable range. selectPart picks the
 * part and rebuilds the rows from copies taken under the processor's stateLock. A field's handler
 * then writes its value back under that lock, with an undo snapshot taken first, and refreshes
 * what depends on it. Melodic parts keep their keys and spans in processor.bounce, while
 * percussion parts use a shared map that is copied, changed and stored whole. The updating flag
 * silences handlers during a fill.
 */
#include "editor/BounceView.h"

#include "model/libbase/PartCatalogue.h"
#include "model/PartNoteRange.h"
#include "model/PercussionMap.h"
#include "model/TechniqueKeys.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

#include <algorithm>

namespace
{
// Limits the rows on screen, not the spans stored: later ones in bar order stay in the project
// without a row.
constexpr int maxSpanRows = 20;
// Index of the part whose new spans start with technique 1 instead of 2, see addSpan.
constexpr int timpani = 8;

void styleRowField (juce::TextEditor& field)
{
    field.setFont (juce::Font (12.0f));
    field.setJustification (juce::Justification::centred);
    field.setSelectAllWhenFocused (true);
}

// Sorted by bar; spans on one bar keep their stored order.
void sortSpans (std::vector<TechniqueSpan>& spans)
{
    // Stability matters because a row knows its span by its place in this order. commitSpan and
    // removeSpan sort again and must arrive at the same order as rebuildSpanRows, even for two
    // spans on one bar.
    std::stable_sort (spans.begin(), spans.end(),
                      [] (const TechniqueSpan& a, const TechniqueSpan& b) { return a.bar < b.bar; });
}

// Every set note moved by delta, or false (nothing moved) when there is no
// set note or one would leave 0..127.
template <typename Notes> bool shiftSetNotes (Notes& notes, int delta)
{
    // The first loop only checks, so a refusal leaves the list as it was. With delta 12, { -1, 12,
    // 13 } becomes { -1, 24, 25 }, while { 12, 120 } is refused because 132 is above 127. Negative
    // entries are unset and stay so.
    bool any = false;
    for (const int note : notes)
        if (note >= 0)
        {
            any = true;
            if (note + delta < 0 || note + delta > 127)
                return false;
        }
    if (!any)
        return false;
    for (auto& note : notes)
        if (note >= 0)
            note += delta;
    return true;
}

// Posted: the rebuild deletes the row whose handler is running.
void rebuildSpansLater (BounceView& view)
{
    view.rebuildSpanRows();
    view.refreshExportSummary();
}

// A melodic part's stored list (its keys or its spans) handed to edit under
// the state lock; false, with nothing done, for a percussion part, a part
// not stored or an edit that returns false.
template <typename PerPart, typename Edit>
bool editMelodicPart (CantabelProcessor& processor, std::vector<PerPart>& perPart, int part, Edit&& edit)
{
    if (isPercussionPart (part))
        return false;
    const StateLock::Scoped lock (processor.stateLock);
    if (part >= (int) perPart.size())
        return false;
    // edit runs with the lock held, and its result tells the caller whether there is anything to
    // refresh.
    return edit (perPart[(size_t) part]);
}
} // namespace

int BounceView::currentPart() const
{
    // Bounded by the shorter of the two lists, so the index fits both: with sizes 12 and 8, a
    // selectedPart of 9 becomes 7. With an empty list it is 0, which callers still check against
    // the list they read.
    const StateLock::Scoped lock (processor.stateLock);
    const int n = (int) std::min (processor.bounce.bounceTechs.size(), processor.bounce.bounceSpans.size());
    return n == 0 ? 0 : std::clamp (selectedPart, 0, n - 1);
}

bool BounceView::showsPercussion() const
{
    return isPercussionPart (currentPart());
}

void BounceView::selectPart()
{
    if (updating)
        return;
    // Box ids start at 1. No selection gives 0 - 1 = -1, which the clamp turns into the first
    // part.
    selectedPart = std::clamp (partBox.getSelectedId() - 1, 0, partCount - 1);
    {
        // A window setting, but still a project member: written under the lock.
        const StateLock::Scoped lock (processor.stateLock);
        processor.parteBounce = selectedPart;
    }
    // The lock is released by now; the rebuilds take it themselves for as long as they copy data.
    rebuildTechniqueRows();
    refreshRangeEditors();
    rebuildSpanRows();
    refreshPercussionNotice();
    resized();
    refreshExportSummary();
}

void BounceView::rebuildTechniqueRows()
{
    ++techniqueRebuildCount;
    const int part = currentPart();
    const bool percussion = isPercussionPart (part);
    std::vector<std::pair<std::string, int>> entries;
    {
        // Names and notes are copied out first, so that no component is created or deleted while
        // the lock is held.
        const StateLock::Scoped lock (processor.stateLock);
        if (percussion)
        {
            const auto& notes = processor.percussionMap.notes[(size_t) (part - firstPercussionPart)];
            for (int i = 0; i < percussionTechniqueCount; ++i)
                entries.emplace_back (percussionTechniqueName (i), notes[(size_t) i]);
        }
        else if (part < (int) processor.bounce.bounceTechs.size())
            for (const auto& key : processor.bounce.bounceTechs[(size_t) part])
                entries.emplace_back (key.name, key.note);
    }

    // Collected before the rows are cleared, since the focused field can no longer be found once
    // its row is deleted.
    std::vector<juce::Component*> old;
    for (auto& row : techniqueRows)
        old.push_back (&row->note);
    const int refocus = focusedRowField (old);
    // Set before the clear: a focus change while rows are replaced may call commitTechniqueNote,
    // which returns at once while this holds.
    const juce::ScopedValueSetter<bool> quiet (updating, true);
    techniqueRows.clear();
    const auto tip = trString (percussion ? "Nota de este golpe en tu librería, como en Cubase (C3 = 60): C1, F#1, "
                                            "Db2... Es la que lleva el MIDI exportado. Vacío = tu librería no tiene "
                                            "este golpe: suena en la nota del directo"
                                          : "Tecla que activa esta técnica en tu librería, como en Cubase (C3 = 60): "
                                            "C-2, C#-1, C1... Vacío = sin keyswitch");
    for (const auto& [name, note] : entries)
    {
        auto row = std::make_unique<TechniqueRow>();
        row->name.setText (trString (name), false);
        row->name.setFont (juce::Font (12.0f));
        row->name.setReadOnly (true);
        row->name.setWantsKeyboardFocus (false);
        row->name.setMouseClickGrabsKeyboardFocus (false);
        row->name.setCaretVisible (false);
        styleRowField (row->note);
        row->note.setText (noteNameText (note), false);
        row->note.setTooltip (tip);
        // The row's place equals the place of its note in the key list or percussion map, because
        // entries were copied in order with none skipped. commitTechniqueNote relies on this.
        const int index = (int) techniqueRows.size();
        row->note.onReturnKey = row->note.onFocusLost = [this, index] { commitTechniqueNote (index); };
        techniqueHolder.addAndMakeVisible (row->name);
        techniqueHolder.addAndMakeVisible (row->note);
        row->note.setComponentID ("techniqueKey");
        // Added without being made visible, so technique rows show no remove button.
        techniqueHolder.addChildComponent (row->remove);
        techniqueRows.push_back (std::move (row));
    }
    techniquesGroup.setText (trString (percussion ? "Golpes y su nota" : "Técnicas y sus teclas"));
    // setDefaultKeyswitches does nothing for a percussion part, so its button is disabled there.
    defaultKeysButton.setEnabled (!percussion);
    resized();
    // Rebuilt rows take the focus back where it was, by Tab index.
    if (refocus >= 0)
        focusField (refocus);
}

void BounceView::commitTechniqueNote (int index)
{
    if (updating || index < 0 || index >= (int) techniqueRows.size())
        return;
    auto& field = techniqueRows[(size_t) index]->note;
    const int part = currentPart();
    if (!isPercussionPart (part))
    {
        if (editMelodicPart (processor, processor.bounce.bounceTechs, part,
                             [this, index, &field] (std::vector<TechniqueKey>& keys)
                             {
                                 // The stored list may have become shorter since the rows were
                                 // built; such a row changes nothing.
                                 if (index >= (int) keys.size())
                                     return false;
                                 // A text that is no note clears the keyswitch.
                                 const int note = parseNoteText (field.getText());
                                 const juce::ScopedValueSetter<bool> quiet (updating, true);
                                 field.setText (noteNameText (note), false);
                                 auto& stored = keys[(size_t) index].note;
                                 // Return commits and the later loss of focus commits again. The
                                 // second time the note is equal, so no further undo step is made.
                                 if (note == stored)
                                     return false;
                                 processor.pushUndoSnapshot (trString ("keyswitch"), true);
                                 stored = note;
                                 return true;
                             }))
            refreshExportSummary();
        return;
    }

    if (index >= percussionTechniqueCount)
        return;
    // A copy of the map: stored refers into it, and the processor sees nothing until
    // setPercussionMap hands the whole map back.
    auto map = processor.copyPercussionMap();
    auto& stored = map.notes[(size_t) (part - firstPercussionPart)][(size_t) index];
    // A stroke keeps its note when the text is none; emptied, it is unset.
    const auto text = field.getText().trim();
    // Three outcomes: an empty field gives -1, a readable note gives its number, and any other
    // text falls back to the stored note, which the field then shows again.
    int note = -1;
    if (text.isNotEmpty())
    {
        note = parseNoteText (text);
        if (note < 0)
            note = stored;
    }
    {
        const juce::ScopedValueSetter<bool> quiet (updating, true);
        field.setText (noteNameText (note), false);
    }
    if (note == stored)
        return;
    {
        const StateLock::Scoped lock (processor.stateLock);
        processor.pushUndoSnapshot (trString ("nota de percusión"), true);
        stored = note;
        processor.setPercussionMap (map);
    }
    // The rebuild deletes the row whose handler is running.
    post (
        [] (BounceView& view)
        {
            view.rebuildTechniqueRows();
            view.refreshPercussionNotice();
            view.refreshExportSummary();
        });
}

void BounceView::setDefaultKeyswitches()
{
    if (!editMelodicPart (processor, processor.bounce.bounceTechs, currentPart(),
                          [this] (std::vector<TechniqueKey>& keys)
                          {
                              processor.pushUndoSnapshot (trString ("mapa de keyswitches"), true);
                              // Numbers the keys upwards in list order: 12, 13, 14 and so on,
                              // replacing cleared ones too. The 116th key reaches 127 and any
                              // after it share that note.
                              int note = 12;
                              for (auto& key : keys)
                                  key.note = std::min (note++, 127);
                              return true;
                          }))
        return;
    rebuildTechniqueRows();
    refreshExportSummary();
}

void BounceView::transposeKeys (int delta)
{
    const int part = currentPart();
    if (!isPercussionPart (part))
    {
        if (editMelodicPart (processor, processor.bounce.bounceTechs, part,
                             [this, delta] (std::vector<TechniqueKey>& keys)
                             {
                                 // shiftSetNotes works on plain numbers, so the notes are taken
                                 // out, moved and put back by position. A refused shift returns
                                 // before the undo snapshot.
                                 std::vector<int> notes;
                                 for (const auto& key : keys)
                                     notes.push_back (key.note);
                                 if (!shiftSetNotes (notes, delta))
                                     return false;
                                 processor.pushUndoSnapshot (trString ("transportar keyswitches"), true);
                                 for (size_t i = 0; i < keys.size(); ++i)
                                     keys[i].note = notes[i];
                                 return true;
                             }))
        {
            rebuildTechniqueRows();
            refreshExportSummary();
        }
        return;
    }
    // The shift is tried on a copy, so when one stroke would leave the MIDI range the processor's
    // map is untouched and no undo step is made.
    auto map = processor.copyPercussionMap();
    if (!shiftSetNotes (map.notes[(size_t) (part - firstPercussionPart)], delta))
        return;
    {
        const StateLock::Scoped lock (processor.stateLock);
        processor.pushUndoSnapshot (trString ("transportar notas de percusión"), true);
        processor.setPercussionMap (map);
    }
    refreshPercussionNotice();
    rebuildTechniqueRows();
    refreshExportSummary();
}

void BounceView::rebuildSpanRows()
{
    ++spanRebuildCount;
    const int part = currentPart();
    std::vector<TechniqueKey> keys;
    std::vector<TechniqueSpan> spans;
    {
        // A percussion part leaves spans empty and so gets no rows. The keys are needed as well,
        // since they fill each row's technique box.
        const StateLock::Scoped lock (processor.stateLock);
        const auto& b = processor.bounce;
        if (part < (int) b.bounceTechs.size())
            keys = b.bounceTechs[(size_t) part];
        if (!isPercussionPart (part) && part < (int) b.bounceSpans.size())
            spans = b.bounceSpans[(size_t) part];
    }

    std::vector<juce::Component*> old;
    for (auto& row : spanRows)
        old.push_back (&row->bar);
    const int refocus = focusedRowField (old);
    const juce::ScopedValueSetter<bool> quiet (updating, true);
    spanRows.clear();
    // Sorts the local copy; the stored list keeps its order until commitSpan sorts it.
    sortSpans (spans);
    for (size_t i = 0; i < spans.size() && i < (size_t) maxSpanRows; ++i)
    {
        auto row = std::make_unique<SpanRow>();
        styleRowField (row->bar);
        // Bars are stored from 0 and shown from 1: a stored 4 reads "5". commitSpan takes the 1
        // off again.
        row->bar.setText (juce::String (spans[i].bar + 1), false);
        row->bar.setTooltip (trString ("Compás de la obra desde el que empieza esta técnica"));
        // The item id is the key's position plus one, and that is also what a span stores as its
        // technique. Moving keys in the list would change what existing spans refer to.
        for (size_t k = 0; k < keys.size(); ++k)
            row->technique.addItem (trString (keys[k].name), (int) k + 1);
        row->technique.setSelectedId (spans[i].technique, juce::dontSendNotification);
        row->technique.setTooltip (trString ("La técnica que suena desde ese compás"));
        const int index = (int) i;
        row->bar.onReturnKey = row->bar.onFocusLost = [this, index] { commitSpan (index); };
        // Either control commits the whole row, bar and technique together.
        row->technique.onChange = [this, index] { commitSpan (index); };
        row->remove.onClick = [this, index] { removeSpan (index); };
        for (juce::Component* c :
             { (juce::Component*) &row->bar, (juce::Component*) &row->technique, (juce::Component*) &row->remove })
            spanHolder.addAndMakeVisible (c);
        spanRows.push_back (std::move (row));
    }
    spansGroup.setText (trString (isPercussionPart (part) ? "Mapa de percusión" : "Dónde se usa, por compás"));
    resized();
    if (refocus >= 0)
        focusField (refocus);
}

void BounceView::addSpan()
{
    const int part = currentPart();
    if (!editMelodicPart (processor, processor.bounce.bounceSpans, part,
                          [this, part] (std::vector<TechniqueSpan>& spans)
                          {
                              processor.pushUndoSnapshot (trString ("añadir tramo"), true);
                              // Four bars after the last span in stored order: if that one is at
                              // bar 7, shown as 8, the new one goes to 11, shown as 12. The first
                              // span of a part starts at bar 0.
                              const int bar = spans.empty() ? 0 : spans.back().bar + 4;
                              spans.push_back ({ bar, part == timpani ? 1 : 2 });
                              return true;
                          }))
        return;
    rebuildSpanRows();
    refreshExportSummary();
}

void BounceView::commitSpan (int index)
{
    // Filling the fields must not commit them, and a handler may hold an index that no longer has
    // a row.
    if (updating || index < 0 || index >= (int) spanRows.size())
        return;
    if (!editMelodicPart (processor, processor.bounce.bounceSpans, currentPart(),
                          [this, index] (std::vector<TechniqueSpan>& spans)
                          {
                              // The stored list itself is sorted here, because index counts rows
                              // in bar order. A new bar number can put it out of order again,
                              // which the rebuild evens out for display.
                              sortSpans (spans);
                              if (index < (int) spans.size())
                              {
                                  processor.pushUndoSnapshot (trString ("tramo de técnica"), true);
                                  const auto& row = *spanRows[(size_t) index];
                                  // "5" is stored as 4; "1", an empty field or plain letters give
                                  // 0. Reading 64 bits and clamping before the cast keeps a very
                                  // long number from overflowing: 2000000 becomes 1000000 and is
                                  // stored as 999999.
                                  const int n = (int) std::clamp<juce::int64> (
                                      row.bar.getText().trim().getLargeIntValue(), 0, 1000000);
                                  spans[(size_t) index].bar = n >= 2 ? n - 1 : 0;
                                  spans[(size_t) index].technique = std::max (0, row.technique.getSelectedId());
                              }
                              // The rows show the sorted order even when nothing changed.
                              return true;
                          }))
        return;
    post (rebuildSpansLater);
}

void BounceView::removeSpan (int index)
{
    if (!editMelodicPart (processor, processor.bounce.bounceSpans, currentPart(),
                          [this, index] (std::vector<TechniqueSpan>& spans)
                          {
                              // The index is resolved in a sorted copy and the span is then looked
                              // up by equality in the stored list, which keeps its order. Among
                              // equal spans the first stored one goes.
                              auto sorted = spans;
                              sortSpans (sorted);
                              if (index < 0 || index >= (int) sorted.size())
                                  return false;
                              const auto it = std::find (spans.begin(), spans.end(), sorted[(size_t) index]);
                              if (it == spans.end())
                                  return false;
                              // Taken once the span is found, so a stale index adds no undo step.
                              processor.pushUndoSnapshot (trString ("quitar tramo"), true);
                              spans.erase (it);
                              return true;
                          }))
        return;
    post (rebuildSpansLater);
}

void BounceView::refreshPercussionNotice()
{
    const int part = currentPart();
    juce::String text;
    if (isPercussionPart (part))
    {
        // The map counts percussion instruments from 0, while part counts from the first melodic
        // part.
        const int instrument = part - firstPercussionPart;
        const auto notes = processor.copyPercussionMap().notes[(size_t) instrument];
        const auto stroke = [] (int i) { return trString (percussionTechniqueName (i)); };
        // j starts after i, so a pair is reported once; three strokes on one note give three
        // lines. Unset notes are skipped, as they would otherwise all match each other.
        for (int i = 0; i < percussionTechniqueCount; ++i)
            for (int j = i + 1; j < percussionTechniqueCount; ++j)
                if (notes[(size_t) i] >= 0 && notes[(size_t) i] == notes[(size_t) j])
                    text << trString ("«") << stroke (i) << trString ("» y «") << stroke (j)
                         << trString ("» están en la misma nota (") << noteNameText (notes[(size_t) i])
                         << trString ("): en la librería sonarán igual.\n");
        if (std::any_of (notes.begin(), notes.end(), [] (int n) { return n < 0; }))
        {
            // Stroke 0 stands in for strokes without a note. If it is unset too, the text names
            // its note from the default map.
            const int direct = notes[0] >= 0 ? notes[0] : defaultPercussionMap().notes[(size_t) instrument][0];
            text << trString ("Los golpes sin nota se tocan en la nota del golpe directo (") << noteNameText (direct)
                 << ").\n";
        }
        text << trString ("Estas notas son las de tu librería y van en el MIDI exportado. Dentro del plugin, la "
                          "percusión suena con Sonatina, cada golpe en su sonido.\n")
             << trString ("El redoble es una sola nota larga: su duración es la del redoble.\n");
    }
    // Outside the percussion branch, so these two messages appear for melodic parts as well.
    bool unreadable = false;
    int repairs = 0;
    {
        const StateLock::Scoped lock (processor.stateLock);
        unreadable = processor.percussionMapUnreadable;
        repairs = processor.percussionRepairs;
    }
    if (unreadable)
        text << trString ("El mapa guardado en el proyecto no se pudo leer: se está usando el de por defecto.\n");
    if (repairs > 0)
        text << trString ("Se ha tenido que corregir el mapa ") << repairs
             << trString (" vez/veces por una nota fuera del rango MIDI.\n");
    percussionNotice.setText (text, juce::dontSendNotification);
}

// --- the range fields

void BounceView::refreshRangeEditors()
{
    const int part = currentPart();
    // -1 marks an end of the range that is not set. It also stands when the part has no stored
    // entry.
    std::pair<int32_t, int32_t> stored{ -1, -1 };
    {
        const StateLock::Scoped lock (processor.stateLock);
        if (part < (int) processor.bounce.rangos.size())
            stored = processor.bounce.rangos[(size_t) part];
    }
    // Passing an unset pair yields the range that applies when nothing is stored; its ends serve
    // as grey placeholders in the empty fields.
    const auto templateRange = partNoteRange (part, { -1, -1 });
    const juce::ScopedValueSetter<bool> quiet (updating, true);
    lowField.setText (noteNameText (stored.first), false);
    highField.setText (noteNameText (stored.second), false);
    lowField.setTextToShowWhenEmpty (noteNameText (templateRange.first), juce::Colour (0xFF808080));
    highField.setTextToShowWhenEmpty (noteNameText (templateRange.second), juce::Colour (0xFF808080));
    const bool editable = !isPercussionPart (part);
    for (juce::Component* c :
         { (juce::Component*) &lowField, (juce::Component*) &highField, (juce::Component*) &rangeLabel })
        c->setEnabled (editable);
    // Repainted so that a new placeholder shows even when the field's own text did not change.
    lowField.repaint();
    highField.repaint();
}

void BounceView::commitRangeEdit (bool upper)
{
    const int part = currentPart();
    if (updating || isPercussionPart (part))
        return;
    auto& field = upper ? highField : lowField;
    const auto text = field.getText().trim();
    // An empty field means "no limit of its own" and stores -1. Text that is not a note also
    // parses below 0, so the next test looks at the text too before refusing it.
    const int value = text.isEmpty() ? -1 : parseNoteText (text);
    if (text.isNotEmpty() && value < 0)
    {
        setStatus (trString ("«") + text + trString ("» no es una nota: escríbela como en Cubase (C1, F#3, Bb-1)."));
        refreshRangeEditors();
        return;
    }
    bool stored = false;
    std::pair<int32_t, int32_t> effective;
    {
        const StateLock::Scoped lock (processor.stateLock);
        auto& ranges = processor.bounce.rangos;
        // Grows the list on first use, with the new entries unset, so that parts not edited keep
        // their template range.
        if (part >= (int) ranges.size())
            ranges.resize ((size_t) std::max (partCount, part + 1), { -1, -1 });
        // Only one end is replaced, in a copy. The stored pair stays valid if the check below
        // refuses the result.
        auto candidate = ranges[(size_t) part];
        (upper ? candidate.second : candidate.first) = value;
        // Checked after partNoteRange has resolved the pair, because an end left at -1 cannot be
        // compared directly. A lower end of 70 against an upper end of 60 is refused.
        effective = partNoteRange (part, candidate);
        if (effective.second < effective.first)
        {
            setStatus (trString ("El rango va al revés: «desde» tiene que ser más grave que «hasta»."));
        }
        else if (candidate != ranges[(size_t) part])
        {
            processor.pushUndoSnapshot (trString ("rango de notas"), true);
            ranges[(size_t) part] = candidate;
            stored = true;
        }
    }
    // The distance is counted in semitones: 48 to 60 is 12 and gets the normal message, 48 to 59
    // is 11 and gets the warning. A narrow range is stored all the same.
    if (stored)
        setStatus (trString (effective.second - effective.first > 11
                                 ? "El rango se aplica en la próxima generación y en el MIDI de calibración."
                                 : "Ojo: el rango es más estrecho que una octava, y lo que no quepa no sonará."));
    // Runs on every outcome: an accepted note is rewritten in its standard spelling and a refused
    // one gives way to the stored value.
    refreshRangeEditors();
    if (stored)
        refreshExportSummary();
}
