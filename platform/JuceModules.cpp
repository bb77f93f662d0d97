// The one translation unit set that compiles JUCE: every module's sources are
// added to this archive by CMake; this file only gives the target a source.
#include <juce_core/juce_core.h>
