#pragma once

#include "balance/libbase/BalanceRecords.h"
#include "balance/libbase/SharedMeterBlock.h"

#include <array>
#include <cstdint>

// The field groups of the shared meter block as each side reads and writes
// them. Another process writes what these readers see, so every value is
// checked before it leaves here: indexes fall inside their tables or read
// as "none", states inside their range, floats finite and clamped where the
// block's contract clamps them. Writers put a group's counter last.

constexpr uint64_t allMeterPartsMask = (uint64_t (1) << meterPartCount) - 1;
// Highest DAW bar the piece analysis may report; bar arithmetic stays in int.
constexpr int maxPieceBar = 1000000;

// A track index 0..134, else -1.
int checkedTrack (int32_t raw) noexcept;

struct PublishedLayout
{
    bool longShortSplit = false;
    bool layerTracks = false;
    uint64_t partMask = allMeterPartsMask; // never 0: 0 in the block means all parts
};

PublishedLayout readPublishedLayout (const SharedMeterBlock& block) noexcept;
// Mask words, then the flags, and only when something differs; true when written.
bool writePublishedLayout (SharedMeterBlock& block, const PublishedLayout& layout) noexcept;

struct StageSettings
{
    bool escenarioColocar = false;
    bool escenarioSala = false;
    int tipoSala = 0;          // 0..2
    float cantidadSala = 0.0f; // 0..1
    int perfilLibreria = 0;    // 0..2
    int styleRoomClass = 0;    // 0..3
};

StageSettings readStageSettings (const SharedMeterBlock& block) noexcept;
uint32_t readStageSettingsCounter (const SharedMeterBlock& block) noexcept;
// Settings and trims, then the counter.
void writeStageSettings (SharedMeterBlock& block, const StageSettings& settings, const FamilyTrims& trims) noexcept;
// Non-finite trims read as 0, the rest clamped to -12..+12 dB.
FamilyTrims readFamilyTrims (const SharedMeterBlock& block) noexcept;

// What the program tells one meter to apply.
struct MeterCorrection
{
    double gainDb = 0.0;
    TrackEq eq; // gain compensation is not sent
    bool eqOn = false;

    bool operator== (const MeterCorrection&) const = default;
};

// Equaliser words, the switch and the gain, then the counter.
void writeMeterCorrection (MeterSlot& slot, const MeterCorrection& correction) noexcept;
uint32_t readCorrectionCounter (const MeterSlot& slot) noexcept;
MeterCorrection readMeterCorrection (const MeterSlot& slot) noexcept;

// A meter's published readings.
struct MeterSlotReading
{
    int track = -1;
    int identifiedTrack = -1;
    int calibrationState = 0; // 0..5
    float calibrationLufs = -1000.0f;
    float loudnessLufs = -200.0f;
    float gainDb = 0.0f;
    bool spectrumValid = false;
    std::array<float, calibrationBandCount> spectrumDb{}; // dB, floor -200
    bool attackValid = false;
    float attackMs = 0.0f;
    float roomTailScale = 0.0f;
    float roomPreDelayMs = 0.0f;
    float roomLowCutHz = 0.0f;
    bool roomByHand = false;
};

MeterSlotReading readMeterSlot (const MeterSlot& slot) noexcept;

using BandValues = std::array<float, bandRecordBands>;

// Marks the record being rewritten, writes it, then counts it.
void writeBandRecord (MeterSlot& slot, int32_t sixteenth, const BandValues& meanSquares) noexcept;
// The first record of the sixteenth, unless it was rewritten while copied.
// Powers that are not finite or below zero read as 0.
bool readBandRecord (const MeterSlot& slot, int32_t sixteenth, BandValues& meanSquares) noexcept;

// One track as the analysis plug-in measured it at the stereo output.
struct TrackMixMeasurement
{
    bool lufsValid = false;
    float lufs = 0.0f;
    bool phonsValid = false; // above -500
    float phons = 0.0f;
    bool gainValid = false;
    float gainAtMeasurementDb = 0.0f;
};

// Nothing valid outside 0..134.
TrackMixMeasurement readTrackMixMeasurement (const SharedMeterBlock& block, int track) noexcept;

bool readPieceAnalysisOn (const SharedMeterBlock& block) noexcept;
uint32_t readPieceCounter (const SharedMeterBlock& block) noexcept;
// The lowest DAW bar (from 1) with a sounding track, or -1.
int readLowestPieceBar (const SharedMeterBlock& block) noexcept;

struct PieceBarEntry
{
    bool present = false;
    float maskedShare = 0.0f;  // 0..1
    float neededRiseDb = 0.0f; // 0..127
    int masker = -1;           // a track, or -1 for the rest of the mix
};

// Not present outside the track and bar tables, or without data.
PieceBarEntry readPieceBarEntry (const SharedMeterBlock& block, int track, int barIndex) noexcept;

float readMudExcessDb (const SharedMeterBlock& block) noexcept;

struct MudCut
{
    float frequencyHz = 0.0f; // 0 = none
    float gainDb = 0.0f;      // -3..0
};

// A suggestion in the range the meters apply, or none.
MudCut readMudCut (const SharedMeterBlock& block, int track) noexcept;
