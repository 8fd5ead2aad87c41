/*
 * Implements the functions through which a host drives the library: start, stop, and three jobs
 * that each report their outcome as a bool. StartRenderer has to come before the jobs that fetch
 * device 0. Those jobs hold exclusive access to the device while they work, and share the helper
 * that makes a white frame.
 */
#include "Renderer.h"

#include <IB/HostVideoFrame.h>
#include <Zuraver/Zuraver.h>
#include <moxmediatypes/PixelFormats.h>

#include <algorithm>

namespace {

using namespace ZV;
using ZUZ::InterfaceRef;

constexpr int kSize = 64;

// Returns a null reference if the clear fails. The callers already hold exclusive access to the
// device.
VideoFrameRef MakeWhiteFrame(const DevicePtr& device)
{
    VideoFrameRef frame;
    CreateGPUVideoFrame(frame, device, kPixelFormat_GPU_BGRA_4444_32f, kSize, kSize);
    return Failed(InterfaceRef<RN::IVideoFrameClearable>(frame)->ClearToOpaqueWhite()) ? VideoFrameRef() : frame;
}

} // namespace

void StartRenderer(bool hostMode)
{
    Initialize(true, true, false, hostMode, nullptr, nullptr);
}

void StopRenderer()
{
    Terminate();
}

bool Render()
{
    const DevicePtr device = GetDevice(0);
    const ExclusiveAccess access(*device);
    const VideoFrameRef frame =
        ReadBackFrame(MakeWhiteFrame(device), moxmediatypes::kPixelFormat_BGRA_4444_8u, CRect{0, 0, kSize, kSize}, {},
                      moxmediatypes::kFieldType_Progressive, moxmediatypes::kRenderQuality_High, false);
    // The pixels may be read only after the read-back has completed, so the wait comes before the
    // mapping.
    InterfaceRef<ICompletionEventVideoFrame>(frame)->GetCompletionEvent()->Wait();
    InterfaceRef<IHostVideoFrame>(frame)->MapHostMemory();
    const auto* bytes = static_cast<uint8_t*>(InterfaceRef<IB::IVideoFrameMemoryAccess>(frame)->GetPixelData());
    // Checks 4 * 64 * 64 = 16384 bytes, alpha included, as rows without padding.
    return std::all_of(bytes, bytes + 4 * kSize * kSize, [](uint8_t byte) { return byte == 255; });
}

bool CatchException()
{
    try {
        static_cast<void>(
            UnpremultiplyFrame(IB::CreateHostVideoFrame(moxmediatypes::kPixelFormat_BGRA_4444_8u, 1, 1), 0));
    } catch (const ZUZ::Exception& exception) {
        return dynamic_cast<const ZUZ::NullInterfaceException*>(&exception) != nullptr;
    }
    return false;
}

bool LeaveWorkInFlight()
{
    constexpr int kLaunches = 100;
    const DevicePtr device = GetDevice(0);
    const ExclusiveAccess access(*device);
    const VideoFrameRef frame = MakeWhiteFrame(device);
    for (int i = 0; i < kLaunches; ++i) {
        if (Failed(UnpremultiplyFrame(frame, 0)))
            return false;
    }
    // The callback does nothing, but its capture holds a reference to the frame for as long as the
    // callback exists.
    AddEventPoll(device, device->GetCommandQueue()->EnqueueMarker(), [frame] {});
    device->GetCommandQueue()->Flush();
    return true;
}
