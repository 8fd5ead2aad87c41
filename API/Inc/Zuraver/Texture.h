// Letting a kernel read a device buffer through the texture unit. KernelSupport/Texture.h is the kernel's side. The
// caller holds the device's exclusive access.
#pragma once

#include "Zuraver/PixelFormats.h"
#include "Zuraver/Types.h"

namespace ZV {

// The values of CUaddress_mode and CUfilter_mode, whose own enumerators may be passed as well.
inline constexpr int32_t kTextureAddress_Clamp = 1;
inline constexpr int32_t kTextureAddress_Border = 3;
inline constexpr int32_t kTextureFilter_Point = 0;
inline constexpr int32_t kTextureFilter_Linear = 1;

/// One texture of one module on one device, good for as long as the device's context. Load it once, and bind a copy for
/// each launch. Copies share what is bound, and the last one releases it: on any thread, as soon as the kernel has been
/// enqueued, and also after the device has gone.
struct Texture
{
    int32_t mBaseAddressAlignment = 0; ///< In bytes.
    int32_t mRowPixelAlignment = 0;    ///< In pixels.
    void* mTextureReference = nullptr; ///< A CUtexref. Null on OpenCL, and when loading failed.
    /// On CUDA, the texels that lie to the left of the bound picture. The kernel adds it to its x coordinates.
    int32_t mOffset = 0;
    /// The kernel's argument: an OpenCL image, and empty on CUDA.
    boost::shared_ptr<void> mImage;

    // The rest is for BindTexture on CUDA.
    int32_t mRowByteAlignment = 0;
    int32_t mAddressMode = kTextureAddress_Clamp;
    int32_t mFilterMode = kTextureFilter_Point;
    boost::shared_ptr<void> mAlignedCopy;
};

/// Reports no failure: the record then fails to bind. The modes are for CUDA, where each bind sets them anew, so that
/// records of one texture may differ in them. On OpenCL the kernel's sampler decides.
ZV_API Texture LoadTexture(const DevicePtr& device, const char* module, const char* name, int32_t addressMode,
                           int32_t filterMode);

/// Binds the picture that starts `offset` bytes into the buffer; for a planar format, one plane. It is read in place
/// where the hardware allows that, and otherwise from a pooled copy that is made now. A `channelCount` of 0 stands for
/// the format's own; otherwise it is 1, 2 or 4.
///
/// kResult_OutOfMemory also for a CUDA record that did not load. A picture without pixels is a failure. One wider or
/// taller than DeviceInfo::mMaxImageWidth or mMaxImageHeight gives kResult_Unsupported.
ZV_API Result BindTexture(const DevicePtr& device, Texture& texture, const void* buffer, int offset, int rowBytes,
                          int width, int height, moxmediatypes::PixelFormat format, int channelCount);

} // namespace ZV
