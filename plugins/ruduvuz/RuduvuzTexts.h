#pragma once

#include <juce_core/juce_core.h>

class RuduvuzProcessor;

// The window's texts as functions of what the processor holds; translated.

// "centro", or "izquierda"/"derecha" and the share in per cent.
juce::String panText (double x);
// "reverb 2.0 s, pre-delay 18 ms, corte 150 Hz" for the room type's base time.
juce::String reverbText (double factor, double preDelayMs, double lowCutHz, int roomType);
juce::String statusText (const RuduvuzProcessor& processor);
juce::String equaliserText (const RuduvuzProcessor& processor);
juce::String stageText (const RuduvuzProcessor& processor, int outputChannels);
juce::String profileText (const RuduvuzProcessor& processor);
juce::String loudnessText (double lufs);

// Part selector id (part + 2, 1 automatic) and track selector id (1..3) to
// the chosen track; -1 for automatic. Timpani and percussion have only the
// long track.
int chosenTrack (int partId, int trackId);
// The track selector means something only for a part with several tracks.
bool trackChoiceApplies (int partId);
