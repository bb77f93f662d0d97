/*
 * Builds and renders each audio block. Live input, the audition note, pending note-offs and the
 * playback list all add to blockEvents through addBlockEvent, in an order that matters because it
 * decides ties on the same sample. The events are then sorted and split into a MIDI buffer with
 * parallel lists of parts and note lengths, which the sampler renders. Input is also queued for
 * melody capture while that is on. During a WAV export none of this runs: the block is silent and
 * may carry one step of the export instead.
 */
#include "processor/CantabelProcessor.h"

#include "export/WavRenderJob.h"
#include "form/SectionTimeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
juce::uint8 clampVelocity (int velocity)
{
    // The minimum is 1 because a MIDI note-on with velocity 0 means note-off.
    return (juce::uint8) juce::jlimit (1, 127, velocity);
}

int clampNote (int pitch)
{
    return juce::jlimit (0, 127, pitch);
}

// Longer system messages would allocate once copied into a message object,
// and the sampler plays none of them.
bool isShortChannelMessage (const juce::MidiMessageMetadata& m)
{
    return m.numBytes >= 1 && m.numBytes <= 3 && m.data[0] >= 0x80 && m.data[0] < 0xf0;
}

void exportStep (CantabelProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (!buffer.hasBeenCleared())
        buffer.clear();
    midi.clear();
    // A worker renders while no device ran at the start; a device that
    // opens meanwhile only plays silence.
    if (!p.wavWorkerRunning.load())
        renderWavStep (p);
}

// Whatever channel the input arrives on, it is moved to that of the part chosen for live playing,
// so the sampler plays it there.
void routeLiveInput (CantabelProcessor& p, const juce::MidiBuffer& midi)
{
    const int inputPart = clampPart (p.midiInputTrack.load());
    const int channel = partChannel (inputPart);
    for (const auto metadata : midi)
    {
        if (!isShortChannelMessage (metadata))
            continue;
        auto message = metadata.getMessage();
        if (message.getChannel() > 0)
            message.setChannel (channel);
        p.addBlockEvent (message, metadata.samplePosition, inputPart);
    }
}

// Stamps incoming notes with ticks and queues them for finishMelodyCapture. While the host plays
// and reports usable values, the clock follows its position; otherwise it runs on by itself from
// block to block.
void captureInput (CantabelProcessor& p, const juce::MidiBuffer& midi, int numSamples)
{
    if (p.captureClockReset.exchange (false))
        p.captureClock = 0.0;

    const int ppq = p.capturePpq.load();
    // Without a host tempo the clock runs at 120 BPM, two quarters a second: at ppq 480 and 48000
    // Hz that is 0.02 ticks per sample.
    double ticksPerSample = p.sampleRate > 0.0 ? (double) ppq * 2.0 / p.sampleRate : 0.0;

    if (auto* playHead = p.getPlayHead(); playHead != nullptr && p.sampleRate > 0.0)
    {
        if (const auto position = playHead->getPosition(); position.hasValue() && position->getIsPlaying())
        {
            const auto ppqPosition = position->getPpqPosition();
            const auto bpm = position->getBpm();
            // Host values are trusted only when finite.
            if (ppqPosition.hasValue() && bpm.hasValue() && *bpm > 0.0 && std::isfinite (*bpm) &&
                std::isfinite (*ppqPosition))
            {
                // Reset from the host on each block, so a jump or loop in the host moves the clock
                // too.
                p.captureClock = (double) ppq * *ppqPosition;
                ticksPerSample = *bpm / 60.0 * (double) ppq / p.sampleRate;
                // Tempo and meter are taken once per capture, and the flag is raised after the
                // values so that a reader who sees it finds them filled in.
                if (!p.hostTimingTaken.load())
                {
                    p.hostBpm.exchange (*bpm);
                    if (const auto sig = position->getTimeSignature(); sig.hasValue())
                    {
                        p.hostTimeNum.exchange (sig->numerator);
                        p.hostTimeDen.exchange (sig->denominator);
                    }
                    p.hostTimingTaken.exchange (true);
                }
            }
        }
    }

    for (const auto metadata : midi)
    {
        if (!isShortChannelMessage (metadata))
            continue;
        const auto message = metadata.getMessage();
        const bool on = message.isNoteOn();
        if (!on && !message.isNoteOff())
            continue;

        // The write is committed when scope is destroyed at the end of the loop body, after the
        // slot has been filled. With the queue full, the rest of the block's notes are dropped.
        const auto scope = p.captureFifo.write (1);
        if (scope.blockSize1 + scope.blockSize2 < 1)
            break;
        const int slot = scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2;

        // A host in pre-roll reports negative positions; a note there starts
        // the melody, not before it.
        const double tick = p.captureClock + (double) metadata.samplePosition * ticksPerSample;
        auto& event = p.captureBuffer[(size_t) slot];
        event.tick = (int32_t) juce::jlimit (0.0, (double) std::numeric_limits<int32_t>::max(), std::trunc (tick));
        event.note = message.getNoteNumber();
        event.velocity = message.getVelocity();
        event.noteOn = on;
    }

    // Carries the clock to the start of the next block, for when the host gives no position.
    p.captureClock += (double) numSamples * ticksPerSample;
}

