#pragma once

#include "platform/SharedMemory.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

// The block of shared memory through which the program, the analysis
// plug-in and every track meter talk. Its bytes are a fixed contract between
// separately built processes: every field is a little-endian 32-bit word on
// a 4-byte boundary (three byte tables aside), read and written one word at
// a time with atomics, never under a lock.

constexpr std::size_t sharedMeterBlockSize = 1195304;
constexpr uint32_t sharedMeterBlockMagic = 0x4D454445;
constexpr int meterSlotCount = 128;
constexpr int meterTrackCount = 135;
constexpr int meterPartCount = 45;
constexpr int bandRecordCount = 64;
constexpr int bandRecordBands = 28;
constexpr int calibrationBandCount = 31;
constexpr int analysisBarCount = 512;
constexpr int familyTrimCount = 5;
constexpr uint32_t meterLiveMillis = 3000;
constexpr uint32_t meterStealMillis = 30000;

struct MeterBlockHeader
{
    uint32_t magic;
    int32_t layoutFlags; // bit 0 long/short split, bit 1 layer tracks
    uint32_t partMaskLow;
    uint32_t partMaskHigh; // parts 32..44 in bits 0..12
    uint32_t stageSettingsCounter;
    int32_t escenarioColocar;
    int32_t escenarioSala;
    int32_t tipoSala;
    float cantidadSala;
    int32_t perfilLibreria;
    int32_t styleRoomClass;
    std::array<float, familyTrimCount> familyTrimsDb;
};

// One sixteenth of a meter's band powers; sixteenth is -1 while rewritten.
struct BandRecord
{
    int32_t sixteenth;
    std::array<float, bandRecordBands> bandMeanSquares;
};

// One track meter's slot. "InUse" fields are what the meter applies now.
struct MeterSlot
{
    int32_t inUse;
    uint32_t heartbeat;
    int32_t track;
    int32_t identifiedTrack;
    int32_t calibrationState;
    float calibrationLufs;
    float loudnessLufs;
    float gainDb;
    uint32_t correctionCounter;
    float gainCorrectionDb;
    std::array<float, calibrationBandCount> spectrumDb;
    int32_t spectrumValid;
    float eqHighPassHz;
    float eqBodyHz;
    float eqBodyDb;
    float eqBrillianceHz;
    float eqBrillianceDb;
    float eqMudHz;
    float eqMudDb;
    int32_t eqOn;
    float highPassInUseHz;
    float bodyDbInUse;
    float brillianceDbInUse;
    float mudDbInUse;
    int32_t eqOnInUse;
    float libraryCentre;
    float libraryWidth;
    int32_t libraryImageValid;
    float attackMs;
    int32_t attackValid;
    float compressorReductionDb;
    float roomTailScale;
    float roomPreDelayMs;
    float roomLowCutHz;
    int32_t roomByHand;
    uint32_t bandRecordCounter;
    std::array<BandRecord, bandRecordCount> bandRecords;
};

// Written only by the analysis plug-in on the stereo output.
struct AnalysisArea
{
    uint32_t heartbeat;
    uint32_t calibrationCounter;
    int32_t calibrationState;
    float nivelEscucha;
    std::array<float, meterTrackCount> trackLufs;
    std::array<float, meterTrackCount> trackPhons;
    std::array<int32_t, meterTrackCount> trackLufsValid;
    std::array<float, meterTrackCount> gainAtMeasurementDb;
    std::array<int32_t, meterTrackCount> gainAtMeasurementValid;
    int32_t pieceAnalysisOn;
    uint32_t pieceCounter;
    int32_t lowestPieceBar;
    std::array<std::array<uint8_t, analysisBarCount>, meterTrackCount> maskedShare;
    std::array<std::array<uint8_t, analysisBarCount>, meterTrackCount> neededRise;
    std::array<std::array<uint8_t, analysisBarCount>, meterTrackCount> masker;
    float mudExcessDb;
    int32_t mudSixteenths;
    std::array<float, meterTrackCount> mudCutHz;
    std::array<float, meterTrackCount> mudCutDb;
};

struct SharedMeterBlock
{
    MeterBlockHeader header;
    std::array<MeterSlot, meterSlotCount> slots;
    AnalysisArea analysis;
};

static_assert (std::endian::native == std::endian::little);
static_assert (sizeof (float) == 4 && std::numeric_limits<float>::is_iec559);

static_assert (sizeof (MeterBlockHeader) == 64);
static_assert (offsetof (MeterBlockHeader, magic) == 0);
static_assert (offsetof (MeterBlockHeader, layoutFlags) == 4);
static_assert (offsetof (MeterBlockHeader, partMaskLow) == 8);
static_assert (offsetof (MeterBlockHeader, partMaskHigh) == 12);
static_assert (offsetof (MeterBlockHeader, stageSettingsCounter) == 16);
static_assert (offsetof (MeterBlockHeader, escenarioColocar) == 20);
static_assert (offsetof (MeterBlockHeader, escenarioSala) == 24);
static_assert (offsetof (MeterBlockHeader, tipoSala) == 28);
static_assert (offsetof (MeterBlockHeader, cantidadSala) == 32);
static_assert (offsetof (MeterBlockHeader, perfilLibreria) == 36);
static_assert (offsetof (MeterBlockHeader, styleRoomClass) == 40);
static_assert (offsetof (MeterBlockHeader, familyTrimsDb) == 44);

