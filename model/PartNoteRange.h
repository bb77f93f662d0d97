#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string_view>
#include <utility>

// (lowest, highest) MIDI notes of a part: the catalogue's range, 24..103
// outside it; a setting of 0 or more replaces that side.
std::pair<int32_t, int32_t> partNoteRange (int32_t part, std::pair<int32_t, int32_t> setting);

// A typed note as a DAW shows it ("C3" = 60, "C-2" = 0, "do#4", "Bb1") or
// a plain number below 128; blanks and tabs anywhere are ignored. -1 when
// the text is not a note. The key-map file and every note field share it.
int parseNoteName (std::string_view text);
// The field form: trimmed, then parseNoteName of its UTF-8 text.
int parseNoteText (const juce::String& text);
// What a note field shows: noteName as a String, empty for -1.
juce::String noteNameText (int note);
