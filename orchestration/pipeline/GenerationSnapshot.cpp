/*
 * Copies the current plan, timeline, tempo and chords into one record, holding the playback lock
 * only for the timeline.
 */
#include "orchestration/pipeline/GenerationSnapshot.h"

#include "processor/CantabelProcessor.h"

GenerationSnapshot snapshotGeneration (CantabelProcessor& processor)
{
    GenerationSnapshot s;
    s.formPlan = processor.formPlan;
    {
        const juce::ScopedLock sl (processor.playbackLock);
        s.timeline = processor.timeline;
    }
    s.tempo = processor.tempo;
    s.chords = processor.chords;
    return s;
}
