#pragma once

#include "export/ExportSettings.h"
#include "export/MidiBytes.h"
#include "model/ReplaceFile.h"
#include "model/Note.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// A Standard MIDI File of format 1: a conductor track (title, markers,
// tempo, key and metre maps) and one track per part, or per export track
// when the settings ask for the track layout, in score order when 45 parts
// are given. Names and controllers share the index of their part. Empty
// only when the piece has more tracks than a file can count.
ByteBuffer midiFileBytes (const std::vector<NoteList>& parts, const std::vector<std::string>& names,
                          const std::vector<ControllerList>& controllers, const ExportSettings& settings);

// Writes midiFileBytes to the file through a temporary file; false when it
// cannot be encoded or written.
bool writeMidiFile (const juce::File& file, const std::vector<NoteList>& parts, const std::vector<std::string>& names,
                    const std::vector<ControllerList>& controllers, const ExportSettings& settings,
                    ReplaceDurability durability = ReplaceDurability::durable);
