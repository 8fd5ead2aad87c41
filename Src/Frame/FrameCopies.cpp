#include "Frame/FrameCopies.h"

#include "Zuraver/FrameOperations.h"
#include "Zuraver/Motion.h"

#include <algorithm>

namespace ZV {
namespace {

using moxmediatypes::PixelAspectRatio;

/// A part of a frame, and the shape that its pixels are taken to have.
struct Region
{
    FramePixels mPixels;
    CRect mRect;
    PixelAspectRatio mAspect{};
};

Region WholeOf(const VideoFrameRef& frame, PixelAspectRatio aspect = {})
{
    const auto pixels = FramePixels::InRows(frame);
    return {pixels, {0, 0, pixels.mWidth, pixels.mHeight}, aspect};
}

bool IsInsideFrame(const Region& region)
{
    const auto [left, right] = std::minmax(region.mRect.mLeft, region.mRect.mRight);
    const auto [top, bottom] = std::minmax(region.mRect.mTop, region.mRect.mBottom);
    return left >= 0 && top >= 0 && right <= region.mPixels.mWidth && bottom <= region.mPixels.mHeight;
}

/// Scales one region about its centre onto the centre of the other.
Result DrawCentred(const Region& from, const Region& to, float scaleX, float scaleY, RenderQuality quality)
{
    const DevicePtr device = GetFrameDevice(from.mPixels.mFrame);
    if (from.mPixels.mFormat != to.mPixels.mFormat || !IsInsideFrame(from) || !IsInsideFrame(to))
        return kResult_Failure;
    const FrameWork work(device, {from.mPixels}, to.mPixels);
    if (!work.MayStart())
        return kResult_Failure;

    constexpr float kCentre = 0.5f;
    return Motion(device, from.mPixels.mBuffer, from.mPixels.mRowBytes, from.mRect.mLeft, from.mRect.mTop,
                  from.mRect.Width(), from.mRect.Height(), from.mAspect.Numerator(), from.mAspect.Denominator(),
                  to.mPixels.mBuffer, to.mPixels.mRowBytes, to.mRect.mLeft, to.mRect.mTop, to.mRect.Width(),
                  to.mRect.Height(), to.mAspect.Numerator(), to.mAspect.Denominator(), to.mPixels.mFormat, kCentre,
                  kCentre, kCentre, kCentre, scaleX, scaleY, /*rotationDegrees*/ 0.0f, /*opacity*/ 1.0f,
                  QX_BlendMode_Normal, /*compositeOver*/ false, /*linearComposite*/ false, quality);
}

Result Stretch(const Region& from, const Region& to, RenderQuality quality)
{
    const auto scale = [](int fromLength, int toLength) {
        return fromLength > 0 ? static_cast<float>(toLength) / static_cast<float>(fromLength) : 0.0f;
    };
    return DrawCentred(from, to, scale(from.mRect.Width(), to.mRect.Width()),
                       scale(from.mRect.Height(), to.mRect.Height()), quality);
}

/// The GPU format that spares the most conversions.
PixelFormat ChooseScalingFormat(PixelFormat source, PixelFormat destination)
{
    if (IsHubFormat(destination))
        return destination;
    return IsHubFormat(source) ? source : kPixelFormat_GPU_BGRA_4444_32f;
}

} // namespace

Result CopyFrame(const VideoFrameRef& source, const VideoFrameRef& destination, RenderQuality quality)
{
    if (source->GetBounds() == destination->GetBounds())
        return ConvertFrame(source, destination, quality);

    const PixelFormat format = ChooseScalingFormat(source->GetPixelFormat(), destination->GetPixelFormat());
    VideoFrameRef from = source;
    if (source->GetPixelFormat() != format) {
        if (const Result failure = CreateFrameLike(from, source, format, source->GetBounds()))
            return failure;
        if (const Result failure = ConvertFrame(source, from, quality))
            return failure;
    }
    if (destination->GetPixelFormat() == format)
        return Stretch(WholeOf(from), WholeOf(destination), quality);

    VideoFrameRef scaled;
    if (const Result failure = CreateFrameLike(scaled, source, format, destination->GetBounds()))
        return failure;
    if (const Result failure = Stretch(WholeOf(from), WholeOf(scaled), quality))
        return failure;
    return ConvertFrame(scaled, destination, quality);
}

Result CopyFrameRect(const VideoFrameRef& source, CRect sourceRect, const VideoFrameRef& destination,
                     CRect destinationRect, RenderQuality quality)
{
    return Stretch({FramePixels::InRows(source), sourceRect}, {FramePixels::InRows(destination), destinationRect},
                   quality);
}

VideoFrameRef ConvertToNewFrame(const VideoFrameRef& frame, PixelFormat format, RenderQuality quality)
{
    VideoFrameRef converted;
    if (Failed(CreateFrameLike(converted, frame, format, frame->GetBounds())))
        return {};
    return Failed(ConvertFrame(frame, converted, quality)) ? nullptr : converted;
}

VideoFrameRef FitFrame(const VideoFrameRef& source, const CRect& bounds, PixelAspectRatio aspect, RenderQuality quality)
{
    VideoFrameRef fitted;
    if (Failed(CreateFrameLike(fitted, source, source->GetPixelFormat(), bounds)))
        return {};
    fitted->SetPixelAspectRatio(aspect);
    const Region from = WholeOf(source, source->GetPixelAspectRatio());
    const Region to = WholeOf(fitted, aspect);

    // Widths are measured in source pixels.
    const auto toFloat = [](PixelAspectRatio ratio) { return static_cast<float>(static_cast<double>(ratio)); };
    const float availableWidth = static_cast<float>(bounds.Width()) * (toFloat(aspect) / toFloat(from.mAspect));
    const auto availableHeight = static_cast<float>(bounds.Height());
    const auto width = static_cast<float>(from.mRect.Width());
    const auto height = static_cast<float>(from.mRect.Height());
    const float scale = std::min(availableWidth / width, availableHeight / height);

    const bool leavesBars = width * scale < availableWidth || height * scale < availableHeight;
    if (leavesBars && Failed(Require<RN::IVideoFrameClearable>(fitted)->ClearToTransparentBlack()))
        return {};
    return Failed(DrawCentred(from, to, scale, scale, quality)) ? nullptr : fitted;
}

} // namespace ZV
