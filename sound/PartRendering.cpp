#include "sound/MultiSampler.h"

#include <cmath>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// Empty lists for the overloads without part or length lists; constant
// initialisation keeps guarded statics off the audio thread.
constinit const std::vector<int> noParts;
constinit const std::vector<float> noLengths;

// Raw-byte views of one MIDI event: the buffer's bytes are read in place so
// that no message object (which may allocate for long system messages) is made.
int statusOf (const uint8_t* d, int size)
{
    return size > 0 ? d[0] : 0;
}

bool isChannelMessage (const uint8_t* d, int size)
{
    const int s = statusOf (d, size);
    return s >= 0x80 && s < 0xF0;
}

int channelOf (const uint8_t* d, int size)
{
    return isChannelMessage (d, size) ? (d[0] & 0x0F) + 1 : 0;
}

bool isNoteOn (const uint8_t* d, int size)
{
    return size >= 3 && (statusOf (d, size) & 0xF0) == 0x90 && d[2] > 0;
}

bool isNoteOff (const uint8_t* d, int size)
{
    const int type = statusOf (d, size) & 0xF0;
    return size >= 3 && (type == 0x80 || (type == 0x90 && d[2] == 0));
}

bool isController (const uint8_t* d, int size)
{
    return size >= 3 && (statusOf (d, size) & 0xF0) == 0xB0;
}

// The controllers the sampler takes for the part's level and tuning: the
// voices and the framework's synthesiser ignore them.
bool isMixController (const uint8_t* d, int size)
{
    return isController (d, size) && (d[1] == 1 || d[1] == 11 || d[1] == 85);
}

bool isProgramChange (const uint8_t* d, int size)
{
    return size >= 2 && (statusOf (d, size) & 0xF0) == 0xC0;
}
} // namespace

void MultiSampler::renderParts (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    renderParts (buffer, midi, noParts, noLengths);
}

void MultiSampler::renderParts (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, const std::vector<int>& parts)
{
    renderParts (buffer, midi, parts, noLengths);
}

float MultiSampler::targetLevel (int part) const
{
    const int dyn = dynamicsCc[(size_t) part];
    const int expr = expressionCc[(size_t) part];
    const float d = dyn < 0 ? 1.0f : 0.45f + 0.55f * (float) dyn / 110.0f;
    const float e = expr < 0 ? 1.0f : std::pow ((float) expr / 110.0f, 1.6f);
    return d * e;
}

bool MultiSampler::configureReverb()
{
    const float mix = juce::jlimit (0.0f, 1.0f, reverbMix.load (std::memory_order_relaxed));
    if (mix != reverbMixInUse)
    {
        reverbMixInUse = mix;
        reverbQuietSamples = 0;
    }
    juce::Reverb::Parameters p;
    p.roomSize = 0.72f;
    p.damping = 0.58f;
    p.wetLevel = mix;
    p.dryLevel = 1.0f - mix;
    p.width = 1.0f;
    p.freezeMode = 0.0f;
    reverb.setParameters (p);
    // The framework smooths its gains over 10 ms; once they sit at wet 0 and
    // dry 2 the reverb's output is its input doubled.
    const bool quiet = mix == 0.0f && reverbQuietSamples > (int64_t) (0.01 * juce::jmax (sampleRate, 44100.0)) + 2;
    if (reverbSkipped && !quiet)
        // Its lines froze with the tail of long ago: start the return clean.
        reverb.reset();
    reverbSkipped = quiet;
    return quiet;
}

bool MultiSampler::addSegmentEvent (juce::MidiBuffer& segmentEvents, const PendingEvent& e)
{
    // Room reserved by prepareSampler; an event that would not fit is
    // dropped rather than grow the buffer on the audio thread.
    const size_t needed = (size_t) e.size + sizeof (int32_t) + sizeof (uint16_t);
    if ((size_t) segmentEvents.data.size() + needed > (size_t) midiBufferBytes)
        return false;
    return segmentEvents.addEvent (e.data, e.size, e.position);
}

