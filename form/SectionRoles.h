#pragma once

#include "form/FormPlan.h"
#include "form/Style.h"
#include "model/Melody.h"

#include <cstdint>
#include <string>
#include <vector>

// A section name's key: apostrophes and spaces dropped, ASCII lower-cased
// byte by byte (other bytes, accented letters included, stay).
std::string normalizedSectionName (const std::string& name);
// An empty prefix always matches.
bool startsWithAnyOf (const std::string& key, const std::vector<std::string>& prefixes);
// The key (already lower-cased) contains "desarrollo" or "develop".
bool isDevelopmentName (const std::string& key);
bool isChorusName (const Section& section);
bool isIntroSection (const Section& section);

// How much the melody is transformed in section i, 0..3.
int32_t sectionTreatment (const FormPlan& plan, int32_t index);
// Report names of a treatment: pitch technique and rhythm technique.
const char* treatmentPitchTechnique (int32_t treatment);
const char* treatmentRhythmTechnique (int32_t treatment);

// Later sections named exactly as the opening (non-introduction) section
// and played without a soloist.
std::vector<int32_t> laterRepeatsOfOpeningSection (const FormPlan& plan);
// In Banda pop, lifts a final chorus that follows another chorus by a step
// or half-step, decided by a hash of the melody.
FormPlan liftFinalChorusKey (const FormPlan& plan, const Melody& melody, Style style);
// Intensity 0..1 for every bar of the piece.
std::vector<double> formIntensityCurve (const FormPlan& plan, Style style);
