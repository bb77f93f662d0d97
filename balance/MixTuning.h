#pragma once

#include <vector>

class CantabelProcessor;
struct SharedMeterBlock;

// What the analysis plug-in measured of every track at the stereo output;
// NaN where it did not.
struct MixMeasurements
{
    bool analyserLive = false;
    int count = 0; // tracks with a LUFS value
    std::vector<double> lufs;
    std::vector<double> phons;
    std::vector<double> gainAtMeasurementDb;
};

// All NaN, count 0 and not live without a block.
MixMeasurements readMixMeasurements (const SharedMeterBlock* block);
MixMeasurements readMixMeasurements();
// Per track the deviation of the mix from the wanted balance, counting a
// correction sent after the measurement as applied; NaN where not measured.
// flags, when given, marks the tracks adjusted for a live meter.
std::vector<double> mixDeviations (CantabelProcessor& processor, const SharedMeterBlock* block,
                                   std::vector<bool>* flags = nullptr);
std::vector<double> mixDeviations (CantabelProcessor& processor, std::vector<bool>* flags = nullptr);
// "Afinar con la mezcla": the tracks corrected; 0 without mix measurements,
// -1 when none of them has a live meter now.
int applyBalance (CantabelProcessor& processor, SharedMeterBlock* block);
int applyBalance (CantabelProcessor& processor);
