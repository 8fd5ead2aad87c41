#pragma once

#include "Channel.h"

#include <QX/Render.h>
#include <moxmediatypes/PixelFormatSize.h>

#include <array>

namespace QX {

/// A view of a picture in memory, both as planes of bytes and as channels of values.
struct Picture
{
    /// The channels are alpha, then R, G, B or Y, Cb, Cr. A format without a fourth channel has no samples in the
    /// first.
    static constexpr size_t kAlpha = 0;
    static constexpr size_t kChannelCount = 4;

    /// Checks the arguments and, when they describe a picture, makes this a view of it.
    QX_Result Attach(const void* pixels, int32_t rowBytes, int32_t width, int32_t height, QX_PixelFormat format);

    /// The bytes of a row in memory, without the padding that follows them.
    std::span<std::byte> Row(const moxmediatypes::Plane& plane, uint64_t index) const;

    /// Narrows the channels and the height to one field.
    void KeepField(int parity);

    /// Half floats are stored as a multiple of the bit pattern of 1, which is right for 0 and 1 alone.
    bool IsHalfFloat() const { return mFormat.IsFloat() && mFormat.Depth() == moxmediatypes::kChannelBitDepth_16; }

    moxmediatypes::PixelFormat mFormat;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    std::byte* mPixels = nullptr;
    uint64_t mRowPadding = 0;
    std::array<moxmediatypes::Plane, 3> mPlanes;
    std::array<Channel, kChannelCount> mChannels;
};

/// 0 when the even rows come first in time, else 1.
inline int FirstFieldParity(moxmediatypes::FieldType fieldType)
{
    return fieldType == moxmediatypes::kFieldType_LowerFirst;
}

} // namespace QX
