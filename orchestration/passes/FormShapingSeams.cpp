// Stand-ins for the fugue, form-shaping and repair steps of the refinement
// frame until they are written. They leave the parts as they are.

#include "orchestration/passes/RefinementPasses.h"

void writeFugueSections (RefinementState&) {}
void writeBrassRests (RefinementState&) {}
void writeTromboneFifthsAndTrumpetSupport (RefinementState&) {}
void prepareClimax (RefinementState&) {}
void thinPercussion (RefinementState&) {}
void reinforceBass (RefinementState&) {}
void writeBassDrumUnderBasses (RefinementState&) {}
void repairMelodyClashesAndTuba (RefinementState&) {}
void hushDeceptiveCadences (RefinementState&) {}
void writeWindRests (RefinementState&) {}
void keepFlutesAboveOboes (RefinementState&) {}
void repairHornRegister (RefinementState&) {}
void writeSubitoPiano (RefinementState&) {}
void writeSoloSections (RefinementState&) {}
void writeOpeningSolo (RefinementState&) {}
void writeCadenzaSections (RefinementState&) {}
void keepBrassUnderHorns (RefinementState&) {}
void carryMelodyInCellos (RefinementState&) {}
void liftDoubleBassUnderMinor (RefinementState&) {}
void writeShortFinalChord (RefinementState&) {}
void limitHarpAndPiccolo (RefinementState&) {}
