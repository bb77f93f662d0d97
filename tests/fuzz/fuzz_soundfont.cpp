// A SoundFont 2 file as the bank reader reads it, then a few notes played
// from what it loaded.
#include "FuzzSupport.h"

#include "model/libbase/Utf8Text.h"
#include "sound/MultiSampler.h"
#include "sound/libsound/SoundFontReader.h"

#include <cmath>

using namespace cantabel::fuzz;

namespace
{
// Expects a bank that readSf2 has accepted. Presets and zone lists run in parallel, so zones[p]
// belongs to presets[p], and the equal sizes are checked before either is indexed.
void checkBank (const tembrel::SF2File& bank)
{
    check (!bank.presets.empty() && bank.zones.size() == bank.presets.size(), "one zone list per preset");
    const auto* first = bank.data.get();
    for (size_t p = 0; p < bank.zones.size(); ++p)
    {
        const auto& name = bank.presets[p].name;
        check (isStrictUtf8 (name.toRawUTF8(), name.getNumBytesAsUTF8()), "preset names are UTF-8");
        const auto& zones = bank.zones[p];
        for (const auto& z : zones)
        {
            const auto* samples = reinterpret_cast<const uint8_t*> (z.samples);
            // The length counts 16-bit samples, hence the factor of 2: a zone of 100 samples must
            // have 200 bytes left in the file data. When the bank holds an aligned copy, the
            // pointer is not compared with any bounds.
            const bool inFile = samples >= first && samples + (size_t) z.length * 2 <= first + bank.dataSize;
            const bool inCopy = bank.alignedSamples != nullptr;
            check (z.length > 0 && (inFile || inCopy), "zones point into the bank's samples");
            // The loop end may equal the length, so it lies one past the last looped sample. An
            // end of 0 is accepted whatever the start.
            check (z.loopStart >= 0 && z.loopEnd <= z.length && (z.loopStart < z.loopEnd || z.loopEnd == 0),
                   "loops inside their zone");
            check (z.lowKey <= z.highKey && z.highKey <= 127 && z.lowVelocity <= z.highVelocity &&
                       z.highVelocity <= 127 && z.rootKey <= 127,
                   "key and velocity ranges in order");
            // The partner is an index into this preset's own zone list, or -1.
            check (z.stereoPartner >= -1 && z.stereoPartner < (int) zones.size(), "stereo partner in the list");
            check (z.sampleRate >= 100.0 && z.release >= 0.015f && std::isfinite (z.attenuation), "zone values");
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    isolate();
    const auto file = writeScratch ("entrada.sf2", data, size);
    {
        // The inner block frees this bank before the sampler loads the same file for itself.
        tembrel::SF2File bank;
        juce::String error;
        if (!tembrel::readSf2 (bank, file, error))
        {
            check (error.isNotEmpty(), "a refused bank says why");
            return 0;
        }
        checkBank (bank);
    }

    // The sampler is kept from one input to the next and prepared only for the first, so later
    // inputs replace a bank in a sampler that has already played.
    static MultiSampler sampler (false);
    static bool prepared = false;
    if (!prepared)
    {
        sampler.prepareSampler (44100.0, 256);
        prepared = true;
    }
    check (sampler.loadSoundBank (file.getFullPathName()), "a bank the reader takes loads");
    juce::AudioBuffer<float> out (2, 256);
    const int parts[] = { 0, 8, 16, 24, 40 };
    for (int block = 0; block < 6; ++block)
    {
        juce::MidiBuffer midi;
        std::vector<int> routing;
        for (const int part : parts)
        {
            // All notes share channel 1, so the part travels in the routing list, which gets one
            // entry per event in the same order. Part 0 plays key 36 at velocity 40, part 40 key
            // 116 at velocity 120.
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + part * 2, (juce::uint8) (40 + part * 2)), 0);
            if (block == 4)
                midi.addEvent (juce::MidiMessage::noteOff (1, 36 + part * 2), 10);
            if (block == 0 || block == 4)
                routing.push_back (part);
        }
        // Blocks 1 to 3 hold the notes without new events, and block 5 renders what follows the
        // note-offs of block 4.
        sampler.renderParts (out, midi, routing);
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                check (std::isfinite (out.getSample (ch, i)), "the bank plays finite samples");
    }
    // The sampler outlives this call, so its notes are ended and its retired banks freed before
    // the next input.
    sampler.allPartsNotesOff();
    sampler.freeRetiredBanks();
    return 0;
}