void MultiSampler::handlePartProgramMessage (const uint8_t* d, int size)
{
    const int part = channelOf (d, size) - 1;
    if (part < 0 || part >= partCount)
        return;
    auto& bankNumber = partBanks[(size_t) part];
    if (isController (d, size))
    {
        const int value = d[2] & 0x7F;
        if (d[1] == 0)
            bankNumber.store ((value << 7) | (bankNumber.load() & 0x7F));
        else if (d[1] == 32)
            bankNumber.store ((bankNumber.load() & (0x7F << 7)) | value);
        return;
    }
    if (!isProgramChange (d, size))
        return;

    const auto b = currentBank();
    if (b == nullptr || b->presetCount() < 1)
        return;
    const int program = d[1] & 0x7F;
    const int wanted = bankNumber.load();
    // The preset of that bank and program; bank 0 (no bank select) falls
    // back to the program in any bank, but only when bank 0 lacks it, or a
    // General MIDI file would answer program 0 with the drum kit of bank 128
    // that it happens to list first.
    int chosen = -1;
    for (int i = 0; i < b->presetCount() && chosen < 0; ++i)
        if (b->presets[(size_t) i].program == program && b->presets[(size_t) i].bank == wanted)
            chosen = i;
    for (int i = 0; i < b->presetCount() && chosen < 0 && wanted == 0; ++i)
        if (b->presets[(size_t) i].program == program)
            chosen = i;
    if (chosen < 0 && program < b->presetCount())
        chosen = program;
    if (chosen >= 0)
        partPresets[(size_t) part].store (juce::jmin (chosen, b->presetCount() - 1));
}

void MultiSampler::applyAutomaticArticulation (int part, const std::vector<PendingEvent>& pendingEvents, int k, int n)
{
    if (part < 0 || part >= partCount || k < 0 || k >= (int) pendingEvents.size())
        return;
    const auto& on = pendingEvents[(size_t) k];
    if (!isNoteOn (on.data, on.size))
        return;

    double seconds = on.noteSeconds;
    if (!(seconds > 0.0))
    {
        // Without a known length the note lasts to its note-off in this block.
        int end = n;
        for (int j = k + 1; j < (int) pendingEvents.size(); ++j)
        {
            const auto& e = pendingEvents[(size_t) j];
            if (isNoteOff (e.data, e.size) && e.data[1] == on.data[1] &&
                channelOf (e.data, e.size) == channelOf (on.data, on.size))
            {
                end = e.position;
                break;
            }
        }
        seconds = (double) juce::jmax (0, end - on.position) / juce::jmax (sampleRate, 1.0);
    }
    applyLengthArticulation (partVoiceParams[(size_t) part], seconds);
}

void MultiSampler::notePartSegment (PartWork& work, int part, float gain, int start, int length)
{
    if (length <= 0)
        return;
    const bool silent = work.buffer.hasBeenCleared();
    const int rampLength = juce::jmax (1, (int) (sampleRate * 0.02));

    MixStep step;
    step.start = start;
    float& levelNow = partLevels[(size_t) part];
    const float current = levelNow;
    const float d = targetLevel (part) - current;
    if (std::abs (d) > 0.0001f)
    {
        step.rampCount = juce::jmin (rampLength, length);
        const float next = current + d * (float) step.rampCount / (float) rampLength;
        step.rampGain = current * gain;
        step.rampStep = (next - current) * gain / (float) step.rampCount;
        levelNow = next;
    }
    step.steadyCount = length - step.rampCount;
    step.steadyGain = gain * levelNow;
    // Silence adds nothing; the mix steps never outnumber the events.
    if (!silent && work.mixSteps.size() < work.mixSteps.capacity())
        work.mixSteps.push_back (step);
}

void MultiSampler::mixPart (const PartWork& work)
{
    const int channels = juce::jmin (2, mixBuffer.getNumChannels(), work.buffer.getNumChannels());
    for (const auto& step : work.mixSteps)
    {
        if (step.rampCount > 0)
            for (int c = 0; c < channels; ++c)
            {
                const float* src = work.buffer.getReadPointer (c, step.start);
                float* dst = mixBuffer.getWritePointer (c, step.start);
                for (int i = 0; i < step.rampCount; ++i)
                    dst[i] += src[i] * (step.rampGain + (float) i * step.rampStep);
            }
        if (step.steadyCount > 0)
            for (int c = 0; c < channels; ++c)
                mixBuffer.addFrom (c, step.start + step.rampCount, work.buffer, c, step.start + step.rampCount,
                                   step.steadyCount, step.steadyGain);
    }
}

