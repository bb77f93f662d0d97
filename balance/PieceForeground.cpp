/*
 * Turns the analyser's per-bar masking tables into expression corrections per track and bar, plus
 * mud cuts, and stores both in the processor's bounce settings. copyPiece first takes a consistent
 * copy of the shared tables without the state lock; computeForeground then holds the lock while it
 * aligns project bars with DAW bars, computes the corrections and stores the results. Each early
 * return comes before the undo snapshot and the writes to bounce, and leaves raised at -1.
 */
#include "balance/PieceForeground.h"

#include "balance/libbase/MeterBlockAccess.h"
#include "export/ExportSettings.h"
#include "model/libbase/PartCatalogue.h"
#include "model/libbase/Texts.h"
#include "orchestration/score/ForegroundShaping.h"
#include "processor/CantabelProcessor.h"

#include <algorithm>
#include <array>

namespace
{
// The analyser writes its tables unlocked and counts a publication last;
// a copy that saw the counter move is taken again, a few times at most.
constexpr int copyAttempts = 4;

struct PieceCopy
{
    // Counted from 1; -1 is what the reader gives for a bar out of range, and copyPiece then
    // reports failure.
    int lowestBar = -1;
    std::vector<std::array<PieceBarEntry, analysisBarCount>> entries;
    float mudExcessDb = 0.0f;
    std::array<MudCut, meterTrackCount> mud{};
};

bool copyPiece (const SharedMeterBlock& block, PieceCopy& copy)
{
    copy.entries.resize ((size_t) meterTrackCount);
    for (int attempt = 0; attempt < copyAttempts; ++attempt)
    {
        // Read before the tables so that it can be compared afterwards; 0 means nothing has been
        // published yet.
        const uint32_t before = readPieceCounter (block);
        if (before == 0)
            return false;
        copy.lowestBar = readLowestPieceBar (block);
        for (int t = 0; t < meterTrackCount; ++t)
            for (int i = 0; i < analysisBarCount; ++i)
                copy.entries[(size_t) t][(size_t) i] = readPieceBarEntry (block, t, i);
        copy.mudExcessDb = readMudExcessDb (block);
        for (int t = 0; t < meterTrackCount; ++t)
            copy.mud[(size_t) t] = readMudCut (block, t);
        // An equal counter means no publication finished during the copy. The tables are then
        // accepted, but they are usable only if the lowest bar was valid.
        if (readPieceCounter (block) == before)
            return copy.lowestBar > 0;
    }
    return false;
}

// Index of the last bar that starts at or before the tick. With starts 0, 1920 and 3840, tick 1920
// finds the third start and steps back to index 1. A tick before the first start gives 0.
int barIndexOf (const std::vector<int32_t>& barStarts, int32_t tick)
{
    const auto after = std::upper_bound (barStarts.begin(), barStarts.end(), tick);
    return std::max (0, (int) (after - barStarts.begin()) - 1);
}
} // namespace

ForegroundReport computeForeground (CantabelProcessor& p, const SharedMeterBlock* block)
{
    ForegroundReport report;
    if (block == nullptr)
        return report;
    PieceCopy piece;
    if (!copyPiece (*block, piece))
        return report;

    // Taken after the copy, so the retries do not hold up other users of the project state. It
    // stays held until the results are stored.
    const StateLock::Scoped lock (p.stateLock);
    const auto settings = buildExportSettings (p, "primer plano");
    const auto& barStarts = settings.barStarts;
    const int bars = (int) barStarts.size();
    if (bars == 0)
        return report;

    int firstBar = -1;
    for (int part = 0; part < partCount && part < (int) p.parts.size(); ++part)
    {
        // The melody guide does not decide where the piece begins.
        if (part == melodyGuidePart)
            continue;
        for (const auto& note : p.parts[(size_t) part])
        {
            const int bar = barIndexOf (barStarts, note.start);
            firstBar = firstBar < 0 ? bar : std::min (firstBar, bar);
        }
    }
    if (firstBar < 0)
        return report;

    // lowestBar counts from 1 and firstBar from 0, hence the + 1. If the analyser's lowest bar is
    // 5 and the first note lies in bar index 2, the offset is 5 - 3 = 2, so project bar 0 reads
    // table entry 2. The offset can be negative.
    report.barOffset = piece.lowestBar - (firstBar + 1);
    std::vector<std::vector<ForegroundMeasurement>> entries ((size_t) meterTrackCount,
                                                             std::vector<ForegroundMeasurement> ((size_t) bars));
    for (int t = 0; t < meterTrackCount; ++t)
        for (int k = 0; k < bars; ++k)
        {
            const int i = k + report.barOffset;
            // Project bars that fall outside the analysed range keep their default entry and are
            // not marked as measured.
            if (i < 0 || i >= analysisBarCount)
                continue;
            const auto& e = piece.entries[(size_t) t][(size_t) i];
            if (!e.present)
                continue;
            auto& m = entries[(size_t) t][(size_t) k];
            m.measured = true;
            m.maskedShare = e.maskedShare;
            m.deficit = e.neededRiseDb;
            m.maskingTrack = e.masker;
        }

    // A division below 1 is replaced by 480 before the windows are computed.
    const auto windows = foregroundWindows (p.parts, barStarts, settings.division < 1 ? 480 : settings.division);
    auto corrections = foregroundCorrections (windows, entries, p.bounce.topePrimerPlano);

    // Must precede the writes to bounce; taken later, it would see the new values instead of those
    // to return to.
    p.pushUndoSnapshot (trString ("primer plano"), false);
    report.raised = 0;
    for (const auto& track : corrections)
    {
        // raised counts single bar corrections while lowered counts tracks: a track with +2, +1
        // and -1 adds 2 to raised and 1 to lowered. Both are counted here because the vector is
        // moved away below.
        report.raised += (int) std::count_if (track.begin(), track.end(), [] (double v) { return v > 0.0; });
        if (std::any_of (track.begin(), track.end(), [] (double v) { return v < 0.0; }))
            ++report.lowered;
    }
    p.bounce.ajusteExpresion = std::move (corrections);

    auto& eq = p.bounce.eq;
    // The list is only ever grown, so equaliser records already there keep their other fields.
    if (eq.size() < (size_t) trackCount)
        eq.resize ((size_t) trackCount);
    report.mudExcessDb = piece.mudExcessDb;
    for (int t = 0; t < trackCount; ++t)
    {
        const auto& cut = piece.mud[(size_t) t];
        // Only the mud fields are replaced. This happens for tracks without a cut too, so a cut
        // from an earlier analysis does not linger.
        eq[(size_t) t].mudHz = cut.frequencyHz;
        eq[(size_t) t].mudDb = cut.gainDb;
        if (cut.gainDb != 0.0f)
            report.mudTracks.push_back (t);
    }
    return report;
}

ForegroundReport computeForeground (CantabelProcessor& p)
{
    return computeForeground (p, openSharedMeterBlock());
}
