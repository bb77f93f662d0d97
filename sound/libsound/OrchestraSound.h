#pragma once

#include "sound/libsound/AtomicSharedPtr.h"
#include "sound/libsound/SF2File.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

namespace tembrel
{
// The one sound of a part synthesiser: which bank and presets its voices
// play. The sampler updates it from the message and audio threads.
class OrchestraSound : public juce::SynthesiserSound
{
public:
    explicit OrchestraSound (juce::Synthesiser* ownerSynth = nullptr) : owner (ownerSynth) {}
    ~OrchestraSound() override = default;

    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }

    std::shared_ptr<const SF2File> currentBank() const { return bank.load(); }
    void setBank (std::shared_ptr<const SF2File> newBank) { bank.store (std::move (newBank)); }

    std::atomic<int32_t> preset{ 0 };
    std::atomic<int32_t> layerPreset{ -1 };
    std::atomic<float> layerMix{ 0.0f };
    juce::Synthesiser* const owner;

private:
    AtomicSharedPtr<const SF2File> bank;
};
} // namespace tembrel
