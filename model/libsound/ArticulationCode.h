#pragma once

#include <cstdint>

// Articulation codes carried by notes; the names are those the exports print.
enum ArticulationCode : uint8_t
{
    articulationAuto = 0,
    articulationNormal = 1,
    articulationStaccato = 2,
    articulationLegato = 3,
    articulationTremolo = 4,
    articulationVibrato = 5,
    articulationPortamento = 6,
    articulationMarcato = 7
};
