/*
 * Manages the orchestra around the rendering: one synthesiser per part on a shared bank, the part
 * settings, the work buffers and the helper threads. A new bank enters through installBank, which
 * moves the old one to retiredBanks; the loader thread drops it there once nobody else holds it.
 * Part settings are atomics that the setters limit on the way in and the getters and the
 * preloading read. partSynthsReady tells whether partSynths may be touched, and prepareSampler has
 * to size the buffers before rendering.
 */
#include "sound/MultiSampler.h"

#include "model/libbase/Texts.h"
#include "sound/libsound/BankLookup.h"
#include "sound/libsound/OrchestraVoice.h"

namespace
{
// Guards the public part accessors: with a bad index the getters return a neutral default and the
// setters do nothing.
bool validPart (int part)
{
    return part >= 0 && part < partCount;
}
} // namespace

// Indexed by part. These are instrument numbers, not presets: part 0 has 15, which the General
// MIDI map turns into bank 0, program 73.
const std::array<int, partCount> MultiSampler::defaultPartInstruments = {
    15, 17, 21, 24, 30, 28, 32, 34, 40, 1,  0,  2,  4,  6,  8,  10, 1, 25, 19, 18, 22, 42, 35,
    35, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36, 21, 22, 24, 1, 11, 32, 28, 27, 30
};

// Decodes the samples of the presets in use and frees replaced banks.
class MultiSampler::LectorPresets : public juce::Thread
{
public:
    explicit LectorPresets (MultiSampler& s) : juce::Thread ("Lector de presets SFZ"), sampler (s) {}
    ~LectorPresets() override { stopThread (5000); }

    void run() override
    {
        while (!threadShouldExit())
        {
            sampler.preloadPartPresets();
            sampler.freeRetiredBanks();
            // Sleeps up to 150 ms; wakePresetLoader ends the wait early, so a new bank's samples
            // start loading at once.
            wait (150);
        }
    }

private:
    MultiSampler& sampler;
};

MultiSampler::MultiSampler (bool loadDefaultBank)
{
    for (int p = 0; p < partCount; ++p)
    {
        const auto i = (size_t) p;
        partPresets[i].store (0);
        partGains[i].store (1.0f);
        // -1 means no second layer.
        partLayerPresets[i].store (-1);
        partLayerMixes[i].store (0.0f);
        partBanks[i].store (0);
        partArticulations[i].store (0);
        expressionCc[i] = -1;
        dynamicsCc[i] = -1;
        tuningCc[i] = 0;
        partLevels[i] = 1.0f;
    }
    reverb.setParameters (juce::Reverb::Parameters());
    reverb.setSampleRate (44100.0);

    if (loadDefaultBank)
    {
        const auto found = findDefaultSoundBank();
        if (found == juce::File())
            setStatus (trString ("No se encontro Sonatina_Symphonic_Orchestra.sf2"));
        else if (!loadSoundBank (found.getFullPathName()))
            setStatus (trString ("No se pudo leer ") + found.getFileName());
    }
    if (hasBank())
    {
        createPartSynths();
        setDefaultPartPresets();
    }

    // Started last because the thread uses the sampler straight away. While the default bank loads
    // above there is no loader yet, so that load reads its samples on this thread.
    loader = std::make_unique<LectorPresets> (*this);
    loader->startThread (juce::Thread::Priority::low);
}

MultiSampler::~MultiSampler()
{
    // The pointer is cleared before the pool it points to is destroyed.
    renderPool.store (nullptr);
    renderPoolOwner.reset();
    // The loader calls into this object, so it must stop before the synthesisers and banks go.
    if (loader != nullptr)
        loader->stopThread (5000);
    allPartsNotesOff();
    partSynthsReady.store (false);
    for (auto& ps : partSynths)
    {
        if (ps == nullptr)
            continue;
        ps->synth.allNotesOff (0, false);
        ps->synth.clearVoices();
        ps->synth.clearSounds();
        ps.reset();
    }
    {
        const std::lock_guard<std::mutex> lock (retiredLock);
        retiredBanks.clear();
    }
    bank.store (nullptr);
    instrumentPresets.clear();
    partInstrumentPresets.clear();
    loader.reset();
}

