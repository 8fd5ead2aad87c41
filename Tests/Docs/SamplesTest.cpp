/*
 * Runs sample functions from the documentation together: one single-pixel frame is screened over
 * another on the device that WithBestDevice hands to the callback, and the bytes read back are
 * compared.
 */
#include "Fixtures.h"

#include <IB/HostVideoFrame.h>
#include <moxmediatypes/PixelFormats.h>

#include <cstring>

// From the README and from Docs/Hosts.md.
ZV::VideoFrameRef Screen(const ZV::DevicePtr& device, const ZV::VideoFrameRef& upper, const ZV::VideoFrameRef& lower);
bool WithBestDevice(const std::function<void(const ZV::DevicePtr&)>& work);
const void* AwaitPixels(const ZV::VideoFrameRef& frame);

namespace ZV::Testing {
namespace {

using Samples = LibraryTest;
using Bytes = std::array<uint8_t, 4>;

VideoFrameRef OnePixel(Bytes pixel)
{
    VideoFrameRef frame = IB::CreateHostVideoFrame(moxmediatypes::kPixelFormat_BGRA_4444_8u, 1, 1);
    std::memcpy(ZUZ::InterfaceRef<IB::IVideoFrameMemoryAccess>(frame)->GetPixelData(), pixel.data(), pixel.size());
    return frame;
}

TEST_F(Samples, TogetherScreenOnePictureOverAnother)
{
    // Starts as zeros, so a callback that is not run, or that its own ASSERT leaves early, fails
    // the final comparison too.
    Bytes result{};
    EXPECT_TRUE(WithBestDevice([&](const DevicePtr& device) {
        const VideoFrameRef frame = Screen(device, OnePixel({0, 102, 255, 255}), OnePixel({51, 102, 51, 255}));
        const void* pixels = AwaitPixels(frame);
        ASSERT_NE(pixels, nullptr);
        std::memcpy(result.data(), pixels, result.size());
    }));
    // Screening gives 1 - (1 - a)(1 - b): for 102 and 102 that is 1 - 0.6 * 0.6 = 0.64, or 163 of
    // 255.
    EXPECT_EQ(result, (Bytes{51, 163, 255, 255}));
}

} // namespace
} // namespace ZV::Testing
