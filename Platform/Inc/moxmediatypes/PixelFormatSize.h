#pragma once

#include <moxmediatypes/PixelFormat.h>

#include <array>
#include <cstdint>

namespace moxmediatypes {

/// The bytes of a picture, worked out from the format's properties alone; with a height of 1, the bytes of a row.
///
/// Rows are tightly packed, except that a 4:2:2 row holds whole pixel pairs and a v210 row is padded to 128 bytes.
/// 4:2:0 is laid out as GetPlaneLayout says. The result is 0 for a format whose properties give no size (not concrete,
/// or DV), for a width or height outside 1 to INT32_MAX, and for a size beyond INT64_MAX.
ZV_PLATFORM_API uint64_t PixelFormatSize(PixelFormat format, int64_t width, int64_t height);

struct Plane
{
    uint64_t mOffset = 0;
    uint64_t mRowBytes = 0;
    uint64_t mRows = 0;

    constexpr uint64_t End() const { return mOffset + mRowBytes * mRows; }
};

/// The planes of a picture, which follow one another without gaps; those that the format lacks have no rows, and so
/// have all where PixelFormatSize is 0. With w = ceil(width / 2) and h = ceil(height / 2):
///
///     planar 4:2:0   Y: height rows of width bytes;  Cb: h rows of w bytes;  Cr: likewise
///     NV12           Y: 2h rows of 2w bytes;         Cb and Cr in turn: h rows of 2w bytes
///
/// So both planes of NV12 have the width, rounded up to even, as their pitch, and chroma starts at byte 4wh.
ZV_PLATFORM_API std::array<Plane, 3> GetPlaneLayout(PixelFormat format, int64_t width, int64_t height);

} // namespace moxmediatypes
