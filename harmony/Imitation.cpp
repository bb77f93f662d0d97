/*
 * Answers a melody in another part, later in time and moved by scale steps. Each note in the job's
 * window is read as a step of the key at its own time and rebuilt in the key at the answer's time.
 * The pitch is then folded into the job's range, drawn to a chord tone on strong moments, and its
 * length cut at the window's end.
 */
#include "form/BarMap.h"
#include "harmony/CounterLines.h"
#include "harmony/ScaleSteps.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace
{
// Octave moves keep the pitch class. A range of twelve or more pitches holds a fit for each pitch:
// with 60 to 71, 58 becomes 70.
int foldIntoRange (int pitch, int low, int high)
{
    while (pitch < low)
        pitch += 12;
    while (pitch > high)
        pitch -= 12;
    return pitch;
}

bool onBarLine (const BarMap& barMap, int64_t tick)
{
    if (barMap.barStarts.empty())
        return false;
    return barStartTick (barMap, barIndexAtTick (barMap, (int) tick)) == tick;
}

// The nearest chord tone within three semitones, the lower one on equal
// distance; the pitch itself when there is none.
int nearestChordTone (const Chord& chord, int pitch)
{
    for (int d = 1; d <= 3; ++d)
    {
        if (chordContainsPitch (chord, pitch - d))
            return pitch - d;
        if (chordContainsPitch (chord, pitch + d))
            return pitch + d;
    }
    return pitch;
}
} // namespace

NoteList writeImitation (const NoteList& melody, const ChordList& chords, const std::vector<Section>& sections,
                         const BarMap& barMap, int tonic, int scaleType, const ImitationJob& job)
{
    FormPlan plan;
    plan.sections = sections;
    NoteList out;
    for (const auto& note : melody)
    {
        const int64_t t = note.start;
        const int64_t answerStart = t + job.delay;
        if (t < job.startTick || answerStart >= job.endTick)
            continue;

        const LocalKey source = keyAtTick (plan, barMap, tonic, scaleType, (int) t);
        const LocalKey target = keyAtTick (plan, barMap, tonic, scaleType, (int) answerStart);
        const ScaleStep step = nearestScaleStep (source, note.pitch);
        // In C major with a shift of 4, 60 is step 35 and step 39 gives 67; 61 keeps its rest of
        // one semitone and gives 68.
        int pitch = scaleStepPitch (target, step.index + job.shift) + step.rest;
        pitch = foldIntoRange (pitch, job.low, job.high);

        // The last match wins, so the chords must be in time order.
        const Chord* under = nullptr;
        for (const auto& chord : chords)
            if (chord.start <= answerStart)
                under = &chord;
        // Between chord starts and bar lines the answer may keep its non-chord tones. The second
        // fold is needed because the nearest chord tone can lie just outside the range.
        if (under != nullptr && (under->start == answerStart || answerStart <= 0 || onBarLine (barMap, answerStart)) &&
            !chordContainsPitch (*under, pitch))
            pitch = foldIntoRange (nearestChordTone (*under, pitch), job.low, job.high);

        const int64_t length = std::min ((int64_t) job.endTick - answerStart, (int64_t) note.length);
        if (length <= 0)
            continue;
        Note answer = note;
        answer.pitch = pitch;
        answer.start = (int) answerStart;
        answer.length = (int) length;
        answer.velocity = job.velocity;
        answer.part = job.part;
        out.push_back (answer);
    }
    return out;
}
