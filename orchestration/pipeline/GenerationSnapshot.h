#pragma once

#include "orchestration/pipeline/GenerationRecords.h"

class CantabelProcessor;

// The form side of the current piece: plan, timeline, tempo and chords.
// The caller holds the state lock; the timeline is copied under the
// playback lock, which may replace it at any time.
GenerationSnapshot snapshotGeneration (CantabelProcessor& processor);
