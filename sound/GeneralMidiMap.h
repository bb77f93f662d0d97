#pragma once

#include <utility>
#include <vector>

// A preset of a General MIDI bank, by bank and program number.
struct GeneralMidiSound
{
    int bank = 0;
    int program = 0;
};

// The instrument map the program uses with a General MIDI bank that has no
// "mapa.json" of its own: the same two record sets the file holds, with
// sounds named by bank and program instead of preset names.
struct GeneralMidiMap
{
    // Instrument number -> sound, whatever the part.
    std::vector<std::pair<int, GeneralMidiSound>> instruments;
    // (part, instrument number) -> sound, where the part gives the number
    // another meaning (a saxophone on a clarinet's number, an organ on the
    // choir's).
    std::vector<std::pair<std::pair<int, int>, GeneralMidiSound>> partInstruments;
};

const GeneralMidiMap& generalMidiMap();
