/*
 * Holds a 16-bit float as plain bits and widens it to float, which is exact for every finite
 * value.
 */
#pragma once

#include <bit>
#include <cstdint>

namespace Simulation::PTX {

/// The bits of a 16-bit float.
enum class Half : uint16_t
{};

constexpr uint32_t kHalfSign = 0x8000;
constexpr uint32_t kHalfInfinity = 0x7c00;
constexpr uint32_t kHalfSmallestNormal = 0x0400;
constexpr int kHalfFractionBits = 10;

inline float ToFloat(Half half)
{
    constexpr int kShift = 23 - kHalfFractionBits;
    constexpr uint32_t kBiasDifference = (127 - 15) << 23;

    const auto bits = static_cast<uint32_t>(half);
    const uint32_t magnitude = bits & ~kHalfSign;
    // Moves the fraction into place and corrects the exponent: 0x3c00 becomes 0x07800000 +
    // 0x38000000 = 0x3f800000, or 1.0. Infinity and NaN need the correction twice to reach the top
    // exponent.
    const uint32_t normal = (magnitude << kShift) + (magnitude >= kHalfInfinity ? 2 : 1) * kBiasDifference;
    const auto subnormal = std::bit_cast<uint32_t>(static_cast<float>(static_cast<int32_t>(magnitude)) * 0x1p-24f);
    return std::bit_cast<float>((magnitude < kHalfSmallestNormal ? subnormal : normal) | (bits & kHalfSign) << 16);
}

} // namespace Simulation::PTX
