#pragma once

#include "export/ExportTrackLayout.h"

#include <juce_core/juce_core.h>

#include <array>
#include <string>
#include <vector>

class CantabelProcessor;

// The bounce guide: how to turn the exported MIDI into audio in a DAW, one
// table row per export track. Texts are Spanish and go through tr piece by
// piece; instrument, articulation and technique names stay as they are.

// What the notes of one export track hold once the keyswitch notes (code
// 0) are left out.
struct CountedNotes
{
    int count = 0;
    int velocityMin = 0;
    int velocityMean = 0; // rounded down
    int velocityMax = 0;
    int lowest = -1;
    int highest = -1;
    std::vector<int> articulations; // distinct codes in the order met
};
CountedNotes countNotes (const ExportTrack& track);

constexpr int trackSummaryColumns = 8;

// PISTA, parte, notas, registro, vel min/med/max, articulacion, canal,
// keyswitches; the warnings go under the row.
struct TrackSummaryRow
{
    std::array<std::string, trackSummaryColumns> cells;
    std::vector<std::string> warnings;
};

// The translated column headers, in cell order.
std::array<std::string, trackSummaryColumns> trackSummaryHeaders();

// One row per track, also for tracks without counted notes.
std::vector<TrackSummaryRow> exportTrackSummaries (CantabelProcessor& processor,
                                                   const std::vector<ExportTrack>& tracks);

// Cells joined by " | ", each but the last padded to its column's width in
// code points; cells beyond the widths are dropped.
std::string formatTableRow (const std::vector<size_t>& widths, const std::vector<std::string>& cells);

// The introduction: track count, vibrato, tuning, lead times, percussion.
// An empty title leaves out the "BOUNCE: " line.
std::string bounceHelpText (CantabelProcessor& processor, const std::vector<ExportTrack>& tracks,
                            const std::string& title);

// The whole guide; the caller holds the state lock so that tracks,
// settings and maps come from one state.
std::string dawGuideText (CantabelProcessor& processor, const std::string& title);

// Builds the guide under the state lock and replaces the file with it
// (UTF-8, CR LF); false when the file could not be written.
bool writeDawGuideFile (CantabelProcessor& processor, const juce::File& file, const std::string& title);
