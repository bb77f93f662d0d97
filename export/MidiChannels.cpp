/*
 * Gives MIDI channels to parts in three passes that share one table of used channels and one of
 * family channels. Percussion goes first, then the first present part of each family from
 * channelFamily, then the other parts in index order. That order decides who still finds a free
 * channel when there are more than 16 parts; the rest fall back on their family's channel.
 */
#include "export/MidiChannels.h"

#include "model/libbase/PartCatalogue.h"

#include <algorithm>
#include <array>

namespace
{
// Part fields come from stored projects; a wild value must not size the list.
constexpr int largestChannelPart = 1023;
constexpr int familyCount = 6;
} // namespace

// The result stays within 0 to 5, so it can index familyChannel directly; the first matching range
// wins.
int channelFamily (int part)
{
    if ((part >= 0 && part <= 3) || (part >= 17 && part <= 20) || (part >= 36 && part <= 38))
        return 1;
    if ((part >= 4 && part <= 7) || (part >= 41 && part <= 44))
        return 2;
    if (part == timpaniPart || isPercussionPart (part))
        return 3;
    if (part == 9 || part == 39 || part == 40)
        return 4;
    if (part == 10 || (part >= 21 && part <= 23))
        return 5;
    return 0;
}

std::vector<int> assignMidiChannels (const std::vector<NoteList>& parts)
{
    std::vector<bool> present;
    for (const auto& list : parts)
        for (const auto& n : list)
            if (n.part >= 0 && n.part <= largestChannelPart)
            {
                // The list grows only to the highest part found, so its length is that part plus
                // one.
                if ((int) present.size() <= n.part)
                    present.resize ((size_t) n.part + 1, false);
                present[(size_t) n.part] = true;
            }

    // Without notes there is still one entry, because midiFileBytes clamps its index to size minus
    // one, which would wrap on an empty list.
    std::vector<int> channels (std::max<size_t> (present.size(), 1), 0);
    std::vector<bool> assigned (channels.size(), false);
    std::array<bool, 16> used{};
    std::array<int, familyCount> familyChannel;
    familyChannel.fill (-1);

    auto lowestFree = [&used]() -> int
    {
        for (int c = 0; c < 16; ++c)
            if (!used[(size_t) c])
                return c;
        return -1;
    };
    auto give = [&] (int part, int channel)
    {
        channels[(size_t) part] = channel;
        assigned[(size_t) part] = true;
        // A channel of -1 is stored as the answer but must not index the used table.
        if (channel >= 0)
            used[(size_t) channel] = true;
    };

    for (int part = firstPercussionPart; part <= lastPercussionPart && part < (int) present.size(); ++part)
        if (present[(size_t) part])
        {
            give (part, 9);
            familyChannel[3] = 9;
            break;
        }

    for (int family = 0; family < familyCount; ++family)
        for (int part = 0; part < (int) present.size(); ++part)
            if (present[(size_t) part] && channelFamily (part) == family)
            {
                if (!assigned[(size_t) part])
                {
                    const int channel = lowestFree();
                    give (part, channel);
                    if (channel >= 0)
                        familyChannel[(size_t) family] = channel;
                }
                // Only the lowest present part of a family counts here, even if the percussion
                // pass has already served it.
                break;
            }

    for (int part = 0; part < (int) present.size(); ++part)
        if (present[(size_t) part] && !assigned[(size_t) part])
        {
            const int channel = lowestFree();
            // With all 16 taken, part 6 shares family 2's channel, which is part 4's when part 4
            // has notes.
            give (part, channel >= 0 ? channel : familyChannel[(size_t) channelFamily (part)]);
        }
    return channels;
}