static_assert (sizeof (BandRecord) == 29 * 4);
static_assert (offsetof (BandRecord, bandMeanSquares) == 4);

static_assert (sizeof (MeterSlot) == 7688);
static_assert (offsetof (MeterSlot, inUse) == 4 * 0);
static_assert (offsetof (MeterSlot, heartbeat) == 4 * 1);
static_assert (offsetof (MeterSlot, track) == 4 * 2);
static_assert (offsetof (MeterSlot, identifiedTrack) == 4 * 3);
static_assert (offsetof (MeterSlot, calibrationState) == 4 * 4);
static_assert (offsetof (MeterSlot, calibrationLufs) == 4 * 5);
static_assert (offsetof (MeterSlot, loudnessLufs) == 4 * 6);
static_assert (offsetof (MeterSlot, gainDb) == 4 * 7);
static_assert (offsetof (MeterSlot, correctionCounter) == 4 * 8);
static_assert (offsetof (MeterSlot, gainCorrectionDb) == 4 * 9);
static_assert (offsetof (MeterSlot, spectrumDb) == 4 * 10);
static_assert (offsetof (MeterSlot, spectrumValid) == 4 * 41);
static_assert (offsetof (MeterSlot, eqHighPassHz) == 4 * 42);
static_assert (offsetof (MeterSlot, eqBodyHz) == 4 * 43);
static_assert (offsetof (MeterSlot, eqBodyDb) == 4 * 44);
static_assert (offsetof (MeterSlot, eqBrillianceHz) == 4 * 45);
static_assert (offsetof (MeterSlot, eqBrillianceDb) == 4 * 46);
static_assert (offsetof (MeterSlot, eqMudHz) == 4 * 47);
static_assert (offsetof (MeterSlot, eqMudDb) == 4 * 48);
static_assert (offsetof (MeterSlot, eqOn) == 4 * 49);
static_assert (offsetof (MeterSlot, highPassInUseHz) == 4 * 50);
static_assert (offsetof (MeterSlot, bodyDbInUse) == 4 * 51);
static_assert (offsetof (MeterSlot, brillianceDbInUse) == 4 * 52);
static_assert (offsetof (MeterSlot, mudDbInUse) == 4 * 53);
static_assert (offsetof (MeterSlot, eqOnInUse) == 4 * 54);
static_assert (offsetof (MeterSlot, libraryCentre) == 4 * 55);
static_assert (offsetof (MeterSlot, libraryWidth) == 4 * 56);
static_assert (offsetof (MeterSlot, libraryImageValid) == 4 * 57);
static_assert (offsetof (MeterSlot, attackMs) == 4 * 58);
static_assert (offsetof (MeterSlot, attackValid) == 4 * 59);
static_assert (offsetof (MeterSlot, compressorReductionDb) == 4 * 60);
static_assert (offsetof (MeterSlot, roomTailScale) == 4 * 61);
static_assert (offsetof (MeterSlot, roomPreDelayMs) == 4 * 62);
static_assert (offsetof (MeterSlot, roomLowCutHz) == 4 * 63);
static_assert (offsetof (MeterSlot, roomByHand) == 4 * 64);
static_assert (offsetof (MeterSlot, bandRecordCounter) == 4 * 65);
static_assert (offsetof (MeterSlot, bandRecords) == 4 * 66);

static_assert (offsetof (SharedMeterBlock, header) == 0);
static_assert (offsetof (SharedMeterBlock, slots) == 64);
static_assert (offsetof (SharedMeterBlock, analysis) == 984128);

constexpr std::size_t analysisAreaOffset = 984128;
static_assert (analysisAreaOffset + offsetof (AnalysisArea, heartbeat) == 984128);
static_assert (analysisAreaOffset + offsetof (AnalysisArea, calibrationCounter) == 984132);
static_assert (analysisAreaOffset + offsetof (AnalysisArea, calibrationState) == 984136);
static_assert (analysisAreaOffset + offsetof (AnalysisArea, nivelEscucha) == 984140);
static_assert (analysisAreaOffset + offsetof (AnalysisArea, trackLufs) == 984144);
static_assert (analysisAreaOffset + offsetof (AnalysisArea, trackPhons) == 984684);
static_assert (analysisAreaOffset + offsetof (AnalysisArea, trackLufsValid) == 985224);
static_assert (analysisAreaOffset + offsetof (AnalysisArea, gainAtMeasurementDb) == 985764);
static_assert (analysisAreaOffset + offsetof (AnalysisArea, gainAtMeasurementValid) == 986304);
static_assert (analysisAreaOffset + offsetof (AnalysisArea, pieceAnalysisOn) == 986844);
static_assert (analysisAreaOffset + offsetof (AnalysisArea, pieceCounter) == 986848);
static_assert (analysisAreaOffset + offsetof (AnalysisArea, lowestPieceBar) == 986852);
static_assert (analysisAreaOffset + offsetof (AnalysisArea, maskedShare) == 986856);
static_assert (analysisAreaOffset + offsetof (AnalysisArea, neededRise) == 1055976);
static_assert (analysisAreaOffset + offsetof (AnalysisArea, masker) == 1125096);
static_assert (analysisAreaOffset + offsetof (AnalysisArea, mudExcessDb) == 1194216);
static_assert (analysisAreaOffset + offsetof (AnalysisArea, mudSixteenths) == 1194220);
static_assert (analysisAreaOffset + offsetof (AnalysisArea, mudCutHz) == 1194224);
static_assert (analysisAreaOffset + offsetof (AnalysisArea, mudCutDb) == 1194764);

