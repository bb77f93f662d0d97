/*
 * Draws a piano roll and turns mouse, wheel and key input into note edits, seeks, zooming and file
 * drags. Drawing and hit testing share geometry() and the visible window, which is scrollTicks and
 * spanTicks() across and lowNote to highNote upwards. In editing mode the notes stay with the
 * owner and are fetched through an accessor whenever needed. Changes call beforeEdit, pass through
 * edit() and end in notesChanged(). One press is interpreted across mouseDown, mouseDrag and
 * mouseUp by flags that mouseDown sets and mouseUp clears.
 */
#include "editor/MidiRoll.h"

#include "editor/FullDragButton.h"
#include "model/libbase/Texts.h"

#include <algorithm>
#include <cmath>

namespace
{
// In ticks: the spacing of grid lines, the snap for new notes and the shortest length an edit
// gives. It does not follow ticksPerBeat.
constexpr int gridStep = 120;
// Pitch limits for notes created or moved here; the view itself can show 0 to 127.
constexpr int lowestWritten = 24;
constexpr int highestWritten = 96;
// The notch the wheel rules are written for.
constexpr float wheelNotch = 0.234375f;

// X11 reports 50/256 per notch; scaled once so that a notch is one notch.
float notchScaled (float delta)
{
#if JUCE_LINUX || JUCE_BSD
    // One notch arrives as 50/256, about 0.195, and leaves as 0.234375.
    return delta * 256.0f * wheelNotch / 50.0f;
#else
    return delta;
#endif
}

bool isBlackKey (int pitch)
{
    // The second modulo keeps negative pitches in 0 to 11: -1 gives -1, then 11.
    const int pc = ((pitch % 12) + 12) % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}
} // namespace

MidiRoll::MidiRoll()
{
    setWantsKeyboardFocus (true);
    playButton.setButtonText (trString ("Tocar"));
    pauseButton.setButtonText (trString ("Pausa"));
    stopButton.setButtonText (trString ("Parar"));
    // The toggle state shows whether the transport runs, so a click must not flip it by itself.
    playButton.setClickingTogglesState (false);
    playButton.onClick = [this]
    {
        if (onPlay)
            onPlay();
        // Lights the button at once; followTransport later sets it to what the transport reports.
        playButton.setToggleState (true, juce::dontSendNotification);
    };
    pauseButton.onClick = [this]
    {
        if (onPause)
            onPause();
    };
    stopButton.onClick = [this]
    {
        if (onStop)
            onStop();
    };
    for (auto* b : { &playButton, &pauseButton, &stopButton })
        addAndMakeVisible (b);
    playButton.setComponentID ("rollPlay");
    stopButton.setComponentID ("rollStop");
}

MidiRoll::~MidiRoll() = default;

juce::String MidiRoll::keyLabel (int pitch)
{
    // Pitch 60 gives C4 and 24 gives C1; pitches other than C give an empty label.
    return ((pitch % 12) + 12) % 12 == 0 ? "C" + juce::String (pitch / 12 - 1) : juce::String();
}

// Read-only mode: the roll keeps its own copy of the notes, so the caller's list may change or go
// afterwards.
void MidiRoll::showNotes (const NoteList& notes, int tpb, int bpb)
{
    editable = false;
    editedNotes = nullptr;
    shownNotes = notes;
    // Both values are kept at 1 or more because bar and beat lengths built from them are used as
    // divisors and loop steps.
    ticksPerBeat = std::max (1, tpb);
    beatsPerBar = std::max (1, bpb);
    // The old index means nothing in the new list. The range is fitted after the list is set
    // because it reads shownList().
    selectedNote = -1;
    fitRangeToNotes();
    repaint();
}

// Editing mode: the accessor is kept instead of a copy, so edits reach the owner's list and the
// owner's changes show at the next paint.
void MidiRoll::editNotes (ListAccessor list, int tpb, int bpb)
{
    editable = true;
    editedNotes = std::move (list);
    shownNotes.clear();
    ticksPerBeat = std::max (1, tpb);
    beatsPerBar = std::max (1, bpb);
    selectedNote = -1;
    fitRangeToNotes();
    repaint();
}

// Updates the state without repainting and tells the caller whether something changed. A negative
// position means not playing, and the marker then shows cursorTick.
bool MidiRoll::followTransport (bool active, int position)
{
    bool changed = false;
    if (playButton.getToggleState() != active)
    {
        playButton.setToggleState (active, juce::dontSendNotification);
        changed = true;
    }
    if (position != playPosition)
    {
        playPosition = position;
        changed = true;
    }
    return changed;
}

