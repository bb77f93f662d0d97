#include "plugins/instrument/LectorPreset.h"

namespace mirelune
{
void TembrelAudioProcessor::LectorPreset::run()
{
    while (!threadShouldExit())
    {
        std::shared_ptr<tembrel::SF2File> held;
        {
            const juce::ScopedLock sl (owner->bankLock);
            held = owner->bank;
        }
        if (held != nullptr && held->isSfz())
        {
            const int preset = owner->presetIndex.load();
            if (preset >= 0 && preset < held->presetCount() && held->presetZones (preset).empty())
                held->loadPresetSamples (preset);
        }
        wait (100);
        // An old bank whose last holder this was is freed here.
        held.reset();
    }
}

void TembrelAudioProcessor::startPresetReader()
{
    lectorPreset = std::make_unique<LectorPreset> (*this);
    lectorPreset->startThread (juce::Thread::Priority::low);
}

void TembrelAudioProcessor::stopPresetReader()
{
    if (lectorPreset == nullptr)
        return;
    // JUCE's stopThread kills a thread that outlives its wait, perhaps
    // holding the bank's mutex; the decoder stops between samples instead.
    lectorPreset->signalThreadShouldExit();
    lectorPreset->notify();
    lectorPreset->waitForThreadToExit (-1);
    lectorPreset.reset();
}
} // namespace mirelune