// On the part it was started on, so a re-trigger on another part still ends it.
void releaseAudition (CantabelProcessor& p)
{
    p.addBlockEvent (
        juce::MidiMessage::noteOff (partChannel (p.auditionSoundingPart), p.auditionSoundingNote, (juce::uint8) 0), 0,
        p.auditionSoundingPart);
}

// Starts a requested audition note, or counts down the one sounding. A new request first ends the
// old note, and its note-off is added before the new note-on, so repeating the same pitch does not
// cut the new note.
void playAudition (CantabelProcessor& p, int numSamples)
{
    if (p.auditionPending.exchange (false))
    {
        const int part = clampPart (p.auditionPart.load());
        if (p.auditionSounding.load())
            releaseAudition (p);
        const int note = clampNote (p.auditionNoteNumber.load());
        p.addBlockEvent (
            juce::MidiMessage::noteOn (partChannel (part), note, clampVelocity (p.auditionVelocity.load())), 0, part);
        p.auditionSounding.exchange (true);
        p.auditionSoundingNote = note;
        p.auditionSoundingPart = part;
        // 0.4 seconds, counted in whole blocks from the next one: at 48000 Hz that is 19200
        // samples, so with blocks of 512 the note-off falls at the start of the 38th block after
        // this one.
        p.auditionSamplesLeft = (int) (p.sampleRate * 0.4);
        return;
    }

    if (p.auditionSounding.load())
    {
        p.auditionSamplesLeft -= numSamples;
        if (p.auditionSamplesLeft <= 0)
        {
            p.auditionSounding.exchange (false);
            releaseAudition (p);
        }
    }
}

// Sends all-notes-off once per request, to the parts flagged by the requester and to those in the
// current playback list. It reads and clears shared playback state, so the caller holds
// playbackLock.
void silenceParts (CantabelProcessor& p)
{
    if (!p.notesOffPending)
        return;
    // Copied before clearing, as the parts of the current list are added to this copy only.
    auto flagged = p.notesOffParts;
    p.notesOffParts.fill (false);
    for (const auto& n : p.playbackNotes)
        flagged[(size_t) clampPart (n.part)] = true;
    for (int part = 0; part < partCount; ++part)
        if (flagged[(size_t) part])
            p.addBlockEvent (juce::MidiMessage::allNotesOff (partChannel (part)), 0, part);
    p.notesOffPending = false;
}

int64_t noteEnd (const Note& n)
{
    return (int64_t) n.start + (int64_t) n.length;
}