void MultiSampler::renderParts (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, const std::vector<int>& parts,
                                const std::vector<float>& noteSeconds, bool spreadParts)
{
    const int n = buffer.getNumSamples();
    if (!prepared.load() || !hasBank() || !partSynthsReady.load (std::memory_order_acquire))
    {
        if (!buffer.hasBeenCleared())
            buffer.clear();
        return;
    }

    // Read once per block, so a longer block's spans all mix alike.
    const bool skipReverb = configureReverb();
    float masterLevel = masterTrimDb > -100.0f ? std::pow (10.0f, masterTrimDb * 0.05f) : 0.0f;
    masterLevel *= juce::jlimit (0.0f, 2.0f, masterGain.load (std::memory_order_relaxed));

    if (resetRequested.exchange (false))
    {
        if (sampleRate > 0.0)
            reverb.setSampleRate (sampleRate);
        reverb.reset();
        reverbQuietSamples = 0;
    }

    // A block longer than the prepared one plays in prepared-size spans:
    // growing the buffers here would allocate on the audio thread.
    const int span = partWork.empty() ? 0 : juce::jmin (mixBuffer.getNumSamples(), partWork[0]->buffer.getNumSamples());
    if (n < 1 || span < 1)
    {
        midi.clear();
        return;
    }

    for (const auto m : midi)
        handlePartProgramMessage (m.data, m.numBytes);

    if (requestControllerReset.exchange (false))
    {
        for (int p = 0; p < partCount; ++p)
        {
            dynamicsCc[(size_t) p] = -1;
            expressionCc[(size_t) p] = -1;
            tuningCc[(size_t) p] = 0;
            partLevels[(size_t) p] = 1.0f;
            partSynths[(size_t) p]->synth.centrePitchWheels();
        }
    }

    const int outChannels = juce::jmin (2, buffer.getNumChannels());
    for (int c = outChannels; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, n);
    for (int from = 0; from < n; from += span)
    {
        const int length = juce::jmin (span, n - from);
        renderSpan (midi, parts, noteSeconds, from, length, n, masterLevel, skipReverb, spreadParts);
        for (int c = 0; c < outChannels; ++c)
            buffer.copyFrom (c, from, mixBuffer, c, 0, length);
    }

    midi.clear();
}

void MultiSampler::renderPart (PartWork& work, int p, int n, juce::Random& random)
{
    auto& ps = *partSynths[(size_t) p];
    const auto& pendingEvents = work.events;
    work.mixSteps.clear();
    work.buffer.clear();
    ps.sound->preset.store (partPresets[(size_t) p].load());
    ps.sound->layerPreset.store (partLayerPresets[(size_t) p].load());
    ps.sound->layerMix.store (partLayerMixes[(size_t) p].load());
    // Read once per part, so every segment of the part mixes alike.
    const float gain = partGains[(size_t) p].load (std::memory_order_relaxed);

    // The synth is split only where its voices see an event; a level
    // change splits just the mix, over what the synth already rendered.
    const int count = (int) pendingEvents.size();
    auto nextSynthPosition = [&] (int from)
    {
        for (int j = from; j < count; ++j)
            if (!isMixController (pendingEvents[(size_t) j].data, pendingEvents[(size_t) j].size))
                return pendingEvents[(size_t) j].position;
        return n;
    };
    int synthDone = 0;
    int mixDone = 0;
    for (int k = 0; k < count;)
    {
        const int position = pendingEvents[(size_t) k].position;
        int groupEnd = k;
        bool synthEvents = false;
        for (; groupEnd < count && pendingEvents[(size_t) groupEnd].position == position; ++groupEnd)
            synthEvents = synthEvents || !isMixController (pendingEvents[(size_t) groupEnd].data,
                                                           pendingEvents[(size_t) groupEnd].size);
        if (position > mixDone)
        {
            if (synthDone < position)
            {
                const int until = synthEvents ? position : juce::jmin (n, nextSynthPosition (groupEnd));
                ps.synth.renderNextBlock (work.buffer, noEvents, synthDone, until - synthDone);
                synthDone = until;
            }
            notePartSegment (work, p, gain, mixDone, position - mixDone);
            mixDone = position;
        }

        for (; k < groupEnd; ++k)
        {
            const auto& e = pendingEvents[(size_t) k];
            if (isController (e.data, e.size))
            {
                const int value = e.data[2] & 0x7F;
                if (e.data[1] == 11)
                    expressionCc[(size_t) p] = value;
                else if (e.data[1] == 1)
                    dynamicsCc[(size_t) p] = value;
                else if (e.data[1] == 85)
                    tuningCc[(size_t) p] = value - 64;
            }
            else if (isNoteOn (e.data, e.size))
            {
                auto& vp = partVoiceParams[(size_t) p];
                const int code = partArticulations[(size_t) p].load (std::memory_order_relaxed);
                if (code != 0)
                    applyArticulationCode (vp, code);
                else
                    applyAutomaticArticulation (p, pendingEvents, k, n);
                if (tuningCc[(size_t) p] != 0)
                    vp.tuningCents.store (vp.tuningCents.load (std::memory_order_relaxed) +
                                              (float) tuningCc[(size_t) p],
                                          std::memory_order_relaxed);
                const float r = random.nextFloat();
                vp.vibratoPhase.store (r < 0.5f ? (float) vp.vibratoPhaseChoice.load (std::memory_order_relaxed) : 0.0f,
                                       std::memory_order_relaxed);
                vp.tremoloPhase.store (random.nextFloat() * twoPi, std::memory_order_relaxed);
            }
            if (!isMixController (e.data, e.size))
                addSegmentEvent (work.segmentEvents, e);
        }

        if (synthEvents)
        {
            // The events at one sample start one synth segment.
            const int until = juce::jmin (n, juce::jmax (position + 1, nextSynthPosition (groupEnd)));
            ps.synth.renderNextBlock (work.buffer, work.segmentEvents, position, until - position);
            work.segmentEvents.clear();
            synthDone = until;
        }
    }

    if (synthDone < n)
        ps.synth.renderNextBlock (work.buffer, noEvents, synthDone, n - synthDone);
    if (mixDone < n)
        notePartSegment (work, p, gain, mixDone, n - mixDone);
}

