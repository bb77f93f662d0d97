/*
 * Translates between the raw words of the shared meter block and plain records. Reading functions
 * check ranges and finiteness and put fallbacks in place of unusable values, so track numbers can
 * serve as indices once -1 is ruled out. Stage settings, corrections and band records are written
 * first and their counter raised last, which lets a reader notice a new publication. Band records
 * also carry a marker that reveals a rewrite during reading.
 */
#include "balance/libbase/MeterBlockAccess.h"

#include <algorithm>
#include <cmath>

namespace
{
// NaN would slip through std::clamp, so finiteness comes first.
float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

float clampedOr (float value, float low, float high, float fallback) noexcept
{
    return std::isfinite (value) ? std::clamp (value, low, high) : fallback;
}

// Unlike a clamp, a value out of range becomes the fallback and not the nearest limit, which suits
// numbers that identify something.
int checkedRange (int32_t value, int low, int high, int fallback) noexcept
{
    return value >= low && value <= high ? (int) value : fallback;
}

bool validTrack (int track) noexcept
{
    return track >= 0 && track < meterTrackCount;
}

uint32_t flagWord (bool value) noexcept
{
    return value ? 1u : 0u;
}
} // namespace

int checkedTrack (int32_t raw) noexcept
{
    return checkedRange (raw, 0, meterTrackCount - 1, -1);
}

PublishedLayout readPublishedLayout (const SharedMeterBlock& block) noexcept
{
    const auto& h = block.header;
    const int32_t flags = sharedLoad (h.layoutFlags);
    // The mask is stored as two 32-bit words; a high word of 1 stands for part 32. Bits that
    // belong to no part are dropped.
    const uint64_t mask =
        ((uint64_t) sharedLoad (h.partMaskHigh) << 32 | sharedLoad (h.partMaskLow)) & allMeterPartsMask;
    PublishedLayout layout;
    // Bit 0 of the flags is the long and short split and bit 1 the layer tracks, as
    // writePublishedLayout packs them; 3 means both.
    layout.longShortSplit = (flags & 1) != 0;
    layout.layerTracks = (flags & 2) != 0;
    // An empty mask reads as all parts, so a block in which no mask was stored still yields a
    // usable layout.
    layout.partMask = mask != 0 ? mask : allMeterPartsMask;
    return layout;
}

bool writePublishedLayout (SharedMeterBlock& block, const PublishedLayout& layout) noexcept
{
    auto& h = block.header;
    const uint64_t mask = layout.partMask & allMeterPartsMask;
    const auto low = (uint32_t) mask;
    const auto high = (uint32_t) (mask >> 32);
    const int32_t flags = (layout.longShortSplit ? 1 : 0) | (layout.layerTracks ? 2 : 0);
    // Compares with what the block holds and returns false without storing when nothing differs.
    // The mask was trimmed first, so stray bits do not count as a change.
    if (sharedLoad (h.partMaskLow) == low && sharedLoad (h.partMaskHigh) == high && sharedLoad (h.layoutFlags) == flags)
        return false;
    sharedStore (h.partMaskLow, low);
    sharedStore (h.partMaskHigh, high);
    sharedStore (h.layoutFlags, flags);
    return true;
}

StageSettings readStageSettings (const SharedMeterBlock& block) noexcept
{
    const auto& h = block.header;
    StageSettings s;
    s.escenarioColocar = sharedLoad (h.escenarioColocar) != 0;
    s.escenarioSala = sharedLoad (h.escenarioSala) != 0;
    // Whole numbers are brought to the nearest limit, so a 7 here reads as 2.
    s.tipoSala = std::clamp (sharedLoad (h.tipoSala), 0, 2);
    s.cantidadSala = clampedOr (sharedLoad (h.cantidadSala), 0.0f, 1.0f, 0.0f);
    s.perfilLibreria = std::clamp (sharedLoad (h.perfilLibreria), 0, 2);
    s.styleRoomClass = std::clamp (sharedLoad (h.styleRoomClass), 0, 3);
    return s;
}

