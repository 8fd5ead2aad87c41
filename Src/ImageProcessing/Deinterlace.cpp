/*
 * Rebuilds the rows of one field in place, launching over half the height. NVIDIA devices read the
 * image through a point-sampled texture bound to the buffer that is also written. Others run the
 * shared kernel with a fixed block size.
 */
#include "Zuraver/Deinterlace.h"

#include "ImageProcessing/CachedTexture.h"
#include "ImageProcessing/Dispatch.h"

namespace ZV {
namespace {

/// NVIDIA devices get the variant of the module that has the sampler kernel.
constexpr const char* kModule = "Deinterlace";
const CachedKernel kSampler(kModule, "DeinterlaceSamplerKernel");
const CachedKernel kShared(kModule, "DeinterlaceSharedKernel");
const CachedTexture kTexture(kModule, "ioBufTexture", kTextureFilter_Point);

/// The shared kernel's tile is laid out for this.
constexpr dim3 kSharedBlock = {16, 16, 1};

} // namespace

Result Deinterlace(const DevicePtr& device, void* buffer, int rowBytes, PixelFormat format, int width, int height,
                   QX_DeinterlaceField fieldToKeep)
{
    // An odd last row is not counted: 1081 rows give 540. A single row gives 0, which succeeds and
    // leaves the image as it is.
    const int rowsToRebuild = height / 2;
    if (IsEmpty(width, rowsToRebuild))
        return kResult_Success;
    if (const Result refusal = CheckOperands(device, format, width, height, {{buffer, rowBytes}}))
        return refusal;
    const int pitch = PitchInPixels(rowBytes, format);
    const bool upperField = fieldToKeep == QX_DeinterlaceField_Upper;

    // The vendor decides and not the framework, so an NVIDIA device takes the sampler path under
    // OpenCL too.
    if (device->GetInfo().mVendor != kVendor_NVIDIA) {
        // The device's default block is passed over here. For 1920 by 1080 this launches 120 by 34
        // groups, since 540 / 16 is rounded up.
        return LaunchKernel(*device, kShared, Cover(width, rowsToRebuild, kSharedBlock), buffer, pitch, format, width,
                            height, upperField);
    }

    Texture texture;
    if (const Result failure = kTexture.Bind(device, texture, {buffer, rowBytes, width, height, format}))
        return failure;
    return LaunchKernel(*device, kSampler, Cover(*device, width, rowsToRebuild), texture, buffer, pitch, format, width,
                        height, upperField);
}

} // namespace ZV
