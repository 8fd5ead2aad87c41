/*
 * Halves the width and height of 8-bit planar 4:2:0 pictures. The entry point derives the planes
 * of both pictures from the source size, checks them all before writing, and runs HalvePlane on
 * each pair. That averages neighbouring samples, or picks single ones at draft quality. Interlaced
 * pictures are reduced from the field that comes first in time.
 */
#include "Picture.h"

#include <algorithm>

using namespace moxmediatypes;

namespace QX {
namespace {

struct BytePlane
{
    // Rows past the end repeat the last one, so an odd final row is averaged with itself.
    uint8_t* Row(int32_t y) const { return mPixels + static_cast<ptrdiff_t>(std::min(y, mHeight - 1)) * mRowBytes; }
    bool IsValid() const { return mPixels && mWidth > 0 && mHeight > 0 && mRowBytes >= mWidth; }

    uint8_t* mPixels;
    int32_t mRowBytes;
    int32_t mWidth;
    int32_t mHeight;
};

using BytePlanes = std::array<BytePlane, 3>;

BytePlanes DescribePlanes(const QX_Planes& pixels, const QX_PlaneRowBytes& rowBytes, int32_t width, int32_t height)
{
    const auto layout = GetPlaneLayout(QX_DecodePixelFormat(QX_PixelFormat_Planar420_8u), width, height);
    BytePlanes planes{};
    for (size_t i = 0; i < planes.size(); ++i) {
        // A sample is one byte, so the layout's row length is the plane's width, while the
        // caller's row bytes give the distance between rows.
        planes[i] = {static_cast<uint8_t*>(pixels[i]), rowBytes[i], static_cast<int32_t>(layout[i].mRowBytes),
                     static_cast<int32_t>(layout[i].mRows)};
    }
    return planes;
}

void HalvePlane(const BytePlane& source, const BytePlane& destination, FieldType fieldType, bool average)
{
    const int parity = FirstFieldParity(fieldType);
    // From 3 source columns to 2, one pair is whole and the last column has to use source column 2
    // alone. Draft quality has no pairs, which leaves the whole row to the second loop.
    const int32_t wholePairs = average ? std::min(destination.mWidth, source.mWidth / 2) : 0;
    // With 3 source rows and the lower field first, y = 0 reads row 1; y = 1 would need row 3 and
    // reads row 1 again.
    for (int32_t y = 0; y < destination.mHeight; ++y) {
        // A lower field can be a row short: its last row then serves twice.
        const int32_t row = 2 * y + parity < source.mHeight ? 2 * y + parity : std::max(2 * y - 1, 0);
        const uint8_t* upper = source.Row(row);
        // The next row of an interlaced picture belongs to the other field, so the row stands in
        // for it and averaging is horizontal.
        const uint8_t* lower = IsInterlaced(fieldType) ? upper : source.Row(row + 1);
        uint8_t* out = destination.Row(y);
        // Adding half the divisor rounds to nearest: 1, 2, 2 and 2 sum to 7, and (7 + 2) / 4 gives
        // 2.
        for (int32_t x = 0; x < wholePairs; ++x)
            out[x] = (upper[2 * x] + upper[2 * x + 1] + lower[2 * x] + lower[2 * x + 1] + 2) / 4;
        for (int32_t x = wholePairs; x < destination.mWidth; ++x)
            out[x] = average ? (upper[2 * x] + lower[2 * x] + 1) / 2 : upper[2 * x];
    }
}

} // namespace
} // namespace QX

QX_Result QX_QuarterScalePlanar420_8u(const QX_Planes& source, const QX_PlaneRowBytes& sourceRowBytes,
                                      const QX_Planes& destination, const QX_PlaneRowBytes& destinationRowBytes,
                                      int32_t sourceWidth, int32_t sourceHeight, FieldType fieldType,
                                      RenderQuality quality)
{
    const auto from = QX::DescribePlanes(source, sourceRowBytes, sourceWidth, sourceHeight);
    const auto to = QX::DescribePlanes(destination, destinationRowBytes, sourceWidth / 2, sourceHeight / 2);
    if (!std::ranges::all_of(from, &QX::BytePlane::IsValid) || !std::ranges::all_of(to, &QX::BytePlane::IsValid))
        return QX_Result_InvalidArgument;
    for (size_t i = 0; i < from.size(); ++i)
        QX::HalvePlane(from[i], to[i], fieldType, quality > kRenderQuality_Draft);
    return QX_Result_Success;
}
