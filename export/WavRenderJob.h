#pragma once

#include "form/SectionTimeline.h"
#include "model/Note.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <semaphore>
#include <vector>

class CantabelProcessor;

struct RenderNoteOff
{
    int32_t tick = 0;
    int32_t pitch = 0;
    int32_t part = 0;
};

// Failures of the file stream under the WAV writer, which the framework's
// threaded writer does not pass on.
struct WavWriteCheck
{
    std::atomic<bool> failed{ false };
    std::atomic<int64_t> furthestByte{ 0 };
};

// One render of the piece into a WAV file through the sampler. The audio
// thread renders it chunk by chunk under the ExportLock; a default-built
// job has no file and renders nothing.
class WavRenderJob
{
public:
    WavRenderJob() = default;
    virtual ~WavRenderJob();

    // Writes out what the writer still holds, closes the file and reports
    // whether every byte reached it.
    bool closeFile();
    bool isOpen() const { return writer != nullptr; }

    NoteList noteOns;
    std::vector<RenderNoteOff> noteOffs;
    ControllerList controllers;
    size_t nextNoteOn = 0;
    size_t nextNoteOff = 0;
    size_t nextController = 0;
    double currentTick = 0.0;
    int64_t totalSamples = 0;
    int64_t renderedSamples = 0;
    int64_t samplesWritten = 0;
    int32_t chunkSize = 512;
    int32_t division = 480;
    int32_t tempo = 112;
    bool useTimeline = false;
    SectionTimeline timeline;
    double sampleRate = 44100.0;

    juce::File target;
    // The file being written: a temporary beside the target, or the target
    // itself when it is a device.
    juce::File writtenFile;
    bool inPlace = false;
    std::unique_ptr<juce::FileOutputStream> stream;
    WavWriteCheck check;
    std::unique_ptr<juce::TimeSliceThread> writerThread;
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> writer;

    bool resetPending = true;
    bool diskOverrun = false;
    bool cancelled = false;
    // Rendered by a worker instead of audio callbacks: it waits for room in
    // the writer's queue.
    bool waitForDisk = false;
    juce::AudioBuffer<float> buffer;

    // Released once the job is handed to the closing thread.
    std::binary_semaphore handedOver{ 0 };

    JUCE_DECLARE_NON_COPYABLE (WavRenderJob)
};

// Message thread. Prepares the render of the current parts into target,
// followed by tail seconds of silence, and installs it; false, with no file
// touched, when a render is running or closing, when there is nothing to
// play, no bank or no sample rate, or when the target cannot be written,
// with the reason (translated) in whyNot.
bool startWavRender (CantabelProcessor& processor, const juce::File& target, double tailSeconds,
                     juce::String* whyNot = nullptr);

// Message thread, after startWavRender, when no audio device runs the
// processor: a worker thread renders the installed job through the same
// steps and chunks as audio callbacks would, so the file has the same bytes.
// False when no job is installed or a worker already runs.
bool renderWavWithoutDevice (CantabelProcessor& processor);
// Message thread: waits for the worker to end (cancel the render first to
// end it early).
void stopWavRenderWorker (CantabelProcessor& processor);

// Audio thread, from processBlock: renders the next chunk into the file.
// Without a device (a host's offline bounce, tests, tools) it waits for
// room in the writer's queue; with one it drops what does not fit.
void renderWavStep (CantabelProcessor& processor);

// Message thread. 0 before the first chunk, rising while rendering, 0 while
// the file closes, 1 once closed until the result is taken.
double wavRenderProgress (CantabelProcessor& processor);

// Message thread. Moves a finished render's message into text; false when
// no render has finished since the last call.
bool takeWavRenderResult (CantabelProcessor& processor, juce::String& text);

// Stops a running render; the file it was writing is dropped and an earlier
// file at the target stays. Nothing happens when none runs.
void cancelWavRender (CantabelProcessor& processor);

// Under the ExportLock, with an open job installed: detaches it and wakes
// the closing thread, which owns it from then on. Allocates nothing.
void handWavJobToCloser (CantabelProcessor& processor, bool cancelled);
