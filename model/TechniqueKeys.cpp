#include "model/TechniqueKeys.h"

std::vector<TechniqueKey> defaultTechniqueKeys (int)
{
    return {};
}
