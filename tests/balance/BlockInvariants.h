/*
 * Passes a meter block through its readers and expects the results to lie within fixed limits. It
 * starts with the settings of the whole block, goes through the slots, and ends with the tracks
 * and their bars. The limits do not depend on what was written, so a test can fill the block in
 * any way before calling it. The checks do not stop at a failure, so one call can report several
 * bad values.
 */
#pragma once

#include "balance/libbase/MeterBlockAccess.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cantabel::test
{
// Runs every reader over the whole block and checks that what comes out is
// safe to index, size and draw with, whatever the block holds.
inline void expectReadersStayInRange (const SharedMeterBlock& block)
{
    const auto layout = readPublishedLayout (block);
    // At least one part must remain, and the next check allows no bit outside the known parts.
    EXPECT_NE (layout.partMask, 0u);
    EXPECT_EQ (layout.partMask & ~allMeterPartsMask, 0u);

    const auto stage = readStageSettings (block);
    EXPECT_TRUE (stage.tipoSala >= 0 && stage.tipoSala <= 2);
    // Range checks like this one also catch not-a-number, since its comparisons are false.
    EXPECT_TRUE (stage.cantidadSala >= 0.0f && stage.cantidadSala <= 1.0f);
    EXPECT_TRUE (stage.perfilLibreria >= 0 && stage.perfilLibreria <= 2);
    EXPECT_TRUE (stage.styleRoomClass >= 0 && stage.styleRoomClass <= 3);
    for (double trim : readFamilyTrims (block))
        EXPECT_TRUE (trim >= -12.0 && trim <= 12.0) << trim;

    for (int s = 0; s < meterSlotCount; ++s)
    {
        const auto& slot = *meterSlot (block, s);
        const auto r = readMeterSlot (slot);
        // -1 stands for no track, so a caller has to test for it before using the value as an
        // index.
        EXPECT_TRUE (r.track >= -1 && r.track < meterTrackCount) << s;
        EXPECT_TRUE (r.identifiedTrack >= -1 && r.identifiedTrack < meterTrackCount) << s;
        EXPECT_TRUE (r.calibrationState >= 0 && r.calibrationState <= 5) << s;
        EXPECT_TRUE (std::isfinite (r.calibrationLufs) && std::isfinite (r.loudnessLufs) && std::isfinite (r.gainDb));
        for (float band : r.spectrumDb)
            EXPECT_TRUE (std::isfinite (band) && band >= -200.0f);
        EXPECT_TRUE (std::isfinite (r.attackMs) && r.attackMs >= 0.0f);
        EXPECT_TRUE (std::isfinite (r.roomTailScale) && std::isfinite (r.roomPreDelayMs) &&
                     std::isfinite (r.roomLowCutHz));

        const auto c = readMeterCorrection (slot);
        EXPECT_TRUE (c.gainDb >= -24.0 && c.gainDb <= 24.0);
        EXPECT_TRUE (c.eq.highPassHz >= 0.0 && c.eq.highPassHz <= 2000.0);
        EXPECT_TRUE (std::isfinite (c.eq.bodyHz) && std::isfinite (c.eq.brillianceHz));
        EXPECT_TRUE (c.eq.bodyDb >= -6.0 && c.eq.bodyDb <= 6.0);
        EXPECT_TRUE (c.eq.brillianceDb >= -6.0 && c.eq.brillianceDb <= 6.0);
        EXPECT_TRUE (c.eq.mudHz >= 0.0 && c.eq.mudHz <= 2000.0);
        // Mud is only ever cut: 0 leaves the sound as it is, and -3 is the deepest cut.
        EXPECT_TRUE (c.eq.mudDb >= -3.0 && c.eq.mudDb <= 0.0);

        // Ordinary places plus the largest 32-bit value, where index arithmetic would be the first
        // to overflow. A record that is not found is fine; one that is found must hold usable
        // bands.
        for (int32_t sixteenth : { 0, 7, 140, 0x7fffffff })
        {
            BandValues values{};
            if (readBandRecord (slot, sixteenth, values))
                for (float v : values)
                    EXPECT_TRUE (std::isfinite (v) && v >= 0.0f);
        }
    }

    const int lowest = readLowestPieceBar (block);
    // Bars count from 1, and -1 means there is none.
    EXPECT_TRUE (lowest == -1 || (lowest >= 1 && lowest <= maxPieceBar));
    EXPECT_TRUE (std::isfinite (readMudExcessDb (block)));
    // Runs from one below the first track to one past the last, so the readers must also give
    // usable values for an index outside the table.
    for (int t = -1; t <= meterTrackCount; ++t)
    {
        const auto m = readTrackMixMeasurement (block, t);
        EXPECT_TRUE (std::isfinite (m.lufs) && std::isfinite (m.phons) && std::isfinite (m.gainAtMeasurementDb));
        // The phons limit applies only when the measurement says it is valid.
        EXPECT_TRUE (!m.phonsValid || m.phons > -500.0f);
        const auto mud = readMudCut (block, t);
        EXPECT_TRUE (mud.frequencyHz >= 0.0f && mud.frequencyHz <= 2000.0f);
        EXPECT_TRUE (mud.gainDb >= -3.0f && mud.gainDb <= 0.0f);
        for (int b = -1; b <= analysisBarCount; ++b)
        {
            const auto e = readPieceBarEntry (block, t, b);
            // An absent entry makes no promise about its other fields.
            if (!e.present)
                continue;
            EXPECT_TRUE (e.maskedShare >= 0.0f && e.maskedShare <= 1.0f);
            EXPECT_TRUE (e.neededRiseDb >= 0.0f && e.neededRiseDb <= 127.0f);
            EXPECT_TRUE (e.masker >= -1 && e.masker < meterTrackCount);
        }
    }
}
} // namespace cantabel::test
