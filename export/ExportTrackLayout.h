#pragma once

#include "export/ExportSettings.h"
#include "model/Note.h"

#include <string>
#include <vector>

// One track of an export: a part's only track, or its long, short or layer
// track once the layout splits parts.
struct ExportTrack
{
    std::string name;
    int part = 0;
    bool isShort = false;
    bool isLayer = false;
    NoteList notes;
    ControllerList controllers;
    int channel = 0;
    std::vector<std::string> warnings;

    bool operator== (const ExportTrack&) const = default;
};

// The export tracks of the parts, in part order. For now every part gets
// one track with its notes and controllers (led by its volume event when
// one is set); parts without notes only when fullOrchestra is on. The
// long/short split, layer tracks, keyswitches and lead times are added by
// the layout stage that fills this function.
std::vector<ExportTrack> layoutExportTracks (const std::vector<NoteList>& parts, const std::vector<std::string>& names,
                                             const std::vector<ControllerList>& controllers,
                                             const ExportSettings& settings);
