#include "sound/MultiSampler.h"

namespace
{
bool validPart (int part)
{
    return part >= 0 && part < partCount;
}
} // namespace

MultiSampler::MultiSampler()
{
    for (int p = 0; p < partCount; ++p)
    {
        programs[(size_t) p].store (0);
        layerPrograms[(size_t) p].store (-1);
        layerMixes[(size_t) p].store (0.0f);
        articulations[(size_t) p].store (0);
        gains[(size_t) p].store (1.0f);
    }
}

MultiSampler::~MultiSampler() = default;

void MultiSampler::prepareSampler (double rate, int /*blockSize*/)
{
    sampleRate = rate > 0.0 ? rate : 44100.0;
    reverb.setSampleRate (sampleRate);
    prepared.store (true);
}

void MultiSampler::releaseSampler()
{
    allPartsNotesOff();
    prepared.store (false);
}

void MultiSampler::renderParts (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, const std::vector<int>&)
{
    if (resetRequested.exchange (false))
        reverb.reset();
    requestControllerReset.store (false);
    buffer.clear();
    midi.clear();
}

void MultiSampler::allPartsNotesOff()
{
    resetRequested.store (true);
}

bool MultiSampler::loadSoundBank (const juce::String&)
{
    return false;
}

void MultiSampler::preloadPartPresets() {}

int MultiSampler::partProgram (int part) const
{
    return validPart (part) ? programs[(size_t) part].load() : 0;
}

int MultiSampler::partLayerProgram (int part) const
{
    return validPart (part) ? layerPrograms[(size_t) part].load() : -1;
}

float MultiSampler::partLayerMix (int part) const
{
    return validPart (part) ? layerMixes[(size_t) part].load() : 0.0f;
}

int MultiSampler::partArticulation (int part) const
{
    return validPart (part) ? articulations[(size_t) part].load() : 0;
}

float MultiSampler::partGain (int part) const
{
    return validPart (part) ? gains[(size_t) part].load() : 1.0f;
}

void MultiSampler::setPartProgram (int part, int preset)
{
    const auto b = currentBank();
    if (! validPart (part) || b == nullptr || b->presetNames.isEmpty())
        return;
    programs[(size_t) part].exchange (juce::jlimit (0, b->presetNames.size() - 1, preset));
}

void MultiSampler::setPartLayer (int part, int layerPreset, float mix)
{
    if (! validPart (part))
        return;
    const float m = juce::jlimit (0.0f, 1.0f, mix);
    layerMixes[(size_t) part].exchange (m);
    layerPrograms[(size_t) part].exchange (m <= 0.001f || layerPreset < 0 ? -1 : layerPreset);
}

void MultiSampler::setPartArticulation (int part, int code)
{
    if (validPart (part))
        articulations[(size_t) part].exchange (juce::jlimit (0, 7, code));
}

void MultiSampler::setPartGain (int part, float gain)
{
    if (validPart (part))
        gains[(size_t) part].exchange (juce::jlimit (0.0f, 2.0f, gain));
}

juce::String MultiSampler::presetName (int index) const
{
    const juce::ScopedLock sl (bankLock);
    const auto b = currentBank();
    if (b == nullptr || index < 0 || index >= b->presetNames.size())
        return {};
    return b->presetNames[index];
}

int MultiSampler::presetIndexByName (const juce::String& name) const
{
    const auto b = currentBank();
    if (b == nullptr || name.isEmpty())
        return -1;
    return b->presetNames.indexOf (name, false);
}

int MultiSampler::presetForPartInstrument (int, int instrument) const
{
    return instrument;
}

juce::String MultiSampler::statusText() const
{
    const juce::ScopedLock sl (bankLock);
    return status;
}
