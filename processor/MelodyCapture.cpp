/*
 * Turns the note events queued by the audio callback into the project's melody. A capture starts
 * by emptying the melody, the queue and the host timing, and only then raising the capturing flag.
 * Finishing lowers the flag, drains the queue into notes, derives meter, key and bar count, and
 * builds the themes under stateLock. Style learning and its callback run after the lock is
 * released.
 */
#include "processor/CantabelProcessor.h"

#include "form/KeyDetection.h"
#include "form/LearnedStyle.h"
#include "model/NoteLine.h"
#include "model/libbase/Texts.h"
#include "orchestration/pipeline/MelodyHash.h"
#include "orchestration/writer/PartsBarsSections.h"

#include <algorithm>

namespace
{
// Rounds up: an end of 1921 ticks with bars of 1920 needs 2 bars. The bar length must be above
// zero.
int32_t barsToCover (int64_t end, int32_t barLength)
{
    return (int32_t) std::min<int64_t> ((end + barLength - 1) / barLength, std::numeric_limits<int32_t>::max());
}
} // namespace

void CantabelProcessor::startMelodyCapture (int ppq, int beats)
{
    if (!melody.notes.empty())
        pushUndoSnapshot (trString ("melodía base"), false);

    {
        // The host may save state from its own thread meanwhile.
        const StateLock::Scoped sl (stateLock);
        melody = Melody{};
        melody.ppq = ppq;
        melody.beats = beats;
    }

    // Discards events left over from an earlier take.
    captureFifo.finishedRead (captureFifo.getNumReady());

    capturePpq.exchange (ppq < 1 ? 480 : ppq);
    hostTimingTaken.exchange (false);
    hostBpm.exchange (0.0);
    hostTimeNum.exchange (0);
    hostTimeDen.exchange (0);
    captureClockReset.exchange (true);
    // Raised last, so the audio callback finds the queue and timing already reset.
    capturing.exchange (true);
}

void CantabelProcessor::captureEventsToNotes (int firstSlot, int count)
{
    if (firstSlot < 0 || count <= 0 || (size_t) firstSlot + (size_t) count > captureBuffer.size())
        return;
    for (int i = 0; i < count; ++i)
    {
        const auto& e = captureBuffer[(size_t) (firstSlot + i)];
        if (e.noteOn)
        {
            Note n;
            n.pitch = e.note;
            n.start = e.tick;
            // Provisional; it stays if no note-off for this pitch arrives.
            n.length = 480;
            n.velocity = e.velocity;
            n.part = 0;
            n.articulation = 0;
            melody.notes.push_back (n);
            continue;
        }
        // Searched from the newest note back, so with a repeated pitch the latest one takes the
        // note-off.
        for (auto it = melody.notes.rbegin(); it != melody.notes.rend(); ++it)
        {
            if (it->pitch != e.note)
                continue;
            const int64_t length = (int64_t) e.tick - (int64_t) it->start;
            // At least 60 ticks, which also covers a note-off stamped before its note when the
            // clock jumps back.
            it->length = length <= 60 ? 60 : (int32_t) std::min<int64_t> (length, std::numeric_limits<int32_t>::max());
            break;
        }
    }
}

void CantabelProcessor::finishMelodyCapture()
{
    capturing.exchange (false);

    {
        const StateLock::Scoped sl (stateLock);
        if (!buildCapturedMelody())
            return;
        // The themes are part of the melody a host's save reads.
        buildContrastingThemes (melodyHash (melody));
    }

    if (learn)
    {
        learnStyleFromNotes (topNoteLine (melody.notes), melody.ppq);
        if (onStyleLearned)
            onStyleLearned();
    }
}

bool CantabelProcessor::buildCapturedMelody()
{
    {
        // The queue is circular, so the pending events may lie in two stretches, the older one
        // first.
        const auto scope = captureFifo.read (captureFifo.getNumReady());
        captureEventsToNotes (scope.startIndex1, scope.blockSize1);
        captureEventsToNotes (scope.startIndex2, scope.blockSize2);
    }

    sortByStart (melody.notes);

    if (!melody.notes.empty() && hostTimingTaken.load())
    {
        const int num = hostTimeNum.load();
        const int den = hostTimeDen.load();
        // A numerator beyond what a project keeps would only make bars no one
        // plays, and the themes built next would take minutes over them.
        if (num > 0 && num <= 32 && (den == 2 || den == 4 || den == 8))
        {
            melody.timeNum = num;
            melody.timeDen = den;
            melody.beats = num;
        }
        melody.bpm = hostBpm.load();

        if (!melodiaCompleta)
        {
            const int32_t barLength = melodyBarLength (melody);
            const int32_t first = melody.notes.front().start;
            // Only whole bars are dropped, so notes keep their place within the bar: with bars of
            // 1920, a first note at 4000 moves back 3840, to 160.
            const int32_t shift = first - first % barLength;
            for (auto& n : melody.notes)
                n.start -= shift;
        }
    }

    if (melody.notes.empty())
        return false;

    melody.root = detectKey (melody);
    melody.scale = detectScaleType (melody);
    melody.bars = std::max (4, barsToCover (notesEnd (melody.notes), melodyBarLength (melody)));
    return true;
}

void CantabelProcessor::recomputeMelodyBars()
{
    const int64_t end = notesEnd (melody.notes);
    // No four-bar minimum here, unlike after a capture; an empty melody has 0 bars.
    melody.bars = end > 0 ? barsToCover (end, melodyBarLength (melody)) : 0;
}
