#include "export/LiveMeters.h"

bool liveMeterPluginsPresent()
{
    return false;
}
