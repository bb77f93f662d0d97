#pragma once

#include "model/BounceSettings.h"

#include <vector>

// The default technique list of a part, with keyswitch notes.
std::vector<TechniqueKey> defaultTechniqueKeys (int part);
