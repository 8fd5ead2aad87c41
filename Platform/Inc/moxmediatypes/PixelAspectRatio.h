#pragma once

#include <algorithm>
#include <cstdint>

namespace moxmediatypes {

/// A pixel's width over its height. The terms are kept as given; 2/2 equals 1/1.
class PixelAspectRatio
{
public:
    constexpr PixelAspectRatio() = default;

    /// A zero term means "unknown" in video streams, and gives square pixels.
    constexpr PixelAspectRatio(uint32_t numerator, uint32_t denominator)
    {
        if (numerator != 0 && denominator != 0) {
            mNumerator = numerator;
            mDenominator = denominator;
        }
    }

    constexpr uint32_t Numerator() const { return mNumerator; }
    constexpr uint32_t Denominator() const { return mDenominator; }
    constexpr explicit operator double() const { return static_cast<double>(mNumerator) / mDenominator; }

    friend constexpr bool operator==(PixelAspectRatio a, PixelAspectRatio b)
    {
        return uint64_t{a.mNumerator} * b.mDenominator == uint64_t{b.mNumerator} * a.mDenominator;
    }

private:
    uint32_t mNumerator = 1;
    uint32_t mDenominator = 1;
};

struct Dimensions
{
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;

    constexpr bool operator==(const Dimensions&) const = default;
};

/// The shape in which a picture is displayed: its width stretched by the aspect ratio, to the nearest pixel.
constexpr Dimensions AdjustSquarePixelDimensionToPixelAspectDimension(uint32_t width, uint32_t height,
                                                                      PixelAspectRatio aspect)
{
    const uint64_t stretched = (uint64_t{width} * aspect.Numerator() + aspect.Denominator() / 2) / aspect.Denominator();
    return {static_cast<uint32_t>(std::min<uint64_t>(stretched, UINT32_MAX)), height};
}

} // namespace moxmediatypes