void MultiSampler::gatherPartEvents (PartWork& work, int p, const juce::MidiBuffer& midi, const std::vector<int>& parts,
                                     const std::vector<float>& noteSeconds, int from, int n, int blockLength) const
{
    auto& pendingEvents = work.events;
    pendingEvents.clear();
    int index = 0;
    for (const auto m : midi)
    {
        const int listed = index < (int) parts.size() ? parts[(size_t) index] : -1;
        const int target = listed >= 0 ? listed : channelOf (m.data, m.numBytes) - 1;
        const int position = juce::jlimit (0, blockLength - 1, m.samplePosition) - from;
        if (target == p && position >= 0 && position < n && pendingEvents.size() < pendingEvents.capacity())
        {
            PendingEvent e;
            e.position = position;
            e.data = m.data;
            e.size = m.numBytes;
            e.noteSeconds = index < (int) noteSeconds.size() ? noteSeconds[(size_t) index] : 0.0f;
            pendingEvents.push_back (e);
        }
        ++index;
    }
}

void MultiSampler::renderSpan (const juce::MidiBuffer& midi, const std::vector<int>& parts,
                               const std::vector<float>& noteSeconds, int from, int n, int blockLength,
                               float masterLevel, bool skipReverb, bool spreadParts)
{
    mixBuffer.clear();

    auto* pool =
        spreadParts && partWork.size() == (size_t) partCount && renderThreads.load() != 1 ? renderPool.load() : nullptr;
    if (pool != nullptr)
    {
        // Each part draws the phases the one shared generator would have
        // given it in part order, so the threads change no value.
        for (int p = 0; p < partCount; ++p)
        {
            auto& work = *partWork[(size_t) p];
            gatherPartEvents (work, p, midi, parts, noteSeconds, from, n, blockLength);
            work.random.setSeed (random.getSeed());
            for (const auto& e : work.events)
                if (isNoteOn (e.data, e.size))
                {
                    random.nextFloat();
                    random.nextFloat();
                }
        }
        spanLength = n;
        pool->run (partCount, renderPartTask);
        // Summed in part order, as one thread sums them.
        for (int p = 0; p < partCount; ++p)
            mixPart (*partWork[(size_t) p]);
    }
    else
    {
        auto& work = *partWork[0];
        for (int p = 0; p < partCount; ++p)
        {
            gatherPartEvents (work, p, midi, parts, noteSeconds, from, n, blockLength);
            renderPart (work, p, n, random);
            mixPart (work);
        }
    }

    if (skipReverb)
    {
        // Doubling is exact, so this equals the reverb's dry path then the level.
        mixBuffer.applyGain (0, n, 2.0f * masterLevel);
        return;
    }
    reverb.processStereo (mixBuffer.getWritePointer (0), mixBuffer.getWritePointer (1), n);
    reverbQuietSamples += n;
    mixBuffer.applyGain (0, n, masterLevel);
}
