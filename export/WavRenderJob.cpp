#include "export/WavRenderJob.h"

#include "processor/CantabelProcessor.h"

void renderWavStep (CantabelProcessor& p)
{
    const juce::ScopedLock sl (p.exportLock);
    juce::ignoreUnused (p);
}
