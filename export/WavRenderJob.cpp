/*
 * Renders the piece to a WAV in stages spread over several threads. startWavRender gathers the
 * events, opens the output, starts a closing thread that sleeps on the job's semaphore and
 * installs the job. Audio callbacks, or the worker below when there is no device, then advance it
 * through renderWavStep. At the end or on a cancel, handWavJobToCloser detaches the job and wakes
 * the closing thread, which finishes the file, moves it over the target and publishes a message.
 * The export lock guards the installed job and the message, and wavBusy keeps a new render out
 * until closing is done.
 */
#include "export/WavRenderJob.h"

#include "processor/IntonationCollapse.h"
#include "model/ReplaceFile.h"
#include "model/PercussionMap.h"
#include "model/libbase/Texts.h"
#include "orchestration/writer/PartsBarsSections.h"
#include "processor/CantabelProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int outputBufferBytes = 16384;

// Passes everything on to the file stream and remembers any failure, which
// the WAV writer and its thread would otherwise drop.
class CheckedOutput : public juce::OutputStream
{
public:
    CheckedOutput (juce::FileOutputStream& s, WavWriteCheck& c) : out (s), check (c) {}

    void flush() override
    {
        out.flush();
        noted (true);
    }
    bool setPosition (juce::int64 position) override { return noted (out.setPosition (position)); }
    juce::int64 getPosition() override { return out.getPosition(); }
    bool write (const void* data, size_t bytes) override
    {
        const bool ok = noted (out.write (data, bytes));
        // Closing the WAV goes back to rewrite the header, so the furthest position, not the last
        // one, is the size the file must have.
        if (out.getPosition() > check.furthestByte.load())
            check.furthestByte.store (out.getPosition());
        return ok;
    }

private:
    bool noted (bool ok)
    {
        // The stream's flush returns nothing, so its status is asked as well. Once set the flag
        // stays set: one failure condemns the whole file.
        if (!ok || out.getStatus().failed())
            check.failed.store (true);
        return ok;
    }

    juce::FileOutputStream& out;
    WavWriteCheck& check;
};

// A note of no length lasts one tick, as in the MIDI file: its note-off
// would otherwise come before its own note-on and leave it sounding.
int32_t endTickOf (const Note& n)
{
    // Summed in 64 bits so that a late start plus a long length clamps instead of wrapping. Start
    // 960 with length -20 ends at 961.
    const int64_t end = std::max ((int64_t) n.start + (int64_t) n.length, (int64_t) n.start + 1);
    return (int32_t) std::clamp (end, (int64_t) std::numeric_limits<int32_t>::min(),
                                 (int64_t) std::numeric_limits<int32_t>::max());
}

// False when no part has a note.
bool collectEvents (CantabelProcessor& p, WavRenderJob& job, int64_t& endTick)
{
    const PercussionMap map = p.copyPercussionMap();
    const PercussionMap sounds = p.percussionSounds();
    endTick = 0;
    for (size_t part = 0; part < p.parts.size(); ++part)
        for (auto n : p.parts[part])
        {
            // n is a copy, so setting the part and swapping the percussion pitch leave the
            // project's own notes untouched.
            n.part = (int32_t) part;
            n.pitch = percussionSoundNote (map, (int) part, n.pitch, sounds);
            // Only notes set the end; a controller event after the last note does not lengthen the
            // file.
            endTick = std::max (endTick, (int64_t) endTickOf (n));
            job.noteOns.push_back (n);
        }
    if (job.noteOns.empty())
        return false;
    sortByStart (job.noteOns);

    job.noteOffs.reserve (job.noteOns.size());
    for (const auto& n : job.noteOns)
        job.noteOffs.push_back ({ endTickOf (n), n.pitch, n.part });
    // The render step walks each list with one forward index and stops at the first event beyond
    // its chunk, so an entry out of order would hold back those behind it. Notes at 0 to 960 and
    // 480 to 600 give offs at 600, then 960.
    std::stable_sort (job.noteOffs.begin(), job.noteOffs.end(),
                      [] (const RenderNoteOff& a, const RenderNoteOff& b) { return a.tick < b.tick; });

    const NoteList none;
    for (size_t part = 0; part < p.partControllers.size(); ++part)
    {
        const auto& notes = part < p.parts.size() ? p.parts[part] : none;
        for (auto e : collapseIntonationRamps (p.partControllers[part], notes, job.division))
        {
            e.part = (int32_t) part;
            job.controllers.push_back (e);
        }
    }
    // Stable, so controller events on one tick keep the order they had within their part.
    std::stable_sort (job.controllers.begin(), job.controllers.end(),
                      [] (const ControllerEvent& a, const ControllerEvent& b) { return a.tick < b.tick; });
    return true;
}

