/*
 * Makes frames on the host or on a device, and gets their contents back for a test to compare.
 * Host frames are reached as a span over the CPU's memory, while device frames hand their buffer
 * to WriteDeviceMemory and ReadDeviceMemory. A frame that ReadBackAs returns goes on to Collect,
 * which waits for it, maps it and copies its bytes.
 */
#include "FrameFixture.h"

#include <moxmediatypes/PixelFormatSize.h>

#include <random>

namespace ZV::Testing {

ZUZ::InterfaceRef<ICompletionEventVideoFrame> Completion(const VideoFrameRef& frame)
{
    return ZUZ::InterfaceRef<ICompletionEventVideoFrame>(frame);
}

std::span<uint8_t> DataOf(const VideoFrameRef& frame)
{
    const ZUZ::InterfaceRef<IB::IVideoFrameMemoryAccess> memory(frame);
    return {static_cast<uint8_t*>(memory->GetPixelData()), memory->GetPixelDataSize()};
}

void* BufferOf(const VideoFrameRef& frame)
{
    return ZUZ::InterfaceRef<IGPUVideoFrameMemoryAccess>(frame)->GetPixelData();
}

VideoFrameRef HostNoise(PixelFormat format, int width, int height, const IB::HostFrameOptions& options, uint32_t seed)
{
    VideoFrameRef frame = IB::CreateHostVideoFrame(format, width, height, options);
    // The standard fixes what mt19937 yields, so a seed gives the same bytes on every platform.
    // Each byte keeps the low eight bits of one number.
    std::mt19937 random(seed);
    for (uint8_t& byte : DataOf(frame))
        byte = static_cast<uint8_t>(random());
    return frame;
}

Bytes PackedRows(const VideoFrameRef& frame)
{
    const std::span data = DataOf(frame);
    const ZUZ::InterfaceRef<IB::IVideoFrame2DPixelMemoryAccess> rows(frame);
    // Without access by rows there is no row length to tell padding by, so the data is taken
    // whole.
    if (!rows)
        return {data.begin(), data.end()};
    Bytes packed;
    for (int y = 0; y < frame->GetBounds().Height(); ++y) {
        // Rows start GetRowBytes apart, but only what the width needs is kept. With 3 pixels of 4
        // bytes in rows of 16 bytes, bytes 0 to 11, then 16 to 27, and so on are copied.
        const auto row = data.subspan(y * rows->GetRowBytes(),
                                      PixelFormatSize(frame->GetPixelFormat(), frame->GetBounds().Width(), 1));
        packed.insert(packed.end(), row.begin(), row.end());
    }
    return packed;
}

VideoFrameRef ReadBackAs(const VideoFrameRef& frame, PixelFormat format, bool ignoreAlpha)
{
    return ReadBackFrame(frame, format, frame->GetBounds(), frame->GetPixelAspectRatio(), frame->GetFieldType(), kHigh,
                         ignoreAlpha);
}

Bytes Collect(const VideoFrameRef& hostFrame)
{
    if (!hostFrame)
        return {};
    const EventPtr arrival = Completion(hostFrame)->GetCompletionEvent();
    // Waits before taking the exclusive access, so as not to hold the device meanwhile.
    arrival->Wait();

    const DevicePtr device = Completion(hostFrame)->GetDevice();
    const ExclusiveAccess access(*device);
    const ZUZ::InterfaceRef<IHostVideoFrame> mapping(hostFrame);
    mapping->MapHostMemory();
    if (arrival->HasFailed() || (device->GetFramework() == kDeviceFramework_OpenCL && !mapping->IsHostMemoryMapped()))
        return {};
    const std::span data = DataOf(hostFrame);
    // The event is fetched and asked again, because a failure may show only after the mapping. The
    // copy has to be made before the memory is unmapped.
    Bytes bytes = Completion(hostFrame)->GetCompletionEvent()->HasFailed() ? Bytes() : Bytes(data.begin(), data.end());
    mapping->UnmapHostMemory();
    return bytes;
}

void FrameTest::MakeCUDAIntegrated()
{
    if (!IsCUDA())
        return;
    // Set before the restart, for the new start to find it. Make frames only after this call.
    Simulation::Set("CUDA_INTEGRATED", 1);
    Restart();
}

VideoFrameRef FrameTest::NewFrame(PixelFormat format, int width, int height, uint64_t dataSize) const
{
    VideoFrameRef frame;
    // A failure is recorded but does not end the test here, so the caller goes on with what
    // `frame` then holds.
    EXPECT_EQ(CreateGPUVideoFrame(frame, mDevice, format, width, height, {}, kFieldType_Progressive, RN::kOrigin_Unset,
                                  0, dataSize),
              kResult_Success);
    return frame;
}

VideoFrameRef FrameTest::FrameOf(const Bytes& data, PixelFormat format, int width, int height) const
{
    VideoFrameRef frame = NewFrame(format, width, height, data.size());
    WriteDeviceMemory(*mDevice, BufferOf(frame), data.data(), data.size());
    return frame;
}

VideoFrameRef FrameTest::FrameOf(const Picture& picture, FieldType fieldType) const
{
    VideoFrameRef frame = NewFrame(kFloat, picture.mWidth, picture.mHeight);
    // A Pixel is four floats, just as kFloat lays them out, so the pixels are copied without
    // conversion.
    WriteDeviceMemory(*mDevice, BufferOf(frame), picture.mPixels.data(), picture.mPixels.size() * sizeof(Pixel));
    frame->SetFieldType(fieldType);
    return frame;
}

Bytes FrameTest::BytesOf(const VideoFrameRef& frame)
{
    Bytes data(ZUZ::InterfaceRef<IGPUVideoFrameMemoryAccess>(frame)->GetPixelDataSize());
    ReadDeviceMemory(*Completion(frame)->GetDevice(), BufferOf(frame), data.data(), data.size());
    return data;
}

Picture FrameTest::PictureOf(const VideoFrameRef& frame)
{
    Picture picture(frame->GetBounds().Width(), frame->GetBounds().Height());
    // Reads 16 bytes a pixel whatever the frame's format is, so a 4 by 2 frame has to hold 128
    // bytes of floats.
    ReadDeviceMemory(*Completion(frame)->GetDevice(), BufferOf(frame), picture.mPixels.data(),
                     picture.mPixels.size() * sizeof(Pixel));
    return picture;
}

} // namespace ZV::Testing
