// Pictures of four-component pixels, on the host and on a device.
#pragma once

#include "DeviceBuffer.h"

#include <Zuraver/PixelFormats.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

namespace ZV::Testing {

/// Blue, green, red, alpha.
using Pixel = std::array<float, 4>;

inline constexpr auto kFloat = kPixelFormat_GPU_BGRA_4444_32f;
inline constexpr auto kHalf = kPixelFormat_GPU_BGRA_4444_16f;
/// The formats that every operation is tried in.
inline constexpr std::array kFloatAndHalf = {kFloat, kHalf};

/// Gamma 2.4, mirrored for negative values.
inline double ToLinear(double value)
{
    return std::copysign(std::pow(std::abs(value), 2.4), value);
}

inline float FromLinear(double value)
{
    return static_cast<float>(std::copysign(std::pow(std::abs(value), 1 / 2.4), value));
}

struct Picture
{
    Picture(int width, int height, Pixel fill = {});
    Picture(int width, int height, const std::function<Pixel(int x, int y)>& pixelAt);

    /// Multiples of 1/256 from 0 to 1, which half floats hold exactly. The same for the same seed.
    static Picture Noise(int width, int height, uint32_t seed = 1);

    Pixel& At(int x, int y) { return mPixels[static_cast<size_t>(y) * mWidth + x]; }
    const Pixel& At(int x, int y) const { return mPixels[static_cast<size_t>(y) * mWidth + x]; }

    int mWidth;
    int mHeight;
    std::vector<Pixel> mPixels;
};

/// Colour times alpha, after it has been made linear light if `linear`.
Picture Premultiplied(Picture picture, bool linear = false);

/// Names the component that differs most. A NaN never passes.
::testing::AssertionResult PicturesMatch(const Picture& actual, const Picture& expected, float tolerance = 0.0f);

/// A picture in floats or half floats, in a buffer that ends with its last pixel.
class DevicePicture
{
public:
    /// `padding` is the pixels between the end of a row and the start of the next.
    DevicePicture(DevicePtr device, const Picture& picture, moxmediatypes::PixelFormat format = kFloat,
                  int padding = 0);

    void* Get() const { return mBuffer.Get(); }
    int RowBytes() const { return mPitch * mFormat.BytesPerPixel(); }

    /// Waits for the queue. Fails the test when the padding has been written to.
    Picture Read() const;

private:
    moxmediatypes::PixelFormat mFormat;
    int mWidth;
    int mHeight;
    int mPitch;
    DeviceBuffer mBuffer;
};

} // namespace ZV::Testing
