#pragma once

#include <array>

// Per-track equaliser sent to the meters; all zero means no equalisation.
struct TrackEq
{
    double highPassHz = 0.0;
    double bodyHz = 0.0;
    double bodyDb = 0.0;
    double brillianceHz = 0.0;
    double brillianceDb = 0.0;
    double mudHz = 0.0;
    double mudDb = 0.0;
    double gainCompensationDb = 0.0;

    bool operator== (const TrackEq&) const = default;
};

// The user's trims in dB: strings, woodwinds, brass, percussion with
// timpani, and the rest.
using FamilyTrims = std::array<double, 5>;
