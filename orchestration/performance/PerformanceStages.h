#pragma once

// The stages of renderPerformance, in the order it runs them.

#include "model/Note.h"
#include "orchestration/performance/PartPerformance.h"
#include "orchestration/performance/PerformanceContext.h"

#include <vector>

// Off-beat eighths of the jazz and blues styles move late (less inside a
// run of eighths and at fast tempos); a note ending on one stretches to it.
void applySwing (NoteList& notes, const PerformanceContext& context);

// Chord spreads of winds and brass and the late trombone and tuba entries,
// in milliseconds per reference note, drawn from the part's timing generator.
void computeOnsetOffsets (PartPerformance& part);
// Onset shift and velocity of note i.
void shapeOnsetAndVelocity (PerformanceContext& context, PartPerformance& part, NoteList& notes, size_t i);
// Releases a note 12 ms (at most half the gap) before the next of its pitch.
void trimRepeatedPitches (NoteList& notes, const PerformanceContext& context);

// A setting 1..7 wins; otherwise staccato, marcato, normal or legato by seconds.
int articulationForDuration (double seconds, int setting);
// Sounding length and articulation of note i.
void shapeLengthAndArticulation (const PerformanceContext& context, const PartPerformance& part, NoteList& notes,
                                 size_t i);
// A note whose shortness differs from all its connected neighbours follows them.
void smoothArticulations (const PerformanceContext& context, const PartPerformance& part, NoteList& notes);
// Connected lines read legato, the rest normal.
void markLegato (const PerformanceContext& context, const PartPerformance& part, NoteList& notes);
// Loud sustained inner strings tremolo in the film and trailer styles.
void addStringTremolo (const PerformanceContext& context, const PartPerformance& part, NoteList& notes);

// One expression value per bar the percussion part plays in.
ControllerList percussionExpression (const PerformanceContext& context, const NoteList& notes, int eventPart);
// Expression, dynamics, vibrato and intonation of every other part. The
// parts are read for the trailer pump under the bass drum.
ControllerList partControllerCurves (const PerformanceContext& context, const PartPerformance& part,
                                     const NoteList& notes, const std::vector<NoteList>& parts, int eventPart);
