/*
 * Turns a tonic into a key signature and a cents offset into a pitch-bend value.
 */
#include "export/MidiValues.h"

#include <algorithm>
#include <array>
#include <cmath>

int keySignatureForTonic (int tonic, bool minor)
{
    static constexpr std::array<int, 12> sharps{ 0, 7, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5 };
    int pc = ((tonic % 12) + 12) % 12;
    // Tonic 9 minor moves to 0, so A minor has no sharps or flats.
    if (minor)
        pc = (pc + 3) % 12;
    return sharps[(size_t) pc];
}

int pitchBendValue (double cents, double rangeSemitones)
{
    const double value = 8192.0 + cents / (std::max (rangeSemitones, 0.01) * 100.0) * 8192.0;
    // Written as a negation so that NaN also gives 0.
    if (!(value > 0.0))
        return 0;
    return (int) std::min (16383.0, std::round (value));
}