// Asks the accessor again on each call, and may give null, so callers test the result and should
// not keep it across an edit.
NoteList* MidiRoll::ownersList() const
{
    return editable && editedNotes ? editedNotes() : nullptr;
}

// In editing mode with no owner's list this is shownNotes, which editNotes has emptied.
const NoteList& MidiRoll::shownList() const
{
    if (const auto* list = ownersList())
        return *list;
    return shownNotes;
}

bool MidiRoll::hasSelection() const
{
    // The owner may shorten the list behind the roll, so the index is checked against the present
    // size.
    return selectedNote >= 0 && selectedNote < (int) shownList().size();
}

void MidiRoll::fitRangeToNotes()
{
    const auto& list = shownList();
    if (list.empty())
        return;
    const auto [lo, hi] =
        std::minmax_element (list.begin(), list.end(), [] (const Note& a, const Note& b) { return a.pitch < b.pitch; });
    // The view stays put when it already holds the lowest and highest notes.
    if (lo->pitch >= lowNote && hi->pitch <= highNote)
        return;
    const int range = highNote - lowNote;
    // Recentres without changing the zoom: a view of 48 to 84 with notes from 30 to 50 moves to 22
    // to 58. Notes spread wider than the range stay partly outside.
    lowNote = juce::jlimit (0, 127 - range, (lo->pitch + hi->pitch) / 2 - range / 2);
    highNote = lowNote + range;
}

int MidiRoll::totalTicks() const
{
    // At least four bars, so a short or empty piece still has a grid: 4 beats of 480 ticks give
    // 7680. The sums use 64 bits because start plus length may exceed an int.
    int64_t total = (int64_t) 4 * beatsPerBar * ticksPerBeat;
    for (const auto& n : shownList())
        total = std::max (total, (int64_t) n.start + n.length);
    return (int) std::clamp<int64_t> (total, 1, std::numeric_limits<int>::max());
}

int MidiRoll::spanTicks() const
{
    // Zero visibleTicks means that the whole piece is shown, however long it becomes. totalTicks()
    // walks the notes, so painting takes the span once and passes it on.
    return visibleTicks > 0 ? visibleTicks : totalTicks();
}

// The minimums keep sizes from going negative in a very small component. The grid starts at 44,
// which is the 26 of the header plus the 18 of the ruler.
MidiRoll::Geometry MidiRoll::geometry() const
{
    Geometry g{};
    g.w = (float) getWidth();
    g.h = (float) getHeight();
    g.kw = std::min (g.w, 52.0f);
    g.headerH = std::min (g.h, 26.0f);
    g.rulerTop = g.headerH;
    g.rulerH = std::min (g.h - g.headerH, 18.0f);
    g.gridLeft = g.kw;
    g.gridWidth = g.w - g.kw;
    g.gridTop = std::min (g.h, 44.0f);
    g.gridHeight = g.h - g.gridTop;
    // Both end pitches have a row, hence the + 1: a range of 36 in 370 pixels gives 37 rows of 10.
    g.rh = g.gridHeight / (float) (std::max (highNote - lowNote, 1) + 1);
    return g;
}

float MidiRoll::xOfTick (const Geometry& g, double tick, int span) const
{
    // Computed in double, since large tick values would lose precision in float.
    return g.gridLeft + (float) ((tick - scrollTicks) * g.gridWidth / span);
}

// Snaps down to the grid step and stops at zero. With 7680 ticks over 768 pixels and no scroll, 37
// pixels into the grid is about tick 370, which becomes 360.
int MidiRoll::tickAtX (float x) const
{
    const auto g = geometry();
    const int t = (int) ((x - g.gridLeft) / std::max (g.gridWidth, 1.0f) * (float) spanTicks()) + scrollTicks;
    const int snapped = t / gridStep * gridStep;
    return snapped > 0 ? snapped : 0;
}

void MidiRoll::seekToX (float x)
{
    const auto g = geometry();
    const int t = juce::jlimit (
        0, totalTicks(), (int) ((x - g.gridLeft) / std::max (g.gridWidth, 1.0f) * (float) spanTicks()) + scrollTicks);
    const int b = std::max (ticksPerBeat, 1);
    // Rounds to the nearest beat, unlike tickAtX, which rounds down to the grid step: with 480
    // ticks per beat, 730 becomes 960.
    cursorTick = std::max (0, (int) std::round ((double) t / b) * b);
    if (onSeek)
        onSeek (cursorTick);
    repaint();
}

