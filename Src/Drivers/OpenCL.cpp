#include "Drivers/OpenCL.h"

#include "Drivers/LibraryNames.h"

#include <CL/cl_ext.h>
#include <CL/cl_gl.h>
#include <moxcore/DynamicLibrary.h>

namespace ZV {
namespace {

OpenCLDriver gDriver;

/// `query` takes the arguments that name the text, then the three that all of OpenCL's queries end in.
template <typename Query, typename... Arguments>
std::string QueryText(Query query, Arguments... arguments)
{
    size_t size = 0;
    if (query(arguments..., 0, nullptr, &size) != CL_SUCCESS || size == 0)
        return {};
    std::string text(size, '\0');
    if (query(arguments..., size, text.data(), nullptr) != CL_SUCCESS)
        return {};
    return text.substr(0, text.find('\0'));
}

} // namespace

bool IsOpenCLAvailable()
{
    if (gDriver.clGetPlatformIDs)
        return true;

    moxcore::utility::DynamicLibrary library(kOpenCLLibraryName);
    OpenCLDriver table{};
    bool isComplete = true;
#define ZV_RESOLVE(name)                                                                                               \
    table.name = library.Find<decltype(table.name)>(#name);                                                            \
    isComplete = isComplete && table.name;
    ZV_OPENCL_ENTRY_POINTS(ZV_RESOLVE)
#undef ZV_RESOLVE
    if (!isComplete)
        return false;

    library.KeepLoaded();
    gDriver = table;
    return true;
}

const OpenCLDriver& CL()
{
    return gDriver;
}

std::string GetOpenCLResultName(int result)
{
#define ZV_CASE(name)                                                                                                  \
    case name:                                                                                                         \
        return #name

    switch (result) {
        ZV_CASE(CL_SUCCESS);
        ZV_CASE(CL_DEVICE_NOT_FOUND);
        ZV_CASE(CL_DEVICE_NOT_AVAILABLE);
        ZV_CASE(CL_COMPILER_NOT_AVAILABLE);
        ZV_CASE(CL_MEM_OBJECT_ALLOCATION_FAILURE);
        ZV_CASE(CL_OUT_OF_RESOURCES);
        ZV_CASE(CL_OUT_OF_HOST_MEMORY);
        ZV_CASE(CL_PROFILING_INFO_NOT_AVAILABLE);
        ZV_CASE(CL_MEM_COPY_OVERLAP);
        ZV_CASE(CL_IMAGE_FORMAT_MISMATCH);
        ZV_CASE(CL_IMAGE_FORMAT_NOT_SUPPORTED);
        ZV_CASE(CL_BUILD_PROGRAM_FAILURE);
        ZV_CASE(CL_MAP_FAILURE);
        ZV_CASE(CL_MISALIGNED_SUB_BUFFER_OFFSET);
        ZV_CASE(CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST);
        ZV_CASE(CL_INVALID_VALUE);
        ZV_CASE(CL_INVALID_DEVICE_TYPE);
        ZV_CASE(CL_INVALID_PLATFORM);
        ZV_CASE(CL_INVALID_DEVICE);
        ZV_CASE(CL_INVALID_CONTEXT);
        ZV_CASE(CL_INVALID_QUEUE_PROPERTIES);
        ZV_CASE(CL_INVALID_COMMAND_QUEUE);
        ZV_CASE(CL_INVALID_HOST_PTR);
        ZV_CASE(CL_INVALID_MEM_OBJECT);
        ZV_CASE(CL_INVALID_IMAGE_FORMAT_DESCRIPTOR);
        ZV_CASE(CL_INVALID_IMAGE_SIZE);
        ZV_CASE(CL_INVALID_SAMPLER);
        ZV_CASE(CL_INVALID_BINARY);
        ZV_CASE(CL_INVALID_BUILD_OPTIONS);
        ZV_CASE(CL_INVALID_PROGRAM);
        ZV_CASE(CL_INVALID_PROGRAM_EXECUTABLE);
        ZV_CASE(CL_INVALID_KERNEL_NAME);
        ZV_CASE(CL_INVALID_KERNEL_DEFINITION);
        ZV_CASE(CL_INVALID_KERNEL);
        ZV_CASE(CL_INVALID_ARG_INDEX);
        ZV_CASE(CL_INVALID_ARG_VALUE);
        ZV_CASE(CL_INVALID_ARG_SIZE);
        ZV_CASE(CL_INVALID_KERNEL_ARGS);
        ZV_CASE(CL_INVALID_WORK_DIMENSION);
        ZV_CASE(CL_INVALID_WORK_GROUP_SIZE);
        ZV_CASE(CL_INVALID_WORK_ITEM_SIZE);
        ZV_CASE(CL_INVALID_GLOBAL_OFFSET);
        ZV_CASE(CL_INVALID_EVENT_WAIT_LIST);
        ZV_CASE(CL_INVALID_EVENT);
        ZV_CASE(CL_INVALID_OPERATION);
        ZV_CASE(CL_INVALID_GL_OBJECT);
        ZV_CASE(CL_INVALID_BUFFER_SIZE);
        ZV_CASE(CL_INVALID_MIP_LEVEL);
        ZV_CASE(CL_INVALID_GLOBAL_WORK_SIZE);
        ZV_CASE(CL_INVALID_PROPERTY);
        ZV_CASE(CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR);
        ZV_CASE(CL_PLATFORM_NOT_FOUND_KHR);
        ZV_CASE(CL_DEVICE_PARTITION_FAILED_EXT);
        ZV_CASE(CL_INVALID_PARTITION_COUNT_EXT);
        ZV_CASE(CL_INVALID_PARTITION_NAME_EXT);
    default:
        return "Unrecognized OpenCL result (" + std::to_string(result) + ")";
    }
#undef ZV_CASE
}

std::string GetOpenCLDeviceInfoString(cl_device_id device, cl_device_info name)
{
    return QueryText(CL().clGetDeviceInfo, device, name);
}

std::string GetOpenCLPlatformInfoString(cl_platform_id platform, cl_platform_info name)
{
    return QueryText(CL().clGetPlatformInfo, platform, name);
}

std::string GetOpenCLBuildLog(cl_program program, cl_device_id device)
{
    return QueryText(CL().clGetProgramBuildInfo, program, device, CL_PROGRAM_BUILD_LOG);
}

} // namespace ZV
