#pragma once

#include "export/ExportTrackLayout.h"
#include "model/BounceSettings.h"
#include "model/PercussionMap.h"

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>
#include <vector>

class CantabelProcessor;

// The DAW project beside the orchestra MIDI file: "orchestra_reaper.lua"
// (a REAPER script that replaces the open project's tracks with one named
// track per export track and inserts the MIDI file), "daw_map.csv" (one row
// per export track) and "LEEME.txt" (import steps). Texts use LF; the files
// are written with CR LF.

// A double-quoted Lua string holding exactly the bytes: backslash, quote
// and every control byte escaped, so a path or name cannot end the string.
std::string luaQuoted (std::string_view bytes);
// A CSV field, quoted only when it holds a comma, a quote or a line break.
std::string csvField (std::string_view text);

std::string dawScriptText (const std::string& midiPath, const std::vector<ExportTrack>& tracks);
std::string dawMapText (const std::vector<ExportTrack>& tracks, const PercussionMap& map,
                        const std::vector<std::vector<TechniqueKey>>& techniques);
std::string dawReadmeText();

// Writes the three files into the MIDI file's folder; true only when all
// three were written. Nothing is written when the MIDI file is missing.
bool exportDawProject (CantabelProcessor& processor, const juce::File& midiFile);