juce::Rectangle<float> MidiRoll::noteBounds (const Note& note) const
{
    const auto g = geometry();
    const int span = spanTicks();
    const float left = xOfTick (g, note.start, span);
    // The least width and height keep short notes and thin rows visible and clickable. paintNotes
    // repeats these formulas, so change both together or clicks will miss what is drawn.
    const float width = std::max ((float) ((double) note.length * g.gridWidth / span), 3.0f);
    const float height = std::max (g.rh - 1.0f, 4.0f);
    const float top = g.gridTop + ((float) (highNote - note.pitch) + 0.5f) * g.rh - height / 2.0f;
    return { left, top, width, height };
}

int MidiRoll::noteAt (float x, float y) const
{
    const auto& list = shownList();
    // Goes backwards because later notes are painted over earlier ones, so the one on top is
    // found.
    for (int i = (int) list.size() - 1; i >= 0; --i)
    {
        const auto b = noteBounds (list[(size_t) i]);
        // Two extra pixels on each side make small notes easier to hit.
        const float left = b.getX() - 2.0f, top = b.getY() - 2.0f;
        if (x >= left && x < left + std::max (b.getWidth() + 4.0f, 0.0f) && y >= top &&
            y < top + std::max (b.getHeight() + 4.0f, 0.0f))
            return i;
    }
    return -1;
}

bool MidiRoll::isOnNoteEnd (float x, float y) const
{
    const int i = noteAt (x, y);
    if (i < 0)
        return false;
    const auto b = noteBounds (shownList()[(size_t) i]);
    // noteAt reaches two pixels past the note, so an end at x 200 is caught from 195 to just under
    // 202. A note drawn 3 pixels wide is all end.
    return std::abs (x - b.getRight()) <= 5.0f;
}

void MidiRoll::edit (const std::function<void (NoteList&)>& change)
{
    if (ownersList() == nullptr)
        return;
    // Fetches the list again, so the pointer is the one current when applyEdit runs it. It holds
    // change by reference, so applyEdit must call it before returning and must not store it.
    const auto run = [this, &change]
    {
        if (auto* list = ownersList())
            change (*list);
    };
    if (applyEdit)
        applyEdit (run);
    else
        run();
}

void MidiRoll::changeNote (int index, const std::function<void (Note&)>& change)
{
    if (beforeEdit)
        beforeEdit();
    // Copied out during the edit so that the list is not read afterwards. It stays -1 when the
    // index no longer fits, and then nothing is previewed.
    int pitch = -1;
    edit (
        [&] (NoteList& list)
        {
            if (index < 0 || index >= (int) list.size())
                return;
            change (list[(size_t) index]);
            pitch = list[(size_t) index].pitch;
        });
    if (pitch >= 0 && onNotePreview)
        onNotePreview (pitch);
    notesChanged();
}

void MidiRoll::notesChanged()
{
    // With a handler set, repainting is left to the owner.
    if (onNotesChanged)
        onNotesChanged();
    else
        repaint();
}

void MidiRoll::resized()
{
    const int w = getWidth(), h = getHeight();
    const int bh = std::min (h, 20);
    const int by = std::min (std::max (h - bh, 0), 3);
    // Below 90 pixels the three buttons are hidden and keep their old bounds.
    const bool shown = w >= 90;
    for (auto* b : { &playButton, &pauseButton, &stopButton })
        b->setVisible (shown);
    if (!shown)
        return;
    // A width of 308 gives columns of 100 at 4, 104 and 204; the last button takes what remains,
    // 102, and ends at 306.
    const int c = (w - 8) / 3;
    playButton.setBounds (4, by, c, bh);
    pauseButton.setBounds (4 + c, by, c, bh);
    stopButton.setBounds (4 + 2 * c, by, std::max (30, w - 2 * c - 6), bh);
}

void MidiRoll::paint (juce::Graphics& g)
{
    const auto geo = geometry();
    const int span = spanTicks();

    g.fillAll (juce::Colour (0xD9000000));
    // Goes before the grid lines and notes because it also tints rows across the grid, which must
    // lie beneath them.
    paintKeyStrip (g, geo);
    const auto bars = shownBarStarts();
    paintGridLines (g, geo, span, bars);
    paintRuler (g, geo, span, bars);
    paintRulerMarker (g, geo, span);

    const auto grid = juce::Rectangle<float> (geo.gridLeft, geo.gridTop, geo.gridWidth, geo.gridHeight);
    const auto& list = shownList();
    if (list.empty())
    {
        g.setColour (juce::Colour (0xFF808080));
        g.drawText (trString (editable ? "Clic para anadir notas base" : "Pulsa Generar para ver la pista"), grid,
                    juce::Justification::centred, true);
        return;
    }
    paintNotes (g, geo, span, list);
    paintHintAndPlayLine (g, geo, span);
}