double pieceSeconds (WavRenderJob& job, int64_t endTick)
{
    // A timeline counted in another resolution would misplace every tick, so the flat tempo is
    // used then: 1920 ticks at 120 BPM and 480 per quarter last 2 s. The choice is stored for the
    // render step, which must advance at the speed this length was worked out with.
    const bool timelineFits = !job.timeline.sectionTimes.empty() && job.timeline.ppq == job.division;
    job.useTimeline = timelineFits;
    if (timelineFits)
        return tickToSeconds (job.timeline, (double) endTick);
    return (double) endTick / ((double) job.tempo * (double) job.division / 60.0);
}

void dropWrittenFile (WavRenderJob& job)
{
    // A device is never deleted. Clearing the name afterwards makes a second call, such as the
    // destructor's, do nothing.
    if (!job.inPlace && job.writtenFile != juce::File())
        job.writtenFile.deleteFile();
    job.writtenFile = juce::File();
}

bool openFile (WavRenderJob& job, const juce::File& target)
{
    const auto route = replaceRouteFor (target);
    if (route == ReplaceRoute::refused)
        return false;
    job.target = target;
    job.inPlace = route == ReplaceRoute::inPlace;
    job.writtenFile = job.inPlace ? target : createTemporaryBeside (target);
    if (job.writtenFile == juce::File())
        return false;

    job.stream = std::make_unique<juce::FileOutputStream> (job.writtenFile, outputBufferBytes);
    if (job.stream->failedToOpen() || !job.stream->setPosition (0))
    {
        // The stream is closed before the file is deleted, because some platforms refuse to delete
        // an open file.
        job.stream.reset();
        dropWrittenFile (job);
        return false;
    }
    // A device cannot be truncated and needs not be.
    if (!job.inPlace)
        job.stream->truncate();

    // The framework's WAV writer reads only its own INFO keys.
    juce::StringPairArray metadata;
    metadata.set (juce::WavAudioFormat::riffInfoTitle, "Cantabel");
    metadata.set (juce::WavAudioFormat::riffInfoComment2, trString ("Generado con Cantabel"));
    // The WAV writer owns this wrapper once it has been created; on null it is still ours, hence
    // the delete below. The file stream itself stays with the job, so its status can be read after
    // the writer is gone.
    auto* checked = new CheckedOutput (*job.stream, job.check);
    std::unique_ptr<juce::AudioFormatWriter> wav (
        juce::WavAudioFormat().createWriterFor (checked, job.sampleRate, 2, 16, metadata, 0));
    if (wav == nullptr)
    {
        delete checked;
        job.stream.reset();
        dropWrittenFile (job);
        return false;
    }

    job.writerThread = std::make_unique<juce::TimeSliceThread> ("Render a WAV");
    job.writerThread->startThread();
    // At 44100 Hz the queue holds 1323000 samples per channel, thirty seconds of disk delay before
    // a real-time render has to drop a chunk.
    const int fifo = (int) std::max (job.sampleRate * 30.0, 65536.0);
    job.writer = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (wav.release(), *job.writerThread, fifo);
    return true;
}

// Reads the closed file's header back: it must hold every sample handed
// over, and the file every byte written.
bool closedFileIsWhole (const WavRenderJob& job)
{
    if (job.writtenFile.getSize() != job.check.furthestByte.load())
        return false;
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (job.writtenFile.createInputStream().release(), true));
    // samplesWritten counts only the chunks the queue accepted, so a render with gaps still passes
    // here and resultText warns about them.
    return reader != nullptr && reader->lengthInSamples == job.samplesWritten && reader->numChannels == 2;
}

