#pragma once

// The refinement passes that end the part writer, in the order of the
// frame's table (RefineParts.cpp), each a step over the shared state.

#include "orchestration/passes/RefinementState.h"

#include <vector>

struct RefinementStep
{
    int step = 0;
    const char* name = "";
    bool (*runsFor) (const PartWriterState&) = nullptr;
    void (*run) (RefinementState&) = nullptr;
};

// The 29 steps in order; step 3 builds the spans and the doubling context.
const std::vector<RefinementStep>& refinementSteps();

// Melody doublings and hand-overs.
void writeStyleDoublings (RefinementState& r);           // 1
void handMelodyToLowerStrings (RefinementState& r);      // 5
void handMelodyOverInCineModerno (RefinementState& r);   // 6
void doubleViolinsInLoudSections (RefinementState& r);   // 7
void writeFlutesTrumpetsAndChorale (RefinementState& r); // 8
void writeFluteRuns (RefinementState& r);                // 10
void writeSecondVoice (RefinementState& r);              // 15
// The horns' chorale over [from, to): the melody an octave down in part 4
// over chord tones in parts 4 and 44.
void writeHornChorale (RefinementState& r, int32_t from, int32_t to);

// Fugue sections, form shaping, and register and clash repairs.
void writeFugueSections (RefinementState& r);                   // 2
void writeBrassRests (RefinementState& r);                      // 4
void writeTromboneFifthsAndTrumpetSupport (RefinementState& r); // 9
void prepareClimax (RefinementState& r);                        // 11
void thinPercussion (RefinementState& r);                       // 12
void reinforceBass (RefinementState& r);                        // 13
void writeBassDrumUnderBasses (RefinementState& r);             // 14
void repairMelodyClashesAndTuba (RefinementState& r);           // 16
void hushDeceptiveCadences (RefinementState& r);                // 17
void writeWindRests (RefinementState& r);                       // 18
void keepFlutesAboveOboes (RefinementState& r);                 // 19
void repairHornRegister (RefinementState& r);                   // 20
void writeSubitoPiano (RefinementState& r);                     // 21
void writeSoloSections (RefinementState& r);                    // 22
void writeOpeningSolo (RefinementState& r);                     // 23
void writeCadenzaSections (RefinementState& r);                 // 24
void keepBrassUnderHorns (RefinementState& r);                  // 27, not 9 and 22
void carryMelodyInCellos (RefinementState& r);                  // 27, not 0, 5 and 13
void liftDoubleBassUnderMinor (RefinementState& r);             // 27
void writeShortFinalChord (RefinementState& r);                 // 28
void limitHarpAndPiccolo (RefinementState& r);                  // 29
