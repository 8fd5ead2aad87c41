#include "Drivers/OpenCL.h"
#include "ImageProcessing/Red/RedAllocations.h"
#include "ImageProcessing/Red/RedApi.h"

namespace ZV {
namespace {

constexpr RedFamily kFamily = RedFamily::kDevice;

/// Records what `allocate` takes from the device of the context. Only a shortage is answered as one: a kit may try to
/// overcome that by freeing memory, which cannot help a context of no device of the library.
template <typename Allocate>
cl_mem Create(cl_context context, cl_int* error, Allocate allocate)
{
    void* memory = nullptr;
    const cl_int result = RunRedHook(CL_MEM_OBJECT_ALLOCATION_FAILURE, [&] {
        const DevicePtr device = FindRedDevice(
            kDeviceFramework_OpenCL, [&](const Device& candidate) { return candidate.GetContextHandle() == context; });
        if (!device)
            return CL_INVALID_CONTEXT;
        memory = RedAllocations::Store(*device, kFamily, allocate(*device));
        return memory ? CL_SUCCESS : CL_MEM_OBJECT_ALLOCATION_FAILURE;
    });
    if (error)
        *error = result;
    return ToMemObject(memory);
}

DevicePtr FindOwner(cl_mem memory)
{
    return FindRedDevice(kDeviceFramework_OpenCL, [&](const Device& device) {
        return RedAllocations::Find(device, kFamily, memory) != nullptr;
    });
}

cl_mem RedCLCreateBuffer(cl_context context, cl_mem_flags flags, size_t size, void*, cl_int* error)
{
    return Create(context, error, [&](const Device& device) {
        return AllocateRedBuffer(device, size, (flags & CL_MEM_ALLOC_HOST_PTR) != 0);
    });
}

/// What the runtime would answer a request that the pool cannot meet exactly, or CL_SUCCESS.
cl_int CheckRedImageRequest(const cl_image_format* format, size_t rowPitch)
{
    if (!format)
        return CL_INVALID_IMAGE_FORMAT_DESCRIPTOR;
    if (rowPitch != 0)
        return CL_INVALID_IMAGE_SIZE;
    const bool isOrderKnown = format->image_channel_order == CL_R || format->image_channel_order == CL_RGBA;
    const bool isTypeKnown =
        format->image_channel_data_type == CL_FLOAT || format->image_channel_data_type == CL_UNSIGNED_INT16;
    return isOrderKnown && isTypeKnown ? CL_SUCCESS : CL_IMAGE_FORMAT_NOT_SUPPORTED;
}

cl_mem RedCLCreateImage2D(cl_context context, cl_mem_flags, const cl_image_format* format, size_t width, size_t height,
                          size_t rowPitch, void*, cl_int* error)
{
    // Not as a shortage, which a kit might try to overcome by freeing memory.
    if (const cl_int refusal = CheckRedImageRequest(format, rowPitch); refusal != CL_SUCCESS) {
        if (error)
            *error = refusal;
        return nullptr;
    }
    return Create(context, error, [&](const Device& device) {
        const bool hasOneChannel = format->image_channel_order == CL_R;
        const bool isFloat = format->image_channel_data_type == CL_FLOAT;
        return AllocateRedImage(device, width, height, GetRedImageFormat(hasOneChannel, isFloat), 0);
    });
}

cl_mem RedCLCreateSubBuffer(cl_mem buffer, cl_mem_flags flags, cl_buffer_create_type type, const void* info,
                            cl_int* error)
{
    void* subBuffer = nullptr;
    const cl_int result = RunRedHook(CL_OUT_OF_HOST_MEMORY, [&] {
        const DevicePtr device = FindOwner(buffer);
        if (!device)
            return CL_INVALID_VALUE;
        // OpenCL lets a buffer be released before its sub-buffers. The pool must not hand it out while they live.
        auto release = [parent = RedAllocations::Find(*device, kFamily, buffer)](cl_mem memory) {
            CL().clReleaseMemObject(memory);
        };
        cl_int status = CL_SUCCESS;
        subBuffer = RedAllocations::Store(
            *device, kFamily, {Own(CL().clCreateSubBuffer(buffer, flags, type, info, &status), std::move(release))});
        return status;
    });
    if (error)
        *error = result;
    return ToMemObject(subBuffer);
}

cl_int RedCLReleaseMemObject(cl_mem memory)
{
    return RunRedHook(CL_OUT_OF_HOST_MEMORY, [&] {
        const DevicePtr device = FindOwner(memory);
        return device && RedAllocations::Erase(*device, kFamily, memory) ? CL_SUCCESS : CL_INVALID_VALUE;
    });
}

} // namespace

RedOpenCLApi MakeRedOpenCLApi()
{
#define ZV_ENTRY(name) CL().name,
    RedOpenCLApi api{kRedOpenCLApiVersion, sizeof(RedOpenCLApi), ZV_RED_OPENCL_FUNCTIONS(ZV_ENTRY)};
#undef ZV_ENTRY
    api.m_clCreateBuffer = RedCLCreateBuffer;
    api.m_clCreateImage2D = RedCLCreateImage2D;
    api.m_clCreateSubBuffer = RedCLCreateSubBuffer;
    api.m_clReleaseMemObject = RedCLReleaseMemObject;
    return api;
}

DriverHandle<const void*> RegisterRedSourceBuffer(const Device& device, const void* source)
{
    RedAllocations::Store(device, kFamily, {Own(ToMemObject(source), [](cl_mem) {})});
    return Own(source, [&device](const void* buffer) { RedAllocations::Erase(device, kFamily, buffer); });
}

} // namespace ZV
