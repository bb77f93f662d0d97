#pragma once

#include "model/Note.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The piano roll of the orchestrate and base-melody views: one list of notes
// on a time grid with a key strip, a bar ruler and three transport buttons.
// It owns no project data; everything that touches the project goes through
// the callbacks its owner installs. Message thread only.
class MidiRoll : public juce::Component, public juce::SettableTooltipClient
{
public:
    MidiRoll();
    ~MidiRoll() override;

    // Callbacks; an empty one is skipped.
    std::function<bool (juce::StringArray&)> dragFiles;
    std::function<void()> onNotesChanged;
    std::function<void()> beforeEdit;
    // Runs a change of the owner's list while holding the owner's lock.
    std::function<void (const std::function<void()>&)> applyEdit;
    // Length in ticks of a note created by a click; below 120 counts as 120.
    int newNoteLength = 480;
    std::function<void()> onPlay, onPause, onStop;
    std::function<void (int)> onNotePreview;
    std::function<void (int)> onSeek;

    // The owner's list, asked for on every use: import, undo or generation
    // may replace it while the roll shows it.
    using ListAccessor = std::function<NoteList*()>;

    void showNotes (const NoteList& notes, int ticksPerBeat, int beatsPerBar);
    void editNotes (ListAccessor list, int ticksPerBeat, int beatsPerBar);
    void fitRangeToNotes();
    // The transport as the owner's timer reads it: the toggle of "Tocar" and
    // the play line (-1 when stopped). True when either changed, for the
    // owner to repaint.
    bool followTransport (bool active, int position);

    bool editable = false;
    ListAccessor editedNotes;
    NoteList shownNotes;
    int ticksPerBeat = 480;
    int beatsPerBar = 4;
    int selectedNote = -1;
    int lowNote = 60;
    int highNote = 72;
    int scrollTicks = 0;
    int visibleTicks = 0;
    float wheelCarry = 0.0f;
    int playPosition = -1;
    int cursorTick = 0;
    std::vector<int32_t> barStarts;

    juce::TextButton playButton, pauseButton, stopButton;

    // The key strip's label of a pitch: "C4" for 60, empty off the Cs.
    static juce::String keyLabel (int pitch);

    // The list on screen: the owner's while editing, else the own copy.
    const NoteList& shownList() const;
    int totalTicks() const;
    int spanTicks() const;
    int tickAtX (float x) const;
    juce::Rectangle<float> noteBounds (const Note& note) const;
    int noteAt (float x, float y) const;
    bool isOnNoteEnd (float x, float y) const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    struct Geometry
    {
        float w, h, kw, headerH, rulerTop, rulerH, gridLeft, gridWidth, gridTop, gridHeight, rh;
    };
    Geometry geometry() const;
    float xOfTick (const Geometry& g, double tick, int span) const;
    // The layers of paint, back to front.
    void paintKeyStrip (juce::Graphics& g, const Geometry& geo) const;
    std::vector<int32_t> shownBarStarts() const;
    void paintGridLines (juce::Graphics& g, const Geometry& geo, int span, const std::vector<int32_t>& bars) const;
    void paintRuler (juce::Graphics& g, const Geometry& geo, int span, const std::vector<int32_t>& bars) const;
    void paintRulerMarker (juce::Graphics& g, const Geometry& geo, int span) const;
    void paintNotes (juce::Graphics& g, const Geometry& geo, int span, const NoteList& list) const;
    void paintHintAndPlayLine (juce::Graphics& g, const Geometry& geo, int span) const;
    void seekToX (float x);
    NoteList* ownersList() const;
    bool hasSelection() const;
    // Runs change on the owner's list, through applyEdit when set; the list
    // is asked for again inside, under the owner's lock.
    void edit (const std::function<void (NoteList&)>& change);
    // beforeEdit, the change of one note of the owner's list, the audition
    // of its new pitch and the change notice.
    void changeNote (int index, const std::function<void (Note&)>& change);
    void notesChanged();

    bool scrubbing = false, keyZoom = false, resizing = false, editedThisPress = false, dragOutStarted = false;
    bool pressRightOrAlt = false;
    int pressX = 0, pressY = 0;
    int zoomPressY = 0, zoomSize = 12, zoomCentre = 66;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiRoll)
};
