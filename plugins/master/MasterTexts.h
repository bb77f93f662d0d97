#pragma once

#include "plugins/master/MasterProcessor.h"

#include <juce_core/juce_core.h>

// The window's texts as pure functions of what the processor measured.

// 3 at 0 dBFS or above, 2 above -1, 1 at -6 or above, else 0.
int peakClass (double peakDbfs);
// One decimal, or "-" when not finite or not above -90.
juce::String valueOrDash (double value);
juce::String nowText (double momentaryLufs, double shortTermLufs, double truePeakHold);
juce::String limiterText (double limiterReduction, double glueReduction);
juce::String passText (const PassResult& pass);
juce::String adviceText (const PassResult& pass, double targetLufs, double ceilingDb, double gainDb);
juce::String inputText (double inputPeak, double latest, double mean, double worst, bool passHasData);

// The pass actions; each returns the line for the window's action label.
juce::String adjustToTarget (MasterProcessor& processor);
juce::String calculateFromPass (MasterProcessor& processor);
// False when switching on was refused (the toggle goes back off).
bool toggleCompare (MasterProcessor& processor, bool on, juce::String& actionText);