juce::String resultText (const WavRenderJob& job, bool written)
{
    const auto path = job.target.getFullPathName();
    if (job.cancelled)
        return trString ("Render cancelado");
    if (!written)
        return trString ("No se pudo escribir el WAV: ") + path;
    return trString (job.diskOverrun ? "El disco no daba abasto: el WAV puede tener huecos. " : "Audio exportado: ") +
           path;
}

// The closing thread: closes the detached job's file, puts a whole file in
// place and leaves the message for the editor.
void finishWavRender (CantabelProcessor& p, std::unique_ptr<WavRenderJob> job)
{
    bool written = job->closeFile();
    if (!job->cancelled && written && !job->inPlace)
    {
        written = moveTemporaryIntoPlace (job->writtenFile, job->target);
        job->writtenFile = juce::File();
    }
    const auto text = resultText (*job, written);
    // Destroying the job deletes the temporary of a cancelled or failed render, so this is settled
    // before the result is announced.
    job.reset();
    {
        const juce::ScopedLock sl (p.exportLock);
        p.wavStatus = text;
    }
    p.wavFinished.exchange (true);
    // Cleared last, after the lock is released: startWavRender joins this thread while holding
    // that lock, and would deadlock if let in while the message was still to be stored.
    p.wavBusy.exchange (false);
}

} // namespace

void handWavJobToCloser (CantabelProcessor& p, bool cancelled)
{
    p.wavBusy.exchange (true);
    // The closing thread has held this same address since the start and takes ownership when the
    // semaphore opens. The cancelled flag must be set before the release, since the job may be
    // destroyed right after it.
    auto* job = p.takeWavRenderJob().release();
    job->cancelled = cancelled;
    job->handedOver.release();
}

WavRenderJob::~WavRenderJob()
{
    closeFile();
    dropWrittenFile (*this);
}

bool WavRenderJob::closeFile()
{
    // A second call, or one on a job that never opened a file, reports false and touches nothing.
    if (stream == nullptr)
        return false;
    // The threaded writer writes out its queue and the header, then lets go
    // of the checked stream.
    writer.reset();
    if (writerThread != nullptr)
        writerThread->stopThread (5000);
    writerThread.reset();
    stream->flush();
    // Read before the stream is destroyed, and after the flush, so that a failure in the last
    // bytes counts.
    const bool streamOk = stream->getStatus().wasOk();
    stream.reset();
    const bool ok = streamOk && !check.failed.load();
    // A device is judged by the noted failures alone, as it cannot be read back like a file.
    return ok && (inPlace || closedFileIsWhole (*this));
}

bool startWavRender (CantabelProcessor& p, const juce::File& target, double tailSeconds, juce::String* whyNot)
{
    const auto refuse = [whyNot] (const char* reason)
    {
        if (whyNot != nullptr)
            *whyNot = trString (reason);
        return false;
    };
    const juce::ScopedLock sl (p.exportLock);
    if (p.wavJob != nullptr || p.wavBusy.load())
        return refuse ("ya hay un render en marcha");
    // wavBusy is already false, so the previous closing thread has nothing left to do but return.
    // It must be joined, because assigning to a joinable std::thread ends the program.
    if (p.wavCloser.joinable())
        p.wavCloser.join();
    if (p.parts.empty())
        return refuse ("no hay notas: pulsa Generar");
    if (!(p.sampleRate > 0.0))
        return refuse ("no hay frecuencia de muestreo");
    // Without a bank the file would be silence reported as exported audio.
    if (!p.sampler.hasBank())
        return refuse ("no hay banco de sonido cargado");

    p.stopTransport();
    p.sampler.preloadPartPresets();
    if (p.isNonRealtime())
        p.sampler.startRenderThreads();

    auto job = std::make_unique<WavRenderJob>();
    job->sampleRate = p.sampleRate;
    // The flat-tempo length divides by the product of both, so values below 1 fall back to 480 and
    // 112.
    job->division = p.melody.ppq < 1 ? 480 : p.melody.ppq;
    job->tempo = p.tempo < 1 ? 112 : p.tempo;
    job->timeline = p.timeline;
    int64_t endTick = 0;
    if (!collectEvents (p, *job, endTick))
        return refuse ("no hay notas: pulsa Generar");

    // A negative, NaN or infinite tail counts as 0. A 10 s piece with a 2 s tail at 44100 Hz makes
    // 529200 samples.
    const double tail = std::isfinite (tailSeconds) ? std::max (tailSeconds, 0.0) : 0.0;
    job->totalSamples = (int64_t) ((tail + pieceSeconds (*job, endTick)) * job->sampleRate);
    if (!openFile (*job, target))
        return refuse ("no se puede escribir el archivo");
    job->buffer.setSize (2, job->chunkSize);

    p.wavStatus.clear();
    p.wavFinished.exchange (false);
    // The thread is created here, so that the later hand-over on the audio thread only has to
    // release a semaphore. It touches the job only after that.
    auto* closing = job.get();
    p.wavCloser = std::thread (
        [&p, closing]
        {
            closing->handedOver.acquire();
            finishWavRender (p, std::unique_ptr<WavRenderJob> (closing));
        });
    p.setWavRenderJob (std::move (job));
    return true;
}

