#pragma once

class CantabelProcessor;

// Publish the processor's settings to the shared meter block.
void publishStageSettings (CantabelProcessor& processor);
void publishPartMask (CantabelProcessor& processor);
