// For sizes and addresses. The divisor is above 0, and the caller's value leaves room to add it.
#pragma once

#include <cstdint>

namespace ZV {

constexpr uint64_t DivideRoundingUp(uint64_t value, uint64_t divisor)
{
    return (value + divisor - 1) / divisor;
}

constexpr uint64_t RoundUp(uint64_t value, uint64_t multiple)
{
    return DivideRoundingUp(value, multiple) * multiple;
}

} // namespace ZV