uint32_t readStageSettingsCounter (const SharedMeterBlock& block) noexcept
{
    return sharedLoad (block.header.stageSettingsCounter);
}

void writeStageSettings (SharedMeterBlock& block, const StageSettings& settings, const FamilyTrims& trims) noexcept
{
    auto& h = block.header;
    sharedStore (h.escenarioColocar, (int32_t) flagWord (settings.escenarioColocar));
    sharedStore (h.escenarioSala, (int32_t) flagWord (settings.escenarioSala));
    sharedStore (h.tipoSala, (int32_t) settings.tipoSala);
    sharedStore (h.cantidadSala, settings.cantidadSala);
    sharedStore (h.perfilLibreria, (int32_t) settings.perfilLibreria);
    sharedStore (h.styleRoomClass, (int32_t) settings.styleRoomClass);
    for (std::size_t i = 0; i < trims.size(); ++i)
        sharedStore (h.familyTrimsDb[i], (float) trims[i]);
    // Raised after all values are stored. Raised earlier, it could send a reader to a mixture of
    // old and new settings.
    sharedIncrement (h.stageSettingsCounter);
}

FamilyTrims readFamilyTrims (const SharedMeterBlock& block) noexcept
{
    FamilyTrims trims{};
    // The -12..+12 dB limit is applied on reading; writeStageSettings stores the trims as they
    // come.
    for (std::size_t i = 0; i < trims.size(); ++i)
        trims[i] = clampedOr (sharedLoad (block.header.familyTrimsDb[i]), -12.0f, 12.0f, 0.0f);
    return trims;
}

void writeMeterCorrection (MeterSlot& slot, const MeterCorrection& c) noexcept
{
    sharedStore (slot.eqHighPassHz, (float) c.eq.highPassHz);
    sharedStore (slot.eqBodyHz, (float) c.eq.bodyHz);
    sharedStore (slot.eqBodyDb, (float) c.eq.bodyDb);
    sharedStore (slot.eqBrillianceHz, (float) c.eq.brillianceHz);
    sharedStore (slot.eqBrillianceDb, (float) c.eq.brillianceDb);
    sharedStore (slot.eqMudHz, (float) c.eq.mudHz);
    sharedStore (slot.eqMudDb, (float) c.eq.mudDb);
    sharedStore (slot.eqOn, (int32_t) flagWord (c.eqOn));
    sharedStore (slot.gainCorrectionDb, (float) c.gainDb);
    // Comes last for the same reason as in writeStageSettings: the gain and the equaliser have to
    // be in place when the count moves.
    sharedIncrement (slot.correctionCounter);
}

uint32_t readCorrectionCounter (const MeterSlot& slot) noexcept
{
    return sharedLoad (slot.correctionCounter);
}

MeterCorrection readMeterCorrection (const MeterSlot& slot) noexcept
{
    MeterCorrection c;
    // The same -24..+24 dB range that computeCorrections limits its results to.
    c.gainDb = clampedOr (sharedLoad (slot.gainCorrectionDb), -24.0f, 24.0f, 0.0f);
    c.eq.highPassHz = clampedOr (sharedLoad (slot.eqHighPassHz), 0.0f, 2000.0f, 0.0f);
    // The body and brilliance frequencies are checked for finiteness only, so a user of this
    // record cannot rely on a range.
    c.eq.bodyHz = finiteOr (sharedLoad (slot.eqBodyHz), 0.0f);
    c.eq.bodyDb = clampedOr (sharedLoad (slot.eqBodyDb), -6.0f, 6.0f, 0.0f);
    c.eq.brillianceHz = finiteOr (sharedLoad (slot.eqBrillianceHz), 0.0f);
    c.eq.brillianceDb = clampedOr (sharedLoad (slot.eqBrillianceDb), -6.0f, 6.0f, 0.0f);
    c.eq.mudHz = clampedOr (sharedLoad (slot.eqMudHz), 0.0f, 2000.0f, 0.0f);
    // Mud can only be cut: a positive gain reads as 0 and a cut deeper than 3 dB as -3.
    c.eq.mudDb = clampedOr (sharedLoad (slot.eqMudDb), -3.0f, 0.0f, 0.0f);
    c.eqOn = sharedLoad (slot.eqOn) != 0;
    return c;
}

