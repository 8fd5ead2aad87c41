/*
 * Implements the library's own video frame, whose pixels lie in device or host memory that is
 * taken from a pool or borrowed from another frame. The creation functions fill a FrameRequest,
 * from which AllocateVideoFrame first obtains the memory and then builds the object around it.
 * Under OpenCL the host reaches the pixels through a mapping, and each map or unmap is queued and
 * leaves an event that GetPixelData waits for. The destructor unmaps and then hands the memory
 * back, to be released after the completion event.
 */
#include "Frame/GPUVideoFrame.h"

#include "Drivers/OpenCL.h"
#include "Frame/FrameMemory.h"
#include "Zuraver/CommandQueue.h"
#include "Zuraver/Device.h"
#include "Zuraver/Event.h"
#include "Zuraver/Fills.h"

#include <IB/VideoFrameTemplate.h>
#include <QX/Render.h>
#include <ZUZ/Exception.h>

#include <atomic>
#include <mutex>

namespace ZV {
namespace {

using moxcore::utility::Guid;

// Selects the pool and, on a device without unified memory, the interfaces that a frame offers. It
// does not tell where borrowed memory lies: a kDevice frame with a memory source still counts as
// being in host memory.
enum class MemoryKind
{
    kDevice,
    kHost,
};

// The creation functions and CreateCompatibleFrame fill this by position, so a change to the order
// of the fields has to be made in all of them.
struct FrameRequest
{
    MemoryKind mKind;
    DevicePtr mDevice;
    moxmediatypes::PixelFormat mFormat;
    uint32_t mWidth;
    uint32_t mHeight;
    moxmediatypes::PixelAspectRatio mAspect;
    moxmediatypes::FieldType mFieldType;
    CPoint mOrigin;
    uint64_t mMemoryOffset;
    // Zero lets AllocateVideoFrame work the size out from the format, width and height.
    uint64_t mDataSize;
    RecycledMemoryPtr mRecycledMemory;
    // If set, the memory is borrowed from this frame and no pool is asked.
    VideoFrameRef mMemorySource;
};

/// Empty on failure.
VideoFrameRef AllocateVideoFrame(FrameRequest request);

// Joins the interfaces that a frame may offer. Inheriting one is not enough to offer it, since
// QueryInterface withholds those that do not suit the particular frame.
struct GPUVideoFrameBase : RN::IVideoFrame,
                           RN::IVideoFrameClearable,
                           IGPUVideoFrame,
                           IGPUVideoFrameMemoryAccess,
                           IB::IVideoFrame2DPixelMemoryAccess,
                           IVideoFrameHeader,
                           ICompletionEventVideoFrame,
                           IHostVideoFrame
{};

class GPUVideoFrame final : public IB::VideoFrameTemplate<GPUVideoFrameBase>, public ZUZ::Allocated<GPUVideoFrame>
{
public:
    // Identifies the class itself rather than an interface. A query for it tells the library's own
    // frames from foreign ones and gives access to members such as GetBuffer.
    static constexpr auto kInterfaceID = Guid::Parse("6c8cf98d-6993-4cfa-b28c-b546dd4b00f2");

    /// Cannot fail once the object has its memory, so that the pixel memory is always either the frame's or still its
    /// creator's.
    GPUVideoFrame(const FrameRequest& request, FrameMemory memory) noexcept
        : mKind(request.mKind), mDevice(request.mDevice),
          mMappingQueue(mDevice->GetFramework() == kDeviceFramework_OpenCL ? mDevice->GetCommandQueue() : nullptr),
          mMemoryOffset(request.mMemoryOffset), mRecycledMemory(request.mRecycledMemory), mMemory(std::move(memory))
    {
        InitializeFrameHeader(request.mDataSize, request.mFormat, request.mWidth, request.mHeight, request.mAspect,
                              request.mFieldType, request.mOrigin);
    }

    ~GPUVideoFrame() override
    {
        // The next owner could not use a buffer that is still mapped, so a refusal gets a second try.
        for (int attempt = 0; attempt < 2 && mMappedHostMemory; ++attempt)
            UnmapHostMemory();
        // Nothing polls a terminated device, and borrowed memory would go back while the unmap still reads it.
        if (mPendingTransfer && mDevice->IsTerminated())
            mPendingTransfer->Wait();
        // A successful unmap has just made its own event the completion event, so the memory is
        // not let go before that unmap has run.
        mMemory.ReleaseAfter(mDevice, mCompletionEvent);
    }

