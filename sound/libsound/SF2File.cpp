#include "sound/libsound/SF2File.h"

#include "sound/libsound/SfzPresetStore.h"

#include <bitset>

namespace tembrel
{
namespace
{
// Constant-initialised, so the audio thread never meets a guarded static.
constinit const ZoneList emptyZones;
} // namespace

SF2File::SF2File() = default;
SF2File::~SF2File() = default;

const ZoneList& SF2File::presetZones (int preset) const
{
    if (preset < 0)
        return emptyZones;
    if (sfzStore != nullptr)
    {
        const auto* list = sfzStore->publishedZones (preset);
        return list != nullptr ? *list : emptyZones;
    }
    if (preset >= (int) zones.size())
        return emptyZones;
    return zones[(size_t) preset];
}

int SF2File::presetNamed (const juce::String& name) const
{
    for (int i = 0; i < presetCount(); ++i)
        if (presets[(size_t) i].name == name)
            return i;
    return -1;
}

int SF2File::presetWithBankProgram (int bank, int program) const
{
    for (int i = 0; i < presetCount(); ++i)
        if (presets[(size_t) i].bank == bank && presets[(size_t) i].program == program)
            return i;
    return -1;
}

bool SF2File::holdsGeneralMidiSet() const
{
    // Small General MIDI banks leave out a few programs; an orchestral bank
    // that happens to use bank 0 and bank 128 lists far fewer.
    constexpr int fewestPrograms = 120;
    if (isSfz())
        return false;
    std::bitset<128> programs;
    bool kit = false;
    for (const auto& p : presets)
    {
        if (p.bank == 0 && p.program >= 0 && p.program < 128)
            programs.set ((size_t) p.program);
        kit = kit || p.bank == 128;
    }
    return kit && (int) programs.count() >= fewestPrograms;
}

bool SF2File::loadPresetSamples (int preset) const
{
    if (sfzStore == nullptr)
        return preset >= 0 && preset < presetCount();
    if (preset >= presetCount())
        return false;
    return sfzStore->loadPresetSamples (preset);
}
} // namespace tembrel
