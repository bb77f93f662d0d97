#pragma once

#include "model/ImportedPart.h"
#include "model/Melody.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// What a Standard MIDI File brings in, at 480 ticks per quarter note: the
// busiest track as the melody (top note of each chord), every other track
// with notes as an imported part.
struct MidiImportResult
{
    // The bytes were read as a Standard MIDI File.
    bool readable = false;
    // A melody was taken; false for a readable file without notes.
    bool ok = false;
    // Notes, metre, beats, bars and bpm set; root -1 and no themes.
    Melody melody;
    std::vector<ImportedPart> importedParts;
    // Tonic 0..11 of the file's first key signature; -1 when it states none.
    int32_t statedTonic = -1;
};

// Larger files are refused unread: a real score is far below this, and a
// pathological one would hold the message thread for minutes.
constexpr int64_t maxMidiImportBytes = 16 * 1024 * 1024;
// Ticks beyond this are clamped, so later sums stay inside 32 bits.
constexpr int32_t maxMidiImportTick = 1 << 30;

MidiImportResult readMidiImport (juce::InputStream& input);
MidiImportResult readMidiImportFile (const juce::File& file);

// Bars of an imported melody: whole bars up to its last note end, at least 4.
int32_t importedMelodyBars (const Melody& melody);
