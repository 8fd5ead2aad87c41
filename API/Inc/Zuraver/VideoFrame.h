// Frames whose pixels lie in a device's memory or in its pinned host memory.
//
// Every such frame answers RN::IVideoFrame, IVideoFrameHeader and ICompletionEventVideoFrame, also
// RN::IVideoFrameClearable unless it is read-only, and IB::IVideoFrame2DPixelMemoryAccess when its picture is one plane
// of rows. A device frame adds IGPUVideoFrame and IGPUVideoFrameMemoryAccess, a host frame IHostVideoFrame and
// IB::IVideoFrameMemoryAccess. On a device with unified memory every frame answers all four.
//
// Those who share a frame take turns to change it. Whoever clears one, or calls CreateCompatibleFrame, holds the
// device's exclusive access. A frame in device memory can be cleared only in the formats that Fills.h takes. The last
// reference may go on any thread, also after Terminate.
#pragma once

#include "Zuraver/Types.h"

#include <IB/IVideoFrameMemoryAccess.h>
#include <RN/IVideoFrame.h>
#include <RN/IVideoFrameClearable.h>
#include <moxcore/RecycledMemory.h>

namespace ZV {

using RN::VideoFrameRef;
using RecycledMemoryPtr = boost::shared_ptr<const moxcore::utility::RecycledMemory>;

class IGPUVideoFrame : public ZUZ::ZUZUnknown
{
public:
    static constexpr auto kInterfaceID = moxcore::utility::Guid::Parse("cf026861-a969-4b32-9a5a-349196dba591");

    /// Names the frame's content for the frame cache. All zero at first. Both are safe from any thread.
    virtual moxcore::utility::Guid GetGuid() const = 0;
    virtual void SetGuid(moxcore::utility::Guid guid) = 0;
};

/// The pixel data is a buffer as the buffer operations take it, except while an OpenCL frame is mapped.
class IGPUVideoFrameMemoryAccess : public IB::IVideoFrameMemoryAccess
{
public:
    static constexpr auto kInterfaceID = moxcore::utility::Guid::Parse("689ac22c-6831-4c8d-b1fd-0d654dc965bb");
};

class IVideoFrameHeader : public ZUZ::ZUZUnknown
{
public:
    static constexpr auto kInterfaceID = moxcore::utility::Guid::Parse("8958f3cd-7a93-4223-85f4-ee2f2efd4c77");

    /// The block given at creation, which for a raw frame holds its header. May be empty.
    virtual RecycledMemoryPtr GetRecycledMemory() const = 0;
};

class ICompletionEventVideoFrame : public ZUZ::ZUZUnknown
{
public:
    static constexpr auto kInterfaceID = moxcore::utility::Guid::Parse("13e1ff4a-84ba-4b45-9cb7-4f658044ed8a");

    virtual DevicePtr GetDevice() const = 0;

    /// The event after which the device no longer uses the frame's memory, which is not reused before. May be empty.
    /// Both are safe from any thread.
    virtual void SetCompletionEvent(const EventPtr& event) = 0;
    virtual EventPtr GetCompletionEvent() const = 0;

    /// Empty when the frame owns its memory.
    virtual VideoFrameRef GetMemorySourceFrame() const = 0;
};

/// The CPU reaches an OpenCL frame's pixels only while it is mapped: GetPixelData then gives their address, and
/// otherwise a cl_mem. The device must not use a mapped frame. CUDA frames need no mapping, and never count as mapped.
class IHostVideoFrame : public ZUZ::ZUZUnknown
{
public:
    static constexpr auto kInterfaceID = moxcore::utility::Guid::Parse("e19f8626-36ac-4b2b-be67-0451f671a0ef");

    /// Neither blocks: the next GetPixelData waits. Each sets the completion event. The caller holds the device's
    /// exclusive access. One that fails leaves the frame as it was, which IsHostMemoryMapped shows. A mapping can
    /// also fail after it has been enqueued, which its completion event tells once GetPixelData has returned.
    virtual void MapHostMemory() = 0;
    virtual void UnmapHostMemory() = 0;
    virtual bool IsHostMemoryMapped() const = 0;
};

/// Makes a frame in device memory, with undefined pixels. The caller holds the device's exclusive access.
///
/// `dataSize` is the bytes of pixel data, or 0 for the size of the picture. With a `memorySource` the frame uses that
/// frame's host memory, from `memoryOffset` on when it is a frame of the host's own, and keeps it alive for as long as
/// the device may read it. A source that is the library's belongs to the same device. `recycledMemory` is merely kept.
///
/// Every failure gives kResult_OutOfMemory and leaves `frame` as it was. A memory source without
/// IB::IVideoFrameMemoryAccess throws ZUZ::NullInterfaceException, and so does a lack of memory for the frame object
/// itself, after the frame's pixel memory has gone back.
ZV_API Result CreateGPUVideoFrame(VideoFrameRef& frame, const DevicePtr& device, moxmediatypes::PixelFormat format,
                                  unsigned width, unsigned height, moxmediatypes::PixelAspectRatio aspect = {},
                                  moxmediatypes::FieldType fieldType = moxmediatypes::kFieldType_Progressive,
                                  ZUZ::ParamPoint<CPoint> origin = RN::kOrigin_Unset, uint64_t memoryOffset = 0,
                                  uint64_t dataSize = 0, const RecycledMemoryPtr& recycledMemory = {},
                                  const VideoFrameRef& memorySource = {});

/// As CreateGPUVideoFrame, in the device's pinned host memory.
ZV_API Result CreateHostMemoryVideoFrame(VideoFrameRef& frame, const DevicePtr& device,
                                         moxmediatypes::PixelFormat format, unsigned width, unsigned height,
                                         moxmediatypes::PixelAspectRatio aspect = {},
                                         moxmediatypes::FieldType fieldType = moxmediatypes::kFieldType_Progressive,
                                         ZUZ::ParamPoint<CPoint> origin = RN::kOrigin_Unset, uint64_t memoryOffset = 0,
                                         uint64_t dataSize = 0, const RecycledMemoryPtr& recycledMemory = {},
                                         const VideoFrameRef& memorySource = {});

} // namespace ZV
