// What the tests of the pixel-by-pixel operations share.
#pragma once

#include "Fixtures.h"
#include "Picture.h"

#include <cmath>

namespace ZV::Testing {

using moxmediatypes::PixelFormat;

/// More than one work-group of every vendor, and a multiple of none.
inline constexpr int kWidth = 67;
inline constexpr int kHeight = 18;

/// For values up to about 2.
inline float Tolerance(PixelFormat format)
{
    return format == kHalf ? 3e-3f : 1e-4f;
}

/// Noise whose colours run from -0.5 to 1.5, with black among them.
inline Picture WideNoise(uint32_t seed)
{
    Picture picture = Picture::Noise(kWidth, kHeight, seed);
    for (Pixel& pixel : picture.mPixels)
        pixel = {2 * pixel[0] - 0.5f, pixel[1] < 0.25f ? 0.0f : pixel[1], pixel[2], pixel[3]};
    return picture;
}

/// The sum of the pixels in linear light, each alpha times its weight, in double precision.
inline Pixel LinearSum(const std::vector<std::pair<Pixel, double>>& terms)
{
    std::array<double, 4> sum{};
    for (const auto& [pixel, weight] : terms) {
        for (size_t c = 0; c < 4; ++c)
            sum[c] += (c < 3 ? ToLinear(pixel[c]) : 1.0) * pixel[3] * weight;
    }
    const double alpha = std::min(sum[3], 1.0);
    if (alpha == 0)
        return {};
    return {FromLinear(sum[0] / alpha), FromLinear(sum[1] / alpha), FromLinear(sum[2] / alpha),
            static_cast<float>(alpha)};
}

struct Refusal
{
    const char* mWhat;
    Result mActual;
    Result mExpected;
};

inline void ExpectResults(std::initializer_list<Refusal> cases)
{
    for (const Refusal& test : cases)
        EXPECT_EQ(test.mActual, test.mExpected) << test.mWhat;
}

} // namespace ZV::Testing
