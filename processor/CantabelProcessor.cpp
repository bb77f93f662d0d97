/*
 * Builds the processor, reads the default bank, prepares the audio buffers and passes the WAV
 * render job between threads. With a background read, the constructor starts a job and a timer on
 * the message thread polls it until publishDefaultBank can give the result to the sampler.
 * Preparing buffers and swapping the render job both run under exportLock, so neither happens
 * while a render holds it. State changes reach onStateChanged on the message thread, whichever
 * thread reports them.
 */
#include "processor/CantabelProcessor.h"

#include "export/BounceReset.h"
#include "export/WavRenderJob.h"
#include "model/ExtensionProducto.h"
#include "processor/Recipes.h"
#include "model/libbase/Texts.h"
#include "sound/libsound/BankLookup.h"
#include "sound/BankReadJob.h"

namespace
{
struct CallbackTimer final : juce::Timer
{
    explicit CallbackTimer (std::function<void()> f) : fn (std::move (f)) {}
    void timerCallback() override { fn(); }
    std::function<void()> fn;
};
} // namespace

CantabelProcessor::CantabelProcessor (DefaultBank defaultBank)
    : juce::AudioProcessor (BusesProperties().withOutput ("Orquesta", juce::AudioChannelSet::stereo(), true)),
      sampler (defaultBank == DefaultBank::read),
      aviso ([this] {
          if (onStateChanged)
              onStateChanged();
      })
{
    captureBuffer.assign ((size_t) captureSlots, CaptureEvent {});
    notesOffParts.fill (false);

    loadLanguageSetting ("Cantabel");

    melody.ppq = 480;
    melody.beats = 4;
    melody.scale = 0;
    melody.root = -1;
    percussionMap = defaultPercussionMap();

    resetBounceSettings (*this);
    loadRecipes (*this);
    productExtension = createProductExtension (*this);

    if (defaultBank == DefaultBank::inBackground)
    {
        const auto found = findDefaultSoundBank();
        if (found == juce::File())
            sampler.bankLoadFailed (trString ("No se encontro Sonatina_Symphonic_Orchestra.sf2"));
        else
        {
            // The job must exist before the timer starts, because a tick that finds no job returns
            // without doing anything.
            defaultBankRead = startBankRead (found.getFullPathName());
            defaultBankPoll = std::make_unique<CallbackTimer> ([this] { publishDefaultBank(); });
            defaultBankPoll->startTimer (20);
        }
    }
}

void CantabelProcessor::publishDefaultBank()
{
    // The acquire load keeps the reads of the job's bank and path below from moving ahead of the
    // check on done.
    if (defaultBankRead == nullptr || !defaultBankRead->done.load (std::memory_order_acquire))
        return;
    defaultBankPoll->stopTimer();
    // Emptying the member makes defaultBankLoading() false before any outcome is reported, and
    // lets a bank that is not wanted go with the local pointer.
    const auto job = std::exchange (defaultBankRead, nullptr);
    ++defaultBankEnds;
    // A bank the user or a restored project chose meanwhile stays.
    if (sampler.hasBank())
        return;
    if (job->bank != nullptr)
        sampler.useSoundBank (std::move (job->bank), job->path, false);
    else
        sampler.bankLoadFailed (trString ("No se pudo leer ") +
                                juce::File::createFileWithoutCheckingPath (job->path).getFileName());
    updateHostDisplay();
}

CantabelProcessor::~CantabelProcessor()
{
    // The timer's callback captures this, so polling ends before the rest is torn down.
    defaultBankPoll.reset();
    productExtension.reset();
    // The closing thread waits for a running render to be handed over.
    cancelWavRender (*this);
    stopWavRenderWorker (*this);
    if (wavCloser.joinable())
        wavCloser.join();
}

bool CantabelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.inputBuses.isEmpty() && layouts.outputBuses.size() == 1
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void CantabelProcessor::prepareToPlay (double rate, int blockSize)
{
    // A render without a device may be using the buffers right now.
    const juce::ScopedLock sl (exportLock);
    prepareBuffers (rate, blockSize);
    deviceAttached.store (true);
}

void CantabelProcessor::prepareBuffers (double rate, int blockSize)
{
    sampleRate = rate;
    // The sampler is prepared for at least 512 samples: a block size of 128 still gives 512, while
    // 1024 stays 1024.
    sampler.prepareSampler (rate, juce::jmax (512, blockSize));
    // Room is reserved here because addBlockEvent refuses events once it is full instead of
    // allocating on the audio thread.
    if (blockEvents.capacity() < 2048)
        blockEvents.reserve (2048);
    if (blockEventParts.capacity() < 2048)
        blockEventParts.reserve (2048);
    if (blockEventSeconds.capacity() < 2048)
        blockEventSeconds.reserve (2048);
    blockMidi.ensureSize (32768);
}

void CantabelProcessor::releaseResources()
{
    deviceAttached.store (false);
    sampler.releaseSampler();
}

void CantabelProcessor::notifyStateChanged()
{
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        // The direct call below also covers an update still queued from another thread, so
        // listeners are not told twice.
        aviso.cancelPendingUpdate();
        if (onStateChanged)
            onStateChanged();
        return;
    }
    aviso.triggerAsyncUpdate();
}

int CantabelProcessor::resolveStoredPreset (int part, int number, const juce::String& name) const
{
    // A negative number passes through unchanged. Otherwise the name wins: if it is found at index
    // 40, a stored 12 becomes 40. The number counts only when the name is not found.
    if (number < 0)
        return number;
    const int byName = sampler.presetIndexByName (name);
    if (byName >= 0)
        return byName;
    return sampler.presetForPartInstrument (part, number);
}

void CantabelProcessor::setWavRenderJob (std::unique_ptr<WavRenderJob> job)
{
    // Declared outside the locked scope so that the replaced job is destroyed after exportLock is
    // released and its destructor does not hold up a thread waiting for the lock.
    std::unique_ptr<WavRenderJob> old;
    {
        const juce::ScopedLock sl (exportLock);
        old = std::move (wavJob);
        wavJob = std::move (job);
        wavJobLive.exchange (wavJob.get());
    }
}

std::unique_ptr<WavRenderJob> CantabelProcessor::takeWavRenderJob()
{
    const juce::ScopedLock sl (exportLock);
    // Cleared before ownership leaves wavJob, so the pointer the audio thread tests does not
    // outlast the processor's hold on the job.
    wavJobLive.exchange (nullptr);
    return std::move (wavJob);
}
