#pragma once

#include "Fixtures.h"
#include "Picture.h"

#include <IB/HostVideoFrame.h>
#include <moxmediatypes/PixelFormats.h>

#include <span>

namespace ZV::Testing {

using namespace moxmediatypes;
using Bytes = std::vector<uint8_t>;

inline constexpr auto k8Bit = kPixelFormat_BGRA_4444_8u;
inline constexpr auto kHigh = kRenderQuality_High;

ZUZ::InterfaceRef<ICompletionEventVideoFrame> Completion(const VideoFrameRef& frame);

/// The data of a frame that the CPU can reach as it is.
std::span<uint8_t> DataOf(const VideoFrameRef& frame);

/// What the buffer operations take for a frame on a device.
void* BufferOf(const VideoFrameRef& frame);

/// A frame of the host's own, full of noise that is the same for the same seed.
VideoFrameRef HostNoise(PixelFormat format, int width, int height, const IB::HostFrameOptions& options = {},
                        uint32_t seed = 1);

/// The rows of a frame of the host's own, without their padding.
Bytes PackedRows(const VideoFrameRef& frame);

/// ReadBackFrame for a change of format alone.
VideoFrameRef ReadBackAs(const VideoFrameRef& frame, PixelFormat format, bool ignoreAlpha = false);

/// What a host does with a frame that was read back. Empty when the frame is, or does not arrive.
Bytes Collect(const VideoFrameRef& hostFrame);

class FrameTest : public DeviceTest
{
protected:
    /// Restarts as an integrated device, where the profile's CUDA device can be made one.
    void MakeCUDAIntegrated();

    bool IsIntegrated() const { return mDevice->GetInfo().mUnifiedMemory; }

    // These reach a frame's memory through the driver, and so share no fault with the operations.

    VideoFrameRef NewFrame(PixelFormat format, int width, int height, uint64_t dataSize = 0) const;
    VideoFrameRef FrameOf(const Bytes& data, PixelFormat format, int width, int height) const;
    VideoFrameRef FrameOf(const Picture& picture, FieldType fieldType = kFieldType_Progressive) const;
    static Bytes BytesOf(const VideoFrameRef& frame);
    /// Of a frame of floats.
    static Picture PictureOf(const VideoFrameRef& frame);
};

} // namespace ZV::Testing
