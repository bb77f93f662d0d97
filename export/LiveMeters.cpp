#include "export/LiveMeters.h"

#include "balance/SharedMeterBlock.h"

bool liveMeterPluginsPresent()
{
    const auto* block = openSharedMeterBlock();
    return block != nullptr && anySlotLive (*block, nowMillis());
}
