// The system's OpenCL loader, opened at run time.
#pragma once

#include "Drivers/DriverHandle.h"
#include "Zuraver/Result.h"

#include <CL/cl.h>

#include <string>

#define ZV_OPENCL_ENTRY_POINTS(X)                                                                                      \
    X(clBuildProgram)                                                                                                  \
    X(clCreateBuffer)                                                                                                  \
    X(clCreateCommandQueue)                                                                                            \
    X(clCreateContext)                                                                                                 \
    X(clCreateImage)                                                                                                   \
    X(clCreateImage2D)                                                                                                 \
    X(clCreateImage3D)                                                                                                 \
    X(clCreateKernel)                                                                                                  \
    X(clCreateProgramWithBinary)                                                                                       \
    X(clCreateProgramWithSource)                                                                                       \
    X(clCreateSampler)                                                                                                 \
    X(clCreateSubBuffer)                                                                                               \
    X(clEnqueueBarrier)                                                                                                \
    X(clEnqueueCopyBuffer)                                                                                             \
    X(clEnqueueCopyBufferRect)                                                                                         \
    X(clEnqueueCopyBufferToImage)                                                                                      \
    X(clEnqueueCopyImage)                                                                                              \
    X(clEnqueueMapBuffer)                                                                                              \
    X(clEnqueueMarker)                                                                                                 \
    X(clEnqueueNDRangeKernel)                                                                                          \
    X(clEnqueueReadBuffer)                                                                                             \
    X(clEnqueueUnmapMemObject)                                                                                         \
    X(clEnqueueWaitForEvents)                                                                                          \
    X(clEnqueueWriteBuffer)                                                                                            \
    X(clEnqueueWriteImage)                                                                                             \
    X(clFinish)                                                                                                        \
    X(clFlush)                                                                                                         \
    X(clGetContextInfo)                                                                                                \
    X(clGetDeviceIDs)                                                                                                  \
    X(clGetDeviceInfo)                                                                                                 \
    X(clGetEventInfo)                                                                                                  \
    X(clGetEventProfilingInfo)                                                                                         \
    X(clGetExtensionFunctionAddress)                                                                                   \
    X(clGetImageInfo)                                                                                                  \
    X(clGetKernelWorkGroupInfo)                                                                                        \
    X(clGetMemObjectInfo)                                                                                              \
    X(clGetPlatformIDs)                                                                                                \
    X(clGetPlatformInfo)                                                                                               \
    X(clGetProgramBuildInfo)                                                                                           \
    X(clGetProgramInfo)                                                                                                \
    X(clReleaseCommandQueue)                                                                                           \
    X(clReleaseContext)                                                                                                \
    X(clReleaseEvent)                                                                                                  \
    X(clReleaseKernel)                                                                                                 \
    X(clReleaseMemObject)                                                                                              \
    X(clReleaseProgram)                                                                                                \
    X(clReleaseSampler)                                                                                                \
    X(clSetKernelArg)                                                                                                  \
    X(clSetMemObjectDestructorCallback)                                                                                \
    X(clUnloadCompiler)                                                                                                \
    X(clWaitForEvents)

namespace ZV {

struct OpenCLDriver
{
#define ZV_ENTRY(name) decltype(&::name) name;
    ZV_OPENCL_ENTRY_POINTS(ZV_ENTRY)
#undef ZV_ENTRY
};

/// Whether the loader is there and complete. It then stays loaded. The caller holds the initialisation lock.
bool IsOpenCLAvailable();

/// The entry points. They are null until IsOpenCLAvailable has answered true.
const OpenCLDriver& CL();

constexpr Result ToResult(cl_int result)
{
    if (result == CL_SUCCESS)
        return kResult_Success;
    const bool isOutOfMemory =
        result == CL_MEM_OBJECT_ALLOCATION_FAILURE || result == CL_OUT_OF_RESOURCES || result == CL_OUT_OF_HOST_MEMORY;
    return isOutOfMemory ? kResult_OutOfMemory : kResult_Failure;
}

std::string GetOpenCLResultName(int result);

/// The library's interface carries memory objects as untyped pointers, const where only the pixels are.
inline cl_mem ToMemObject(const void* pointer)
{
    return static_cast<cl_mem>(const_cast<void*>(pointer));
}

/// False when the query fails, which leaves `value` as it was.
template <typename T>
bool GetOpenCLDeviceInfo(cl_device_id device, cl_device_info name, T& value)
{
    return CL().clGetDeviceInfo(device, name, sizeof(T), &value, nullptr) == CL_SUCCESS;
}

// Texts come without their terminating zero, and are empty when the query fails.
std::string GetOpenCLDeviceInfoString(cl_device_id device, cl_device_info name);
std::string GetOpenCLPlatformInfoString(cl_platform_id platform, cl_platform_info name);
std::string GetOpenCLBuildLog(cl_program program, cl_device_id device);

} // namespace ZV
