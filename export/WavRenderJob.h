#pragma once

class CantabelProcessor;

// One offline render of the piece into a WAV file.
class WavRenderJob
{
public:
    WavRenderJob() = default;
    virtual ~WavRenderJob() = default;
};

// Called by the audio callback instead of the live output while a WAV
// export runs.
void renderWavStep (CantabelProcessor& processor);
