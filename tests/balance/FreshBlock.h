#pragma once

#include "balance/libbase/SharedMeterBlock.h"

#include <memory>

namespace cantabel::test
{
// A block in process memory, value-initialised to all zero as a new shared
// block is; too large for the stack.
inline std::unique_ptr<SharedMeterBlock> freshBlock()
{
    return std::make_unique<SharedMeterBlock>();
}
} // namespace cantabel::test
