#include "export/WavRenderJob.h"

#include "model/libbase/PartCatalogue.h"
#include "processor/CantabelProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
// The speed tickToSeconds gave the file's length with: at least 1 BPM.
double ticksPerSecond (const WavRenderJob& job)
{
    const double slowest = (double) job.division / 60.0;
    const double r = job.useTimeline ? ticksPerSecondAt (job.timeline, job.currentTick)
                                     : (double) job.tempo * (double) job.division / 60.0;
    return std::isfinite (r) ? std::max (r, slowest) : slowest;
}

// Note-offs, then controllers, then note-ons up to the chunk's end tick,
// each stream from its read position. A full event list leaves the rest
// for the next chunk rather than losing it.
void gatherChunkEvents (CantabelProcessor& p, WavRenderJob& job, double endTick, double r, int n)
{
    const auto room = [&p] { return p.blockEvents.size() < p.blockEvents.capacity(); };
    const auto sampleOf = [&] (double tick)
    {
        const double offset = std::trunc ((tick - job.currentTick) * job.sampleRate / r);
        return (int) juce::jlimit (0.0, (double) (n - 1), offset);
    };
    const auto pitchOf = [] (int pitch) { return juce::jlimit (1, 127, pitch); };

    for (; job.nextNoteOff < job.noteOffs.size() && (double) job.noteOffs[job.nextNoteOff].tick < endTick && room();
         ++job.nextNoteOff)
    {
        const auto& off = job.noteOffs[job.nextNoteOff];
        const int part = clampPart (off.part);
        p.addBlockEvent (juce::MidiMessage::noteOff (partChannel (part), pitchOf (off.pitch), (juce::uint8) 0),
                         sampleOf ((double) off.tick), part);
    }

    for (; job.nextController < job.controllers.size() && (double) job.controllers[job.nextController].tick < endTick &&
           room();
         ++job.nextController)
    {
        const auto& e = job.controllers[job.nextController];
        const int number = e.controller == ControllerEvent::pitchBendController ? 85 : e.controller;
        if (number < 0 || number > 127)
            continue;
        const int part = clampPart (e.part);
        p.addBlockEvent (
            juce::MidiMessage::controllerEvent (partChannel (part), number, juce::jlimit (0, 127, e.value)),
            sampleOf ((double) e.tick), part);
    }

    for (; job.nextNoteOn < job.noteOns.size() && (double) job.noteOns[job.nextNoteOn].start < endTick && room();
         ++job.nextNoteOn)
    {
        const auto& on = job.noteOns[job.nextNoteOn];
        const int part = clampPart (on.part);
        // The whole note's length, so the automatic articulation does not
        // depend on where the chunk ends.
        p.addBlockEvent (juce::MidiMessage::noteOn (partChannel (part), pitchOf (on.pitch),
                                                    (juce::uint8) juce::jlimit (1, 127, on.velocity)),
                         sampleOf ((double) on.start), part, (float) ((double) on.length / r));
    }
}

void renderChunk (CantabelProcessor& p, WavRenderJob& job)
{
    if (job.resetPending)
    {
        // Same seed, no voice and fresh controllers and reverb: every render
        // of a project gives the same file.
        job.resetPending = false;
        p.sampler.resetRandomSeed();
        p.sampler.allPartsNotesOff();
        p.sampler.controllersResetRequested.exchange (true);
    }

    const int n = (int) std::min ((int64_t) job.chunkSize, job.totalSamples - job.renderedSamples);
    job.buffer.clear();
    const double r = ticksPerSecond (job);
    const double endTick = (double) n * r / job.sampleRate + job.currentTick;

    p.blockEvents.clear();
    gatherChunkEvents (p, job, endTick, r, n);
    p.buildBlockMidi();
    if (auto* listener = p.blockListener.load())
        listener->blockBuilt (p.blockMidi, p.blockEventParts, n);
    // Only a render no audio callback paces may spread its parts on threads.
    const bool offline = p.isNonRealtime() || job.waitForDisk;
    p.sampler.renderParts (job.buffer, p.blockMidi, p.blockEventParts, p.blockEventSeconds, offline);

    const float* channels[] = { job.buffer.getReadPointer (0), job.buffer.getReadPointer (1) };
    if (offline)
    {
        // Nothing paces an offline render but the disk.
        while (!job.writer->write (channels, n))
            juce::Thread::sleep (1);
        job.samplesWritten += n;
    }
    else if (job.writer->write (channels, n))
        job.samplesWritten += n;
    else
        job.diskOverrun = true;

    job.currentTick = endTick;
    job.renderedSamples += n;
}
} // namespace

void renderWavStep (CantabelProcessor& p)
{
    const juce::ScopedLock sl (p.exportLock);
    auto* job = p.wavJob.get();
    if (job == nullptr || !job->isOpen())
        return;
    if (job->renderedSamples < job->totalSamples)
        renderChunk (p, *job);
    else
        handWavJobToCloser (p, false);
}