MeterSlotReading readMeterSlot (const MeterSlot& slot) noexcept
{
    MeterSlotReading r;
    r.track = checkedTrack (sharedLoad (slot.track));
    r.identifiedTrack = checkedTrack (sharedLoad (slot.identifiedTrack));
    r.calibrationState = checkedRange (sharedLoad (slot.calibrationState), 0, 5, 0);
    // The fallbacks lie far below real loudness values, so an unusable reading looks like silence
    // and not like a level.
    r.calibrationLufs = finiteOr (sharedLoad (slot.calibrationLufs), -1000.0f);
    r.loudnessLufs = finiteOr (sharedLoad (slot.loudnessLufs), -200.0f);
    r.gainDb = finiteOr (sharedLoad (slot.gainDb), 0.0f);
    r.spectrumValid = sharedLoad (slot.spectrumValid) != 0;
    // Without the valid flag the bands keep the record's defaults. With it, values that are not
    // finite or lie below -200 dB become -200.
    if (r.spectrumValid)
        for (std::size_t b = 0; b < r.spectrumDb.size(); ++b)
            r.spectrumDb[b] = std::max (finiteOr (sharedLoad (slot.spectrumDb[b]), -200.0f), -200.0f);
    // Loaded once, so the value tested is also the value returned.
    const float attack = sharedLoad (slot.attackMs);
    r.attackValid = sharedLoad (slot.attackValid) != 0 && std::isfinite (attack) && attack >= 0.0f;
    r.attackMs = r.attackValid ? attack : 0.0f;
    r.roomTailScale = finiteOr (sharedLoad (slot.roomTailScale), 0.0f);
    r.roomPreDelayMs = finiteOr (sharedLoad (slot.roomPreDelayMs), 0.0f);
    r.roomLowCutHz = finiteOr (sharedLoad (slot.roomLowCutHz), 0.0f);
    r.roomByHand = sharedLoad (slot.roomByHand) != 0;
    return r;
}

void writeBandRecord (MeterSlot& slot, int32_t sixteenth, const BandValues& meanSquares) noexcept
{
    // The counter modulo the ring size picks the oldest record. It moves only at the end of the
    // function, so each slot needs a single writer; two at once would choose the same record.
    auto& record = slot.bandRecords[sharedLoad (slot.bandRecordCounter) % (uint32_t) bandRecordCount];
    // Marks the record as being rewritten. readBandRecord refuses negative positions, so no search
    // can match it in this state.
    sharedStore (record.sixteenth, -1, std::memory_order_relaxed);
    // Readers that see any new value must also see the -1 marker.
    std::atomic_thread_fence (std::memory_order_release);
    for (std::size_t i = 0; i < meanSquares.size(); ++i)
        sharedStore (record.bandMeanSquares[i], meanSquares[i], std::memory_order_relaxed);
    // Stored after the values, because this is what makes the record findable again.
    sharedStore (record.sixteenth, sixteenth);
    sharedIncrement (slot.bandRecordCounter);
}

bool readBandRecord (const MeterSlot& slot, int32_t sixteenth, BandValues& meanSquares) noexcept
{
    if (sixteenth < 0)
        return false;
    for (const auto& record : slot.bandRecords)
    {
        // Looks through the whole ring for the position, so the caller need not know where the
        // writer stands.
        if (sharedLoad (record.sixteenth) != sixteenth)
            continue;
        BandValues copy{};
        for (std::size_t i = 0; i < copy.size(); ++i)
            copy[i] = sharedLoad (record.bandMeanSquares[i], std::memory_order_relaxed);
        // Keeps the value loads ahead of the second look at the marker. Without it that look could
        // happen early and miss a rewrite that began during the copy.
        std::atomic_thread_fence (std::memory_order_acquire);
        // A changed marker means the copy may mix two records, so it is dropped. The caller's
        // values have not been touched at this point.
        if (sharedLoad (record.sixteenth, std::memory_order_relaxed) != sixteenth)
            return false;
        // A mean square cannot be negative, so negative values, like NaN and infinity, become 0.
        for (std::size_t i = 0; i < copy.size(); ++i)
            meanSquares[i] = std::isfinite (copy[i]) && copy[i] > 0.0f ? copy[i] : 0.0f;
        return true;
    }
    return false;
}

