/*
 * Builds pictures, moves them to and from device buffers as floats or half floats, and compares
 * them. DevicePicture packs the rows with marked padding between them, and Read checks those marks
 * before it unpacks the pixels. PicturesMatch then judges the result against a picture computed on
 * the host.
 */
#include "Picture.h"

#include <CL/cl_half.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace ZV::Testing {
namespace {

// Pack and Unpack take every other depth for 32-bit floats.
bool IsHalf(moxmediatypes::PixelFormat format)
{
    return format.Depth() == moxmediatypes::kChannelBitDepth_16;
}

std::vector<uint8_t> Pack(const Picture& picture, moxmediatypes::PixelFormat format, size_t pitch)
{
    const size_t pixelBytes = format.BytesPerPixel();
    // The last row gets no padding. A width of 4, a height of 3 and a padding of 2 give 6 * 2 + 4
    // = 16 pixels, which is 256 bytes in floats.
    std::vector<uint8_t> bytes((pitch * (picture.mHeight - 1) + picture.mWidth) * pixelBytes, DeviceBuffer::kUntouched);
    for (int y = 0; y < picture.mHeight; ++y) {
        for (int x = 0; x < picture.mWidth; ++x) {
            const Pixel& pixel = picture.At(x, y);
            std::array<cl_half, 4> halves{};
            if (IsHalf(format))
                std::transform(pixel.begin(), pixel.end(), halves.begin(),
                               [](float value) { return cl_half_from_float(value, CL_HALF_RTE); });
            std::memcpy(&bytes[(y * pitch + x) * pixelBytes],
                        IsHalf(format) ? static_cast<const void*>(&halves) : &pixel, pixelBytes);
        }
    }
    return bytes;
}

Pixel Unpack(const uint8_t* bytes, moxmediatypes::PixelFormat format)
{
    Pixel pixel{};
    std::array<cl_half, 4> halves{};
    std::memcpy(IsHalf(format) ? static_cast<void*>(&halves) : &pixel, bytes, format.BytesPerPixel());
    if (IsHalf(format))
        std::transform(halves.begin(), halves.end(), pixel.begin(), cl_half_to_float);
    return pixel;
}

} // namespace

Picture::Picture(int width, int height, Pixel fill)
    : mWidth(width), mHeight(height), mPixels(static_cast<size_t>(width) * height, fill)
{}

Picture::Picture(int width, int height, const std::function<Pixel(int, int)>& pixelAt) : Picture(width, height)
{
    // Row by row and from left to right, an order that Noise relies on to be repeatable.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            At(x, y) = pixelAt(x, y);
    }
}

Picture Picture::Noise(int width, int height, uint32_t seed)
{
    std::mt19937 random(seed);
    // The remainder runs from 0 to 256, so both 0 and 1 can occur.
    const auto next = [&] { return static_cast<float>(random() % 257) / 256.0f; };
    return {width, height, [&](int, int) { return Pixel{next(), next(), next(), next()}; }};
}

Picture Premultiplied(Picture picture, bool linear)
{
    for (Pixel& pixel : picture.mPixels) {
        // Alpha stays as it is, and linear light comes before the product. A colour of 0.5 at
        // alpha 0.5 becomes 0.25, or about 0.095 if `linear`.
        for (size_t c = 0; c < 3; ++c)
            pixel[c] = (linear ? static_cast<float>(ToLinear(pixel[c])) : pixel[c]) * pixel[3];
    }
    return picture;
}

::testing::AssertionResult PicturesMatch(const Picture& actual, const Picture& expected, float tolerance)
{
    if (actual.mWidth != expected.mWidth || actual.mHeight != expected.mHeight)
        return ::testing::AssertionFailure() << "the sizes differ";

    float worst = 0.0f;
    size_t worstPixel = 0;
    for (size_t i = 0; i < actual.mPixels.size(); ++i) {
        for (size_t c = 0; c < 4; ++c) {
            const float difference = std::abs(actual.mPixels[i][c] - expected.mPixels[i][c]);
            // A NaN compares as false and would go unnoticed, so it counts as infinitely wrong.
            // Two equal infinities also end up here, as their difference is NaN. Among equal
            // errors the first pixel is kept.
            if (const float error = std::isnan(difference) ? INFINITY : difference; error > worst) {
                worst = error;
                worstPixel = i;
            }
        }
    }
    if (worst <= tolerance)
        return ::testing::AssertionSuccess() << "off by " << worst << " at most";
    // The index is turned back into a position: 13 at a width of 5 is pixel (3, 2).
    return ::testing::AssertionFailure() << "pixel (" << worstPixel % actual.mWidth << ", "
                                         << worstPixel / actual.mWidth << ") is "
                                         << ::testing::PrintToString(actual.mPixels[worstPixel]) << ", not "
                                         << ::testing::PrintToString(expected.mPixels[worstPixel]) << ": off by "
                                         << worst;
}

// mPitch has to be declared before mBuffer, because members are initialised in that order and Pack
// needs the pitch.
DevicePicture::DevicePicture(DevicePtr device, const Picture& picture, moxmediatypes::PixelFormat format, int padding)
    : mFormat(format), mWidth(picture.mWidth), mHeight(picture.mHeight), mPitch(mWidth + padding),
      mBuffer(std::move(device), Pack(picture, format, mPitch))
{}

Picture DevicePicture::Read() const
{
    const std::vector<uint8_t> bytes = mBuffer.Read();
    const auto pixelAt = [&](int x, int y) {
        return bytes.data() + (static_cast<size_t>(y) * mPitch + x) * mFormat.BytesPerPixel();
    };
    // Each check runs from the end of a row to the start of the next, and so leaves out the last
    // row. Without padding the range is empty and passes.
    for (int y = 0; y + 1 < mHeight; ++y) {
        EXPECT_TRUE(std::all_of(pixelAt(mWidth, y), pixelAt(0, y + 1),
                                [](uint8_t byte) { return byte == DeviceBuffer::kUntouched; }))
            << "The padding after row " << y << " was written to.";
    }
    return {mWidth, mHeight, [&](int x, int y) { return Unpack(pixelAt(x, y), mFormat); }};
}

} // namespace ZV::Testing
