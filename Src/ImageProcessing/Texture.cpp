/*
 * Loads texture records and binds pictures in device memory to them, choosing the CUDA or OpenCL
 * functions by the device's framework. BindTexture and CachedTexture::Bind both end in BindSource,
 * which checks the picture before a driver sees it. A texture is loaded first, then bound;
 * CachedTexture does both, starting from a record it keeps per device.
 */
#include "Zuraver/Texture.h"

#include "ImageProcessing/CachedTexture.h"
#include "ImageProcessing/Operands.h"

#include <utility>

namespace ZV {
namespace {

Result BindSource(const DevicePtr& device, Texture& texture, const TextureSource& source, TextureOrigin origin)
{
    const int channels = source.mChannelCount;
    // Three channels are refused, while 0 is passed on to the framework's bind as it is.
    const bool isTexelShape = channels == 0 || channels == 1 || channels == 2 || channels == 4;
    if (!IsUsable(device) || !source.mBuffer || source.mOffset < 0 || IsEmpty(source.mWidth, source.mHeight) ||
        !isTexelShape)
        return kResult_Failure;
    // The pool would take the driver's refusal for a lack of memory, and purge itself in vain.
    if (!FitsTexture(*device, source.mWidth, source.mHeight))
        return kResult_Unsupported;
    // Only the CUDA bind is told which origin the caller accepts.
    return device->GetFramework() == kDeviceFramework_CUDA ? BindCUDATexture(*device, texture, source, origin)
                                                           : BindOpenCLTexture(device, texture, source);
}

} // namespace

bool FitsTexture(const Device& device, int64_t width, int64_t height)
{
    const DeviceInfo& info = device.GetInfo();
    // These compare by value even if the two types differ in sign, where a plain comparison could
    // turn a negative size into a huge one.
    return std::cmp_less_equal(width, info.mMaxImageWidth) && std::cmp_less_equal(height, info.mMaxImageHeight);
}

Texture LoadTexture(const DevicePtr& device, const char* module, const char* name, int32_t addressMode,
                    int32_t filterMode)
{
    Texture texture;
    texture.mAddressMode = addressMode;
    texture.mFilterMode = filterMode;
    // No error is reported here: the caller gets a record with just the two modes set, and
    // BindSource refuses an unusable device later.
    if (!IsUsable(device))
        return texture;
    if (device->GetFramework() == kDeviceFramework_CUDA)
        LoadCUDATexture(*device, module, name, texture);
    else
        LoadOpenCLTexture(*device, texture);
    return texture;
}

Result BindTexture(const DevicePtr& device, Texture& texture, const void* buffer, int offset, int rowBytes, int width,
                   int height, PixelFormat format, int channelCount)
{
    // The caller's kernel must add Texture::mOffset, since this origin allows it to be other than
    // 0.
    return BindSource(device, texture, {buffer, rowBytes, width, height, format, offset, channelCount},
                      TextureOrigin::kMayBeOffset);
}

Result CachedTexture::Bind(const DevicePtr& device, Texture& texture, const TextureSource& source,
                           TextureOrigin origin) const
{
    const auto record = mRecords.Get(*device, [&] {
        return boost::make_shared<Texture>(LoadTexture(device, mModule, mName, mAddressMode, mFilterMode));
    });
    if (!record)
        return kResult_Failure;
    // Binding works on the caller's copy, so the kept record stays as it was loaded and can serve
    // the next bind.
    texture = *record;
    return BindSource(device, texture, source, origin);
}

} // namespace ZV