void MultiSampler::createPartSynths()
{
    if (partSynthsReady.load (std::memory_order_acquire))
        return;
    for (int p = 0; p < partCount; ++p)
    {
        auto ps = std::make_unique<PartSynth>();
        ps->part = p;
        // Each voice keeps pointers to members of this sampler, so the sampler must stay at its
        // address and outlive the voices.
        for (int v = 0; v < voicesPerPart; ++v)
            ps->synth.addVoice (new tembrel::OrchestraVoice (&attackScale, &articulation, &transposeSemitones,
                                                             &partVoiceParams[(size_t) p]));
        // The synthesiser owns the sound; ps->sound is a plain pointer for changing its bank and
        // is valid only while the synthesiser keeps it.
        ps->sound = new tembrel::OrchestraSound (&ps->synth);
        ps->sound->setBank (currentBank());
        ps->synth.addSound (ps->sound);
        ps->synth.setCurrentPlaybackSampleRate (sampleRate);
        partSynths[(size_t) p] = std::move (ps);
    }
    // Pairs with the acquire loads elsewhere: a thread that reads true also sees the whole
    // partSynths array filled.
    partSynthsReady.store (true, std::memory_order_release);
}

// Swaps the bank without freeing the old one here, since voices may still hold it. The caller then
// has to read the new map and set the presets, as useSoundBank does.
void MultiSampler::installBank (std::shared_ptr<const tembrel::SF2File> newBank)
{
    if (partSynthsReady.load (std::memory_order_acquire))
        for (auto& ps : partSynths)
            ps->synth.allNotesOff (0, false);

    if (auto old = currentBank())
    {
        const std::lock_guard<std::mutex> lock (retiredLock);
        // Retired before the swap below. Until then the bank member still holds it too, so its
        // count is at least 2 and the loader cannot free it early.
        retiredBanks.push_back (std::move (old));
    }
    {
        // The lock keeps presetName from reading a bank that is being replaced.
        const juce::ScopedLock sl (samplerLock);
        bank.store (std::move (newBank));
    }
    createPartSynths();
    const auto now = currentBank();
    for (auto& ps : partSynths)
        ps->sound->setBank (now);
    // The old bank's map names presets of the old bank; the caller reads
    // the new bank's map, if it has one.
    instrumentMapActive = false;
    generalMidiMapActive = false;
    instrumentPresets.clear();
    partInstrumentPresets.clear();
}

void MultiSampler::wakePresetLoader()
{
    if (loader != nullptr)
        loader->notify();
}

void MultiSampler::freeRetiredBanks()
{
    std::vector<std::shared_ptr<const tembrel::SF2File>> unused;
    {
        const std::lock_guard<std::mutex> lock (retiredLock);
        for (auto it = retiredBanks.begin(); it != retiredBanks.end();)
        {
            // A count of 1 means the list is the last holder. The bank is no longer published by
            // then, so no new holder can appear.
            if (it->use_count() == 1)
            {
                unused.push_back (std::move (*it));
                it = retiredBanks.erase (it);
            }
            else
                ++it;
        }
    }
    unused.clear(); // frees them outside the lock
}

int MultiSampler::retiredBankCount() const
{
    const std::lock_guard<std::mutex> lock (retiredLock);
    return (int) retiredBanks.size();
}

void MultiSampler::setDefaultPartPresets()
{
    const int count = presetCount();
    for (int p = 0; p < partCount; ++p)
    {
        const int preset = presetForPartInstrument (p, defaultPartInstruments[(size_t) p]);
        // Brings the looked-up number into the bank's range. With no bank count is 0, and the
        // inner jmax keeps the upper limit at 0 rather than -1.
        partPresets[(size_t) p].store (juce::jlimit (0, juce::jmax (0, count - 1), preset));
    }
}

