/*
 * Holds the settings as plain values that can be copied and compared, with defaults for a new
 * project. The technique types have their own equality because the nested vectors in
 * BounceSettings compare element by element. BounceSettings itself spells out its comparison in
 * the .cpp to treat NaN specially.
 */
#pragma once

#include "balance/libbase/BalanceRecords.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TechniqueKey
{
    std::string name;
    // The default -1 lies outside the MIDI note range 0..127.
    int note = -1;

    bool operator== (const TechniqueKey&) const = default;
};

struct TechniqueSpan
{
    int32_t bar = 0;
    int32_t technique = 1;

    bool operator== (const TechniqueSpan&) const = default;
};

// Export, mix and balance settings kept with the project. Per-track lists
// are indexed by variant * 45 + part.
struct BounceSettings
{
    bool bounceSplit = false;
    int32_t bounceLead = 10;
    int32_t bounceDur = 20;
    // The vectors start empty, so check the size before indexing. In a per-track list, variant 2
    // and part 3 sit at 2 * 45 + 3 = 93.
    std::vector<int32_t> bounceAllowed;
    std::vector<std::vector<TechniqueKey>> bounceTechs;
    std::vector<std::vector<TechniqueSpan>> bounceSpans;
    bool bounceOneChannel = false;
    int32_t bounceVibratoCC = 21;
    int32_t bounceBendRange = 2;
    bool bounceCapa = false;
    bool bounceAcordes = true;
    std::vector<double> equilibrio;
    bool equilibrioCC7 = false;
    std::vector<std::pair<int32_t, int32_t>> rangos;
    std::vector<TrackEq> eq;
    bool ecualizar = true;
    bool escenarioColocar = false;
    bool escenarioSala = false;
    int32_t tipoSala = 1;
    double cantidadSala = 0.5;
    int32_t perfilLibreria = 0;
    bool adelantar = false;
    std::vector<double> retrasos;
    int32_t metricaMezcla = 0;
    int32_t calendarioMidi = -1;
    uint64_t partesMidi = 0;
    FamilyTrims ajusteFamilias { 0.0, 0.0, 0.0, 0.0, 0.0 };
    bool corregidaConMezcla = false;
    bool primerPlano = false;
    bool soloCalibradas = false;
    double topePrimerPlano = 4.0;
    std::vector<std::vector<double>> ajusteExpresion;

    // NaN entries of retrasos compare unequal to themselves, so equality
    // compares them by bits.
    bool operator== (const BounceSettings& other) const;
};