static_assert (sizeof (SharedMeterBlock) == sharedMeterBlockSize);
static_assert (alignof (SharedMeterBlock) == 4);
static_assert (std::is_standard_layout_v<SharedMeterBlock> && std::is_trivially_copyable_v<SharedMeterBlock>);

// Single-word access to fields another process may touch at any moment.
// Counters are written last with a release, so a reader that acquires a
// counter sees the group written before it.
template <typename T> inline T sharedLoad (const T& field, std::memory_order order = std::memory_order_acquire) noexcept
{
    static_assert (std::atomic_ref<T>::is_always_lock_free && sizeof (T) <= 4);
    return std::atomic_ref<T> (const_cast<T&> (field)).load (order);
}

template <typename T>
inline void sharedStore (T& field, T value, std::memory_order order = std::memory_order_release) noexcept
{
    static_assert (std::atomic_ref<T>::is_always_lock_free && sizeof (T) <= 4);
    std::atomic_ref<T> (field).store (value, order);
}

template <typename T> inline bool sharedCompareExchange (T& field, T expected, T desired) noexcept
{
    static_assert (std::atomic_ref<T>::is_always_lock_free && sizeof (T) <= 4);
    return std::atomic_ref<T> (field).compare_exchange_strong (expected, desired, std::memory_order_acq_rel,
                                                               std::memory_order_acquire);
}

// Locked increment; returns the new value.
inline uint32_t sharedIncrement (uint32_t& counter) noexcept
{
    return std::atomic_ref<uint32_t> (counter).fetch_add (1, std::memory_order_acq_rel) + 1;
}

// "CantabelRuduvuzes13": the block's name, shared by every deliverable.
std::string sharedBlockName();
// The system name of this user's block, "/CantabelRuduvuzes13-<uid>".
std::string sharedBlockSystemName();

// Milliseconds of the system-wide monotonic clock, truncated to 32 bits.
// Every process on the machine reads the same clock, and a wall-clock step
// never ages a heartbeat; compare values only by unsigned difference.
uint32_t nowMillis();

inline bool heartbeatIsFresh (uint32_t heartbeat, uint32_t now) noexcept
{
    return (uint32_t) (now - heartbeat) < meterLiveMillis;
}

// One opening of a block: the memory and its address once the magic checks
// out. Closing it leaves the block to the other holders.
class MeterBlockMapping
{
public:
    // Opens or creates the named block and writes the magic into a fresh
    // one; block() stays null for a block that carries another magic.
    static MeterBlockMapping open (const std::string& systemName);

    SharedMeterBlock* block() const noexcept { return address; }
    // The memory opened but word 0 held neither 0 nor the magic.
    bool hasForeignMagic() const noexcept { return foreignMagic; }

private:
    platform::SharedMemory memory;
    SharedMeterBlock* address = nullptr;
    bool foreignMagic = false;
};

// Opens this user's block; the mapping then lives as long as the process.
SharedMeterBlock* createSharedMeterBlock();
// The process's block, opened on the first call only; null (also for every
// later call) when it could not be opened.
SharedMeterBlock* openSharedMeterBlock();

// Null outside 0..127.
MeterSlot* meterSlot (SharedMeterBlock& block, int slot) noexcept;
const MeterSlot* meterSlot (const SharedMeterBlock& block, int slot) noexcept;

// In use and a heartbeat younger than 3000 ms.
bool isSlotLive (const SharedMeterBlock& block, int slot, uint32_t now) noexcept;
bool anySlotLive (const SharedMeterBlock& block, uint32_t now) noexcept;
bool isAnalysisLive (const SharedMeterBlock& block, uint32_t now) noexcept;

// Takes the first free slot, else the first whose heartbeat is more than
// 30000 ms old, and readies it for a new owner. Returns the slot or -1.
int claimMeterSlot (SharedMeterBlock& block, uint32_t now) noexcept;
// Clears the slot's readings and frees it last.
void releaseMeterSlot (SharedMeterBlock& block, int slot) noexcept;
void writeSlotHeartbeat (SharedMeterBlock& block, int slot, uint32_t now) noexcept;
// The analysis plug-in's heartbeat and its piece-analysis switch.
void writeAnalysisHeartbeat (SharedMeterBlock& block, uint32_t now, bool pieceAnalysisOn) noexcept;
