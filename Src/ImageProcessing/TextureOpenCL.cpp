/*
 * Turns an OpenCL buffer into a 2D image, sharing the buffer's memory where the device allows it
 * and copying the pixels otherwise. LoadOpenCLTexture has to run first, since CanWrap tests the
 * source against the alignments it stores. BindOpenCLTexture tries Wrap, and when that is ruled
 * out or fails it goes on to CopyToPooledImage, handing over the result to report if the pool has
 * no image either. Both leave the image in mImage with a deleter to match: one releases it, the
 * other gives it back to the pool.
 */
#include "Drivers/OpenCL.h"
#include "ImageProcessing/TextureBinding.h"
#include "Support/Diagnostics.h"
#include "Support/Settings.h"
#include "Zuraver/Device.h"
#include "Zuraver/Memory.h"
#include "Zuraver/MemoryManager.h"

#include <CL/cl_ext.h>
#include <moxcore/SystemInfo.h>

#include <climits>

namespace ZV {
namespace {

constexpr int kFallbackTraceLevel = 6;
constexpr int kDiagnosticsTraceLevel = 7;

cl_uint QueryDevice(const Device& device, cl_device_info name, cl_uint whenUnknown)
{
    cl_uint value = whenUnknown;
    GetOpenCLDeviceInfo(static_cast<cl_device_id>(device.GetDeviceHandle()), name, value);
    return value;
}

/// Zero when the query fails.
template <typename T>
T QueryBuffer(const void* buffer, cl_mem_info name)
{
    T value{};
    CL().clGetMemObjectInfo(ToMemObject(buffer), name, sizeof(value), &value, nullptr);
    return value;
}

// With an alignment of 0 only 0 passes, which avoids a division by zero and makes CanWrap refuse
// nonempty rows on a device that reports a pitch alignment of 0.
bool IsMultiple(uint64_t value, uint64_t alignment)
{
    return alignment == 0 ? value == 0 : value % alignment == 0;
}

bool AllowsImagesOverBuffers(const DeviceInfo& info)
{
    // The vendor decides before the extensions do: an AMD device is refused even when it lists one
    // of them, and so is an Intel device before Windows 8.
    if (info.mVendor == kVendor_AMD || (info.mVendor == kVendor_Intel && !moxcore::utility::IsRunningWindows8OrAbove()))
        return false;
    return info.HasExtension("cl_khr_image2d_from_buffer") || info.HasExtension("cl_amd_image2d_from_buffer_read_only");
}

int TexelBytes(const TextureSource& source)
{
    const PixelFormat format = source.mFormat;
    if (format.IsPlanar420())
        return 1;
    if (format == kPixelFormat_GPU_UV_32f)
        return 2 * sizeof(float);
    if (IsNV12Format(format))
        return 2;
    // 4 channels of 16 bits make 16 * 4 / 8 = 8 bytes. The channel count has no say in the formats
    // handled above.
    return source.mChannelCount != 0 ? format.BitsPerChannel() * source.mChannelCount / CHAR_BIT
                                     : format.BytesPerPixel();
}

uint64_t RowAlignment(const Texture& texture, const TextureSource& source)
{
    // The device states this alignment in pixels, while mRowBytes is in bytes: 64 pixels of 8
    // bytes ask for multiples of 512.
    return static_cast<uint64_t>(texture.mRowPixelAlignment) * TexelBytes(source);
}

/// An image over a buffer takes in the padding of its last row too.
size_t WrappedBytes(const TextureSource& source)
{
    return static_cast<size_t>(source.mHeight) * source.mRowBytes;
}

bool CanWrap(const Texture& texture, const TextureSource& source)
{
    // If the size query fails it yields 0, so the last test refuses any image that has bytes.
    return !GetDebugBool("ZV.disable_cl_khr_image2d_from_buffer", false) &&
           IsMultiple(source.mOffset, texture.mBaseAddressAlignment) &&
           IsMultiple(source.mRowBytes, RowAlignment(texture, source)) &&
           source.mOffset + WrappedBytes(source) <= QueryBuffer<size_t>(source.mBuffer, CL_MEM_SIZE);
}

void TraceHostMemory(const Device& device, const TextureSource& source, const char* verdict, cl_mem_flags flags)
{
    const void* host = QueryBuffer<void*>(source.mBuffer, CL_MEM_HOST_PTR);
    ZV_TRACE("Zuraver", kDiagnosticsTraceLevel,
             verdict << " image-from-buffer on buffer created with "
                     << (flags & CL_MEM_USE_HOST_PTR ? "CL_MEM_USE_HOST_PTR" : "CL_MEM_ALLOC_HOST_PTR")
                     << " from offset " << source.mOffset << " at " << host);

    const uintptr_t start = reinterpret_cast<uintptr_t>(host) + source.mOffset;
    // Only reports: the verdict was reached before this, and a misaligned host pointer does not
    // change it.
    const auto check = [&](uint64_t value, cl_device_info query, const char* name) {
        const cl_uint alignment = QueryDevice(device, query, 0);
        if (!IsMultiple(value, alignment)) {
            ZV_TRACE("Zuraver", kDiagnosticsTraceLevel,
                     "Host pointer " << reinterpret_cast<const void*>(start) << " not aligned to " << name << " of "
                                     << alignment);
        }
    };
    check(start, CL_DEVICE_IMAGE_BASE_ADDRESS_ALIGNMENT_KHR, "CL_DEVICE_IMAGE_BASE_ADDRESS_ALIGNMENT");
    check(source.mRowBytes, CL_DEVICE_IMAGE_PITCH_ALIGNMENT_KHR, "CL_DEVICE_IMAGE_PITCH_ALIGNMENT");
}

void TraceDecision(const Device& device, const Texture& texture, const TextureSource& source, bool attempts)
{
    const char* verdict = attempts ? "Attempting" : "NOT attempting";
    const auto flags = QueryBuffer<cl_mem_flags>(source.mBuffer, CL_MEM_FLAGS);
    if (flags & (CL_MEM_USE_HOST_PTR | CL_MEM_ALLOC_HOST_PTR)) {
        TraceHostMemory(device, source, verdict, flags);
    } else {
        ZV_TRACE("Zuraver", kDiagnosticsTraceLevel,
                 verdict << " image-from-buffer on device-only buffer " << source.mWidth << "x" << source.mHeight
                         << ", " << TexelBytes(source) << " Bpp");
    }
    // The row pitch is only one of CanWrap's tests. A refusal that prints Aligned=true comes from
    // the setting, the offset or the buffer's size.
    if (!attempts) {
        const uint64_t alignment = RowAlignment(texture, source);
        ZV_TRACE("Zuraver", kDiagnosticsTraceLevel,
                 "inRowBytes: " << source.mRowBytes << ", ioTexture.mRowPixelAlignment * bytesPerPixel: " << alignment
                                << ", Aligned=" << std::boolalpha << IsMultiple(source.mRowBytes, alignment));
    }
}

Result Wrap(const Device& device, Texture& texture, const TextureSource& source)
{
    DriverHandle<cl_mem> region; // The image takes a reference of its own.
    // An image description has no field for an offset, so a sub-buffer has to supply it. Its
    // origin must meet the device's base address alignment, which CanWrap has checked.
    if (source.mOffset != 0) {
        const cl_buffer_region extent{static_cast<size_t>(source.mOffset), WrappedBytes(source)};
        cl_int error = CL_SUCCESS;
        region = Own(CL().clCreateSubBuffer(ToMemObject(source.mBuffer), CL_MEM_READ_WRITE,
                                            CL_BUFFER_CREATE_TYPE_REGION, &extent, &error),
                     CL().clReleaseMemObject);
        if (error != CL_SUCCESS)
            return ToResult(error);
    }

    const cl_image_format format = GetCLImageFormat(source.mFormat);
    // Zeroed because OpenCL wants the mip level and sample counts, which are not set below, to be
    // 0.
    cl_image_desc descriptor{};
    descriptor.image_type = CL_MEM_OBJECT_IMAGE2D;
    descriptor.image_width = static_cast<size_t>(source.mWidth);
    descriptor.image_height = static_cast<size_t>(source.mHeight);
    descriptor.image_row_pitch = static_cast<size_t>(source.mRowBytes);
    descriptor.buffer = region ? region.get() : ToMemObject(source.mBuffer);
    // With descriptor.buffer set, the image shares that memory, so no host pointer is passed.
    // Failure shows as a null handle.
    texture.mImage = Own(CL().clCreateImage(static_cast<cl_context>(device.GetContextHandle()), CL_MEM_READ_WRITE,
                                            &format, &descriptor, nullptr, nullptr),
                         CL().clReleaseMemObject);
    return texture.mImage ? kResult_Success : kResult_Failure;
}

Result CopyToPooledImage(const DevicePtr& device, Texture& texture, const TextureSource& source, Result withoutImage)
{
    const MemoryManagerPtr pool = device->GetDeviceMemoryManager();
    // The deleter holds its own copy of the pool pointer, since the image goes back only when
    // mImage lets go of it, perhaps long after this call.
    texture.mImage = Own(pool->Allocate(source.mWidth, source.mHeight, source.mFormat, nullptr, 0),
                         [pool](void* image) { pool->Free(image, nullptr); });
    if (!texture.mImage)
        return withoutImage;
    return CopyBufferToImage(device, source.mBuffer, source.mOffset, source.mRowBytes, source.mFormat,
                             texture.mImage.get(), source.mWidth, source.mHeight, false, false);
}

} // namespace

void LoadOpenCLTexture(const Device& device, Texture& texture)
{
    constexpr cl_uint kSafeRowPixelAlignment = 256;
    const cl_uint rowPixels = QueryDevice(device, CL_DEVICE_IMAGE_PITCH_ALIGNMENT_KHR, kSafeRowPixelAlignment);
    // This query answers in bits: 1024 become 128 bytes. The fallback of CHAR_BIT becomes 1 byte,
    // which every offset meets.
    const cl_uint baseBits = QueryDevice(device, CL_DEVICE_MEM_BASE_ADDR_ALIGN, CHAR_BIT);
    texture.mRowPixelAlignment = static_cast<int32_t>(rowPixels);
    texture.mBaseAddressAlignment = std::max(static_cast<int32_t>(baseBits / CHAR_BIT), 1);
}

Result BindOpenCLTexture(const DevicePtr& device, Texture& texture, const TextureSource& source)
{
    if (!source.RowsHold(TexelBytes(source)))
        return kResult_Failure;
    texture.mImage.reset();
    const DeviceInfo& info = device->GetInfo();
    // Counts as a failure until Wrap succeeds, so a bind that never tried to wrap goes on to the
    // copy, and reports this if the pool has no image.
    Result result = kResult_OutOfMemory;
    if (AllowsImagesOverBuffers(info)) {
        const bool attempts = CanWrap(texture, source);
        if (GetDebugBool("INTEL.ZV.USE_HOST_PTR_Diagnostics", false))
            TraceDecision(*device, texture, source, attempts);
        if (attempts)
            result = Wrap(*device, texture, source);
        if (!Failed(result))
            return result;
        ZV_TRACE("Zuraver", kFallbackTraceLevel,
                 "Image-from-buffer attempt FAILED for " << TexelBytes(source) << " Bpp buffer " << source.mBuffer
                                                         << " !");
    }
    return CopyToPooledImage(device, texture, source, result);
}

} // namespace ZV
