#pragma once

#include <IB/IVideoFrameMemoryAccess.h>
#include <RN/IVideoFrame.h>
#include <moxcore/RecycledMemory.h>

#include <boost/shared_ptr.hpp>

namespace IB {

struct HostFrameOptions
{
    moxmediatypes::PixelAspectRatio mPixelAspectRatio{};
    moxmediatypes::FieldType mFieldType = moxmediatypes::kFieldType_Progressive;
    CPoint mOrigin = RN::kOrigin_Unset;

    /// For padded rows; 0 packs them tightly. Only the host's own formats of one plane can be padded.
    uint32_t mRowBytes = 0;

    /// The bytes of raw or compressed data; 0 means the size of the picture or, if it has none, the whole of mMemory.
    uint64_t mDataSize = 0;

    /// A block that already holds the data from its first byte on, to be kept alive and used in place.
    boost::shared_ptr<moxcore::utility::RecycledMemory> mMemory{};
};

/// A frame in ordinary memory, which needs no device. It offers RN::IVideoFrameClearable, IVideoFrameMemoryAccess and,
/// where the format allows, IVideoFrame2DPixelMemoryAccess. New memory is not initialised; a picture gets whole pages
/// to itself, so that a device which shares the host's memory can use it without a copy.
///
/// Empty for a width or height outside 1 to INT32_MAX, for data of no size, for rows, data or a block too small for
/// the picture, and when there is no memory.
[[nodiscard]] ZV_PLATFORM_API RN::VideoFrameRef CreateHostVideoFrame(moxmediatypes::PixelFormat format, uint32_t width,
                                                                     uint32_t height,
                                                                     const HostFrameOptions& options = {});

/// A block that begins with the frame's pixel data: the very block behind a raw or compressed frame of
/// CreateHostVideoFrame, and a copy for a frame that has none. Empty when the frame is, or offers no
/// IVideoFrameMemoryAccess. Throws std::bad_alloc.
ZV_PLATFORM_API boost::shared_ptr<const moxcore::utility::RecycledMemory>
GetUnderlyingRecycledMemoryPixelDataFromVideoFrame(const RN::VideoFrameRef& frame);

} // namespace IB
