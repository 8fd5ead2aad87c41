#include "Frame/FrameAccess.h"

#include "Device/DeviceLockSuspension.h"
#include "Frame/GPUVideoFrame.h"
#include "ImageProcessing/Operands.h"
#include "Support/Rounding.h"
#include "Zuraver/CommandQueue.h"
#include "Zuraver/Event.h"

#include <moxmediatypes/PixelFormatSize.h>

#include <algorithm>

namespace ZV {
namespace {

constexpr int64_t kBayerRowAlignment = 128;

/// 0 for a row that is too long.
int PaddedRowBytes(int64_t bytes, int64_t alignment)
{
    const uint64_t padded = RoundUp(bytes, alignment);
    return padded <= INT32_MAX ? static_cast<int>(padded) : 0;
}

bool IsFitForWork(const FramePixels& pixels, const DevicePtr& device)
{
    const auto own = As<ICompletionEventVideoFrame>(pixels.mFrame);
    return (!own || own->GetDevice() == device) && !IsMapped(pixels.mFrame) &&
           HoldsPicture(pixels.mFrame, pixels.mDataSize) && AwaitProducer(pixels.mFrame);
}

} // namespace

DevicePtr GetFrameDevice(const VideoFrameRef& frame)
{
    return Require<ICompletionEventVideoFrame>(frame)->GetDevice();
}

int GetFrameRowBytes(const VideoFrameRef& frame)
{
    if (!frame)
        return 0;
    const PixelFormat format = frame->GetPixelFormat();
    const int64_t width = frame->GetBounds().Width();
    if (IsBayerFormat(format))
        return PaddedRowBytes(width * int64_t{sizeof(float)}, kBayerRowAlignment);
    if (IsRedFormat(format))
        return 0;
    if (IsNV12Format(format))
        return PaddedRowBytes(width, 2);
    const auto rows = As<IB::IVideoFrame2DPixelMemoryAccess>(frame);
    return rows ? static_cast<int>(rows->GetRowBytes()) : 0;
}

RecycledMemoryPtr GetFrameBlock(const VideoFrameRef& frame)
{
    const auto header = As<IVideoFrameHeader>(frame);
    return header ? header->GetRecycledMemory() : nullptr;
}

EventPtr GetFrameEvent(const VideoFrameRef& frame)
{
    const auto own = As<ICompletionEventVideoFrame>(frame);
    return own ? own->GetCompletionEvent() : nullptr;
}

VideoFrameRef GetLender(const VideoFrameRef& frame)
{
    const auto own = As<ICompletionEventVideoFrame>(frame);
    return own ? own->GetMemorySourceFrame() : nullptr;
}

bool IsMapped(const VideoFrameRef& frame)
{
    const auto mapping = As<IHostVideoFrame>(frame);
    return mapping && mapping->IsHostMemoryMapped();
}

bool Map(const VideoFrameRef& frame)
{
    Require<IHostVideoFrame>(frame)->MapHostMemory();
    return IsMapped(frame) || GetFrameDevice(frame)->GetFramework() != kDeviceFramework_OpenCL;
}

bool Unmap(const VideoFrameRef& frame)
{
    if (IsMapped(frame))
        As<IHostVideoFrame>(frame)->UnmapHostMemory();
    return !IsMapped(frame);
}

bool HasPaddedRows(const VideoFrameRef& frame)
{
    const auto rows = As<IB::IVideoFrame2DPixelMemoryAccess>(frame);
    const PixelFormat format = frame->GetPixelFormat();
    return rows && format.IsConcrete() && rows->GetRowBytes() != PixelFormatSize(format, frame->GetBounds().Width(), 1);
}

bool HoldsPicture(const VideoFrameRef& frame, uint64_t dataSize)
{
    const PixelFormat format = frame->GetPixelFormat();
    const CRect bounds = frame->GetBounds();
    const uint64_t packedSize = PixelFormatSize(format, bounds.Width(), bounds.Height());
    if (packedSize == 0 || format.HasPacking())
        return packedSize <= dataSize;
    const uint64_t lastRowStart = static_cast<uint64_t>(GetFrameRowBytes(frame)) * (bounds.Height() - 1);
    return std::max(packedSize, lastRowStart + PixelFormatSize(format, bounds.Width(), 1)) <= dataSize;
}

Result CreateFrameLike(VideoFrameRef& frame, const VideoFrameRef& model, PixelFormat format, const CRect& bounds)
{
    return CreateGPUVideoFrame(frame, GetFrameDevice(model), format, bounds.Width(), bounds.Height(),
                               model->GetPixelAspectRatio(), model->GetFieldType(), model->GetOrigin());
}

bool AwaitProducer(const VideoFrameRef& frame)
{
    const auto future = boost::dynamic_pointer_cast<FutureEvent>(GetFrameEvent(frame));
    if (!future || future->GetQueuedEvent())
        return true;
    const DevicePtr device = GetFrameDevice(frame);
    const DeviceLockSuspension suspension(*device);
    future->Wait();
    return future->GetQueuedEvent() != nullptr;
}

bool HasFailed(const VideoFrameRef& frame)
{
    const EventPtr event = GetFrameEvent(frame);
    if (!event || !event->HasFailed())
        return false;
    // It may be the query alone that failed. Waiting for work that did fail takes no time.
    event->Wait();
    return event->HasFailed();
}

void EnqueueWaitFor(CommandQueue& queue, const VideoFrameRef& frame)
{
    // Work that waits for a failed event would fail too.
    if (const EventPtr event = GetFrameEvent(frame); event && !HasFailed(frame) && !event->IsComplete())
        queue.WaitForEvent(event);
}

FramePixels FramePixels::InAnyLayout(const VideoFrameRef& frame)
{
    const auto memory = Require<IGPUVideoFrameMemoryAccess>(frame);
    const CRect bounds = frame->GetBounds();
    return {frame,
            memory->GetPixelData(),
            memory->GetPixelDataSize(),
            frame->GetPixelFormat(),
            GetFrameRowBytes(frame),
            bounds.Width(),
            bounds.Height()};
}

FramePixels FramePixels::InRows(const VideoFrameRef& frame)
{
    Require<IB::IVideoFrame2DPixelMemoryAccess>(frame);
    return InAnyLayout(frame);
}

FrameWork::FrameWork(const DevicePtr& device, std::initializer_list<FramePixels> sources,
                     const FramePixels& destination)
{
    // A failed event in host memory would be hidden by the one that follows. A device frame keeps its own.
    const auto isReadable = [&](const FramePixels& source) {
        return IsFitForWork(source, device) && !(IsInHostMemory(source.mFrame) && HasFailed(source.mFrame));
    };
    // The device is looked at last, since it may be terminated while a producer is waited for.
    if (!std::all_of(sources.begin(), sources.end(), isReadable) || !IsFitForWork(destination, device) ||
        !IsUsable(device))
        return;

    mQueue = device->GetCommandQueue();
    const auto join = [&](VideoFrameRef frame) {
        for (; frame; frame = GetLender(frame)) {
            EnqueueWaitFor(*mQueue, frame);
            if (IsInHostMemory(frame))
                mFramesInHostMemory.push_back(frame);
        }
    };
    for (const FramePixels& source : sources)
        join(source.mFrame);
    join(destination.mFrame);
}

FrameWork::~FrameWork()
{
    if (mFramesInHostMemory.empty())
        return;
    const EventPtr end = mQueue->EnqueueMarker();
    for (const VideoFrameRef& frame : mFramesInHostMemory)
        As<ICompletionEventVideoFrame>(frame)->SetCompletionEvent(end);
}

} // namespace ZV