void MidiRoll::paintKeyStrip (juce::Graphics& g, const Geometry& geo) const
{
    const int low = lowNote, high = highNote;
    for (int p = high; p >= low; --p)
    {
        // The highest pitch is at the top, so rows count down from it.
        const float top = geo.gridTop + (float) (high - p) * geo.rh;
        if (isBlackKey (p))
        {
            g.setColour (juce::Colour (0xFF3C3C3C));
            g.fillRect (juce::Rectangle<float> (0.35f * geo.kw, top, geo.kw - 0.35f * geo.kw, geo.rh));
        }
        else
        {
            g.setColour (juce::Colour (0xFFD3D3D3));
            g.fillRect (juce::Rectangle<float> (0.0f, top, geo.kw, geo.rh));
        }
        g.setColour (juce::Colour (0x80000000));
        g.drawRect (juce::Rectangle<float> (0.0f, top, geo.kw, geo.rh), 0.5f);
        const auto label = keyLabel (p);
        if (label.isEmpty())
            continue;
        const float fh = juce::jlimit (9.0f, 13.0f, geo.rh - 1.0f);
        // True for rows lower than 15 pixels, where the text would touch its neighbours; a pale
        // plate behind it keeps it readable.
        if (fh + 2.0f > geo.rh)
        {
            g.setColour (juce::Colour (0xE0FFFFFF));
            const float pillH = fh + 4.0f;
            g.fillRoundedRectangle (3.0f, top + geo.rh / 2.0f - pillH / 2.0f, std::min (fh * 2.8f, geo.kw - 6.0f),
                                    pillH, 2.0f);
        }
        g.setColour (juce::Colours::black);
        g.setFont (juce::Font (fh));
        g.drawText (label, juce::Rectangle<float> (4.0f, top, geo.kw - 4.0f, geo.rh), juce::Justification::centredLeft,
                    true);
        // Reached for C rows alone, since the others left the loop at the empty label: a faint
        // band marks the octaves across the grid.
        g.setColour (juce::Colour (0x0DFFFFFF));
        g.fillRect (juce::Rectangle<float> (geo.gridLeft, top, geo.gridWidth, geo.rh));
    }
}

// The owner's bar map, else regular bars.
std::vector<int32_t> MidiRoll::shownBarStarts() const
{
    const int total = totalTicks();

    // Works on a copy so that the owner's map keeps its order. The result must be sorted: the grid
    // lines use a binary search and the ruler numbers bars by position.
    std::vector<int32_t> bars = barStarts;
    // The loop below counts in 64 bits because a step past a total near the int limit would
    // overflow.
    const int barLength = std::max (beatsPerBar * ticksPerBeat, 1);
    if (bars.empty())
        for (int64_t t = 0; t <= total; t += barLength)
            bars.push_back ((int32_t) t);
    else if (!std::is_sorted (bars.begin(), bars.end()))
        std::sort (bars.begin(), bars.end());
    return bars;
}

// Where several lines fall on one pixel column only the strongest is drawn:
// a long piece zoomed out has a few lines to every pixel.
void MidiRoll::paintGridLines (juce::Graphics& g, const Geometry& geo, int span, const std::vector<int32_t>& bars) const
{
    const float gridBottom = geo.gridTop + geo.gridHeight;
    const int64_t lastTick = (int64_t) scrollTicks + span;
    const juce::Colour lineColours[] = { juce::Colour (0x59555555), juce::Colour (0x80808080),
                                         juce::Colour (0x8CFFFFFF) };
    // The line waiting to be drawn. It is held back until the column changes, so that a stronger
    // line on the same pixel can take its place.
    int pendingX = std::numeric_limits<int>::min(), pendingKind = -1;
    const auto flushLine = [&]
    {
        if (pendingKind < 0)
            return;
        g.setColour (lineColours[pendingKind]);
        g.drawVerticalLine (pendingX, geo.gridTop, gridBottom);
    };
    // Starts at the grid line at or before the left edge: a scroll of 500 starts at 480.
    for (int64_t t = (int64_t) (scrollTicks / gridStep) * gridStep; t <= lastTick; t += gridStep)
    {
        if (t < 0)
            continue;
        // A higher kind is a stronger line: 2 for a bar, 1 for a beat, 0 for a plain step. The
        // numbers also index lineColours.
        const int kind = std::binary_search (bars.begin(), bars.end(), (int32_t) t) ? 2
                         : t % std::max (ticksPerBeat, 1) == 0                      ? 1
                                                                                    : 0;
        const int x = (int) xOfTick (geo, (double) t, span);
        if (x != pendingX)
        {
            flushLine();
            pendingX = x;
            pendingKind = kind;
        }
        else
            pendingKind = std::max (pendingKind, kind);
    }
    // The last column has no successor to push it out, so it is drawn here.
    flushLine();
}

