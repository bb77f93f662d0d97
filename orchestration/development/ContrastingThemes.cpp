/*
 * Refills the melody's themes from the seed, or empties them below four notes.
 */
#include "form/ContrastingMelodies.h"
#include "processor/CantabelProcessor.h"

void CantabelProcessor::buildContrastingThemes (int seed)
{
    if (melody.notes.size() < 4)
    {
        melody.themes.clear();
        return;
    }
    melody.themes = generateContrastingMelodies (melody, style, seed, 2);
}
