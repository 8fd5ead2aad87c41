// How the frame operations get at their frames, and keep their work in step with the frames' other users.
#pragma once

#include "Support/PixelFormats.h"
#include "Zuraver/VideoFrame.h"

#include <moxmediatypes/RenderQuality.h>

#include <initializer_list>
#include <vector>

namespace ZV {

using moxmediatypes::FieldType;
using moxmediatypes::RenderQuality;

/// The frame's view as `Interface`, which is empty when the frame refuses it.
template <typename Interface>
ZUZ::InterfaceRef<Interface> As(const VideoFrameRef& frame)
{
    return ZUZ::InterfaceRef<Interface>(frame);
}

/// Throws ZUZ::NullInterfaceException where As would be empty.
template <typename Interface>
ZUZ::InterfaceRef<Interface> Require(const VideoFrameRef& frame)
{
    auto view = As<Interface>(frame);
    if (!view)
        throw ZUZ::NullInterfaceException();
    return view;
}

/// Throws for a frame that is not the library's.
DevicePtr GetFrameDevice(const VideoFrameRef& frame);

/// The pitch with which the frame's memory is read; 0 for an empty reference, RED and planar 4:2:0.
int GetFrameRowBytes(const VideoFrameRef& frame);

/// Empty when the frame has no block.
RecycledMemoryPtr GetFrameBlock(const VideoFrameRef& frame);

/// Empty when the frame has no event, or is not the library's.
EventPtr GetFrameEvent(const VideoFrameRef& frame);

/// The frame whose memory this one borrows, if any.
VideoFrameRef GetLender(const VideoFrameRef& frame);

/// Only OpenCL frames are ever mapped. Map and Unmap are false when the driver refuses; other frames need neither.
bool IsMapped(const VideoFrameRef& frame);
bool Map(const VideoFrameRef& frame);
bool Unmap(const VideoFrameRef& frame);

/// Only a frame of the host's own can have any.
bool HasPaddedRows(const VideoFrameRef& frame);

/// Whether `dataSize` bytes hold all rows of the frame. Raw data, which has no rows of its own, always passes.
bool HoldsPicture(const VideoFrameRef& frame, uint64_t dataSize);

/// Makes a frame on the device of `model`, with its aspect ratio, field type and origin, and the size of `bounds`.
Result CreateFrameLike(VideoFrameRef& frame, const VideoFrameRef& model, PixelFormat format, const CRect& bounds);

/// Waits until the work that makes the frame's picture has at least been enqueued, and lets its producer have the
/// device meanwhile. False when it never came.
bool AwaitProducer(const VideoFrameRef& frame);

/// Whether the work of the frame's completion event has ended in an error.
bool HasFailed(const VideoFrameRef& frame);

/// Puts later work behind the frame's completion event, which may be that of a read-back on the copy queue.
void EnqueueWaitFor(CommandQueue& queue, const VideoFrameRef& frame);

/// A frame as the buffer operations take it.
struct FramePixels
{
    /// Both throw for a frame that the device cannot reach; InRows also for one that is not a single plane of rows.
    static FramePixels InAnyLayout(const VideoFrameRef& frame);
    static FramePixels InRows(const VideoFrameRef& frame);

    bool Covers(const FramePixels& other) const { return mWidth >= other.mWidth && mHeight >= other.mHeight; }

    /// Whether an operation with one format and one size can read this for all of `destination`.
    bool CanFill(const FramePixels& destination) const { return mFormat == destination.mFormat && Covers(destination); }

    VideoFrameRef mFrame;
    void* mBuffer = nullptr;
    uint64_t mDataSize = 0;
    PixelFormat mFormat;
    int mRowBytes = 0;
    int mWidth = 0;
    int mHeight = 0;
};

/// The scope in which an operation enqueues its work on some frames. It applies the rules of FrameOperations.h.
class FrameWork
{
public:
    FrameWork(const DevicePtr& device, std::initializer_list<FramePixels> sources, const FramePixels& destination);
    FrameWork(const FrameWork&) = delete;
    FrameWork& operator=(const FrameWork&) = delete;
    ~FrameWork();

    /// When this is false the operation fails, and enqueues nothing.
    bool MayStart() const { return mQueue != nullptr; }

private:
    CommandQueuePtr mQueue;
    std::vector<VideoFrameRef> mFramesInHostMemory;
};

} // namespace ZV
