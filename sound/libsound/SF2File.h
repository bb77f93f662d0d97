#pragma once

#include "sound/libsound/SampleZone.h"

#include <memory>
#include <vector>

namespace tembrel
{
class SfzPresetStore;

// One loaded sound bank, from a SoundFont 2 file or an SFZ file or folder.
// Built on the message thread, then shared read-only by the sampler, the
// sounds and every sounding voice; only SFZ zone lists are published later.
class SF2File
{
public:
    SF2File();
    ~SF2File();

    // The preset's zones; one shared empty list for an unknown preset or an
    // SFZ preset whose samples are not decoded yet.
    const ZoneList& presetZones (int preset) const;
    // Decodes the samples of an SFZ preset (never on the audio thread).
    bool loadPresetSamples (int preset) const;

    int presetCount() const { return (int) presets.size(); }
    // The first preset whose name equals the text exactly, -1 when none does.
    int presetNamed (const juce::String& name) const;
    // The first preset of that bank and program, -1 when none is.
    int presetWithBankProgram (int bank, int program) const;
    // A General MIDI set: the melodic programs in bank 0 and a drum kit in
    // bank 128, so a program number names the same instrument in any such
    // bank whatever order the file lists its presets in.
    bool holdsGeneralMidiSet() const;
    bool isSfz() const { return sfzStore != nullptr; }

    // SoundFont 2: the whole file, which the zones point into.
    juce::HeapBlock<uint8_t> data;
    size_t dataSize = 0;
    // Sample words copied out when the file placed them at an odd offset.
    juce::HeapBlock<int16_t> alignedSamples;

    std::vector<BankPreset> presets;
    std::vector<ZoneList> zones; // parallel to presets; empty for SFZ
    juce::String path;
    std::unique_ptr<SfzPresetStore> sfzStore;

private:
    JUCE_DECLARE_NON_COPYABLE (SF2File)
};
} // namespace tembrel
