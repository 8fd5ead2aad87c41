// Gains, opacities and the like, which run from 0 to 1. Near either end an operation is a copy or a fill.
#pragma once

namespace ZV {

/// The kernels' kFloatEpsilon.
inline constexpr float kAmountEpsilon = 8e-6f;

constexpr bool IsNone(float amount)
{
    return amount - kAmountEpsilon <= 0.0f;
}

constexpr bool IsFull(float amount)
{
    return amount + kAmountEpsilon >= 1.0f;
}

} // namespace ZV
