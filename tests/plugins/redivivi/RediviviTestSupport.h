#pragma once

#include "balance/FreshBlock.h"
#include "balance/MeterBlockAccess.h"
#include "plugins/redivivi/RediviviProcessor.h"

#include <memory>
#include <vector>

namespace cantabel::test
{
// A processor on a block of the test's own, prepared for stereo.
struct RediviviRig
{
    std::unique_ptr<SharedMeterBlock> block = freshBlock();
    std::unique_ptr<RediviviProcessor> processor;

    explicit RediviviRig (double sampleRate = 48000.0, int blockSize = 512, uint64_t partMask = allMeterPartsMask,
                          bool split = false)
    {
        sharedStore (block->header.magic, sharedMeterBlockMagic);
        writePublishedLayout (*block, { split, false, partMask });
        processor = std::make_unique<RediviviProcessor> (block.get());
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
    }
};

// The parts as a mask.
inline uint64_t partsMask (const std::vector<int>& parts)
{
    uint64_t mask = 0;
    for (int p : parts)
        mask |= uint64_t (1) << p;
    return mask;
}
} // namespace cantabel::test
