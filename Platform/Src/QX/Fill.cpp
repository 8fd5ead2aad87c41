/*
 * Fills a picture with black or white, opaque or transparent. The entry points pass a grey level
 * and an alpha to Fill, which attaches a Picture, has FillFirstRows write one row of each plane
 * through the channels, and copies those bytes to the plane's other rows. Values are thus
 * converted for one row per plane, and the padding between rows stays untouched.
 */
#include "Picture.h"

#include <algorithm>
#include <new>
#include <vector>

namespace QX {
namespace {

/// Writes the row that comes first in the memory of each plane.
void FillFirstRows(const Picture& picture, float grey, float alpha)
{
    const moxmediatypes::PixelFormat format = picture.mFormat;
    // Premultiplied colour already contains its alpha, so transparent white becomes 1 * 0 = 0, the
    // same as transparent black.
    if (format.Alpha() == moxmediatypes::kAlphaType_Premultiplied)
        grey *= alpha;
    const float chroma = format.IsYCbCr() ? 0 : grey;
    const float colour[Picture::kChannelCount] = {alpha, grey, chroma, chroma};

    std::vector<float> values(picture.mWidth);
    for (const moxmediatypes::Plane& plane : picture.mPlanes) {
        // Clears the bits that no channel covers, such as the two spare ones of a 10-bit word,
        // which storing a sample would otherwise preserve.
        std::ranges::fill(picture.Row(plane, 0), std::byte{0});
    }
    for (size_t index = 0; index < Picture::kChannelCount; ++index) {
        const Channel& channel = picture.mChannels[index];
        // Without a fourth channel, alpha keeps its default of 0 columns, so nothing is written
        // for it.
        values.assign(channel.mColumns.mCount, colour[index]);
        // Rows count from the top, so the first in the memory of a bottom-up picture is the last.
        channel.WriteRow(format.IsBottomUp() ? channel.mRows.mCount - 1 : 0, values);
    }
}

QX_Result Fill(void* pixels, int32_t rowBytes, int32_t width, int32_t height, QX_PixelFormat format, float grey,
               float alpha)
{
    // An empty area succeeds before the pixels or the format are looked at.
    if (width < 1 || height < 1)
        return QX_Result_Success;
    Picture picture;
    if (const QX_Result result = picture.Attach(pixels, rowBytes, width, height, format))
        return result;
    try {
        FillFirstRows(picture, grey, alpha);
    } catch (const std::bad_alloc&) {
        return QX_Result_OutOfMemory;
    }
    for (const moxmediatypes::Plane& plane : picture.mPlanes) {
        for (uint64_t row = 1; row < plane.mRows; ++row)
            std::ranges::copy(picture.Row(plane, 0), picture.Row(plane, row).begin());
    }
    return QX_Result_Success;
}

} // namespace
} // namespace QX

QX_Result QX_FillWithOpaqueBlack(void* pixels, int32_t rowBytes, int32_t width, int32_t height, QX_PixelFormat format)
{
    return QX::Fill(pixels, rowBytes, width, height, format, 0, 1);
}

QX_Result QX_FillWithOpaqueWhite(void* pixels, int32_t rowBytes, int32_t width, int32_t height, QX_PixelFormat format)
{
    return QX::Fill(pixels, rowBytes, width, height, format, 1, 1);
}

QX_Result QX_FillWithTransparentBlack(void* pixels, int32_t rowBytes, int32_t width, int32_t height,
                                      QX_PixelFormat format)
{
    return QX::Fill(pixels, rowBytes, width, height, format, 0, 0);
}

QX_Result QX_FillWithTransparentWhite(void* pixels, int32_t rowBytes, int32_t width, int32_t height,
                                      QX_PixelFormat format)
{
    return QX::Fill(pixels, rowBytes, width, height, format, 1, 0);
}
