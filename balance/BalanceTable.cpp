/*
 * Gathers what the balance view shows into rows of values and texts, from live meter readings,
 * project settings and mix measurements. The settings are copied under the state lock first, so
 * the long row loop runs without holding it. Each finished row is also written as one text line
 * into the snapshot, followed by the two summary lines, which makes a change in a shown value
 * visible by comparing one string. The block pointer may be null: the meter list is then empty and
 * the measured values stay NaN.
 */
#include "balance/BalanceTable.h"

#include "balance/libbase/CalibrationTargets.h"
#include "balance/LevelCorrections.h"
#include "balance/MixTuning.h"
#include "balance/TrackLayoutState.h"
#include "export/libdsp/LibraryProfiles.h"
#include "export/libdsp/StagePlacement.h"
#include "model/libbase/PartCatalogue.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
// Cuts before padding, so the result has exactly the given width and later columns stay aligned; a
// text as long as the width leaves no gap before the next one.
juce::String column (const juce::String& text, int width)
{
    return text.substring (0, width).paddedRight (' ', width);
}

// Private copy of the project settings the table needs, so one build works from one consistent set
// of values.
struct TableSettings
{
    FamilyTrims trims{};
    std::vector<double> equilibrio, leads;
    std::vector<TrackEq> eq;
    int profile = 0;
    bool adelantar = false;
    bool sala = false;
    int tipoSala = 1;
    bool onlyCalibrated = false;
};

// Holds the lock just for the copying. The resizes come afterwards so that the row loop can index
// by track number without checking lengths.
TableSettings copySettings (CantabelProcessor& p)
{
    TableSettings s;
    {
        const StateLock::Scoped lock (p.stateLock);
        const auto& b = p.bounce;
        s.trims = b.ajusteFamilias;
        s.equilibrio = b.equilibrio;
        s.eq = b.eq;
        s.leads = b.retrasos;
        s.profile = b.perfilLibreria;
        s.adelantar = b.adelantar;
        s.sala = b.escenarioSala;
        s.tipoSala = b.tipoSala;
        s.onlyCalibrated = b.soloCalibradas;
    }
    // Padding with NaN marks the added tracks as unmeasured, which later selects the library
    // delay; a 0 would read as a measured lead of 0 ms.
    s.leads.resize ((size_t) trackCount, std::nan (""));
    s.equilibrio.resize ((size_t) trackCount, 0.0);
    s.eq.resize ((size_t) trackCount);
    return s;
}

// Gives an empty text when the three gains are exactly zero, even if frequencies are set. Mud is
// named just when it has a gain: body 1.5 and brilliance -0.5 without mud give "cuerpo +1.5,
// brillo -0.5".
juce::String colourText (const TrackEq& e)
{
    if (e.bodyDb == 0.0 && e.brillianceDb == 0.0 && e.mudDb == 0.0)
        return {};
    auto text = trString ("cuerpo ") + signedTenths (e.bodyDb) + trString (", brillo ") + signedTenths (e.brillianceDb);
    if (e.mudDb != 0.0)
        text << trString (", barro ") << signedTenths (e.mudDb) << trString (" en ")
             << juce::String (std::lround (e.mudHz)) << " Hz";
    return text;
}

// The tail factor scales the reverb time of the room type: 0.5 in a room of 2.0 s reads "1.0 s". A
// negative pre-delay means there is none to show, while 0 is still written.
juce::String reverbText (double tailFactor, double preDelayMs, bool byHand, int roomType)
{
    auto text = juce::String (tailFactor * roomProfileForType (roomType).reverbSeconds, 1) + " s";
    if (preDelayMs >= 0.0)
        text << juce::String::fromUTF8 (" \xc2\xb7 ") << juce::String (std::lround (preDelayMs)) << " ms";
    if (byHand)
        text << trString (" (a mano)");
    return text;
}
} // namespace

// States 1 and 2 share one word, so the text cannot tell them apart; other numbers, such as the -1
// of a row without a meter, give a dash.
juce::String meterStateName (int state)
{
    switch (state)
    {
    case 0:
        return trString ("esperando");
    case 1:
    case 2:
        return trString ("sincronizado");
    case 3:
        return trString ("midiendo");
    case 4:
        return trString ("medido");
    case 5:
        return trString ("oye música");
    default:
        return "-";
    }
}

// A negative number brings its own minus, so just the plus has to be added; zero counts as
// positive and reads "+0.0".
juce::String signedTenths (double value)
{
    return (value >= 0.0 ? "+" : "") + juce::String (value, 1);
}

