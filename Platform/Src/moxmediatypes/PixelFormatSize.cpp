/*
 * Computes where each plane of an image lies and how many bytes the whole image takes.
 * GetPlaneLayout checks the size first, then treats formats with a packing as 4:2:0 and all others
 * as a single plane of packed rows. PixelFormatSize takes the furthest end among the planes.
 */
#include <moxmediatypes/PixelFormatSize.h>

#include <algorithm>

namespace moxmediatypes {
namespace {

/// A v210 row is a whole number of blocks of eight six-pixel groups.
constexpr uint64_t kV210BlockPixels = 48;
constexpr uint64_t kV210BlockBytes = 128;

constexpr uint64_t DivideRoundingUp(uint64_t value, uint64_t divisor)
{
    // For a width of 50 and blocks of 48 this is 97 / 48 = 2, so a v210 row takes 256 bytes.
    return (value + divisor - 1) / divisor;
}

uint64_t PackedRowBytes(PixelFormat format, uint64_t width)
{
    if (format.IsV210())
        return DivideRoundingUp(width, kV210BlockPixels) * kV210BlockBytes;
    switch (format.Layout()) {
    case kPixelLayout_444:
        return width * format.BytesPerPixel();
    case kPixelLayout_422:
        // Two pixels share their chroma, so a row of 5 pixels is stored as 6.
        return DivideRoundingUp(width, 2) * 2 * format.BytesPerPixel();
    case kPixelLayout_TwoChannel:
        // Two 10-bit channels make 20 bits, which take 3 bytes.
        return width * DivideRoundingUp(2 * format.BitsPerChannel(), 8);
    default:
        return 0;
    }
}

std::array<Plane, 3> Get420Layout(PixelFormat format, uint64_t width, uint64_t height)
{
    const uint64_t chromaWidth = DivideRoundingUp(width, 2);
    const uint64_t chromaRows = DivideRoundingUp(height, 2);
    if (format.Packing() == kPixelPacking_NV12) {
        // The luma plane is padded to even sizes: 5 by 3 pixels give 4 luma rows of 6 bytes, then
        // 2 chroma rows of 6.
        const Plane luma{0, 2 * chromaWidth, 2 * chromaRows};
        return {luma, Plane{luma.End(), 2 * chromaWidth, chromaRows}};
    }
    if (format.IsPlanar420()) {
        const Plane luma{0, width, height};
        const Plane cb{luma.End(), chromaWidth, chromaRows};
        return {luma, cb, Plane{cb.End(), chromaWidth, chromaRows}};
    }
    return {};
}

} // namespace

std::array<Plane, 3> GetPlaneLayout(PixelFormat format, int64_t width, int64_t height)
{
    if (!format.IsConcrete() || std::min(width, height) < 1 || std::max(width, height) > INT32_MAX) {
        return {};
    }
    if (format.HasPacking()) {
        // At a byte and a half for each pixel, no size that got here passes INT64_MAX.
        const bool is420 = format.Layout() == kPixelLayout_420 && format.Depth() == kChannelBitDepth_8;
        return is420 ? Get420Layout(format, width, height) : std::array<Plane, 3>{};
    }
    const uint64_t rowBytes = PackedRowBytes(format, width);
    // Dividing the limit avoids a product that could overflow. A zero means that the layout has no
    // packed rows.
    if (rowBytes == 0 || rowBytes > static_cast<uint64_t>(INT64_MAX / height)) {
        return {};
    }
    return {Plane{0, rowBytes, static_cast<uint64_t>(height)}};
}

uint64_t PixelFormatSize(PixelFormat format, int64_t width, int64_t height)
{
    const auto planes = GetPlaneLayout(format, width, height);
    return std::max({planes[0].End(), planes[1].End(), planes[2].End()});
}

} // namespace moxmediatypes
