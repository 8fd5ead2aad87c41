/*
 * Turns a pointer, a size and a format code into a view that can be read and written by channel.
 * Attach decodes the format, takes storage and scale from DescribeSamples, and checks the
 * arguments. DescribeChannel then completes each channel with its range of codes, the place of its
 * samples and its rows. It reads the picture's members, so Attach sets those first. KeepField
 * narrows an attached picture to one field without touching the pixels.
 */
#include "Picture.h"

#include <optional>

using namespace moxmediatypes;

namespace QX {
namespace {

constexpr size_t kLuma = 1;
constexpr size_t kCb = 2;
constexpr size_t kCr = 3;

constexpr float kHalfFloatOne = 0x3c00;

/// What all the channels of a format share, for values from 0 to 1; nothing for samples that cannot be addressed.
std::optional<Channel> DescribeSamples(PixelFormat format)
{
    const auto samples = [](SampleStorage storage, float one) {
        Channel channel;
        channel.mStorage = storage;
        channel.mScale = channel.mLargest = one;
        return channel;
    };
    const bool isTenBitRGB = !format.IsYCbCr() && !format.HasFourthChannel() && format.Depth() == kChannelBitDepth_10;
    if (format.IsV210() || isTenBitRGB)
        return samples(isTenBitRGB ? SampleStorage::TenBitsHigh : SampleStorage::TenBitsLow, 1023);
    // Apart from the 10-bit words above, 4:4:4 needs a fourth channel to be accepted.
    if (!format.HasFourthChannel() && format.Layout() != kPixelLayout_422 && format.Layout() != kPixelLayout_420)
        return std::nullopt;
    switch (format.Depth()) {
    case kChannelBitDepth_8:
        return samples(SampleStorage::Byte, 255);
    case kChannelBitDepth_15:
        // One is 32768, a value that 15 bits cannot hold, so these samples take a whole word.
        return samples(SampleStorage::Word, 32768);
    case kChannelBitDepth_16:
        return samples(SampleStorage::Word, format.IsFloat() ? kHalfFloatOne : 65535);
    case kChannelBitDepth_32:
        return format.IsFloat() ? std::optional(samples(SampleStorage::Float, 1)) : std::nullopt;
    default:
        return std::nullopt;
    }
}

/// Deeper codes are the 8-bit ones stretched to full scale, 1023/255 for v210, as a device's kernels take them.
void SetYCbCrCodes(Channel& channel, bool isChroma, bool isVideoRange)
{
    const float eightBitCode = channel.mLargest / 255;
    if (isVideoRange) {
        // In 8 bits, luma runs from 16 to 235 and chroma from 16 to 240. In v210, black luma is 16
        // * 1023 / 255 = 64.2, stored as 64.
        channel.mScale = (isChroma ? 224 : 219) * eightBitCode;
        channel.mOffset = 16 * eightBitCode;
    }
    // Comes last because chroma is centred in both ranges, which replaces the offset of 16. In
    // v210 the centre is 513.5, stored as 514.
    if (isChroma)
        channel.mOffset = 128 * eightBitCode;
}

/// One sample for two pixels, lying on the first of them or between the two.
SampleGrid Subsampled(int32_t pixels, bool isCosited)
{
    // An odd last pixel gets a sample of its own: 5 pixels have 3. Cosited samples lie at 0.5, 2.5
    // and 4.5, the others at 1, 3 and 5.
    return {pixels - pixels / 2, isCosited ? 0.5 : 1.0, 2};
}

void PlaceSamples444(Channel& channel, size_t index, PixelFormat format)
{
    // Big-endian pixels hold the channels in index order. The others hold them reversed: B, G, R,
    // alpha, or Cr, Cb, Y, alpha.
    channel.mFirstSample = format.IsBigEndian() ? index : Picture::kChannelCount - 1 - index;
    channel.mStride = format.HasFourthChannel() ? 4 : 3;
}

void PlaceSamples422(Channel& channel, size_t index, PixelFormat format)
{
    // Four samples serve two pixels: Y, Cb, Y, Cr when big-endian, else Cb, Y, Cr, Y. Luma
    // therefore takes every second sample, and Cb and Cr every fourth.
    const size_t lumaStart = format.IsBigEndian() ? 0 : 1;
    if (index == kLuma) {
        channel.mFirstSample = lumaStart;
        channel.mStride = 2;
    } else {
        channel.mFirstSample = 1 - lumaStart + (index == kCr ? 2 : 0);
        channel.mStride = 4;
        channel.mColumns = Subsampled(channel.mColumns.mCount, true);
    }
}

/// Returns the channel's plane.
size_t PlaceSamples420(Channel& channel, size_t index, PixelFormat format)
{
    if (index == kLuma)
        return 0;
    const bool isMPEG4 = format.Packing() == kPixelPacking_MPEG4Field || format.Packing() == kPixelPacking_MPEG4Frame;
    channel.mColumns = Subsampled(channel.mColumns.mCount, !isMPEG4);
    channel.mRows = Subsampled(channel.mRows.mCount, false);
    // Planar formats keep Cb in plane 1 and Cr in plane 2. In the others the two alternate in
    // plane 1, Cb first.
    if (format.IsPlanar420())
        return index - kLuma;
    channel.mFirstSample = index - kCb;
    channel.mStride = 2;
    return 1;
}

Channel DescribeChannel(const Picture& picture, Channel channel, size_t index)
{
    const PixelFormat format = picture.mFormat;
    channel.mColumns.mCount = picture.mWidth;
    channel.mRows.mCount = picture.mHeight;
    // Alpha uses the full scale even beside video range colour, and float samples hold their
    // values without codes.
    if (index != Picture::kAlpha && format.IsYCbCr() && !format.IsFloat())
        SetYCbCrCodes(channel, index != kLuma, format.IsVideoRange());

    size_t planeIndex = 0;
    if (format.Layout() == kPixelLayout_444) {
        PlaceSamples444(channel, index, format);
    } else if (format.Layout() == kPixelLayout_422) {
        PlaceSamples422(channel, index, format);
    } else {
        planeIndex = PlaceSamples420(channel, index, format);
    }

    const Plane& plane = picture.mPlanes[planeIndex];
    const auto pitch = static_cast<ptrdiff_t>(plane.mRowBytes + picture.mRowPadding);
    // For 4:2:0 chroma the row count has been halved by now, so the samples must be placed before
    // the top row is sought. Going down a bottom-up picture means going back in memory, hence the
    // negative step.
    channel.mTopRow = picture.Row(plane, format.IsBottomUp() ? channel.mRows.mCount - 1 : 0).data();
    channel.mRowStep = format.IsBottomUp() ? -pitch : pitch;
    return channel;
}

} // namespace

QX_Result Picture::Attach(const void* pixels, int32_t rowBytes, int32_t width, int32_t height, QX_PixelFormat format)
{
    mFormat = QX_DecodePixelFormat(format);
    const std::optional<Channel> samples = DescribeSamples(mFormat);
    if (!samples || PixelFormatSize(mFormat, 1, 1) == 0)
        return QX_Result_Unsupported;

    mPlanes = GetPlaneLayout(mFormat, width, height);
    // A format with a packing ignores rowBytes and uses the layout's own row length. For the
    // others, a rowBytes shorter than a row of pixels makes this negative, which is refused below.
    const int64_t padding = mFormat.HasPacking() ? 0 : rowBytes - static_cast<int64_t>(mPlanes[0].mRowBytes);
    // By now the format and planes have been replaced, so a picture whose Attach failed must not
    // be used.
    if (!pixels || mPlanes[0].mRows == 0 || padding < 0)
        return QX_Result_InvalidArgument;

    mWidth = width;
    mHeight = height;
    // One view serves reading and writing, so a caller who passed constant pixels must keep to
    // reading.
    mPixels = static_cast<std::byte*>(const_cast<void*>(pixels));
    mRowPadding = padding;
    for (size_t index = mFormat.HasFourthChannel() ? kAlpha : kAlpha + 1; index < kChannelCount; ++index)
        mChannels[index] = DescribeChannel(*this, *samples, index);
    return QX_Result_Success;
}

std::span<std::byte> Picture::Row(const Plane& plane, uint64_t index) const
{
    // Counts in memory order, unlike the rows of a channel, which count from the top.
    return {mPixels + plane.mOffset + index * (plane.mRowBytes + mRowPadding), plane.mRowBytes};
}

void Picture::KeepField(int parity)
{
    for (size_t index = 0; index < kChannelCount; ++index) {
        Channel& channel = mChannels[index];
        if (mFormat.Layout() != kPixelLayout_420 || index < kCb) {
            channel.KeepField(parity);
        } else if (mFormat.IsFieldCoded()) {
            // A field's chroma lies a quarter (upper) or three quarters (lower) of the way between two of its rows.
            channel.KeepField(parity);
            // Measured in rows of the field, whose first two centres are 0.5 and 1.5: a quarter of
            // the way is 0.75, three quarters 1.25.
            channel.mRows.mFirst = 0.75 + 0.5 * parity;
        } else {
            // The fields share the chroma rows, each of which lies between an upper row and the lower one below it.
            channel.mRows.mFirst = 0.75 - 0.5 * parity;
            // The first chroma row lies at 1 in the frame, which is 0.75 in the upper field and
            // 0.25 in the lower. The two frame rows from one chroma row to the next are one row of
            // a field.
            channel.mRows.mSpacing = 1;
        }
    }
    mHeight = mChannels[kLuma].mRows.mCount;
}

} // namespace QX