void MidiRoll::paintRuler (juce::Graphics& g, const Geometry& geo, int span, const std::vector<int32_t>& bars) const
{
    const auto ruler = juce::Rectangle<float> (geo.gridLeft, geo.rulerTop, geo.gridWidth, geo.rulerH);
    const float rulerBottom = geo.rulerTop + geo.rulerH;
    g.setColour (juce::Colour (0xFF1B1E24));
    g.fillRect (ruler);
    g.setColour (juce::Colour (0x2EFFFFFF));
    g.drawHorizontalLine ((int) rulerBottom - 1, geo.gridLeft, geo.gridLeft + geo.gridWidth);

    // Bar numbers, thinned out when bars get narrow.
    const int barLength = std::max (beatsPerBar * ticksPerBeat, 1);
    const int64_t lastTick = (int64_t) scrollTicks + span;
    // Uses the regular bar length even when the owner's bar map has bars of other lengths.
    const double pixelsPerBar = (double) barLength * geo.gridWidth / span;
    // Doubles until numbered bars are at least 26 pixels apart: at 10 pixels per bar the step
    // becomes 4, numbering bars 1, 5 and 9. The limit of 512 ends the loop when the grid has no
    // width.
    int step = 1;
    if (pixelsPerBar < 26.0)
        while (step < 512 && step * pixelsPerBar < 26.0)
            step *= 2;
    g.setFont (juce::Font (11.0f));
    for (size_t j = 0; j < bars.size(); ++j)
    {
        const int tick = bars[j];
        if (tick < scrollTicks || (int64_t) tick > lastTick)
            continue;
        const float x = xOfTick (geo, tick, span);
        // Counted from the start of the piece, not from the first visible bar, so the same bars
        // keep their numbers while scrolling.
        if ((int) j % step == 0)
        {
            g.setColour (juce::Colour (0x8CFFFFFF));
            g.drawVerticalLine ((int) x, rulerBottom - 7.0f, rulerBottom);
            g.setColour (juce::Colour (0xCCFFFFFF));
            g.drawText (juce::String ((int) j + 1),
                        juce::Rectangle<float> (x + 3.0f, geo.rulerTop, 40.0f, geo.rulerH - 2.0f),
                        juce::Justification::centredLeft, false);
        }
        else
        {
            g.setColour (juce::Colour (0x38FFFFFF));
            g.drawVerticalLine ((int) x, rulerBottom - 4.0f, rulerBottom);
        }
    }
}

void MidiRoll::paintRulerMarker (juce::Graphics& g, const Geometry& geo, int span) const
{
    const float rulerBottom = geo.rulerTop + geo.rulerH;
    const int64_t lastTick = (int64_t) scrollTicks + span;
    // The play position wins over the chosen one, in red instead of amber.
    const int markerTick = playPosition >= 0 ? playPosition : cursorTick;
    if (markerTick >= scrollTicks && (int64_t) markerTick <= lastTick)
    {
        const float x = xOfTick (geo, markerTick, span);
        juce::Path triangle;
        triangle.addTriangle (x - 5.0f, geo.rulerTop + 2.0f, x + 5.0f, geo.rulerTop + 2.0f, x, rulerBottom - 2.0f);
        g.setColour (playPosition >= 0 ? juce::Colour (0xFFFF0000) : juce::Colour (0xFFE8B04A));
        g.fillPath (triangle);
    }
}

// All notes under one clip; only the colour changes between them.
void MidiRoll::paintNotes (juce::Graphics& g, const Geometry& geo, int span, const NoteList& list) const
{
    const int high = highNote;
    const auto grid = juce::Rectangle<float> (geo.gridLeft, geo.gridTop, geo.gridWidth, geo.gridHeight);
    {
        const juce::Graphics::ScopedSaveState saved (g);
        // Notes that begin left of the view or lie outside the pitch range would otherwise be
        // painted over the keys and ruler. The saved state lifts the clip again at the end of this
        // block.
        g.reduceClipRegion (grid.toNearestInt());
        const auto normal = editable ? juce::Colour (0xFF90EE90) : juce::Colour (0xFF87CEEB);
        const auto selected = juce::Colour (0xFFFFFF00);
        bool selectedColour = false;
        g.setColour (normal);
        const double pixelsPerTick = (double) geo.gridWidth / span;
        const float height = std::max (geo.rh - 1.0f, 4.0f);
        for (size_t i = 0; i < list.size(); ++i)
        {
            const auto& n = list[i];
            const float left = geo.gridLeft + (float) (((double) n.start - scrollTicks) * pixelsPerTick);
            const float width = std::max ((float) (n.length * pixelsPerTick), 3.0f);
            // Skips notes wholly outside the visible time; those above or below are left to the
            // clip.
            if (left > geo.gridLeft + geo.gridWidth || left + width < geo.gridLeft)
                continue;
            const bool isSelected = editable && (int) i == selectedNote;
            // Sets the colour just when it changes, which spares a call per note in long lists.
            if (isSelected != selectedColour)
            {
                g.setColour (isSelected ? selected : normal);
                selectedColour = isSelected;
            }
            const float top = geo.gridTop + ((float) (high - n.pitch) + 0.5f) * geo.rh - height / 2.0f;
            g.fillRect (left, top, width, height);
        }
    }
}

