/*
 * Clears a small GPU frame to white on device 0, looks up one encoder, and exits with 0 if the
 * clear succeeded and the encoder's presence matches HAS_INTEL_ENCODER.
 */
#include <Zuraver/Zuraver.h>

int main()
{
    ZV::Initialize(true, true, false, false, nullptr, nullptr);
    ZV::Result result = ZV::kResult_Failure;
    // Frame, access and device go out of scope with this block, before Terminate. Without a device
    // the result stays a failure.
    if (const ZV::DevicePtr device = ZV::GetDevice(0)) {
        const ZV::ExclusiveAccess access(*device);
        ZV::VideoFrameRef frame;
        ZV::CreateGPUVideoFrame(frame, device, ZV::kPixelFormat_GPU_BGRA_4444_32f, 16, 16);
        result = ZUZ::InterfaceRef<RN::IVideoFrameClearable>(frame)->ClearToOpaqueWhite();
    }
    // This one needs its module to have been installed too.
    const bool hasEncoder =
        ZV::EncoderManager::GetEncoder(ZV::kHwEncoderType_Msdk, ZV::kHwAccCodecType_H264) != nullptr;
    ZV::Terminate();
    return ZV::Failed(result) || hasEncoder != HAS_INTEL_ENCODER ? 1 : 0;
}