    // The stored CUDA address or cl_mem. Unlike GetPixelData, this neither waits for a transfer
    // nor returns the mapped address.
    void* GetBuffer() const { return mMemory.mData; }
    bool IsInHostMemory() const { return mKind == MemoryKind::kHost || mMemory.mSource; }
    // Under OpenCL even host memory has to be mapped before the host may read it. Without a
    // mapping queue, the place of the memory decides.
    bool IsReadableOnHost() const { return mMappingQueue ? mMappedHostMemory != nullptr : IsInHostMemory(); }

    void AddRef() override { mRefCount.fetch_add(1, std::memory_order_relaxed); }

    void Release() override
    {
        // The release half publishes what this owner wrote, and the acquire half lets the last
        // owner see all of it before the frame is deleted.
        if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    int32_t QueryInterface(const Guid& interfaceID, void** outInterface) override;
    ZUZ::ZUZUnknown* GetIdentity() override { return static_cast<RN::IVideoFrame*>(this); }
    VideoFrameRef CreateCompatibleFrame() override;

    // Each of these four pairs the device kernel with the host function for the same colour, and
    // Clear chooses between them.
    int32_t ClearToOpaqueBlack() override { return Clear(FillWithOpaqueBlack, QX_FillWithOpaqueBlack); }
    int32_t ClearToOpaqueWhite() override { return Clear(FillWithOpaqueWhite, QX_FillWithOpaqueWhite); }
    int32_t ClearToTransparentBlack() override { return Clear(FillWithTransparentBlack, QX_FillWithTransparentBlack); }
    int32_t ClearToTransparentWhite() override { return Clear(FillWithTransparentWhite, QX_FillWithTransparentWhite); }

    Guid GetGuid() const override { return Read(mGuid); }
    void SetGuid(Guid guid) override { Exchange(mGuid, guid); }

    void* GetPixelData() override;
    uint64_t GetAllocatedSize() const override { return mMemory.mAllocatedSize; }
    RecycledMemoryPtr GetRecycledMemory() const override { return mRecycledMemory; }

    DevicePtr GetDevice() const override { return mDevice; }
    void SetCompletionEvent(const EventPtr& event) override { Exchange(mCompletionEvent, event); }
    EventPtr GetCompletionEvent() const override { return Read(mCompletionEvent); }
    VideoFrameRef GetMemorySourceFrame() const override { return mMemory.mSource; }

    void MapHostMemory() override;
    void UnmapHostMemory() override;
    bool IsHostMemoryMapped() const override { return mMappedHostMemory != nullptr; }

private:
    template <typename T>
    T Read(const T& member) const
    {
        const std::lock_guard lock(mMutex);
        return member;
    }

    // The old value is returned and so destroyed by the caller, after the lock is gone; letting go
    // of an event therefore does not happen under mMutex. The type_identity_t keeps the second
    // argument out of the deduction, so that a plain nullptr can be passed for an EventPtr.
    template <typename T>
    T Exchange(T& member, std::type_identity_t<T> value)
    {
        const std::lock_guard lock(mMutex);
        return std::exchange(member, std::move(value));
    }

    // With unified memory this and IsHostSide both hold, and the frame offers the device and the
    // host interfaces together.
    bool IsDeviceSide() const { return mKind == MemoryKind::kDevice || mDevice->GetInfo().mUnifiedMemory; }
    bool IsHostSide() const { return mKind == MemoryKind::kHost || mDevice->GetInfo().mUnifiedMemory; }

    Result Clear(decltype(FillWithOpaqueBlack) fillOnDevice, decltype(QX_FillWithOpaqueBlack) fillOnHost);
    void NoteTransfer(cl_event nativeEvent, void* mappedMemory);

    const MemoryKind mKind;
    const DevicePtr mDevice;
    /// Only OpenCL maps. The frame keeps the queue, so that it can still be unmapped after Terminate.
    const CommandQueuePtr mMappingQueue;
    // Kept so that CreateCompatibleFrame can borrow the same range again.
    const uint64_t mMemoryOffset;
    const RecycledMemoryPtr mRecycledMemory;
    FrameMemory mMemory;
    // Null unless mapped. It is set as soon as the map is queued, so the address may be used only
    // after mPendingTransfer has completed.
    void* mMappedHostMemory = nullptr;
    // Starts at 1, which is why AllocateVideoFrame adopts the new object.
    std::atomic<uint32_t> mRefCount = 1;

    /// Guards the rest, which the frame cache and the decoders reach from threads of their own.
    mutable std::mutex mMutex;
    Guid mGuid;
    EventPtr mCompletionEvent;
    // The latest map or unmap, until GetPixelData has waited for it. It is kept apart from
    // mCompletionEvent because SetCompletionEvent may replace that one at any time.
    EventPtr mPendingTransfer;
};

int32_t GPUVideoFrame::QueryInterface(const Guid& interfaceID, void** outInterface)
{
    *outInterface = nullptr;
    // The pointer goes out as a void*, and the bases of this object lie at different addresses, so
    // each view must be cast to its exact interface before it is stored. The reference count is
    // not raised, and FindOwnBuffer accordingly releases nothing.
    const auto offer = [&]<typename Interface>(Interface* view, bool isOffered) {
        if (isOffered && interfaceID == Interface::kInterfaceID)
            *outInterface = view;
    };
    offer(this, true);
    offer(static_cast<RN::IVideoFrame*>(this), true);
    offer(static_cast<IVideoFrameHeader*>(this), true);
    offer(static_cast<ICompletionEventVideoFrame*>(this), true);
    offer(static_cast<RN::IVideoFrameClearable*>(this), !IsReadOnly());
    offer(static_cast<IB::IVideoFrame2DPixelMemoryAccess*>(this), !mPixelFormat.HasPacking());
    offer(static_cast<IGPUVideoFrame*>(this), IsDeviceSide());
    offer(static_cast<IGPUVideoFrameMemoryAccess*>(this), IsDeviceSide());
    offer(static_cast<IB::IVideoFrameMemoryAccess*>(this), IsHostSide());
    offer(static_cast<IHostVideoFrame*>(this), IsHostSide());
    return *outInterface ? ZUZ::kResult_Success : ZUZ::kResult_NoInterface;
}

VideoFrameRef GPUVideoFrame::CreateCompatibleFrame()
{
    // A frame that borrows its memory yields another that borrows the same range, so the two share
    // their pixels. Otherwise new memory comes from the pool.
    VideoFrameRef frame =
        AllocateVideoFrame({mKind, mDevice, mPixelFormat, mWidth, mHeight, mPixelAspectRatio, mFieldType, mOrigin,
                            mMemoryOffset, mDataSize, mRecycledMemory, mMemory.mSource});
    // The annotations are copied, but the pixels are not.
    if (frame)
        CopyAnnotationsTo(*frame);
    return frame;
}

void* GPUVideoFrame::GetPixelData()
{
    if (const EventPtr transfer = Read(mPendingTransfer)) {
        // The wait uses a copy of the event, so the lock is free meanwhile. The event is then
        // dropped, and later calls return without waiting.
        transfer->Wait();
        Exchange(mPendingTransfer, nullptr);
    }
    return mMappedHostMemory ? mMappedHostMemory : mMemory.mData;
}

Result GPUVideoFrame::Clear(decltype(FillWithOpaqueBlack) fillOnDevice, decltype(QX_FillWithOpaqueBlack) fillOnHost)
{
    // The data size can come from the creator of the frame, while a fill writes the whole picture.
    if (moxmediatypes::PixelFormatSize(mPixelFormat, mWidth, mHeight) > mDataSize)
        return kResult_Failure;
    const auto rowBytes = static_cast<int>(GetRowBytes());
    const auto width = static_cast<int>(mWidth);
    const auto height = static_cast<int>(mHeight);
    const bool wasMapped = IsHostMemoryMapped();
    // A buffer that is mapped must not be written by a kernel, so a frame that its caller has
    // mapped is filled through the mapping instead.
    if (IsDeviceSide() && !wasMapped) {
        // Host memory may still be in use by a copy on another queue, so the fill is placed behind
        // its completion event. Null for device memory, which skips this step and the marker
        // below.
        const CommandQueuePtr queue = IsInHostMemory() ? mDevice->GetCommandQueue() : nullptr;
        if (queue)
            queue->WaitForEvent(GetCompletionEvent());
        const Result result = fillOnDevice(mDevice, GetPixelData(), rowBytes, mPixelFormat, 0, 0, width, height);
        // The marker follows the fill in the queue and becomes the completion event, so that
        // whoever uses the memory next can wait for the fill.
        if (queue)
            SetCompletionEvent(queue->EnqueueMarker());
        // The kernels fill the GPU formats only. Host memory in another is cleared as on a discrete device.
        if (result != kResult_Unsupported || !IsHostSide() || !IsInHostMemory())
            return result;
    }

    // A copy may still be reading or writing the memory.
    if (const EventPtr event = GetCompletionEvent())
        event->Wait();
    // Does nothing without a mapping queue or when the frame is already mapped. The method returns
    // no result, so the next check has to ask whether there is a mapping.
    MapHostMemory();
    if (mMappingQueue && !IsHostMemoryMapped())
        return kResult_Failure;
    const QX_Result filled =
        fillOnHost(GetPixelData(), rowBytes, width, height, IB::BEPixelFormatToQXPixelFormat(mPixelFormat));
    if (!wasMapped)
        UnmapHostMemory();
    // The frame must end as it began. If the unmap was refused, the frame is still mapped though
    // it was not before, and that counts as a failure even when the fill succeeded.
    return filled == QX_Result_Success && IsHostMemoryMapped() == wasMapped ? kResult_Success : kResult_Failure;
}

void GPUVideoFrame::MapHostMemory()
{
    // Mappings are not counted: a second call changes nothing, and a single unmap ends the
    // mapping.
    if (!mMappingQueue || mMappedHostMemory)
        return;
    // A read-back fills the frame from the copy queue, which the main queue does not wait for by itself.
    if (const EventPtr event = GetCompletionEvent(); event && !event->IsComplete())
        mMappingQueue->WaitForEvent(event);

    cl_event event = nullptr;
    cl_int result = CL_SUCCESS;
    // CL_FALSE queues the map and returns the address at once, before the contents are there. The
    // event tells when they are.
    void* memory =
        CL().clEnqueueMapBuffer(static_cast<cl_command_queue>(mMappingQueue->GetHandle()), ToMemObject(mMemory.mData),
                                CL_FALSE, CL_MAP_READ | CL_MAP_WRITE, 0, mDataSize, 0, nullptr, &event, &result);
    if (result == CL_SUCCESS)
        NoteTransfer(event, memory);
}

void GPUVideoFrame::UnmapHostMemory()
{
    cl_event event = nullptr;
    // If the driver refuses, the mapping stays recorded, which lets the destructor try again.
    if (mMappedHostMemory &&
        CL().clEnqueueUnmapMemObject(static_cast<cl_command_queue>(mMappingQueue->GetHandle()),
                                     ToMemObject(mMemory.mData), mMappedHostMemory, 0, nullptr, &event) == CL_SUCCESS)
        NoteTransfer(event, nullptr);
}

// Records one event for two purposes: the host waits for it in GetPixelData, and other users of
// the memory, including its release, wait for it as the completion event. A null address marks an
// unmap.
void GPUVideoFrame::NoteTransfer(cl_event nativeEvent, void* mappedMemory)
{
    const EventPtr event = mMappingQueue->WrapEvent(nativeEvent);
    Exchange(mPendingTransfer, event);
    Exchange(mCompletionEvent, event);
    mMappedHostMemory = mappedMemory;
}

/// Null for a frame that is not the library's.
void* FindOwnBuffer(const VideoFrameRef& frame)
{
    void* own = nullptr;
    frame->QueryInterface(GPUVideoFrame::kInterfaceID, &own);
    return own ? static_cast<GPUVideoFrame*>(own)->GetBuffer() : nullptr;
}

FrameMemory ObtainMemory(const FrameRequest& request)
{
    const Device& device = *request.mDevice;
    // A memory source takes precedence over the pools. The offset matters for borrowed memory
    // alone, as pool memory is requested by size.
    if (const VideoFrameRef& source = request.mMemorySource)
        return FrameMemory::Borrow(device, source, FindOwnBuffer(source), request.mMemoryOffset, request.mDataSize);
    return FrameMemory::Allocate(request.mKind == MemoryKind::kDevice ? device.GetDeviceMemoryManager()
                                                                      : device.GetHostMemoryManager(),
                                 request.mDataSize);
}

VideoFrameRef AllocateVideoFrame(FrameRequest request)
{
    if (request.mDataSize == 0)
        request.mDataSize = moxmediatypes::PixelFormatSize(request.mFormat, request.mWidth, request.mHeight);
    // All of this is checked before any memory is taken, so there is nothing to give back. The
    // limit on width and height exists because Clear casts them to int.
    if (request.mDataSize == 0 || request.mWidth > INT32_MAX || request.mHeight > INT32_MAX || !request.mDevice ||
        !request.mDevice->HasContext())
        return {};
    FrameMemory memory = ObtainMemory(request);
    // A frame is not built without memory, so its methods need not test mData.
    if (!memory.mData)
        return {};
    try {
        // The object's memory is taken before `memory` is moved.
        return VideoFrameRef::Adopt(new GPUVideoFrame(request, std::move(memory)));
    } catch (const std::bad_alloc&) {
        // Nothing has used the pixel memory yet.
        memory.ReleaseAfter(request.mDevice, nullptr);
        // A lack of pixel memory gives an empty frame, but this leaves as an exception that
        // bypasses HandOut.
        throw ZUZ::NullInterfaceException();
    }
}

// On failure the caller's frame stays untouched. The result is kResult_OutOfMemory for each reason
// that AllocateVideoFrame returns empty, including an unusable size or a device without a context.
Result HandOut(VideoFrameRef created, VideoFrameRef& frame)
{
    if (!created)
        return kResult_OutOfMemory;
    frame = std::move(created);
    return kResult_Success;
}

} // namespace

bool IsInHostMemory(const VideoFrameRef& frame)
{
    const ZUZ::InterfaceRef<GPUVideoFrame> own(frame);
    // A foreign frame gives false here, whereas IsReadableOnHost takes it to be readable.
    return own && own->IsInHostMemory();
}

bool IsReadableOnHost(const VideoFrameRef& frame)
{
    const ZUZ::InterfaceRef<GPUVideoFrame> own(frame);
    return !own || own->IsReadableOnHost();
}

Result CreateGPUVideoFrame(VideoFrameRef& frame, const DevicePtr& device, moxmediatypes::PixelFormat format,
                           unsigned width, unsigned height, moxmediatypes::PixelAspectRatio aspect,
                           moxmediatypes::FieldType fieldType, CPoint origin, uint64_t memoryOffset, uint64_t dataSize,
                           const RecycledMemoryPtr& recycledMemory, const VideoFrameRef& memorySource)
{
    return HandOut(AllocateVideoFrame({MemoryKind::kDevice, device, format, width, height, aspect, fieldType, origin,
                                       memoryOffset, dataSize, recycledMemory, memorySource}),
                   frame);
}

Result CreateHostMemoryVideoFrame(VideoFrameRef& frame, const DevicePtr& device, moxmediatypes::PixelFormat format,
                                  unsigned width, unsigned height, moxmediatypes::PixelAspectRatio aspect,
                                  moxmediatypes::FieldType fieldType, CPoint origin, uint64_t memoryOffset,
                                  uint64_t dataSize, const RecycledMemoryPtr& recycledMemory,
                                  const VideoFrameRef& memorySource)
{
    // Differs from CreateGPUVideoFrame in the kind alone, which selects the host pool and lets the
    // frame offer the host interfaces on a discrete device too.
    return HandOut(AllocateVideoFrame({MemoryKind::kHost, device, format, width, height, aspect, fieldType, origin,
                                       memoryOffset, dataSize, recycledMemory, memorySource}),
                   frame);
}

} // namespace ZV
