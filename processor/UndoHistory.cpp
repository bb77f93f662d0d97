/*
 * Keeps the undo history of the project: copies its state into a snapshot before an edit and puts
 * the newest copy back on undo. pushUndoSnapshot copies the processor's fields and the sampler's
 * part settings, and undoLastSnapshot writes them back in the same split. Both work under
 * stateLock and keep undoBytes equal to the sum of the stored size estimates. A push must come
 * before the edit it protects. The state replaced by an undo is not kept, so there is nothing to
 * redo from.
 */
#include "processor/CantabelProcessor.h"

#include "orchestration/pipeline/Variations.h"

namespace
{
// Counts what grows with the music: notes of the melody, the parts and the imported parts, and
// controller events. Chords, plans and strings are left out, so the result is an estimate and not
// an exact byte count.
int64_t snapshotSizeEstimate (const UndoSnapshot& s)
{
    int64_t notes = (int64_t) s.melody.notes.size();
    for (const auto& p : s.parts)
        notes += (int64_t) p.size();
    for (const auto& p : s.importedParts)
        notes += (int64_t) p.notes.size();
    int64_t controllers = 0;
    for (const auto& c : s.partControllers)
        controllers += (int64_t) c.size();
    return (int64_t) sizeof (UndoSnapshot) + (int64_t) sizeof (Note) * notes +
           (int64_t) sizeof (ControllerEvent) * controllers;
}
} // namespace

bool CantabelProcessor::pushUndoSnapshot (const juce::String& label, bool coalesce)
{
    const StateLock::Scoped sl (stateLock);
    // undoClock, when set, replaces the system's millisecond counter, so the caller can control
    // the time used for coalescing.
    const uint32_t now = undoClock ? undoClock() : juce::Time::getMillisecondCounter();

    // A clock that wrapped (now before the last push) never coalesces.
    if (coalesce && label == lastUndoLabel && now >= lastUndoTime && now - lastUndoTime < undoCoalesceMs)
        return false;

    // Reached only when a snapshot is stored, so the coalescing window runs from that snapshot and
    // merged pushes do not extend it. A long run of equal labels still gets a new undo step once
    // undoCoalesceMs has passed.
    lastUndoLabel = label;
    lastUndoTime = now;

    UndoSnapshot s;
    s.description = label;
    s.melody = melody;
    s.formEdit = formEdit;
    s.formEditActive = formEditActive;
    s.style = style;
    s.structure = structure;
    s.tempo = tempo;
    s.key = key;
    s.melodiaCompleta = melodiaCompleta;
    s.duracionFija = duracionFija;
    s.textureTarget = textureTarget;
    s.autoInstruments = autoInstruments;
    s.useImported = useImported;
    s.learn = learn;
    s.fullOrchestra = fullOrchestra;
    s.midiInputTrack = midiInputTrack.load();
    s.parts = parts;
    s.partControllers = partControllers;
    s.chords = chords;
    s.formPlan = formPlan;
    s.timeline = timeline;
    s.report = report;
    s.activeVariation = activeVariation;
    // The sampler holds these settings itself, so they are read from it part by part.
    for (int p = 0; p < partCount; ++p)
    {
        const auto i = (size_t) p;
        s.preset[i] = sampler.partProgram (p);
        s.morphB[i] = sampler.partLayerProgram (p);
        s.articulation[i] = sampler.partArticulation (p);
        s.gain[i] = sampler.partGain (p);
        s.morphMix[i] = sampler.partLayerMix (p);
    }
    s.bounce = bounce;
    s.percussionMap = percussionMap;
    s.importedParts = importedParts;
    // Taken last, once the note and controller lists are filled; earlier it would count empty
    // ones.
    s.sizeEstimate = snapshotSizeEstimate (s);

    undoBytes += s.sizeEstimate;
    undoHistory.push_back (std::move (s));

    // The snapshot just pushed is never dropped, however large.
    while ((int) undoHistory.size() > maxUndoSnapshots || (undoHistory.size() >= 2 && undoBytes > maxUndoBytes))
    {
        // The oldest snapshot goes first. Its bytes must be subtracted before the erase, and from
        // the stored estimate, so that the total returns to the same figure it was raised by.
        undoBytes -= undoHistory.front().sizeEstimate;
        undoHistory.erase (undoHistory.begin());
    }
    return true;
}

bool CantabelProcessor::undoLastSnapshot()
{
    if (undoHistory.empty())
        return false;

    const StateLock::Scoped sl (stateLock);
    if (undoHistory.empty())
        return false;

    UndoSnapshot s = std::move (undoHistory.back());
    undoHistory.pop_back();
    undoBytes -= s.sizeEstimate;

    melody = std::move (s.melody);
    formEdit = std::move (s.formEdit);
    formEditActive = s.formEditActive;
    style = s.style;
    structure = s.structure;
    melodiaCompleta = s.melodiaCompleta;
    duracionFija = s.duracionFija;
    tempo = s.tempo;
    key = s.key;
    textureTarget = s.textureTarget;
    autoInstruments = s.autoInstruments;
    useImported = s.useImported;
    learn = s.learn;
    fullOrchestra = s.fullOrchestra;
    midiInputTrack.store (s.midiInputTrack);
    parts = std::move (s.parts);
    partControllers = std::move (s.partControllers);
    chords = std::move (s.chords);
    formPlan = std::move (s.formPlan);
    {
        // playbackLock is taken inside stateLock and held for this one move. Code that needs both
        // locks must take them in this order or it can deadlock.
        const juce::ScopedLock pl (playbackLock);
        timeline = std::move (s.timeline);
    }
    report = std::move (s.report);
    bounce = std::move (s.bounce);
    percussionMap = s.percussionMap;
    importedParts = std::move (s.importedParts);
    activeVariation = s.activeVariation;
    // Must follow the line that restores activeVariation, so that it works with the restored
    // number.
    forgetVariationNotShown (*this);
    for (int p = 0; p < partCount; ++p)
    {
        const auto i = (size_t) p;
        // The setters apply their own limits again: a preset number beyond the current bank is
        // clamped, and without a bank the program stays as it is.
        sampler.setPartProgram (p, s.preset[i]);
        sampler.setPartLayer (p, s.morphB[i], s.morphMix[i]);
        sampler.setPartArticulation (p, s.articulation[i]);
        sampler.setPartGain (p, s.gain[i]);
    }

    abAvailable = false;
    abShowingPrevious = false;

    // The snapshot a coalesced push would merge into is gone: the next edit
    // must get a snapshot of its own.
    lastUndoLabel = {};

    // stateLock is still held during this call, so a listener must not wait for another thread
    // that needs it.
    if (onStateChanged)
        onStateChanged();
    return true;
}

// Gives the label of the step the next undo would take back, or an empty string when there is
// none.
juce::String CantabelProcessor::lastUndoDescription() const
{
    return undoHistory.empty() ? juce::String() : undoHistory.back().description;
}
