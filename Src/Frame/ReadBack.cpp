#include "Frame/FrameCopies.h"
#include "Zuraver/CommandQueue.h"
#include "Zuraver/Device.h"
#include "Zuraver/FieldReverse.h"
#include "Zuraver/FrameOperations.h"
#include "Zuraver/FrameTransfer.h"

#include <moxmediatypes/PixelFormatSelection.h>

namespace ZV {
namespace {

/// A frame like this one with memory of its own, which the compatible frame of a borrower has not. Empty on failure.
VideoFrameRef CreateTwin(const VideoFrameRef& frame)
{
    if (!GetLender(frame))
        return frame->CreateCompatibleFrame();
    VideoFrameRef twin;
    CreateFrameLike(twin, frame, frame->GetPixelFormat(), frame->GetBounds());
    return twin;
}

Result ReverseFields(const VideoFrameRef& source, const VideoFrameRef& destination)
{
    const auto from = FramePixels::InRows(source);
    const auto to = FramePixels::InRows(destination);
    const DevicePtr device = GetFrameDevice(source);
    const FrameWork work(device, {from}, to);
    if (!work.MayStart())
        return kResult_Failure;
    return FieldReverse(device, from.mBuffer, from.mRowBytes, to.mBuffer, to.mRowBytes, to.mFormat, to.mWidth,
                        to.mHeight);
}

VideoFrameRef ChangeFields(const VideoFrameRef& frame, bool mayChangeFrame, FieldType fieldType, RenderQuality quality)
{
    VideoFrameRef changed;
    if (IsInterlaced(frame->GetFieldType()) && IsInterlaced(fieldType)) {
        changed = CreateTwin(frame);
        if (!changed || Failed(ReverseFields(frame, changed)))
            return {};
    } else {
        changed = mayChangeFrame ? frame : CreateTwin(frame);
        if (!mayChangeFrame && Failed(CopyFrame(frame, changed, quality)))
            return {};
        const bool isUpperFirst = frame->GetFieldType() == moxmediatypes::kFieldType_UpperFirst;
        if (Failed(DeinterlaceFrame(changed, isUpperFirst ? QX_DeinterlaceField_Upper : QX_DeinterlaceField_Lower)))
            return {};
    }
    changed->SetFieldType(fieldType);
    return changed;
}

PixelFormat WithAlphaIgnored(PixelFormat format)
{
    return format.HasFourthChannel() ? ChangeAlphaType(format, moxmediatypes::kAlphaType_Ignored) : format;
}

bool StaysOnDevice(PixelFormat format)
{
    return IsHubFormat(format) || format == kPixelFormat_GPU_UV_32f;
}

/// `isShared` says that others can reach the frame. They may overwrite it with any buffer operation, and those wait for
/// no event, so its copy has to stay in the main queue.
VideoFrameRef CopyToHost(const VideoFrameRef& frame, bool isShared, PixelFormat format)
{
    const auto from = FramePixels::InAnyLayout(frame);
    const DevicePtr device = GetFrameDevice(frame);
    // The copy brings an event of its own, so the scope need not cover it.
    if (!FrameWork(device, {from}, from).MayStart())
        return {};
    VideoFrameRef hostFrame;
    if (Failed(CreateHostMemoryVideoFrame(hostFrame, device, format, from.mWidth, from.mHeight,
                                          frame->GetPixelAspectRatio(), frame->GetFieldType())))
        return {};

    const auto to = Require<IB::IVideoFrameMemoryAccess>(hostFrame);
    EventPtr copied;
    if (Failed(device->GetCommandQueue()->CopyDeviceToHost(from.mBuffer, to->GetPixelData(), to->GetPixelDataSize(),
                                                           &copied, isShared)))
        return {};
    // A failed decode has to stay visible to the others who get the frame.
    if (!isShared || !HasFailed(frame))
        Require<ICompletionEventVideoFrame>(frame)->SetCompletionEvent(copied);
    Require<ICompletionEventVideoFrame>(hostFrame)->SetCompletionEvent(copied);
    return HasFailed(hostFrame) ? nullptr : hostFrame;
}

} // namespace

VideoFrameRef ReadBackFrame(const VideoFrameRef& source, PixelFormat format, CRect bounds,
                            moxmediatypes::PixelAspectRatio aspect, FieldType fieldType, RenderQuality quality,
                            bool ignoreAlpha)
{
    Require<ICompletionEventVideoFrame>(source);
    VideoFrameRef frame = source;
    const bool isFitted = source->GetBounds() != bounds || source->GetPixelAspectRatio() != aspect;
    // The fit keeps the fields apart, but the field that stays is only whole at the source's size.
    if (isFitted && IsInterlaced(source->GetFieldType()) && !IsInterlaced(fieldType))
        frame = ChangeFields(source, false, fieldType, quality);
    if (frame && isFitted)
        frame = FitFrame(frame, bounds, aspect, quality);
    if (frame && frame->GetFieldType() != fieldType)
        frame = ChangeFields(frame, frame != source, fieldType, quality);

    const PixelFormat target = SelectDVDecompressionFormat(format);
    if (ignoreAlpha || (frame && frame->GetPixelFormat() != target))
        frame = ConvertToNewFrame(frame, ignoreAlpha ? WithAlphaIgnored(target) : target, quality);
    return frame && !StaysOnDevice(format) ? CopyToHost(frame, frame == source, target) : frame;
}

} // namespace ZV
