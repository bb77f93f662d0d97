#pragma once

// The writers of the chord loop and the passes after it, in the order the
// part writer calls them (PartWriter.cpp).

#include "orchestration/development/ThemeVariations.h"
#include "orchestration/writer/PartWriterState.h"

#include <array>
#include <vector>

// Chord loop, per chord.
void writeStringsAndHarp (PartWriterState& state, const ChordContext& chord);
void writeChoraleChord (PartWriterState& state, const ChordContext& chord); // style 0's strings
void writePianoTexture (PartWriterState& state, const ChordContext& chord);
void writeWindsAndHorns (PartWriterState& state, const ChordContext& chord);
void writePercussionLayers (PartWriterState& state, const ChordContext& chord);
void writeBrassAndHarpArpeggio (PartWriterState& state, const ChordContext& chord);
void writeTimpaniAndDrums (PartWriterState& state, const ChordContext& chord);
void writeRemainingPercussion (PartWriterState& state, const ChordContext& chord);

// Line passes.
void writeSuspensionChains (std::vector<NoteList>& parts, const ChordList& chords, const BarMap& barMap, Style style,
                            int ppq);
void writeSuspensions (std::vector<NoteList>& parts, const ChordList& chords, const BarMap& barMap,
                       const FormPlan& plan, Style style, int ppq, std::vector<SuspensionRecord>& suspensions);
void writeLineCliche (std::vector<NoteList>& parts, const ChordList& chords, const BarMap& barMap, const FormPlan& plan,
                      Style style, int ppq);
void silenceTransitionEnds (std::vector<NoteList>& parts, const FormPlan& plan, const BarMap& barMap, int ppq);
void holdCadentialDominant (std::vector<NoteList>& parts, const ChordList& chords, const BarMap& barMap, Style style,
                            int ppq);
void writeFinalChord (std::vector<NoteList>& parts, const ChordList& chords, const BarMap& barMap, Style style,
                      const PercussionMap& percussion, int endingKind, int ppq, bool literal);

void addChoralePassingTones (PartWriterState& state);
// Every timpani note onto one of the four drums; notes of no drum's class go.
void repitchTimpani (std::vector<NoteList>& parts, const std::array<int, 4>& tuning);
void writeMelodyDoublings (PartWriterState& state);
void writeCounterLines (PartWriterState& state);
void refineParts (PartWriterState& state);
