/*
 * Builds the fixed table that turns the program's instrument numbers into General MIDI sounds,
 * once, and hands out a shared read-only reference. The general rows apply to any part; the part
 * rows take precedence when the sampler looks up a preset.
 */
#include "sound/GeneralMidiMap.h"

namespace
{
constexpr int drumBank = 128;

GeneralMidiMap buildMap()
{
    GeneralMidiMap m;
    // The instrument numbers of the orchestra bank: arco and pizzicato
    // strings in pairs, the winds, the brass, the kit and the timpani.
    const std::pair<int, int> programs[] = {
        { 0, 0 },   { 1, 46 },  { 2, 40 },  { 3, 40 },  { 4, 40 },  { 5, 45 },  { 6, 41 },  { 7, 45 },  { 8, 42 },
        { 9, 45 },  { 10, 43 }, { 11, 45 }, { 12, 48 }, { 13, 49 }, { 14, 48 }, { 15, 73 }, { 16, 68 }, { 17, 68 },
        { 18, 72 }, { 19, 69 }, { 20, 71 }, { 21, 71 }, { 22, 71 }, { 23, 71 }, { 24, 70 }, { 25, 70 }, { 26, 73 },
        { 27, 56 }, { 28, 56 }, { 29, 60 }, { 30, 60 }, { 31, 57 }, { 32, 57 }, { 33, 58 }, { 34, 58 }, { 35, 52 },
        { 38, 47 }, { 39, 8 },  { 40, 47 }, { 41, 47 }, { 42, 8 },
    };
    for (const auto& [instrument, program] : programs)
        m.instruments.push_back ({ instrument, { 0, program } });
    // The two kit numbers are missing from the table above because they use the drum bank instead
    // of bank 0.
    for (const int kit : { 36, 37 })
        m.instruments.push_back ({ kit, { drumBank, 0 } });

    struct PartRow
    {
        int part, instrument, program;
    };
    // For example, instrument 1 is program 46 in general, but the row { 39, 1, 24 } makes it
    // program 24 in part 39.
    const PartRow parts[] = {
        { 7, 34, 58 },  { 7, 40, 58 },  { 17, 26, 70 }, { 22, 35, 19 }, { 22, 39, 20 }, { 23, 35, 52 }, { 23, 0, 53 },
        { 36, 21, 65 }, { 36, 20, 64 }, { 37, 22, 66 }, { 37, 23, 65 }, { 38, 24, 67 }, { 38, 25, 66 }, { 39, 1, 24 },
        { 39, 0, 25 },  { 40, 11, 33 }, { 40, 10, 32 }, { 41, 32, 58 }, { 41, 31, 57 }, { 42, 28, 56 }, { 42, 27, 56 },
        { 43, 27, 56 }, { 43, 29, 60 }, { 44, 30, 60 }, { 44, 29, 60 },
    };
    for (const auto& r : parts)
        m.partInstruments.push_back ({ { r.part, r.instrument }, { 0, r.program } });
    return m;
}
} // namespace

const GeneralMidiMap& generalMidiMap()
{
    // Built on the first call, which C++ makes safe between threads; the reference stays valid
    // until the program ends.
    static const GeneralMidiMap map = buildMap();
    return map;
}
