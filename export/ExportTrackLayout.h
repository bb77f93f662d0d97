#pragma once

#include "export/ExportSettings.h"
#include "model/Note.h"

#include <string>
#include <vector>

class CantabelProcessor;

// One track of an export: a part's only track, or its long, short or layer
// track once the layout splits parts.
struct ExportTrack
{
    std::string name;
    int part = 0;
    bool isShort = false; // also every layer track
    bool isLayer = false;
    NoteList notes;
    ControllerList controllers;
    int channel = 0;
    std::vector<std::string> warnings;

    bool operator== (const ExportTrack&) const = default;
};

// The export tracks of the parts, in part order (long, short, layer within
// a part): auto articulations resolved and limited to the allowed ones,
// long and short notes split, layer tracks added, keyswitch notes placed
// before the notes they announce and every track advanced by its lead time.
// Parts without notes only when fullOrchestra is on.
std::vector<ExportTrack> layoutExportTracks (const std::vector<NoteList>& parts, const std::vector<std::string>& names,
                                             const std::vector<ControllerList>& controllers,
                                             const ExportSettings& settings);

// What one part's tracks share while they are built.
struct KeyswitchTrackContext
{
    int part = 0;
    bool unsplittable = false;
    bool percussion = false;
    int channel = 0;
    int lead = 10;
    int length = 20;
    const ExportSettings& settings;
    const std::vector<ControllerList>& controllers;
    std::vector<ExportTrack>& out;
};

// Builds one track of the part from its notes and appends it to the
// context's output.
void buildKeyswitchTrack (const KeyswitchTrackContext& context, NoteList&& notes, const std::string& name, bool isShort,
                          bool isLayer);

// The keyswitch note of a technique column (1..) of a part; -1 when there
// is none.
int keyswitchNoteFor (int part, int column, const ExportSettings& settings);

// The export tracks of the whole project with its export options, whatever
// they are: for the DAW project, the bounce guide and the track summaries.
// A fresh list on every call; reads the project under the state lock.
std::vector<ExportTrack> buildBounceTracks (CantabelProcessor& processor);