// Notes under way at the position sound again, and each part's expression,
// dynamics and bend take the value in force there.
void chaseNotesAndControllers (CantabelProcessor& p, double position)
{
    for (const auto& n : p.playbackNotes)
    {
        // A note starting exactly at the position is left to playList, which would otherwise sound
        // it twice. One with a tick or less to go is skipped: at position 100 a note from 0 to 101
        // stays silent, and one from 0 to 102 sounds.
        if ((double) n.start < position && (double) noteEnd (n) > position + 1.0)
        {
            const int part = clampPart (n.part);
            p.addBlockEvent (
                juce::MidiMessage::noteOn (partChannel (part), clampNote (n.pitch), clampVelocity (n.velocity)), 0,
                part);
        }
    }

    // Same order as sentAs below: the index k ties a stored controller number to the one sent to
    // the sampler.
    constexpr int kinds[] = { 11, 1, ControllerEvent::pitchBendController };
    constexpr int kindCount = 3;
    std::array<std::array<int, partCount>, kindCount> before;
    std::array<std::array<int, partCount>, kindCount> after;
    for (auto& k : before)
        k.fill (-1);
    for (auto& k : after)
        k.fill (-1);

    for (const auto& e : p.playbackControllers)
    {
        for (int k = 0; k < kindCount; ++k)
        {
            if (e.controller != kinds[k])
                continue;
            const auto part = (size_t) clampPart (e.part);
            // Stored values may be anything; -1 marks "none" only after clamping.
            const int value = juce::jlimit (0, 127, e.value);
            // The list is in tick order, so the last value written at or before the position is
            // the one in force, while after keeps only the first value past it.
            if ((double) e.tick <= position)
                before[(size_t) k][part] = value;
            else if (after[(size_t) k][part] < 0)
                after[(size_t) k][part] = value;
        }
    }

    constexpr int sentAs[] = { 11, 1, 85 };
    for (int part = 0; part < partCount; ++part)
    {
        for (int k = 0; k < kindCount; ++k)
        {
            const int b = before[(size_t) k][(size_t) part];
            // With nothing before the position, the part's first later value is used; with no
            // event at all, nothing is sent.
            const int value = b >= 0 ? b : after[(size_t) k][(size_t) part];
            if (value >= 0)
                p.addBlockEvent (juce::MidiMessage::controllerEvent (partChannel (part), sentAs[k], value), 0, part);
        }
    }
}

// Plays the ticks from the current position up to, but not including, the block's end, then moves
// the position there. A note or controller on the boundary thus belongs to the next block alone.
// The caller holds playbackLock, as the lists and the timeline are read throughout.
void playList (CantabelProcessor& p, int numSamples)
{
    if (!p.playing.load() || p.playbackNotes.empty() || !(p.sampleRate > 0.0))
        return;

    const double position = p.playPosition.load();
    double ticksPerSecond = 0.0;
    // Ticks per second: tempo 120 at ppq 480 gives 960. With a timeline the rate comes in its own
    // ticks and is rescaled to those of the playback list.
    if (p.timeline.sectionTimes.empty())
        ticksPerSecond = (double) p.playbackTempo * (double) p.playbackPpq / 60.0;
    else
        ticksPerSecond = ticksPerSecondAt (p.timeline, position) * (double) p.playbackPpq /
                         (p.timeline.ppq >= 2 ? (double) p.timeline.ppq : 1.0);
    // A zero or broken tempo would divide by zero below; it plays at 1 BPM.
    if (!std::isfinite (ticksPerSecond) || ticksPerSecond <= 0.0)
        ticksPerSecond = (double) juce::jmax (1, p.playbackPpq) / 60.0;

    // One rate serves the whole block, so a tempo change inside it takes effect from the next. At
    // 960 ticks per second and 48000 Hz, 512 samples span 10.24 ticks.
    const double span = (double) numSamples * ticksPerSecond / p.sampleRate;
    const double blockEnd = position + span;
    const int lastSample = juce::jmax (0, numSamples - 1);
    const auto offsetOf = [&] (double tick)
    {
        // The inverse of the span: at those same rates a tick 5 past the position falls on sample
        // 250. The clamp keeps rounding from placing an event outside the block.
        const double offset = std::trunc ((tick - position) * p.sampleRate / ticksPerSecond);
        return (int) juce::jlimit (0.0, (double) lastSample, offset);
    };

    // Done before the block's own events, so at sample 0 the restored state comes first and newer
    // events override it.
    if (p.chasePending)
    {
        p.chasePending = false;
        chaseNotesAndControllers (p, position);
    }

    // Controllers are added before notes, so one sharing a sample with a note-on reaches the
    // sampler first.
    const auto& controllers = p.playbackControllers;
    // The binary search needs the list sorted by tick.
    auto it = std::lower_bound (controllers.begin(), controllers.end(), position,
                                [] (const ControllerEvent& e, double tick) { return (double) e.tick < tick; });
    for (; it != controllers.end() && (double) it->tick < blockEnd; ++it)
    {
        const int part = clampPart (it->part);
        const int number = it->controller == ControllerEvent::pitchBendController ? 85 : it->controller;
        if (number < 0 || number > 127)
            continue;
        p.addBlockEvent (
            juce::MidiMessage::controllerEvent (partChannel (part), number, juce::jlimit (0, 127, it->value)),
            offsetOf ((double) it->tick), part);
    }

    // Found by going through all notes, since the last note to start need not be the last to end.
    int64_t pieceEnd = std::numeric_limits<int64_t>::min();
    for (const auto& n : p.playbackNotes)
    {
        const int part = clampPart (n.part);
        const double start = (double) n.start;
        const int64_t end = noteEnd (n);
        // The sampler's automatic articulation reads the whole note's
        // length, so it does not depend on where the block ends.
        if (start >= position && start < blockEnd)
            p.addBlockEvent (
                juce::MidiMessage::noteOn (partChannel (part), clampNote (n.pitch), clampVelocity (n.velocity)),
                offsetOf (start), part, (float) (((double) end - start) / ticksPerSecond));
        pieceEnd = std::max (pieceEnd, end);
        if ((double) end >= position && (double) end < blockEnd)
            p.addBlockEvent (juce::MidiMessage::noteOff (partChannel (part), clampNote (n.pitch), (juce::uint8) 0),
                             offsetOf ((double) end), part);
    }

    if (blockEnd >= (double) pieceEnd)
    {
        // A block that ends exactly on the end of the piece would leave the
        // notes ending there sounding once playback stops.
        if (blockEnd == (double) pieceEnd)
            for (const auto& n : p.playbackNotes)
                if (noteEnd (n) == pieceEnd)
                {
                    const int part = clampPart (n.part);
                    p.addBlockEvent (
                        juce::MidiMessage::noteOff (partChannel (part), clampNote (n.pitch), (juce::uint8) 0),
                        lastSample, part);
                }
        p.playing.exchange (false);
        // Rests on the exact end of the piece instead of running past it by part of a block.
        p.playPosition.exchange ((double) pieceEnd);
    }
    else
    {
        p.playPosition.exchange (blockEnd);
    }
}
} // namespace

