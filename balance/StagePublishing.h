#pragma once

class CantabelProcessor;
struct SharedMeterBlock;

// Publish the processor's settings to the shared meter block.
void publishStageSettings (CantabelProcessor& processor);
void publishStageSettings (CantabelProcessor& processor, SharedMeterBlock* block);
void publishPartMask (CantabelProcessor& processor);
