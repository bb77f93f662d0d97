#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One named section of a form. A metre or tempo of 0 means the piece's own.
struct Section
{
    std::string name = "A";
    int32_t bars = 8;
    int32_t keyOffset = 0;
    int32_t level = 1;     // 0 calma, 1 base, 2 tutti
    int32_t soloPart = -1; // part index 0..44, -1 none
    int32_t dynamics = 0;  // 0 automatic, 1..6 pp..ff
    int32_t tempo = 0;
    int32_t meterNum = 0;
    int32_t meterDen = 0;
    int32_t modeChange = 0; // 0 automatic, 1 the piece's scale, 2 its parallel
    std::vector<int32_t> phraseLengths;

    bool operator== (const Section&) const = default;
};

// The plan of a piece, or a form template.
struct FormPlan
{
    std::string name;
    std::vector<Section> sections;
    int32_t seed = 0;
    bool fixedTempo = false;
    int32_t endingKind = 0; // 0 two-bar ritardando, 3 one bar, anything else none
    double climaxPosition = -1.0;
    bool literal = false;
    double nominalSeconds = 0.0;

    bool operator== (const FormPlan&) const = default;
};

// Largest bar count a section keeps when a plan is read back. Generous
// enough for fitted forms and forms taken from long melodies.
constexpr int32_t maxSectionBars = 4096;

// Largest piece "Generar" makes, in bars: a plan, and a melody taken whole
// (counted to the end of its last note, so silence after it is free). A form
// read from a project or recipe keeps its sections up to this total. A
// 4096-bar piece is over two hours at 120 bpm in 4/4.
constexpr int32_t maxPieceBars = 4096;

// Note the argument order: level before key offset.
Section makeSection (const std::string& name, int32_t bars, int32_t level, int32_t keyOffset);
FormPlan makeFormTemplate (const std::string& name, std::vector<Section> sections, double nominalSeconds);

bool isBluesForm (const FormPlan& plan);
// Appends a copy of the prototype with another name and level.
void appendSectionLike (const Section& prototype, FormPlan& plan, const std::string& name, int32_t level);