void MultiSampler::prepareSampler (double rate, int blockSize)
{
    sampleRate = rate > 0.0 ? rate : 44100.0;
    if (partSynthsReady.load (std::memory_order_acquire))
        for (auto& ps : partSynths)
            ps->synth.setCurrentPlaybackSampleRate (sampleRate);
    reverb.setSampleRate (sampleRate);

    // Rounds the length up to a multiple of 4: 441 gives 444, while 512 stays 512.
    const int n = (juce::jmax (0, blockSize) + 3) / 4 * 4;
    if (mixBuffer.getNumChannels() != 2 || mixBuffer.getNumSamples() != n)
        mixBuffer.setSize (2, n, false, true, true);
    mixBuffer.clear();

    // Filled on the first call and kept, so later calls only resize the buffers.
    if (partWork.size() != (size_t) partCount)
        for (int p = 0; p < partCount; ++p)
            partWork.push_back (std::make_unique<PartWork>());
    for (auto& work : partWork)
    {
        if (work->buffer.getNumChannels() != 2 || work->buffer.getNumSamples() != n)
            work->buffer.setSize (2, n, false, true, true);
        work->buffer.clear();
        // Room is reserved here so that a render of up to 2048 events per part need not grow these
        // lists.
        if (work->events.capacity() < (size_t) pendingEventRoom)
            work->events.reserve ((size_t) pendingEventRoom);
        // One more than the events, since 2048 events can cut a block into 2049 stretches.
        if (work->mixSteps.capacity() < (size_t) pendingEventRoom + 1)
            work->mixSteps.reserve ((size_t) pendingEventRoom + 1);
        work->segmentEvents.ensureSize ((size_t) midiBufferBytes);
    }

    // Set last, when the buffers are ready; a block size of 0 or less leaves the sampler
    // unprepared.
    prepared.store (blockSize > 0);
}

void MultiSampler::releaseSampler()
{
    allPartsNotesOff();
    prepared.store (false);
}

void MultiSampler::allPartsNotesOff()
{
    if (partSynthsReady.load (std::memory_order_acquire))
        for (auto& ps : partSynths)
            ps->synth.allNotesOff (0, false);
    resetRequested.store (true);
}

void MultiSampler::preloadPartPresets()
{
    // This local pointer keeps the bank alive while its samples load, even if another bank is
    // installed meanwhile.
    const auto b = currentBank();
    if (b == nullptr || !b->isSfz())
        return;
    for (int p = 0; p < partCount; ++p)
    {
        // Lets the loader thread stop between parts; on a thread that JUCE did not start this is
        // false and the loop runs through.
        if (juce::Thread::currentThreadShouldExit())
            return;
        b->loadPresetSamples (partPresets[(size_t) p].load());
        const int layer = partLayerPresets[(size_t) p].load();
        if (layer >= 0)
            b->loadPresetSamples (layer);
    }
}

int MultiSampler::partProgram (int part) const
{
    return validPart (part) ? partPresets[(size_t) part].load() : 0;
}

int MultiSampler::partLayerProgram (int part) const
{
    return validPart (part) ? partLayerPresets[(size_t) part].load() : -1;
}

float MultiSampler::partLayerMix (int part) const
{
    return validPart (part) ? partLayerMixes[(size_t) part].load() : 0.0f;
}

int MultiSampler::partArticulation (int part) const
{
    return validPart (part) ? partArticulations[(size_t) part].load() : 0;
}

float MultiSampler::partGain (int part) const
{
    return validPart (part) ? partGains[(size_t) part].load() : 1.0f;
}

// Without a bank there is no valid range, so the call is ignored and the stored preset stays.
void MultiSampler::setPartProgram (int part, int preset)
{
    const int count = presetCount();
    if (validPart (part) && count > 0)
        partPresets[(size_t) part].store (juce::jlimit (0, count - 1, preset));
}

void MultiSampler::setPartLayer (int part, int layerPreset, float mix)
{
    if (!validPart (part))
        return;
    const float m = juce::jlimit (0.0f, 1.0f, mix);
    partLayerMixes[(size_t) part].store (m);
    // A mix that cannot be heard switches the layer off, which also spares loading its samples:
    // mix 0.0005 stores -1, while mix 0.5 with layer 12 stores 12.
    partLayerPresets[(size_t) part].store (m <= 0.001f || layerPreset < 0 ? -1 : layerPreset);
}

void MultiSampler::setPartArticulation (int part, int code)
{
    if (validPart (part))
        partArticulations[(size_t) part].store (juce::jlimit (0, 7, code));
}

void MultiSampler::setPartGain (int part, float gain)
{
    // Limits the gain to at most double: 3.0 is stored as 2.0.
    if (validPart (part))
        partGains[(size_t) part].store (juce::jlimit (0.0f, 2.0f, gain));
}

int MultiSampler::presetCount() const
{
    const auto b = currentBank();
    // An installed bank counts as at least one preset, so 0 means that there is no bank.
    return b == nullptr ? 0 : juce::jmax (1, b->presetCount());
}

