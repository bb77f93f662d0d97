/*
 * Controls playback by changing the notes, controllers, position and flags that playbackLock
 * guards. Preparation runs before the lock is taken, and replaced lists are freed after it is
 * released. Silencing notes and chasing are mostly requested through notesOffPending and
 * chasePending rather than done on the spot. Stopping returns the position to 0, while pausing
 * keeps it so that resuming can continue from there.
 */
#include "processor/CantabelProcessor.h"

#include "processor/IntonationCollapse.h"
#include "model/NoteLine.h"
#include "orchestration/writer/PartsBarsSections.h"

#include <algorithm>

namespace
{
// The lists are indexed by part, and a part without notes contributes nothing. Each part's ramps
// are collapsed against that part's notes alone, then its events are stamped with the part number,
// since the merged list no longer shows where they came from.
ControllerList mergedControllers (const NoteList& notes, int ppq, const std::vector<ControllerList>& lists)
{
    std::array<bool, partCount> present{};
    for (const auto& n : notes)
        present[(size_t) clampPart (n.part)] = true;

    ControllerList merged;
    for (int part = 0; part < partCount && part < (int) lists.size(); ++part)
    {
        if (!present[(size_t) part])
            continue;
        NoteList partNotes;
        for (const auto& n : notes)
            if (clampPart (n.part) == part)
                partNotes.push_back (n);
        for (auto e : collapseIntonationRamps (lists[(size_t) part], partNotes, ppq))
        {
            e.part = part;
            merged.push_back (e);
        }
    }
    // Stable, so events on the same tick stay in part order and, within a part, in the order the
    // collapse gave them.
    std::stable_sort (merged.begin(), merged.end(),
                      [] (const ControllerEvent& a, const ControllerEvent& b) { return a.tick < b.tick; });
    return merged;
}
} // namespace

void CantabelProcessor::startPlayback (const NoteList& notes, int ppq, int tempo, double startPosition,
                                       const std::vector<ControllerList>* controllerLists)
{
    // Everything that takes time happens before PlaybackLock, so the audio
    // thread never waits on a copy or a sort.
    NoteList newNotes = notes;
    const PercussionMap map = copyPercussionMap();
    const PercussionMap sounds = percussionSounds();
    // Done on the copy, so the caller's notes keep their pitches, and before the merge, so the
    // ramp collapse sees the mapped pitches.
    for (auto& n : newNotes)
        n.pitch = percussionSoundNote (map, n.part, n.pitch, sounds);

    ControllerList newControllers;
    if (controllerLists != nullptr)
        newControllers = mergedControllers (newNotes, ppq, *controllerLists);

    sortByStart (newNotes);

    sampler.requestControllerReset.exchange (true);

    {
        const juce::ScopedLock sl (playbackLock);
        if (playing.load() || paused.load())
        {
            // Must run before the swap: the parts to silence are those of the outgoing notes, not
            // of the new ones.
            for (const auto& n : playbackNotes)
                notesOffParts[(size_t) clampPart (n.part)] = true;
            notesOffPending = true;
        }
        // Swapped, not assigned: the old lists leave with the locals below,
        // after the lock is released.
        std::swap (playbackControllers, newControllers);
        std::swap (playbackNotes, newNotes);
        playbackPpq = ppq > 0 ? ppq : 480;
        playbackTempo = tempo > 0 ? tempo : 112;
        playPosition.exchange (startPosition > 0.0 ? startPosition : 0.0);
        // Left clear only when starting from the beginning with no controllers.
        chasePending = startPosition > 0.0 || !playbackControllers.empty();
        paused.exchange (false);
        // Tests the list just swapped in; an empty one leaves the transport stopped.
        playing.exchange (!playbackNotes.empty());
    }
}

void CantabelProcessor::stopTransport()
{
    sampler.requestControllerReset.exchange (true);
    const juce::ScopedLock sl (playbackLock);
    playing.exchange (false);
    paused.exchange (false);
    playPosition.exchange (0.0);
    notesOffPending = true;
}

// Goes further than stopTransport by also ending any audition, silencing the sampler at once and
// requesting a reset. These steps run after playbackLock has been released.
void CantabelProcessor::stopPlayback()
{
    stopTransport();
    auditionSounding.exchange (false);
    auditionPending.exchange (false);
    sampler.allPartsNotesOff();
    resetPending.exchange (true);
}

void CantabelProcessor::pausePlayback()
{
    const juce::ScopedLock sl (playbackLock);
    // Without this, pausing a stopped transport would set paused and let resumePlayback start it.
    if (!playing.load())
        return;
    playing.exchange (false);
    paused.exchange (true);
    notesOffPending = true;
}

void CantabelProcessor::resumePlayback()
{
    const juce::ScopedLock sl (playbackLock);
    if (!paused.load() || playbackNotes.empty())
        return;
    // Paused at or past the end, playback restarts: with the last note ending at 1920, position
    // 1920 goes to 0 and 1919 continues.
    if ((double) notesEnd (playbackNotes) <= playPosition.load())
        playPosition.exchange (0.0);
    paused.exchange (false);
    playing.exchange (true);
}

void CantabelProcessor::seekPlayback (double tick)
{
    const juce::ScopedLock sl (playbackLock);
    playPosition.exchange (tick > 0.0 ? tick : 0.0);
    // A stopped transport needs no note-offs, but the chase is requested in either case.
    if (playing.load() || paused.load())
        notesOffPending = true;
    chasePending = true;
}

void CantabelProcessor::setPlaybackTimeline (SectionTimeline newTimeline)
{
    {
        const juce::ScopedLock sl (playbackLock);
        std::swap (timeline, newTimeline);
    }
    // newTimeline now holds the old map and is freed here, outside the lock.
}

void CantabelProcessor::applyGenerationSnapshot (const GenerationSnapshot& snapshot)
{
    formPlan = snapshot.formPlan;
    // Goes through the setter because playbackLock guards the timeline.
    setPlaybackTimeline (snapshot.timeline);
    tempo = snapshot.tempo;
    chords = snapshot.chords;
}
