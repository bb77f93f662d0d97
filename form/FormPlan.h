#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Section
{
    std::string name = "A";
    int32_t bars = 8;
    int32_t keyOffset = 0;
    int32_t level = 1;
    int32_t soloPart = -1;
    int32_t dynamics = 0;
    int32_t tempo = 0;
    int32_t meterNum = 0;
    int32_t meterDen = 0;
    int32_t modeChange = 0;
    std::vector<int32_t> phraseLengths;

    bool operator== (const Section&) const = default;
};

struct FormPlan
{
    std::string name;
    std::vector<Section> sections;
    int32_t seed = 0;
    bool fixedTempo = false;
    int32_t endingKind = 0;
    double climaxPosition = -1.0;
    bool literal = false;
    double nominalSeconds = 0.0;

    bool operator== (const FormPlan&) const = default;
};
