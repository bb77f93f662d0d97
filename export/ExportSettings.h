#pragma once

#include "harmony/Chord.h"
#include "model/BounceSettings.h"
#include "model/Note.h"

#include <cstdint>
#include <string>
#include <vector>

class CantabelProcessor;

struct TimeSignatureChange
{
    int32_t tick = 0;
    int32_t numerator = 4;
    int32_t denominator = 4;

    bool operator== (const TimeSignatureChange&) const = default;
};

struct TempoChange
{
    int32_t tick = 0;
    int32_t bpm = 112;

    bool operator== (const TempoChange&) const = default;
};

struct KeyChange
{
    int32_t tick = 0;
    int32_t key = 0;

    bool operator== (const KeyChange&) const = default;
};

struct TextEvent
{
    int32_t tick = 0;
    std::string text;

    bool operator== (const TextEvent&) const = default;
};

// Everything a MIDI export needs besides the notes: the time base, the
// tempo, metre and key maps, the title and the track-layout options.
// Per-track lists are indexed by variant * 45 + part.
struct ExportSettings
{
    int32_t division = 480;
    int32_t tempo = 112;
    int32_t key = 0;
    bool minor = false;
    std::vector<TimeSignatureChange> timeSignatures;
    std::vector<TempoChange> tempos;
    std::vector<KeyChange> keys;
    std::vector<int32_t> keyMinorFlags;
    std::string title;
    bool split = false;
    std::vector<int32_t> allowedArticulations;
    int32_t keyswitchLead = 10;
    int32_t keyswitchLength = 20;
    std::vector<double> trackAdvanceMs;
    std::vector<std::vector<double>> foregroundDb;
    int32_t vibratoController = 21;
    int32_t bendRange = 2;
    std::vector<std::vector<TechniqueKey>> keyswitchNotes;
    std::vector<std::vector<TechniqueSpan>> techniqueSpans;
    std::vector<int32_t> barStarts;
    bool oneChannel = false;
    bool fullOrchestra = false;
    bool layer = false;
    std::vector<NoteList> layerNotes;
    std::vector<int32_t> trackVolumes;
    ChordList chords;
    std::vector<TextEvent> markers;

    bool operator== (const ExportSettings&) const = default;
};

// The musical maps of the project: division, tempo, key, and per section
// its metre, tempo and key, plus the ritardando tempos. Takes the state lock.
ExportSettings makeExportSettings (CantabelProcessor& processor, const std::string& title);
// makeExportSettings plus the project's export options, lead times, bar
// starts, foreground corrections and balance volumes.
ExportSettings buildExportSettings (CantabelProcessor& processor, const std::string& title);
