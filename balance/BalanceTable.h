#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class CantabelProcessor;
struct SharedMeterBlock;

// One row of the balance view's table: a calibration track, its meter and
// what was measured, aimed at and sent.
struct BalanceRow
{
    int track = -1;
    juce::String name;
    juce::String colourText; // empty without body, brilliance and mud gains
    juce::String leadText;   // empty unless notes are moved earlier
    juce::String reverbText; // empty without the shared room
    bool leadMeasured = false;
    double mixDeviation = 0.0; // dB, NaN when the mix did not measure the track
    int meterState = -1;       // of the first live meter standing for the track; -1 none
    float meterLoudness = -200.0f;
    double measured = 0.0;
    double target = 0.0;
    double correction = 0.0;
    double highPass = 0.0;
    bool measuredValid = false;
};

struct BalanceTable
{
    std::vector<BalanceRow> rows;
    juce::String metersLine;
    juce::String mixLine;
    // Everything shown, as text: the table repaints only when it changes.
    juce::String snapshot;
};

// "esperando", "sincronizado", "midiendo", "medido", "oye música"; translated.
juce::String meterStateName (int state);
// "+1.0" / "-0.5": one decimal, with a sign.
juce::String signedTenths (double value);
// Reads every slot and the analysis area afresh.
BalanceTable buildBalanceTable (CantabelProcessor& processor, const SharedMeterBlock* block);
BalanceTable buildBalanceTable (CantabelProcessor& processor);
