#pragma once

#include "model/BounceSettings.h"
#include "model/PercussionMap.h"

#include <string>
#include <vector>

class CantabelProcessor;

constexpr int exportTechniqueCount = 8;

// The export counts techniques in columns from 1 (1 "Legato" .. 8, the
// timpani's 1 "Golpe directo" .. 5 "Redoble"); the lists and the map file
// from 0.
constexpr int techniqueListIndex (int column)
{
    return column - 1;
}

// Export technique names; "Long" for every index without its own name.
const char* techniqueName (int index);

// The timpani gets the five percussion techniques, every other part the
// eight export techniques; no keyswitch notes.
std::vector<TechniqueKey> defaultTechniqueKeys (int part);
std::vector<std::vector<TechniqueKey>> defaultTechniqueKeyLists (int count);

// The export technique a free name means, or -1.
int articulationIndexForName (const std::string& name);
// For the timpani the percussion technique a name means, else as
// articulationIndexForName; -1 when nothing matches.
int techniqueIndexForName (int part, const std::string& name);

// "Legato=C-1 Staccato=D#-1 ": keyswitches of a part, each followed by a
// blank; percussion parts list their five mapped notes.
std::string techniqueKeysText (const PercussionMap& map, const std::vector<std::vector<TechniqueKey>>& lists, int part);
// Reads the processor's map and lists under its state lock.
std::string techniqueKeysText (CantabelProcessor& processor, int part);

// 60 is "C3"; empty outside 0..127.
std::string noteName (int note);
// "Do" to "Si" for n modulo 12.
std::string pitchClassNameEs (int n);
