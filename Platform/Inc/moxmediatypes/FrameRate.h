#pragma once

#include <cstdint>
#include <numeric>

namespace moxmediatypes {

/// A rate, given as the duration of one frame in ticks.
using FrameRate = int64_t;

/// Every usual rate, those of the form n * 1000 / 1001 included, lasts a whole number of these ticks. The codecs take
/// their frame durations in the same unit.
inline constexpr int64_t kTicksPerSecond = 254'016'000'000;
inline constexpr FrameRate kFrameRate_Unknown = INT64_MAX;

/// Frames per second.
struct FrameRateRatio
{
    uint32_t mNumerator = 0;
    uint32_t mDenominator = 0;

    constexpr bool operator==(const FrameRateRatio&) const = default;
};

/// In lowest terms; 0/0 for kFrameRate_Unknown and any other duration that no such ratio expresses.
constexpr FrameRateRatio FrameRateToRatio(FrameRate frameDuration)
{
    if (frameDuration <= 0) {
        return {};
    }
    const int64_t divisor = std::gcd(kTicksPerSecond, frameDuration);
    if (frameDuration / divisor > UINT32_MAX) {
        return {};
    }
    return {static_cast<uint32_t>(kTicksPerSecond / divisor), static_cast<uint32_t>(frameDuration / divisor)};
}

} // namespace moxmediatypes
