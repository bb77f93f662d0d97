/*
 * Checks the slots of the shared meter block against the current time.
 */
#include "export/LiveMeters.h"

#include "balance/libbase/SharedMeterBlock.h"

bool liveMeterPluginsPresent()
{
    const auto* block = openSharedMeterBlock();
    return block != nullptr && anySlotLive (*block, nowMillis());
}