juce::String MultiSampler::presetName (int index) const
{
    const juce::ScopedLock sl (samplerLock);
    const auto b = currentBank();
    // Tests against the bank's own count, because presetCount() reports 1 even for an empty bank.
    if (b == nullptr || index < 0 || index >= b->presetCount())
        return {};
    return b->presets[(size_t) index].name;
}

int MultiSampler::presetIndexByName (const juce::String& name) const
{
    const auto b = currentBank();
    return b == nullptr || name.isEmpty() ? -1 : b->presetNamed (name);
}

// Looks for the part's own entry first, then the general one, then gives 0. For part 39 and
// instrument 1 it tries "39:1" before 1. Without an active map the instrument number itself serves
// as the preset index, and a negative one is returned unchanged for the caller to limit.
int MultiSampler::presetForPartInstrument (int part, int instrument) const
{
    if (!instrumentMapActive || instrument < 0)
        return instrument;
    const auto key = juce::String (part) + ":" + juce::String (instrument);
    if (const auto it = partInstrumentPresets.find (key); it != partInstrumentPresets.end())
        return it->second;
    if (const auto it = instrumentPresets.find (instrument); it != instrumentPresets.end())
        return it->second;
    return 0;
}

juce::String MultiSampler::bankDescription() const
{
    const auto b = currentBank();
    if (b == nullptr)
        return statusText();
    return juce::File (b->path).getFileName() + trString (" · ") + juce::String (presetCount()) +
           trString (" instrumentos");
}

juce::String MultiSampler::bankPathOrStatus() const
{
    // Covers both the bank and the message, so neither changes between the test and the return.
    const juce::ScopedLock sl (samplerLock);
    const auto b = currentBank();
    return b != nullptr ? b->path : statusMessage;
}

juce::String MultiSampler::statusText() const
{
    const juce::ScopedLock sl (samplerLock);
    return statusMessage;
}

void MultiSampler::setStatus (const juce::String& text)
{
    const juce::ScopedLock sl (samplerLock);
    statusMessage = text;
}

int MultiSampler::renderThreadCount() const
{
    const int asked = renderThreads.load();
    // A count set by hand is used as it is; the automatic one stays between 1 and 8, so 16
    // processors give 8 threads.
    return asked > 0 ? asked : juce::jlimit (1, 8, juce::SystemStats::getNumCpus());
}

int MultiSampler::startedRenderThreads() const
{
    const auto* pool = renderPool.load();
    // Without a pool the calling thread does the work, hence 1.
    return pool != nullptr ? pool->threadCount() : 1;
}

void MultiSampler::startRenderThreads()
{
    const int count = renderThreadCount();
    if (renderPoolOwner != nullptr || count < 2)
        return;
    // Set before the pool exists, so the task is in place when the pool is published. Each part
    // writes to its own PartWork, so threads working on different parts do not share buffers or
    // random generators.
    renderPartTask = [this] (int p)
    {
        auto& work = *partWork[(size_t) p];
        renderPart (work, p, spanLength, work.random);
    };
    renderPoolOwner = std::make_unique<PartRenderPool> (count);
    renderPool.store (renderPoolOwner.get());
}

void MultiSampler::resetRandomSeed()
{
    // The same seed the member starts with, so a render after this call draws the same numbers as
    // a first one.
    random.setSeed (0x5EED1234);
}

const PartVoiceParams& MultiSampler::voiceParams (int part) const
{
    return validPart (part) ? partVoiceParams[(size_t) part] : defaultVoiceParams;
}

float MultiSampler::partLevel (int part) const
{
    return validPart (part) ? partLevels[(size_t) part] : 1.0f;
}

int MultiSampler::partBank (int part) const
{
    return validPart (part) ? partBanks[(size_t) part].load() : 0;
}

// Walks through every voice of every part, and gives 0 before the synthesisers exist.
int MultiSampler::activeVoiceCount() const
{
    int count = 0;
    if (partSynthsReady.load (std::memory_order_acquire))
        for (const auto& ps : partSynths)
            for (int v = 0; v < ps->synth.getNumVoices(); ++v)
                count += ps->synth.getVoice (v)->isVoiceActive() ? 1 : 0;
    return count;
}
