/*
 * Brings host frames to a device in two steps: the pixels go into a staging frame that the device
 * can copy from, and the queue then copies that to a GPU frame. AllocateHostFrameForUpload decides
 * the size, format and origin of the staging frame, and CreateStagingFrame either borrows the
 * source's memory or makes a frame with its own. CopyToDevice unmaps the staging frame and waits
 * for its producer before the copy is enqueued. UploadFrameImmediate runs the whole path and ends
 * with a conversion to the wanted format.
 */
#include "Frame/CopyToHostFrame.h"
#include "Frame/FrameCopies.h"
#include "Frame/RawFrames.h"
#include "ImageProcessing/Operands.h"
#include "Zuraver/CommandQueue.h"
#include "Zuraver/Event.h"
#include "Zuraver/FrameTransfer.h"

#include <IB/VideoFrameSupport.h>
#include <moxmediatypes/PixelFormatSelection.h>
#include <moxmediatypes/PixelFormats.h>

namespace ZV {
namespace {

/// How a staging frame differs from its source.
struct StagingPlan
{
    PixelFormat mFormat;
    CRect mBounds;
    FieldType mFieldType;
    CPoint mOrigin;
    // Permission only: CreateStagingFrame still borrows just when the source has no header block
    // and its memory can be used in place.
    bool mMayBorrow;
};

// Drops the position so that rectangles compare by size alone: {10, 20, 110, 70} becomes {0, 0,
// 100, 50}.
CRect MovedToZero(const CRect& rect)
{
    return {0, 0, rect.Width(), rect.Height()};
}

// Keeps the source's format, or what SelectDVDecompressionFormat makes of it, when the frame is
// staged whole or can be reduced by field. For a 1920x1080 source, 1920x540 counts as one field
// and 960x540 as a quarter. A quarter of a DV frame gets an 8-bit VUYA format that keeps its
// colour standard, and the remaining cases get a 4444 format chosen by quality.
PixelFormat ChooseStagingFormat(const VideoFrameRef& source, const CRect& staged, RenderQuality quality)
{
    const PixelFormat format = source->GetPixelFormat();
    const CRect whole = MovedToZero(source->GetBounds());
    const bool isOneField = staged.Width() == whole.Width() && staged.Height() == whole.Height() / 2;
    // Doubling is exact, so a source of odd width or height never counts as a quarter, while
    // isOneField rounds an odd height down.
    const bool isQuarter =
        int64_t{2} * staged.Width() == whole.Width() && int64_t{2} * staged.Height() == whole.Height();

    if (staged == whole || (isOneField && format.IsDV()) ||
        ((isOneField || isQuarter) && ReducesByField(source, quality)))
        return SelectDVDecompressionFormat(format);
    if (isQuarter && format.IsDV())
        return format.IsRec709() ? moxmediatypes::kPixelFormat_VUYA_4444_8u_709
                                 : moxmediatypes::kPixelFormat_VUYA_4444_8u;
    return Select4444PixelFormat(format, quality);
}

CPoint ChooseOrigin(const VideoFrameRef& source, const CRect& rect, const CRect& staged, PixelFormat format)
{
    if (source->GetOrigin() != RN::kOrigin_Unset)
        return source->GetOrigin();
    if (rect == CRect{} || IB::IsRectNativeToFrame(rect, staged, format))
        return {0, 0};
    // A staged width of 1920 around a rect 1280 wide gives 320; a rect larger than the staged
    // frame gives a negative margin.
    const auto margin = [](int64_t outer, int64_t inner) { return static_cast<int32_t>((outer - inner) / 2); };
    return {margin(staged.Width(), rect.Width()), margin(staged.Height(), rect.Height())};
}

/// Whether the kernels can read the frame's memory as it is. They read up to a float pixel at a time.
bool IsUsableInPlace(const Device& device, const VideoFrameRef& frame)
{
    if (!device.GetInfo().mUnifiedMemory || HasPaddedRows(frame))
        return false;
    const auto memory = Require<IB::IVideoFrameMemoryAccess>(frame);
    return HoldsPicture(frame, memory->GetPixelDataSize()) &&
           reinterpret_cast<uintptr_t>(memory->GetPixelData()) % alignof(float4) == 0;
}

VideoFrameRef CreateStagingFrame(const DevicePtr& device, const VideoFrameRef& source, const StagingPlan& plan)
{
    const auto range = GetUploadRange(source);
    const bool isRaw = IsBayerFormat(plan.mFormat) || IsRedFormat(plan.mFormat);
    const RecycledMemoryPtr block = isRaw ? FindRawBlock(source) : GetFrameBlock(source);
    // A raw frame is of no use without its block, since the converter reads the header from there.
    if (!IsUsable(device) || !range || (isRaw && !block))
        return {};

    VideoFrameRef staging;
    const auto create = [&](const VideoFrameRef& lender) {
        return !Failed(CreateHostMemoryVideoFrame(staging, device, plan.mFormat, plan.mBounds.Width(),
                                                  plan.mBounds.Height(), source->GetPixelAspectRatio(), plan.mFieldType,
                                                  plan.mOrigin, range->mOffset, range->mSize, block, lender));
    };
    // When the borrowing frame cannot be made, a frame with its own memory is tried next.
    if (plan.mMayBorrow && !block && IsUsableInPlace(*device, source) && create(source))
        return staging;
    // Mapped here so that the CPU can write the pixels; CopyToDevice unmaps the frame again.
    return create({}) && Map(staging) ? staging : nullptr;
}

/// The drivers copy only from the host pool, and only whole blocks of tightly packed rows.
VideoFrameRef StageAsItIs(const DevicePtr& device, const VideoFrameRef& source)
{
    Require<IB::IVideoFrameMemoryAccess>(source);
    const VideoFrameRef staging = CreateStagingFrame(
        device, source,
        {source->GetPixelFormat(), source->GetBounds(), source->GetFieldType(), source->GetOrigin(), true});
    return Failed(CopyToHostFrame(staging, source, moxmediatypes::kRenderQuality_Max)) ? nullptr : staging;
}

VideoFrameRef CopyStagedFrame(const DevicePtr& device, const VideoFrameRef& staging, bool leaveEventUnset)
{
    const auto from = Require<IB::IVideoFrameMemoryAccess>(staging);
    const auto range = GetUploadRange(staging);
    const CRect bounds = staging->GetBounds();
    VideoFrameRef frame;
    if (GetFrameDevice(staging) != device || !range || !HoldsPicture(staging, from->GetPixelDataSize()) ||
        Failed(CreateGPUVideoFrame(frame, device, staging->GetPixelFormat(), bounds.Width(), bounds.Height(),
                                   staging->GetPixelAspectRatio(), staging->GetFieldType(), staging->GetOrigin(),
                                   range->mOffset, range->mSize, GetFrameBlock(staging))))
        return {};

    const CommandQueuePtr queue = device->GetCommandQueue();
    const auto to = Require<IGPUVideoFrameMemoryAccess>(frame);
    const void* const data = from->GetPixelData();
    if (HasFailed(staging))
        return {};
    EnqueueWaitFor(*queue, staging);

    EventPtr copied;
    if (Failed(queue->CopyHostToDevice(data, to->GetPixelData(), to->GetPixelDataSize(), &copied, false)))
        return {};
    // The queue may still be reading the staging memory after this returns, so whoever reuses that
    // memory has to wait for this event.
    Require<ICompletionEventVideoFrame>(staging)->SetCompletionEvent(copied);
    // With the event left unset, only the staging frame tells when the copy is done.
    if (!leaveEventUnset)
        Require<ICompletionEventVideoFrame>(frame)->SetCompletionEvent(copied);
    return frame;
}

} // namespace

VideoFrameRef AllocateHostFrameForUpload(const DevicePtr& device, const VideoFrameRef& source, RenderQuality quality,
                                         const CRect& rect)
{
    // A frame that has a completion event needs no staging frame and is returned as it is, and so
    // is a null source.
    if (!source || As<ICompletionEventVideoFrame>(source))
        return source;
    const CRect bounds = source->GetBounds();
    // A rect that is not native to the source does not reduce the upload: the whole frame is
    // staged, and the rect only affects the origin.
    const bool isReduced = rect != CRect{} && rect != bounds && source->IsRectNative(rect);
    const CRect staged = MovedToZero(isReduced ? rect : bounds);
    const PixelFormat format = ChooseStagingFormat(source, staged, quality);
    // Borrowing needs the source's exact size and format, since its memory then serves as the
    // staging memory unchanged.
    const bool mayBorrow = staged == MovedToZero(bounds) && format == source->GetPixelFormat() &&
                           As<IB::IVideoFrame2DPixelMemoryAccess>(source);
    return CreateStagingFrame(device, source,
                              {format, staged,
                               isReduced ? moxmediatypes::kFieldType_Progressive : source->GetFieldType(),
                               ChooseOrigin(source, rect, staged, format), mayBorrow});
}

VideoFrameRef CopyToDevice(const DevicePtr& device, const VideoFrameRef& hostFrame, bool leaveEventUnset)
{
    const bool isHostsOwn = hostFrame && !As<ICompletionEventVideoFrame>(hostFrame) && !As<IGPUVideoFrame>(hostFrame);
    VideoFrameRef staging = isHostsOwn ? StageAsItIs(device, hostFrame) : hostFrame;
    if (!staging || !Unmap(staging))
        return {};
    if (As<IGPUVideoFrame>(staging))
        return staging;
    return AwaitProducer(staging) ? CopyStagedFrame(device, staging, leaveEventUnset) : nullptr;
}

VideoFrameRef UploadFrameImmediate(const DevicePtr& device, const VideoFrameRef& source, PixelFormat format,
                                   RenderQuality quality, const CRect& rect)
{
    // A GPU frame comes back as the same frame, merely unmapped; format, quality and rect have no
    // effect on it.
    if (As<IGPUVideoFrame>(source))
        return CopyToDevice(device, source, true);
    const VideoFrameRef staging = AllocateHostFrameForUpload(device, source, quality, rect);
    if (Failed(CopyToHostFrame(staging, source, quality)))
        return {};
    const VideoFrameRef uploaded = CopyToDevice(device, staging, true);
    VideoFrameRef frame = uploaded ? ConvertToNewFrame(uploaded, format, quality) : nullptr;
    if (frame && GetLender(staging))
        Require<ICompletionEventVideoFrame>(frame)->SetCompletionEvent(GetFrameEvent(uploaded));
    return frame;
}

} // namespace ZV