TrackMixMeasurement readTrackMixMeasurement (const SharedMeterBlock& block, int track) noexcept
{
    TrackMixMeasurement m;
    if (!validTrack (track))
        return m;
    const auto& a = block.analysis;
    const auto t = (std::size_t) track;
    const float lufs = sharedLoad (a.trackLufs[t]);
    m.lufsValid = sharedLoad (a.trackLufsValid[t]) != 0 && std::isfinite (lufs);
    m.lufs = m.lufsValid ? lufs : 0.0f;
    const float phons = sharedLoad (a.trackPhons[t]);
    // Phons have no valid flag of their own; a value of -500 or less counts as not measured.
    m.phonsValid = std::isfinite (phons) && phons > -500.0f;
    m.phons = m.phonsValid ? phons : 0.0f;
    const float gain = sharedLoad (a.gainAtMeasurementDb[t]);
    m.gainValid = sharedLoad (a.gainAtMeasurementValid[t]) != 0 && std::isfinite (gain);
    m.gainAtMeasurementDb = m.gainValid ? gain : 0.0f;
    return m;
}

bool readPieceAnalysisOn (const SharedMeterBlock& block) noexcept
{
    return sharedLoad (block.analysis.pieceAnalysisOn) != 0;
}

uint32_t readPieceCounter (const SharedMeterBlock& block) noexcept
{
    return sharedLoad (block.analysis.pieceCounter);
}

int readLowestPieceBar (const SharedMeterBlock& block) noexcept
{
    return checkedRange (sharedLoad (block.analysis.lowestPieceBar), 1, maxPieceBar, -1);
}

PieceBarEntry readPieceBarEntry (const SharedMeterBlock& block, int track, int barIndex) noexcept
{
    PieceBarEntry e;
    if (!validTrack (track) || barIndex < 0 || barIndex >= analysisBarCount)
        return e;
    const auto& a = block.analysis;
    const auto t = (std::size_t) track;
    const auto b = (std::size_t) barIndex;
    const uint8_t share = sharedLoad (a.maskedShare[t][b]);
    if (share > 100) // 255 means no data; anything else above 100 is not a share
        return e;
    e.present = true;
    e.maskedShare = (float) share / 100.0f;
    // Stored in half decibels, so 13 means 6.5 dB. The cap at 254 limits the result to 127 dB.
    e.neededRiseDb = (float) std::min<uint8_t> (sharedLoad (a.neededRise[t][b]), 254) * 0.5f;
    const uint8_t masker = sharedLoad (a.masker[t][b]);
    // Stored from 1, with 0 for no masker: 5 becomes track 4, while 0 and numbers beyond the last
    // track become -1.
    e.masker = masker >= 1 && masker <= meterTrackCount ? masker - 1 : -1;
    return e;
}

float readMudExcessDb (const SharedMeterBlock& block) noexcept
{
    return finiteOr (sharedLoad (block.analysis.mudExcessDb), 0.0f);
}

MudCut readMudCut (const SharedMeterBlock& block, int track) noexcept
{
    MudCut cut;
    if (!validTrack (track))
        return cut;
    const float hz = clampedOr (sharedLoad (block.analysis.mudCutHz[(std::size_t) track]), 0.0f, 2000.0f, 0.0f);
    const float db = clampedOr (sharedLoad (block.analysis.mudCutDb[(std::size_t) track]), -3.0f, 0.0f, 0.0f);
    // A cut needs both a frequency and a gain. If either is missing or unusable the default record
    // is returned, so callers do not get half a cut.
    if (hz > 0.0f && db != 0.0f)
    {
        cut.frequencyHz = hz;
        cut.gainDb = db;
    }
    return cut;
}
