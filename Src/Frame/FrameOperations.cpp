/*
 * Runs the pixel kernels for conversion, compositing and unpremultiplying on whole frames. Each
 * function resolves its frames to FramePixels, declares to a FrameWork what it reads and writes,
 * and calls the kernel only if that work may start. Where several frames take part, their fit is
 * checked before anything is started.
 */
#include "Zuraver/FrameOperations.h"

#include "Frame/FrameAccess.h"
#include "Frame/RawFrames.h"
#include "Zuraver/Alpha.h"
#include "Zuraver/Composite.h"
#include "Zuraver/PixelFormatConvert.h"

namespace ZV {

Result ConvertFrame(const VideoFrameRef& source, const VideoFrameRef& destination, RenderQuality quality)
{
    // A call without a destination throws before the RED frame has lost its place in the frame cache.
    const auto to = FramePixels::InAnyLayout(destination);
    if (IsRedFormat(source->GetPixelFormat()))
        Require<IGPUVideoFrame>(source)->SetGuid({});
    const auto from = FramePixels::InAnyLayout(source);
    const DevicePtr device = GetFrameDevice(source);
    const RecycledMemoryPtr block = GetFrameBlock(source);
    // The kernel below runs over the source's width and height, so it is the destination that has
    // to cover the source.
    if (!to.Covers(from) || !HoldsRawData(from, block))
        return kResult_Failure;

    const FrameWork work(device, {from}, to);
    if (!work.MayStart())
        return kResult_Failure;
    // Rows are reversed only when the two formats disagree about their order. Two bottom-up frames
    // are converted row for row.
    const bool flip = from.mFormat.IsBottomUp() != to.mFormat.IsBottomUp();
    return PixelFormatConvert(device, from.mBuffer, from.mRowBytes, from.mFormat, to.mBuffer, to.mRowBytes, to.mFormat,
                              from.mWidth, from.mHeight, quality, flip, block);
}

Result Composite(const VideoFrameRef& upper, const VideoFrameRef& lower, const VideoFrameRef& destination,
                 float opacity, QX_BlendMode blendMode)
{
    const auto over = FramePixels::InRows(upper);
    const auto under = FramePixels::InRows(lower);
    const auto to = FramePixels::InRows(destination);
    const DevicePtr device = GetFrameDevice(destination);
    if (!over.CanFill(to) || !under.CanFill(to))
        return kResult_Failure;

    const FrameWork work(device, {over, under}, to);
    if (!work.MayStart())
        return kResult_Failure;
    // The kernel gets one format and one size, those of the destination. The CanFill checks above
    // are what make them valid for both inputs.
    return Composite(device, over.mBuffer, over.mRowBytes, under.mBuffer, under.mRowBytes, to.mBuffer, to.mRowBytes,
                     to.mFormat, to.mWidth, to.mHeight, opacity, blendMode, /*linear*/ true, /*preserveAlpha*/ false);
}

Result UnpremultiplyFrame(const VideoFrameRef& frame, uint32_t matte)
{
    const auto pixels = FramePixels::InRows(frame);
    const DevicePtr device = GetFrameDevice(frame);
    const FrameWork work(device, {pixels}, pixels);
    if (!work.MayStart())
        return kResult_Failure;
    // Index 0 is the lowest byte. A matte of 0xFF8000 gives byte(2) = 1.0, byte(1) = 128 / 255 =
    // 0.502 and byte(0) = 0. The top byte is ignored, and the fourth component is fixed at 1.
    const auto byte = [&](int index) { return static_cast<float>(matte >> 8 * index & UINT8_MAX) / UINT8_MAX; };
    return Unpremultiply(device, pixels.mBuffer, pixels.mRowBytes, pixels.mBuffer, pixels.mRowBytes, pixels.mFormat,
                         pixels.mWidth, pixels.mHeight, float4{byte(2), byte(1), byte(0), 1.0f});
}

} // namespace ZV
