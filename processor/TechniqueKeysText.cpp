/*
 * Takes stateLock while the model's text builder reads the processor's percussion map and bounce
 * techniques.
 */
#include "model/TechniqueKeys.h"
#include "processor/CantabelProcessor.h"

std::string techniqueKeysText (CantabelProcessor& processor, int part)
{
    const StateLock::Scoped lock (processor.stateLock);
    return techniqueKeysText (processor.percussionMap, processor.bounce.bounceTechs, part);
}
