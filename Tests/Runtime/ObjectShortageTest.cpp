// Work done while the platform's allocator has nothing to give. This program replaces that allocator, as only the
// dynamic linker of Linux lets it.

#include "ImageProcessing/LowPass.h"

#include "DeviceBuffer.h"
#include "Fixtures.h"
#include "Picture.h"

#include <IB/HostVideoFrame.h>
#include <ZUZ/Allocator.h>
#include <ZUZ/Exception.h>

#include <cstdlib>

namespace ZV::Testing {
namespace {

thread_local bool tIsAllocatorEmpty = false;

/// For a scope, the allocator gives this thread nothing.
struct EmptyAllocator
{
    EmptyAllocator() { tIsAllocatorEmpty = true; }
    EmptyAllocator(const EmptyAllocator&) = delete;
    EmptyAllocator& operator=(const EmptyAllocator&) = delete;
    ~EmptyAllocator() { tIsAllocatorEmpty = false; }
};

constexpr auto kFloat = kPixelFormat_GPU_BGRA_4444_32f;

class ObjectShortage : public DeviceTest
{};

TEST_F(ObjectShortage, AFrameThrowsAndGivesItsPixelMemoryBack)
{
    VideoFrameRef model;
    ASSERT_EQ(CreateGPUVideoFrame(model, mDevice, kFloat, 4, 2), kResult_Success);
    const VideoFrameRef hostsOwn = IB::CreateHostVideoFrame(kFloat, 4, 2);
    const auto create = [&](decltype(CreateGPUVideoFrame) make, VideoFrameRef source = {}) {
        return [&, make, source](VideoFrameRef& frame) {
            make(frame, mDevice, kFloat, 4, 2, {}, {}, {}, 0, 0, {}, source);
        };
    };
    const std::pair<const char*, std::function<void(VideoFrameRef&)>> cases[] = {
        {"in device memory", create(CreateGPUVideoFrame)},
        {"in host memory", create(CreateHostMemoryVideoFrame)},
        {"compatible", [&](VideoFrameRef& frame) { frame = model->CreateCompatibleFrame(); }},
        {"over the host's own frame", create(CreateGPUVideoFrame, hostsOwn)},
    };
    const size_t handedOut = PurgePools(*mDevice);
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        VideoFrameRef frame = model;
        {
            const EmptyAllocator empty;
            EXPECT_THROW(make(frame), ZUZ::NullInterfaceException);
        }
        EXPECT_EQ(frame, model);
        ServiceEventPoll(mDevice);
        EXPECT_EQ(PurgePools(*mDevice), handedOut) << "pool memory was kept";
        make(frame);
        EXPECT_TRUE(frame && frame != model) << "the next creation fails";
    }
}

TEST_F(ObjectShortage, AnOperationGivesItsStagingMemoryBack)
{
    const DeviceBuffer source(mDevice, 4 * sizeof(Pixel));
    const DeviceBuffer destination(mDevice, 4 * sizeof(Pixel));
    // Its filter's taps go to the device by way of pinned memory, with an event that is an object.
    try {
        const EmptyAllocator empty;
        LowPassFilter(mDevice, source.Get(), destination.Get(), 4 * sizeof(Pixel), kFloat, 4, 1, 0.5f, 0.5f);
    } catch (const std::bad_alloc&) {
        // A shortage may show this way, and leaves nothing behind.
    }
    Finish();
    EXPECT_EQ(PurgePools(*mDevice), 0u) << "pool memory was kept";
}

} // namespace
} // namespace ZV::Testing

// Interposes on the platform's own, which takes its memory from the same heap.
void* ZUZ::Allocator::Allocate(size_t size) noexcept
{
    return ZV::Testing::tIsAllocatorEmpty ? nullptr : std::malloc(size);
}

void ZUZ::Allocator::Dispose(void* memory, size_t /*size*/) noexcept
{
    std::free(memory);
}
