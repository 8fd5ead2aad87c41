/*
 * Makes CUDA and OpenCL buffers for a pool and wraps each in a handle that releases it through the
 * matching driver call. The key decides the kind of device memory: linear requests get plain
 * memory, flat images a CUDA array or an OpenCL 2D image, and images with depth get linear memory
 * on CUDA but a 3D image on OpenCL. Host memory ignores the shape and uses only its byte size.
 */
#include "Memory/PoolPolicies.h"

#include "Drivers/CUDA.h"
#include "Drivers/OpenCL.h"
#include "Zuraver/MemoryManager.h"

#include <CL/cl_ext.h>

namespace ZV {
namespace {

DriverHandle<CUcontext> CUDAContextOf(const PoolContext& context)
{
    return boost::static_pointer_cast<CUctx_st>(context.mContext);
}

DriverHandle<void*> CreateCUDAArray(const PoolContext& context, const AllocationKey& key)
{
    const bool isUnsigned16 = key.mFormat.Depth() == moxmediatypes::kChannelBitDepth_16 && !key.mFormat.IsFloat();
    // Depth keeps its zero, which is what makes cuArray3DCreate build a two-dimensional array.
    CUDA_ARRAY3D_DESCRIPTOR descriptor{};
    descriptor.Width = static_cast<size_t>(key.mWidth);
    descriptor.Height = static_cast<size_t>(key.mHeight);
    // Only 16-bit integer formats are stored as integers; the others get float elements.
    descriptor.Format = isUnsigned16 ? CU_AD_FORMAT_UNSIGNED_INT16 : CU_AD_FORMAT_FLOAT;
    // CUDA arrays cannot have three channels, so 444 pixels take four.
    descriptor.NumChannels = key.mFormat.Layout() == moxmediatypes::kPixelLayout_444 ? 4 : 1;
    descriptor.Flags = key.mFlags & kAllocationFlag_Surface ? CUDA_ARRAY3D_SURFACE_LDST : 0;

    CUarray array = nullptr;
    if (CUDA().cuArray3DCreate(&array, &descriptor) != CUDA_SUCCESS)
        return {};
    return OwnInContext(CUDAContextOf(context), array, CUDA().cuArrayDestroy);
}

DriverHandle<void*> CreateOpenCLBuffer(const PoolContext& context, cl_mem_flags flags, size_t bytes)
{
    return Own(CL().clCreateBuffer(static_cast<cl_context>(context.mContext.get()), CL_MEM_READ_WRITE | flags, bytes,
                                   nullptr, nullptr),
               CL().clReleaseMemObject);
}

} // namespace

DriverHandle<void*> CUDADeviceMemoryPoolManager::Create(const PoolContext& context, const AllocationKey& key)
{
    if (!key.IsLinear() && key.mDepth <= 1)
        return CreateCUDAArray(context, key);

    CUdeviceptr address = 0;
    if (CUDA().cuMemAlloc(&address, key.ByteSize()) != CUDA_SUCCESS)
        return {};
    // A CUdeviceptr is an integer, so the address travels through the handle as a pointer and is
    // turned back for cuMemFree.
    return OwnInContext(CUDAContextOf(context), ToPointer(address),
                        [](void* memory) { CUDA().cuMemFree(ToDeviceAddress(memory)); });
}

DriverHandle<void*> CUDAHostMemoryPoolManager::Create(const PoolContext& context, const AllocationKey& key)
{
    void* memory = nullptr;
    if (CUDA().cuMemHostAlloc(&memory, key.ByteSize(), 0) != CUDA_SUCCESS)
        return {};
    return OwnInContext(CUDAContextOf(context), memory, CUDA().cuMemFreeHost);
}

DriverHandle<void*> OpenCLDeviceMemoryPoolManager::Create(const PoolContext& context, const AllocationKey& key)
{
    if (key.IsLinear())
        return CreateOpenCLBuffer(context, context.mSharesWithIntelOpenGL ? CL_MEM_FORCE_HOST_MEMORY_INTEL : 0,
                                  key.mSize);

    const auto native = static_cast<cl_context>(context.mContext.get());
    const cl_image_format format = GetCLImageFormat(key.mFormat);
    const auto width = static_cast<size_t>(key.mWidth);
    const auto height = static_cast<size_t>(key.mHeight);
    // clCreateImage3D accepts only depths above 1, so a depth of 1 has to be made as a 2D image.
    // The pitches are 0 because no host data is passed.
    cl_mem image = key.mDepth > 1
                       ? CL().clCreateImage3D(native, CL_MEM_READ_WRITE, &format, width, height,
                                              static_cast<size_t>(key.mDepth), 0, 0, nullptr, nullptr)
                       : CL().clCreateImage2D(native, CL_MEM_READ_WRITE, &format, width, height, 0, nullptr, nullptr);
    return Own(image, CL().clReleaseMemObject);
}

DriverHandle<void*> OpenCLHostMemoryPoolManager::Create(const PoolContext& context, const AllocationKey& key)
{
    return CreateOpenCLBuffer(context, CL_MEM_ALLOC_HOST_PTR, key.ByteSize());
}

} // namespace ZV
