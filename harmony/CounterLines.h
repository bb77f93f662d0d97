#pragma once

#include "form/BarMap.h"
#include "form/FormPlan.h"
#include "harmony/Chord.h"
#include "harmony/ChordVoicing.h"
#include "model/Note.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The part and range that carry a style's counter-melody; part −1 for none.
struct CounterVoice
{
    int part = -1;
    int low = 55;
    int high = 76;
    int velocity = 66;
    bool breathe = false;
};

// One counter-melody to write: range, part, loudness and the window in ticks.
struct CounterLineJob
{
    int low = 55;
    int high = 76;
    int part = -1;
    int velocity = 66;
    bool breathe = false; // shorten a sustained note by a beat before a cadence
    int startTick = 0;
    int endTick = 0;
    bool above = false; // the line lies above the melody instead of below it
};

// One imitative answer of the melody, `delay` ticks later and `shift` scale
// steps away.
struct ImitationJob
{
    int delay = 0;
    int shift = 0;
    int low = 55;
    int high = 76;
    int part = -1;
    int velocity = 66;
    int startTick = 0;
    int endTick = 0;
};

struct LocalKey
{
    int tonic = 0;
    std::vector<int> intervals;
};

CounterVoice counterMelodyVoice (int style);

// The melody and the chords in start order, read once for a piece so that
// each window's counter-melody reads only the notes and chords near it. The
// lists must outlive it unchanged.
struct CounterMelodySource
{
    CounterMelodySource (const NoteList& melodyNotes, const ChordList& chordList);

    const NoteList& melody;
    const ChordList& chords;
    std::vector<size_t> melodyOrder; // list indices, ties in list order
    std::vector<int64_t> melodyStarts;
    std::vector<char> stepFromPrevious; // a semitone from the note before it in the list
    int64_t longest = 0;
    std::vector<size_t> chordOrder;
    std::vector<int64_t> chordStarts;
};

NoteList writeCounterMelody (const NoteList& melodyNotes, const ChordList& chords, const std::vector<Voicing>& voicings,
                             const std::vector<Section>& sections, const BarMap& barMap, int tonic, int scaleType,
                             int ppq, int meterDen, const CounterLineJob& job);
NoteList writeCounterMelody (const CounterMelodySource& source, const std::vector<Voicing>& voicings,
                             const std::vector<Section>& sections, const BarMap& barMap, int tonic, int scaleType,
                             int ppq, int meterDen, const CounterLineJob& job);

NoteList writeImitation (const NoteList& melodyNotes, const ChordList& chords, const std::vector<Section>& sections,
                         const BarMap& barMap, int tonic, int scaleType, const ImitationJob& job);

// Tonic and scale of the section that holds a tick.
LocalKey keyAtTick (const std::vector<Section>& sections, const BarMap& barMap, int tonic, int scaleType, int tick);
// The same over a plan's sections, for callers that ask at many ticks.
LocalKey keyAtTick (const FormPlan& plan, const BarMap& barMap, int tonic, int scaleType, int tick);
// The key of the plan's section at an index (which must be valid when the plan has sections).
LocalKey keyOfSection (const FormPlan& plan, int index, int tonic, int scaleType);

bool chordContainsPitch (const Chord& chord, int pitch);

// Voice A moves a1 → a2 while voice B moves b1 → b2 in unisons, fifths or
// octaves; a held or absent note never counts.
bool hasParallelPerfects (int a1, int a2, int b1, int b2);