// The hint, then the play line, or the chosen position while stopped.
void MidiRoll::paintHintAndPlayLine (juce::Graphics& g, const Geometry& geo, int span) const
{
    const float gridBottom = geo.gridTop + geo.gridHeight;
    const int64_t lastTick = (int64_t) scrollTicks + span;
    const float hintH = std::min (geo.gridHeight, 16.0f);
    g.setColour (juce::Colour (0x80FFFFFF));
    g.drawText (trString (editable ? "clic: crear · arrastrar: MIDI al DAW · flechas: mover · borde derecho: duración"
                                   : "arrastrar: MIDI al DAW"),
                juce::Rectangle<float> (geo.gridLeft, geo.gridTop, geo.gridWidth, hintH),
                juce::Justification::centredRight, true);

    // Starts below the hint so that the line does not cross its text.
    const float lineTop = geo.gridTop + hintH;
    // Tested apart from visibility: while playing, a position scrolled out of view draws no line,
    // and the chosen one does not appear in its place.
    if (playPosition >= 0)
    {
        if (playPosition >= scrollTicks && (int64_t) playPosition <= lastTick)
        {
            g.setColour (juce::Colour (0xFFFF0000));
            g.drawVerticalLine ((int) xOfTick (geo, playPosition, span), lineTop, gridBottom);
        }
    }
    else if (cursorTick > 0 && cursorTick >= scrollTicks && (int64_t) cursorTick <= lastTick)
    {
        g.setColour (juce::Colour (0xCCE8B04A));
        g.drawVerticalLine ((int) xOfTick (geo, cursorTick, span), lineTop, gridBottom);
    }
}