double wavRenderProgress (CantabelProcessor& p)
{
    const juce::ScopedLock sl (p.exportLock);
    if (const auto* job = p.wavJob.get())
    {
        const double total = job->totalSamples < 2 ? 1.0 : (double) job->totalSamples;
        return std::min (1.0, (double) job->renderedSamples / total);
    }
    return p.wavFinished.load() ? 1.0 : 0.0;
}

bool takeWavRenderResult (CantabelProcessor& p, juce::String& text)
{
    // The exchange delivers each result once, and testing it before locking lets the editor poll
    // without holding up the audio thread.
    if (!p.wavFinished.exchange (false))
        return false;
    const juce::ScopedLock sl (p.exportLock);
    text = std::move (p.wavStatus);
    p.wavStatus.clear();
    return true;
}

namespace
{
// Takes the place of the audio callbacks while no device runs them.
class WavRenderWorker : public juce::Thread
{
public:
    explicit WavRenderWorker (CantabelProcessor& processor) : juce::Thread ("Render sin dispositivo"), p (processor) {}

    void run() override
    {
        while (!threadShouldExit() && p.wavJobLive.load() != nullptr)
            renderWavStep (p);
        // Reached on both ways out of the loop, so a later renderWavWithoutDevice is not refused.
        p.wavWorkerRunning.exchange (false);
    }

private:
    CantabelProcessor& p;
};
} // namespace

bool renderWavWithoutDevice (CantabelProcessor& p)
{
    {
        // The lock ends with this block: stopping the old worker below waits for a thread whose
        // steps take the same lock.
        const juce::ScopedLock sl (p.exportLock);
        if (p.wavJob == nullptr || !p.wavJob->isOpen() || p.wavWorkerRunning.load())
            return false;
        // Nothing paces this render: it waits for the disk instead of
        // dropping what the queue cannot take.
        p.wavJob->waitForDisk = true;
    }
    stopWavRenderWorker (p);
    // The buffers a device would have been prepared with, at the rate and
    // block size the program opens its device with.
    if (!p.sampler.isPrepared())
        p.prepareBuffers (p.sampleRate, 512);
    p.sampler.startRenderThreads();
    // Set before the thread starts, or a very short render could clear the flag first and leave it
    // stuck at true.
    p.wavWorkerRunning.exchange (true);
    p.wavWorker = std::make_unique<WavRenderWorker> (p);
    p.wavWorker->startThread();
    return true;
}

void stopWavRenderWorker (CantabelProcessor& p)
{
    if (p.wavWorker != nullptr)
        p.wavWorker->stopThread (10000);
    p.wavWorker.reset();
}

void cancelWavRender (CantabelProcessor& p)
{
    // renderWavStep holds this lock for a whole chunk, so the job is never detached in the middle
    // of one.
    const juce::ScopedLock sl (p.exportLock);
    if (p.wavJob != nullptr && p.wavJob->isOpen())
        handWavJobToCloser (p, true);
}
