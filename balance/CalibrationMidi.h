#pragma once

#include "balance/libbase/TrackLayout.h"
#include "export/ExportSettings.h"
#include "model/Note.h"
#include "model/PercussionMap.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

class CantabelProcessor;

using NoteRangeOverrides = std::vector<std::pair<int32_t, int32_t>>;

// The note a part sounds in its calibration slot: the percussion map's
// first technique, 60 past the catalogue, else 45 % up the part's range.
int calibrationPitch (int part, const PercussionMap& map, const NoteRangeOverrides& ranges);

// 45 lists by part: the long tracks' sync hits and slots and, with the split
// on, the short tracks' notes told apart by their articulation.
std::vector<NoteList> calibrationNotes (const TrackLayout& layout, int division, const PercussionMap& map,
                                        const NoteRangeOverrides& ranges);
// 45 lists by part of the layer tracks' notes; empty when the layer is off.
std::vector<NoteList> layerCalibrationNotes (const TrackLayout& layout, int division, const PercussionMap& map,
                                             const NoteRangeOverrides& ranges);
// "Sincronía" at tick 0, then each track's name where its slot starts.
std::vector<TextEvent> calibrationMarkers (const TrackLayout& layout, int division);
// Modulation 64 and expression 100 at tick 0 for every part but percussion.
std::vector<ControllerList> calibrationControllers();

// Writes "calibracion.mid" into the export folder for the current layout,
// stores that layout and tells the meters; false when it cannot be written,
// and then nothing changes.
bool writeCalibrationMidi (CantabelProcessor& processor);
bool writeCalibrationMidi (CantabelProcessor& processor, const juce::File& file);