void MidiRoll::mouseMove (const juce::MouseEvent& e)
{
    // The areas are tested in the order mouseDown uses, so the cursor announces what a press would
    // do.
    const auto geo = geometry();
    const float x = e.position.x, y = e.position.y;
    if (x >= geo.gridLeft && y >= geo.rulerTop && y < geo.rulerTop + geo.rulerH)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else if (x < 52.0f)
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    else if (editable && isOnNoteEnd (x, y))
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else if (noteAt (x, y) < 0)
        setMouseCursor (juce::MouseCursor::NormalCursor);
    else
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void MidiRoll::mouseDown (const juce::MouseEvent& e)
{
    // Arrow keys reach keyPressed only while the roll has the focus.
    grabKeyboardFocus();
    const auto geo = geometry();
    const float x = e.position.x, y = e.position.y;
    // mouseUp judges a click by where it began, so a small slip of the hand does not change its
    // target.
    pressX = (int) x;
    pressY = (int) y;
    // Remembered because the button or key may already be up when the release arrives.
    pressRightOrAlt = e.mods.isRightButtonDown() || e.mods.isAltDown();
    scrubbing = keyZoom = resizing = false;

    if (x >= geo.gridLeft && y >= geo.rulerTop && y < geo.rulerTop + geo.rulerH)
    {
        scrubbing = true;
        dragOutStarted = false;
        seekToX (x);
        return;
    }
    if (x < 52.0f)
    {
        keyZoom = true;
        // Zooming is computed from these values at the press, not from the last move, so rounding
        // does not build up during the drag.
        zoomPressY = pressY;
        zoomSize = highNote - lowNote;
        zoomCentre = (lowNote + highNote) / 2;
        dragOutStarted = false;
        return;
    }

    const int i = noteAt (x, y);
    if (editable && ownersList() != nullptr && pressRightOrAlt)
    {
        if (i < 0)
            return;
        if (beforeEdit)
            beforeEdit();
        edit (
            [i] (NoteList& list)
            {
                if (i < (int) list.size())
                    list.erase (list.begin() + i);
            });
        // Erasing shifts the later indexes, so the old selection could point to another note.
        selectedNote = -1;
        // The press is done: its release neither selects nor creates.
        editedThisPress = true;
        dragOutStarted = false;
        notesChanged();
        return;
    }
    if (editable && i >= 0 && isOnNoteEnd (x, y))
        resizing = true;
    // A press on empty grid keeps the selection until the release decides what the press was.
    if (i >= 0)
        selectedNote = i;
    dragOutStarted = false;
    editedThisPress = false;
}

void MidiRoll::mouseDrag (const juce::MouseEvent& e)
{
    const float x = e.position.x, y = e.position.y;
    if (scrubbing)
    {
        seekToX (x);
        return;
    }
    if (keyZoom)
    {
        // Four pixels change the range by one semitone, and dragging down widens it: 40 pixels
        // turn 36 into 46. Around centre 66 that shows 43 to 89.
        const int size = juce::jlimit (6, 127, ((int) y - zoomPressY) / 4 + zoomSize);
        const int centre = juce::jlimit (0, 127, zoomCentre);
        lowNote = juce::jlimit (0, 127 - size, centre - size / 2);
        highNote = lowNote + size;
        repaint();
        return;
    }
    if (resizing)
    {
        if (!editable || ownersList() == nullptr || !hasSelection())
            return;
        const int index = selectedNote;
        const auto& note = shownList()[(size_t) index];
        // The end follows the snapped pointer: a note starting at 480 dragged to 960 is 480 long,
        // and dragging left of its start leaves one grid step.
        const int length = std::max (gridStep, tickAtX (x) - note.start);
        // Until the length really differs nothing is edited, so a plain click on the end calls
        // neither beforeEdit nor edit.
        if (length == note.length && !editedThisPress)
            return;
        // Called once per drag, before its first change, so the whole resize counts as one edit to
        // the owner.
        if (!editedThisPress && beforeEdit)
            beforeEdit();
        edit (
            [index, length] (NoteList& list)
            {
                if (index < (int) list.size())
                    list[(size_t) index].length = length;
            });
        editedThisPress = true;
        notesChanged();
        return;
    }
    // A press must travel more than 6 pixels, across plus down, to become a drag.
    if (dragOutStarted || std::abs ((int) x - pressX) + std::abs ((int) y - pressY) <= 6)
        return;
    // Set even if no files are offered, so the provider is asked once per press and the release
    // does not count as a click.
    dragOutStarted = true;
    dragFilesOut (dragFiles, *this);
}

void MidiRoll::mouseUp (const juce::MouseEvent& e)
{
    if (scrubbing || keyZoom)
    {
        scrubbing = keyZoom = false;
        return;
    }
    const float x = e.position.x;
    const bool rightOrAlt = pressRightOrAlt || e.mods.isRightButtonDown() || e.mods.isAltDown();
    // A release over the key strip gives no note, and the x test further down also stops it from
    // creating one.
    const int i = x >= 52.0f ? noteAt ((float) pressX, (float) pressY) : -1;
    if (!dragOutStarted && !editedThisPress)
    {
        if (i >= 0 && !rightOrAlt)
        {
            selectedNote = i;
            if (onNotePreview)
                onNotePreview (shownList()[(size_t) i].pitch);
            repaint();
        }
        else if (editable && ownersList() != nullptr && !rightOrAlt && x >= 52.0f && i < 0)
        {
            const auto geo = geometry();
            const int range = std::max (highNote - lowNote, 1);
            // With highNote at 84 and rows of 10 pixels, a press 125 pixels below the grid top is
            // row 12, pitch 72.
            const int row = juce::jlimit (0, range, (int) (((float) pressY - geo.gridTop) / std::max (geo.rh, 1.0f)));
            Note note;
            note.pitch = juce::jlimit (lowestWritten, highestWritten, highNote - row);
            note.start = tickAtX ((float) pressX);
            note.length = std::max (gridStep, newNoteLength);
            note.velocity = 90;
            note.part = 0;
            note.articulation = 0;
            if (beforeEdit)
                beforeEdit();
            edit ([note] (NoteList& list) { list.push_back (note); });
            // The new note was appended, so it is the last one.
            selectedNote = (int) shownList().size() - 1;
            if (onNotePreview)
                onNotePreview (note.pitch);
            notesChanged();
        }
    }
    // Cleared after each press on the grid, so the next one starts fresh.
    resizing = editedThisPress = dragOutStarted = false;
}

bool MidiRoll::keyPressed (const juce::KeyPress& key)
{
    // Returning false leaves the key to other components.
    if (!editable || ownersList() == nullptr || !hasSelection())
        return false;
    const int code = key.getKeyCode();
    const bool up = code == juce::KeyPress::upKey, down = code == juce::KeyPress::downKey;
    const bool left = code == juce::KeyPress::leftKey, right = code == juce::KeyPress::rightKey;
    if (!up && !down && !left && !right)
        return false;

    const bool shift = key.getModifiers().isShiftDown();
    // Shift moves by a whole bar in time, or by an octave in pitch, instead of one grid step or
    // semitone.
    const int step = shift ? beatsPerBar * ticksPerBeat : gridStep;
    // Moves stop at the limits: pitch 90 raised an octave becomes 96, and a start near zero stops
    // at zero. The sum to the right uses 64 bits so that it cannot wrap.
    changeNote (selectedNote,
                [&] (Note& n)
                {
                    if (up)
                        n.pitch = std::min (highestWritten, n.pitch + (shift ? 12 : 1));
                    else if (down)
                        n.pitch = std::max (lowestWritten, n.pitch - (shift ? 12 : 1));
                    else if (left)
                        n.start = std::max (0, n.start - step);
                    else
                        n.start =
                            (int32_t) std::min<int64_t> ((int64_t) n.start + step, std::numeric_limits<int32_t>::max());
                });
    return true;
}

void MidiRoll::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const float dx = notchScaled (wheel.deltaX);
    const float dy = notchScaled (wheel.deltaY);
    const auto geo = geometry();
    const int span = spanTicks();
    const int total = totalTicks();

    if (e.mods.isCtrlDown() && dy != 0.0f)
    {
        const float f = juce::jlimit (0.0f, 1.0f, (e.position.x - geo.gridLeft) / std::max (geo.gridWidth, 1.0f));
        // Wheel up shows 0.8 of the present span and wheel down 1.25 of it, with 480 ticks as the
        // least.
        int n = (int) ((float) span * (dy > 0.0f ? 0.8f : 1.25f));
        n = n < 480 ? 480 : std::min (n, total);
        if (n < total)
        {
            // Keeps the tick under the pointer in place. From 7680 ticks with the pointer halfway,
            // the span becomes 6144 and the scroll 3840 - 3072 = 768, so tick 3840 stays at the
            // middle.
            scrollTicks = juce::jlimit (0, total - n, (int) ((float) span * f) + scrollTicks - (int) ((float) n * f));
            visibleTicks = n;
        }
        else
        {
            // Zoomed out to the whole piece, the window returns to automatic, so it follows later
            // changes in length.
            scrollTicks = 0;
            visibleTicks = 0;
        }
        repaint();
        return;
    }

    const bool shift = e.mods.isShiftDown();
    // Shift turns the vertical wheel into scrolling along time. Without it, a horizontal movement
    // counts only when there is no vertical part.
    const float along = shift ? dy : dx;
    if (along != 0.0f && (shift || dy == 0.0f))
    {
        if (span >= total)
            return;
        // One notch moves about 2.3% of the span, 180 ticks out of 7680; a positive delta goes
        // towards the start.
        scrollTicks = juce::jlimit (0, total - span, scrollTicks - (int) ((float) span * along * 0.1f));
        repaint();
        return;
    }
    if (dy == 0.0f)
        return;

    if (e.mods.isAltDown() && editable && ownersList() != nullptr)
    {
        // Prefers the note under the pointer, then the selected one. With neither, the wheel goes
        // on to scroll the pitches below.
        int index = noteAt (e.position.x, e.position.y);
        if (index < 0)
            index = selectedNote;
        if (index >= 0 && index < (int) shownList().size())
        {
            selectedNote = index;
            changeNote (index, [dy] (Note& n)
                        { n.pitch = juce::jlimit (lowestWritten, highestWritten, n.pitch + (dy > 0.0f ? 1 : -1)); });
            return;
        }
    }

    const int range = std::max (highNote - lowNote, 1);
    // One notch moves a quarter of the range, at least 2 semitones: a range of 36 moves by 9. With
    // a range of 10 a notch is worth 2.5, so the first moves 2 and the carried half makes the
    // second move 3.
    const float a = wheelCarry + std::max ((float) range * 0.25f, 2.0f) / wheelNotch * dy;
    const int k = (int) a;
    // Stored before the early return so that small trackpad movements add up to a semitone.
    wheelCarry = a;
    if (k == 0)
        return;
    lowNote = juce::jlimit (0, 127 - range, lowNote + k);
    highNote = lowNote + range;
    wheelCarry = a - (float) k;
    repaint();
}
