#include "Frame/CopyToHostFrame.h"

#include "Frame/GPUVideoFrame.h"
#include "Frame/RawFrames.h"
#include "Zuraver/Device.h"
#include "Zuraver/Event.h"
#include "Zuraver/FrameTransfer.h"

#include <IB/VideoFrameSupport.h>
#include <QX/Render.h>

namespace ZV {
namespace {

/// A frame as the CPU renderer takes it.
struct CPUPicture
{
    explicit CPUPicture(const VideoFrameRef& frame)
        : mFrame(frame), mMemory(Require<IB::IVideoFrameMemoryAccess>(frame)),
          mCode(IB::BEPixelFormatToQXPixelFormat(frame->GetPixelFormat())), mRowBytes(GetFrameRowBytes(frame)),
          mWidth(frame->GetBounds().Width()), mHeight(frame->GetBounds().Height())
    {}

    VideoFrameRef mFrame;
    ZUZ::InterfaceRef<IB::IVideoFrameMemoryAccess> mMemory;
    QX_PixelFormat mCode;
    int mRowBytes;
    int mWidth;
    int mHeight;
};

/// Waits until the frame's work has ended, well or not. False when it never came.
bool Await(const VideoFrameRef& frame)
{
    if (!AwaitProducer(frame))
        return false;
    if (const EventPtr event = GetFrameEvent(frame))
        event->Wait();
    return true;
}

/// Waits until the device is done with the frame, and maps it. False when the CPU cannot reach its pixels.
bool TakeFromDevice(const VideoFrameRef& frame)
{
    const auto own = As<ICompletionEventVideoFrame>(frame);
    if (!own)
        return true;
    return Await(frame) &&
           (own->GetDevice()->GetFramework() == kDeviceFramework_OpenCL ? Map(frame) : IsInHostMemory(frame));
}

bool QuarterScale(const CPUPicture& from, const CPUPicture& to, RenderQuality quality)
{
    QX_Planes fromPlanes{}, toPlanes{};
    QX_PlaneRowBytes fromRowBytes{}, toRowBytes{};
    const auto findPlanes = [](const CPUPicture& picture, QX_Planes& planes, QX_PlaneRowBytes& rowBytes) {
        return QX_GetPlanarBuffers(picture.mMemory->GetPixelData(), QX_PixelFormat_Planar420_8u, picture.mWidth,
                                   picture.mHeight, planes, rowBytes) == QX_Result_Success;
    };
    return findPlanes(from, fromPlanes, fromRowBytes) && findPlanes(to, toPlanes, toRowBytes) &&
           QX_QuarterScalePlanar420_8u(fromPlanes, fromRowBytes, toPlanes, toRowBytes, from.mWidth, from.mHeight,
                                       from.mFrame->GetFieldType(), quality) == QX_Result_Success;
}

bool CopyRawData(const CPUPicture& from, const CPUPicture& to)
{
    const auto range = GetUploadRange(from.mFrame);
    if (!range || range->mSize > to.mMemory->GetPixelDataSize() ||
        from.mFrame->GetPixelFormat() != to.mFrame->GetPixelFormat() || from.mWidth != to.mWidth ||
        from.mHeight != to.mHeight)
        return false;
    const auto* data = static_cast<const std::byte*>(from.mMemory->GetPixelData());
    return QX_CopyMemory(to.mMemory->GetPixelData(), data + range->mOffset, range->mSize) == QX_Result_Success;
}

bool CopyPicture(const CPUPicture& from, const CPUPicture& to, RenderQuality quality)
{
    if (!HoldsPicture(from.mFrame, from.mMemory->GetPixelDataSize()) ||
        !HoldsPicture(to.mFrame, to.mMemory->GetPixelDataSize()))
        return false;

    const bool isQuarter = from.mWidth == int64_t{2} * to.mWidth && from.mHeight == int64_t{2} * to.mHeight;
    if (isQuarter && QX_IsPlanar420_8u(from.mCode) && to.mCode == from.mCode && ReducesByField(from.mFrame, quality))
        return QuarterScale(from, to, quality);
    if (from.mFrame->GetPixelFormat().HasPrivateName() && !HasPaddedRows(from.mFrame))
        return CopyRawData(from, to);
    const FieldType fieldType = from.mFrame->GetFieldType();
    return QX_ScaleConvert(from.mMemory->GetPixelData(), from.mRowBytes, from.mWidth, from.mHeight, from.mCode,
                           fieldType, to.mMemory->GetPixelData(), to.mRowBytes, to.mWidth, to.mHeight, to.mCode,
                           fieldType, quality) == QX_Result_Success;
}

} // namespace

bool ReducesByField(const VideoFrameRef& source, RenderQuality quality)
{
    return source->GetPixelFormat().IsPlanar420() && IsInterlaced(source->GetFieldType()) &&
           quality < moxmediatypes::kRenderQuality_Medium;
}

Result CopyToHostFrame(const VideoFrameRef& destination, const VideoFrameRef& source, RenderQuality quality)
{
    if (!destination || !source)
        return kResult_Failure;
    if (IsSameObject(destination, source) || IsSameObject(GetLender(destination), source))
        return kResult_Success;
    const CPUPicture from(source);
    const CPUPicture to(destination);
    Require<IHostVideoFrame>(destination);

    const bool sourceWasMapped = IsMapped(source);
    const bool copied = Await(source) && !HasFailed(source) && TakeFromDevice(source) && TakeFromDevice(destination) &&
                        CopyPicture(from, to, quality);
    const bool sourceIsAsBefore = sourceWasMapped || Unmap(source);
    return Unmap(destination) && sourceIsAsBefore && copied ? kResult_Success : kResult_Failure;
}

} // namespace ZV