void CantabelProcessor::addBlockEvent (const juce::MidiMessage& message, int samplePosition, int part,
                                       float noteSeconds)
{
    // The vector is never grown here, because allocating could stall the audio thread; events
    // beyond the reserved capacity are dropped.
    if (blockEvents.size() >= blockEvents.capacity())
        return;
    // The current size serves as the sequence number, unique within the block because the list is
    // cleared at each block's start.
    blockEvents.push_back ({ message, samplePosition, clampPart (part), (int32_t) blockEvents.size(), noteSeconds });
}

void CantabelProcessor::buildBlockMidi()
{
    // sequence is unique, so the unstable sort keeps the order of addition
    // and needs no scratch memory.
    std::sort (blockEvents.begin(), blockEvents.end(),
               [] (const BlockEvent& a, const BlockEvent& b) {
                   return a.samplePosition != b.samplePosition ? a.samplePosition < b.samplePosition
                                                               : a.sequence < b.sequence;
               });
    // The buffer and the two lists are filled together: entry i of each list describes the i-th
    // event of the buffer, which keeps insertion order for equal positions.
    blockMidi.clear();
    blockEventParts.clear();
    blockEventSeconds.clear();
    for (const auto& e : blockEvents)
    {
        // Stops before adding to any of the three, so they stay the same length.
        if (blockEventParts.size() >= blockEventParts.capacity() ||
            blockEventSeconds.size() >= blockEventSeconds.capacity())
            break;
        blockMidi.addEvent (e.message, e.samplePosition);
        blockEventParts.push_back (e.part);
        blockEventSeconds.push_back (e.noteSeconds);
    }
}

void CantabelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();

    // The export and live playing share the sampler, so the block ends here and the playback
    // position stays where it was.
    if (wavJobLive.load() != nullptr || wavBusy.load())
    {
        exportStep (*this, buffer, midi);
        return;
    }

    blockEvents.clear();
    routeLiveInput (*this, midi);

    // Runs before this block's events are rendered, so it silences earlier notes and not the ones
    // being gathered.
    if (resetPending.exchange (false))
    {
        sampler.allPartsNotesOff();
        sampler.reverb.reset();
    }

    if (capturing.load())
        captureInput (*this, midi, numSamples);

    playAudition (*this, numSamples);

    {
        // Held across both calls, so the notes silenced and the list played belong to the same
        // state.
        const juce::ScopedLock sl (playbackLock);
        // Comes before playList so that on sample 0 the all-notes-off precedes the new notes and
        // does not cut them.
        silenceParts (*this);
        playList (*this, numSamples);
    }

    // Only now, since both live input and capture read the buffer above. The host gets no MIDI
    // back.
    midi.clear();
    buildBlockMidi();
    if (auto* listener = blockListener.load())
        listener->blockBuilt (blockMidi, blockEventParts, numSamples);
    sampler.renderParts (buffer, blockMidi, blockEventParts, blockEventSeconds);
}
