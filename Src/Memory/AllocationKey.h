#pragma once

#include "Support/PixelFormats.h"

#include <moxmediatypes/PixelFormatSize.h>

#include <climits>
#include <tuple>

namespace ZV {

/// What a pool is asked for: either a byte count, or a shape.
struct AllocationKey
{
    bool IsLinear() const { return mSize != 0; }

    /// 0 for a shape that has no size.
    uint64_t ByteSize() const
    {
        if (IsLinear() || mWidth <= 0)
            return mSize;
        if (mFormat == kPixelFormat_GPU_UV_32f)
            return RowsOf(2 * sizeof(float), 64);
        if (IsOneChannelImageFormat(mFormat))
            return RowsOf(mFormat.BitsPerChannel() / CHAR_BIT, 1);
        return moxmediatypes::PixelFormatSize(mFormat, mWidth, int64_t{mDepth} * std::max(mHeight, 1));
    }

    /// Shapes order before byte counts. The flags count as part of the shape: a CUDA array made without the surface
    /// flag takes no surface loads or stores, so no request for one may be given it.
    friend bool operator<(const AllocationKey& left, const AllocationKey& right)
    {
        if (left.IsLinear() || right.IsLinear())
            return left.mSize < right.mSize;
        return left.Shape() < right.Shape();
    }

    std::tuple<int32_t, int32_t, int32_t, uint32_t, uint32_t, uint32_t> Shape() const
    {
        return {mWidth, mHeight, mDepth, mFormat.mName, mFormat.mProperties, mFlags};
    }

    /// The bytes of rows of `texelBytes` for each pixel, each padded to a multiple of `rowAlignment`.
    uint64_t RowsOf(uint64_t texelBytes, uint64_t rowAlignment) const
    {
        const uint64_t rowBytes = texelBytes * static_cast<uint64_t>(mWidth);
        const uint64_t paddedRowBytes = (rowBytes + rowAlignment - 1) / rowAlignment * rowAlignment;
        const auto rows = static_cast<uint64_t>(int64_t{std::max(mDepth, 0)} * std::max(mHeight, 0));
        return rows <= UINT64_MAX / paddedRowBytes ? paddedRowBytes * rows : 0;
    }

    uint64_t mSize = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mDepth = 0;
    PixelFormat mFormat{};
    uint32_t mFlags = 0;
};

} // namespace ZV
