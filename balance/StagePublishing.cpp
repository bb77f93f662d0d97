/*
 * Gives the one-argument publish an empty body, so it publishes nothing.
 */
#include "balance/StagePublishing.h"

#include "processor/CantabelProcessor.h"

void publishStageSettings (CantabelProcessor&) {}