BalanceTable buildBalanceTable (CantabelProcessor& p, const SharedMeterBlock* block)
{
    const auto meters = listLiveMeters (block);
    const auto levels = measuredTrackLevels (meters);
    // Two layouts play different parts: the export flags give the candidate tracks and their
    // order, the current calibration layout decides below which of them belong to the calibration.
    const auto full = exportTrackFlags (p);
    const auto calibrated = currentTrackLayout (p);
    const auto s = copySettings (p);
    const auto mix = readMixMeasurements (block);
    const auto devs = mixDeviations (p, block);

    BalanceTable table;
    auto& snap = table.snapshot;
    const char* titles[] = { "Pista",     "Ruduvuz", "Medido",   "Objetivo", "Corrección",
                             "Paso alto", "Color",   "Adelanto", "Reverb" };
    // These widths must match the ones used for the row cells further down, or headings and values
    // drift apart. The last column is not padded.
    const int widths[] = { 30, 20, 12, 10, 12, 11, 24, 10, 16 };
    for (size_t c = 0; c < std::size (titles); ++c)
        snap << column (trString (titles[c]), widths[c]);
    snap << trString ("Mezcla") << "\n";

    const int count = countActiveTracks (full);
    for (int k = 0; k < count; ++k)
    {
        const int t = nthActiveTrack (full, k);
        // Track numbers repeat the parts in blocks of partCount, so the remainder drops the melody
        // guide from each block.
        if (t % partCount == melodyGuidePart)
            continue;
        const auto tt = (size_t) t;
        // The first meter assigned to the track supplies state and loudness. The levels are
        // grouped by identified track instead, so a row can have a measured level without a meter
        // here.
        const LiveMeter* meter = nullptr;
        for (const auto& m : meters)
            if (m.reading.track == t)
            {
                meter = &m;
                break;
            }
        const bool inLayout = trackExists (calibrated, t);
        // With the setting on, just layout tracks remain. Otherwise a track outside the layout
        // also gets a row if it has a level or a meter.
        if (s.onlyCalibrated ? !inLayout : !(inLayout || std::isfinite (levels[tt]) || meter != nullptr))
            continue;

        BalanceRow row;
        row.track = t;
        row.name = trackDisplayName (t, full.split);
        juce::String status = "-";
        if (meter != nullptr)
        {
            row.meterState = meter->reading.calibrationState;
            row.meterLoudness = meter->reading.loudnessLufs;
            status = meterStateName (row.meterState);
            if (row.meterLoudness > -90.0f)
                status << " " << juce::String (row.meterLoudness, 1);
        }
        row.colourText = colourText (s.eq[tt]);
        if (s.adelantar)
        {
            row.leadMeasured = std::isfinite (s.leads[tt]);
            // A measured lead wins over the library's delay; leadMeasured records which of the two
            // the text shows.
            const double ms = row.leadMeasured ? s.leads[tt] : libraryTrackDelayMs (s.profile, t);
            row.leadText = juce::String (std::lround (ms)) + " ms";
        }
        if (s.sala)
        {
            // The library timing is the starting point, and a meter on the track replaces it with
            // the room values it reports.
            auto timing = libraryTrackTiming (s.profile, t);
            bool byHand = false;
            if (meter != nullptr)
            {
                timing.tailFactor = meter->reading.roomTailScale;
                timing.preDelayMs = meter->reading.roomPreDelayMs;
                byHand = meter->reading.roomByHand;
            }
            row.reverbText = reverbText (timing.tailFactor, timing.preDelayMs, byHand, s.tipoSala);
        }
        row.measured = levels[tt];
        row.measuredValid = std::isfinite (row.measured);
        row.target = partTargetOffset (t, s.trims);
        row.correction = s.equilibrio[tt];
        row.highPass = s.eq[tt].highPassHz;
        row.mixDeviation = devs[tt];

        // Dashes stand for empty values in the snapshot alone; the row keeps its empty strings and
        // NaN.
        snap << column (row.name, 30) << column (status, 20)
             << column (row.measuredValid ? juce::String (row.measured, 1) + " LUFS" : juce::String ("-"), 12)
             << column (signedTenths (row.target), 10) << column (signedTenths (row.correction) + " dB", 12)
             << column (row.highPass > 0.0 ? juce::String (std::lround (row.highPass)) + " Hz" : juce::String ("-"), 11)
             << column (row.colourText.isEmpty() ? juce::String ("-") : row.colourText, 24)
             << column (row.leadText.isEmpty() ? juce::String ("-") : row.leadText, 10)
             << column (row.reverbText.isEmpty() ? juce::String ("-") : row.reverbText, 16)
             << (std::isfinite (row.mixDeviation) ? signedTenths (row.mixDeviation) + " dB" : juce::String ("-"))
             << "\n";
        // Has to follow the snapshot line, because the move empties the row's strings.
        table.rows.push_back (std::move (row));
    }

    const int live = (int) meters.size();
    table.metersLine = juce::String (live) + trString (" medidores abiertos.");
    // Unmeasured tracks are counted once at least one level exists, so a project before its first
    // calibration does not report the whole layout.
    if (live > 0 && std::any_of (levels.begin(), levels.end(), [] (double v) { return std::isfinite (v); }))
    {
        const int unmeasured = unmeasuredTrackNames (p, block).size();
        if (unmeasured > 0)
            table.metersLine << " " << juce::String (unmeasured) << trString (" pistas de la obra sin medir.");
    }
    if (live == 0)
        table.metersLine << " "
                         << trString ("Si los tienes puestos, tienen que ser de la misma versión que el plugin.");
    snap << "\n" << table.metersLine;

    if (mix.count > 0)
    {
        // Compares magnitudes and skips NaN: deviations of -2.3 and 1.1 give 2.3 dB.
        double largest = 0.0;
        for (const double d : devs)
            if (std::isfinite (d))
                largest = std::max (largest, std::abs (d));
        table.mixLine = juce::String (mix.count) + trString (" partes medidas, el mayor desvío ") +
                        juce::String (largest, 1) + " dB";
        if (!mix.analyserLive)
            table.mixLine << trString (" (analizador cerrado)");
    }
    else
    {
        // The placeholder is filled after translation, so translated texts have to keep it
        // unchanged.
        table.mixLine =
            trString ("sin medir: pon «{producto} Redivivi» en el Stereo Out").replace ("{producto}", "Cantabel");
    }
    snap << " " << table.mixLine;
    return table;
}

BalanceTable buildBalanceTable (CantabelProcessor& p)
{
    return buildBalanceTable (p, openSharedMeterBlock());
}
