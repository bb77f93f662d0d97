#pragma once

#include "form/FormPlan.h"
#include "harmony/Chord.h"

#include <cstdint>
#include <string>
#include <vector>

class CantabelProcessor;

// The chords heard in one section of the plan, for the report header.
struct SectionHarmonyLine
{
    std::string name;
    int bars = 0;
    int keyPitchClass = 0;                 // (key + offset) % 12 as computed, so -11..11
    std::vector<std::string> chordSymbols; // consecutive repeats dropped

    bool operator== (const SectionHarmonyLine&) const = default;
};

// One line per section; every chord goes to the section its start falls in.
std::vector<SectionHarmonyLine> sectionHarmonyLines (const FormPlan& plan, int key, const ChordList& chords, int ppq,
                                                     int num, int den);
std::string reportHeader (const std::string& styleName, const FormPlan& plan, int key,
                          const std::vector<SectionHarmonyLine>& lines, int tempo, double totalSeconds,
                          const std::string& templateText, int scaleType);
// Kilobytes shown for a project of that many bytes, rounded to the nearest.
int projectWeightKb (int64_t bytes);
// Bytes of the project file the processor would write now, counted as the
// text is produced; 0 when no XML can be made.
int64_t projectWeightBytes (CantabelProcessor& processor);
// The whole report of the generation just made, in the interface language.
std::string buildGenerationReport (CantabelProcessor& processor, double totalSeconds);
