// Where a decoded picture goes, and what becomes of a frame that gets none.

#include "Decoder/DecoderBase.h"
#include "Decoder/NV12Frame.h"
#include "Queue/DriverEvent.h"
#include "Support/Diagnostics.h"
#include "Zuraver/CommandQueue.h"
#include "Zuraver/Fills.h"
#include "Zuraver/FrameCache.h"
#include "Zuraver/MemoryManager.h"

#include <boost/smart_ptr/make_shared.hpp>

namespace ZV {
namespace {

// Red is the third component here, not the first.
constexpr float4 kOpaqueRed{0, 0, 1, 1};

/// Completes with the failure fill, and tells the frame's holder that this is not the picture.
class FailureEvent final : public Event
{
public:
    // `fill` must not be null, since four of the members call it unchecked. EnqueueCompletionEvent
    // supplies a finished event where the device has no queue.
    explicit FailureEvent(EventPtr fill) : mFill(std::move(fill)) {}

    bool IsComplete() override { return mFill->IsComplete(); }
    float ElapsedTime(const EventPtr& end) override { return mFill->ElapsedTime(end); }
    void Wait() override { mFill->Wait(); }
    void* GetHandle() override { return mFill->GetHandle(); }
    // True from the start and also when the fill itself succeeds, because a red frame is still not
    // the picture.
    bool HasFailed() override { return true; }

private:
    const EventPtr mFill;
};

/// A copy can fail on the device after its frame has been cached. Such a frame counts as a miss.
VideoFrameRef FindCachedFrame(const Device& device, const Guid& identifier)
{
    const MemoryManagerPtr memory = device.GetDeviceMemoryManager();
    const VideoFrameRef frame = memory ? memory->GetFrameCache().FindFrame(identifier) : nullptr;
    const EventPtr event = frame ? ZUZ::InterfaceRef<ICompletionEventVideoFrame>(frame)->GetCompletionEvent() : nullptr;
    // A frame without an event counts as a hit. So does one whose copy is still running, and its
    // finder then has the event to wait on.
    return event && event->HasFailed() ? nullptr : frame;
}

void CacheFrame(const Device& device, const Guid& identifier, const VideoFrameRef& frame, const Guid& group)
{
    if (const MemoryManagerPtr memory = device.GetDeviceMemoryManager())
        memory->GetFrameCache().CacheFrame(identifier, frame, group);
}

} // namespace

VideoFrameRef DecoderBase::PendingFrameMap::Find(const Guid& key) const
{
    const std::lock_guard lock(mMutex);
    const auto found = mEntries.find(key);
    return found == mEntries.end() ? nullptr : found->second.mFrame;
}

void DecoderBase::PendingFrameMap::Insert(const Guid& key, const VideoFrameRef& frame)
{
    // The key must not be pending already: emplace would keep the old entry, and Complete would
    // then never open the event that this frame has just been given.
    const boost::shared_ptr<FutureEvent> event(new FutureEvent);
    ZUZ::InterfaceRef<ICompletionEventVideoFrame>(frame)->SetCompletionEvent(event);
    const std::lock_guard lock(mMutex);
    mEntries.emplace(key, Entry{frame, event});
}

bool DecoderBase::PendingFrameMap::Complete(const Guid& key, const VideoFrameRef& frame, const EventPtr& event)
{
    const std::lock_guard lock(mMutex);
    const auto found = mEntries.find(key);
    // Comparing the frame as well as the key keeps a delivery from opening the event of another
    // frame that waits under the same identifier.
    if (found == mEntries.end() || found->second.mFrame != frame)
        return false;
    // The event comes from the entry and not from the frame, so whoever waits on the one set by
    // Insert is released even if the frame carries another by now.
    found->second.mEvent->SetQueuedEvent(event);
    mEntries.erase(found);
    return true;
}

VideoFrameRef DecoderBase::FindPendingOrCachedFrame(const DecodeRequest& request) const
{
    // The two look-ups are separate steps, so it takes the device's exclusive access to keep a
    // picture from changing state between them.
    const VideoFrameRef cached = FindCachedFrame(*request.mDevice, request.mDecodeIdentifier);
    return cached ? cached : mPendingFrames.Find(request.mDecodeIdentifier);
}

Result DecoderBase::CreateFrame(const DecodeRequest& request, VideoFrameRef& frame) const
{
    const FrameDescription& wanted = request.mDescription;
    return CreateGPUVideoFrame(frame, request.mDevice, wanted.mFormat, wanted.mWidth, wanted.mHeight, wanted.mAspect,
                               wanted.mFieldType, wanted.mOrigin, 0, GetOutputFrameSize(wanted.mWidth, wanted.mHeight));
}

bool DecoderBase::IsPictureWanted(const DecodeRequest& request, int64_t frameIndex)
{
    const Guid identifier = MakeDecodeIdentifier(frameIndex, request.mFrameKey);
    // Or a purge could empty the cache between the look-up and the regrouping, which would bring the frame back.
    const ExclusiveAccess access(*request.mDevice);
    // A pending picture is wanted whatever the cache holds, since somebody waits for its event.
    if (mPendingFrames.Find(identifier))
        return true;
    const VideoFrameRef cached = FindCachedFrame(*request.mDevice, identifier);
    if (cached)
        CacheFrame(*request.mDevice, identifier, cached, request.mRequestIdentifier);
    return !cached;
}

VideoFrameRef DecoderBase::FindDestinationFrame(const DecodeRequest& request, int64_t frameIndex)
{
    VideoFrameRef frame = mPendingFrames.Find(MakeDecodeIdentifier(frameIndex, request.mFrameKey));
    if (frame) {
        // Pictures come at the request's size. A frame of another is left to its own request.
        const CRect bounds = frame->GetBounds();
        const FrameDescription& decoded = request.mDescription;
        // A request at 1920x1080 that meets a pending frame of 960x540 gets nothing here, and no
        // second frame is made under the same identifier.
        return bounds.Width() == decoded.mWidth && bounds.Height() == decoded.mHeight ? frame : nullptr;
    }
    // Asked again although CopySurface has asked before: it mapped the surface in between without
    // the exclusive access, and the picture may have been cached meanwhile. The call takes the
    // access that the caller already holds, so that access has to nest.
    if (IsPictureWanted(request, frameIndex))
        CreateFrame(request, frame);
    return frame;
}

void DecoderBase::DeliverFrame(const DecodeRequest& request, int64_t frameIndex, const VideoFrameRef& frame,
                               const EventPtr& event)
{
    const Guid identifier = MakeDecodeIdentifier(frameIndex, request.mFrameKey);
    // False for a frame that FindDestinationFrame has just created, which was never pending and
    // goes on to the cache.
    if (mPendingFrames.Complete(identifier, frame, event))
        return;
    // The event goes on before the frame is cached, because FindCachedFrame reads it to tell a
    // failed copy from a good one, and the copy may still be running.
    ZUZ::InterfaceRef<ICompletionEventVideoFrame>(frame)->SetCompletionEvent(event);
    ZUZ::InterfaceRef<IGPUVideoFrame>(frame)->SetGuid(identifier);
    CacheFrame(*request.mDevice, identifier, frame, request.mRequestIdentifier);
}

EventPtr DecoderBase::EnqueueCompletionEvent(const Device& device)
{
    const CommandQueuePtr queue = device.GetCommandQueue();
    // Call this after enqueuing the copy or the fill, as the marker stands only for work that is
    // ahead of it in the queue. Without a queue there is nothing to wait behind.
    return queue ? queue->EnqueueMarker() : MakeFinishedEvent(false);
}

Result DecoderBase::FillFailedFrame(const DevicePtr& device, const VideoFrameRef& frame, const float4* color)
{
    if (!device->HasContext())
        return kResult_Failure;
    const PixelFormat format = frame->GetPixelFormat();
    if (IsNV12Format(format) && device->GetFramework() == kDeviceFramework_CUDA)
        return FillNV12WithRed(*device, frame);

    const ZUZ::InterfaceRef<IB::IVideoFrame2DPixelMemoryAccess> rows(frame);
    if (!rows)
        return kResult_Failure;
    const CRect bounds = frame->GetBounds();
    return FillWithColor(device, ZUZ::InterfaceRef<IGPUVideoFrameMemoryAccess>(frame)->GetPixelData(),
                         static_cast<int>(rows->GetRowBytes()), format, 0, 0, bounds.Width(), bounds.Height(),
                         color ? *color : kOpaqueRed);
}

/// The caller holds the exclusive access. The event opens even when the fill fails.
void DecoderBase::FailRequest(const DecodeRequest& request)
{
    // An exception from the fill must not get past this point, or the frame would stay pending and
    // its holder would wait on an event that nobody opens.
    ZV_CALL_GUARDED("ZV::DecoderBase::FillFailedFrame",
                    [&] { FillFailedFrame(request.mDevice, request.mFrame, nullptr); });
    // The marker is enqueued after the fill, so the event completes once the red is painted. If
    // the entry no longer holds this frame, Complete changes nothing and the failure is dropped.
    mPendingFrames.Complete(request.mDecodeIdentifier, request.mFrame,
                            boost::make_shared<FailureEvent>(EnqueueCompletionEvent(*request.mDevice)));
}

} // namespace ZV
