// Programs and kernels.
#include "Bodies.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace OpenCLSimulator {
namespace {

template <typename T>
T ArgumentInfo(cl_kernel kernel, cl_uint index, cl_kernel_arg_info name)
{
    T value{};
    Check(GetRuntime().clGetKernelArgInfo(kernel, index, name, sizeof value, &value, nullptr));
    return value;
}

Kernel::Kind KindOfArgument(cl_kernel kernel, cl_uint index)
{
    const auto typeName = ArgumentInfo<std::array<char, 256>>(kernel, index, CL_KERNEL_ARG_TYPE_NAME);
    const std::string_view type = typeName.data();
    if (type == "sampler_t")
        return Kernel::Kind::kSampler;
    if (type == "image2d_t" || type == "image3d_t") {
        const auto access = ArgumentInfo<cl_uint>(kernel, index, CL_KERNEL_ARG_ACCESS_QUALIFIER);
        return access == CL_KERNEL_ARG_ACCESS_READ_ONLY ? Kernel::Kind::kImage : Kernel::Kind::kOutputImage;
    }
    const auto space = ArgumentInfo<cl_uint>(kernel, index, CL_KERNEL_ARG_ADDRESS_QUALIFIER);
    const bool isBuffer = space == CL_KERNEL_ARG_ADDRESS_GLOBAL || space == CL_KERNEL_ARG_ADDRESS_CONSTANT;
    return isBuffer ? Kernel::Kind::kBuffer : Kernel::Kind::kValue;
}

template <typename Handle>
Handle HandleIn(size_t size, const void* value)
{
    if (size != sizeof(Handle))
        throw Misuse{CL_INVALID_ARG_SIZE, "the kernel takes a handle, and got " + std::to_string(size) + " bytes"};
    Handle handle = nullptr;
    if (value)
        std::memcpy(&handle, value, sizeof(Handle));
    return handle;
}

/// The object that the argument names; null for a value and for a null buffer.
std::shared_ptr<Object> ObjectIn(Call& call, Kernel::Kind kind, size_t size, const void* value)
{
    if (kind == Kernel::Kind::kValue)
        return nullptr;
    if (kind == Kernel::Kind::kSampler)
        return call.Use(HandleIn<cl_sampler>(size, value));

    const auto handle = HandleIn<cl_mem>(size, value);
    if (kind == Kernel::Kind::kBuffer && !handle)
        return nullptr;
    auto memory = call.Use<Memory>(handle);
    if (memory->mIsImage == (kind == Kernel::Kind::kBuffer))
        throw Misuse{CL_INVALID_ARG_VALUE, "an image in the place of a buffer, or the reverse"};
    if (kind == Kernel::Kind::kOutputImage && memory->mParent)
        throw Misuse{CL_INVALID_ARG_VALUE, "an image over a buffer can only be read"};
    return memory;
}

} // namespace

cl_program CreateProgramWithBinary(Call& call, cl_context context, cl_uint count, const cl_device_id* devices,
                                   const size_t* sizes, const unsigned char** binaries, cl_int* status)
{
    call.UseDevices(count, devices);
    return Create(GetRuntime().clCreateProgramWithBinary, context, 1, &GetRuntime().mDevice, sizes, binaries, status);
}

cl_int BuildProgram(Call& call, cl_program program, cl_uint count, const cl_device_id* devices, const char* options,
                    void(CL_CALLBACK* notify)(cl_program, void*), void* userData)
{
    if (count != 0 || devices)
        call.UseDevices(count, devices);

    // The layer has to know which of a kernel's arguments are handles.
    const std::string allOptions = std::string(options ? options : "") + " -cl-kernel-arg-info";
    return GetRuntime().clBuildProgram(program, 1, &GetRuntime().mDevice, allOptions.c_str(), notify, userData);
}

cl_int GetProgramInfo(Call& call, cl_program program, cl_program_info name, size_t room, void* value, size_t* size)
{
    if (name == CL_PROGRAM_DEVICES)
        return Answer{room, value, size}.Value<cl_device_id>(call.mContext->mDevice->Handle());
    return GetRuntime().clGetProgramInfo(program, name, room, value, size);
}

cl_int GetProgramBuildInfo(Call& call, cl_program program, cl_device_id device, cl_program_build_info name, size_t room,
                           void* value, size_t* size)
{
    call.Use(device);
    const cl_int code = GetRuntime().clGetProgramBuildInfo(program, GetRuntime().mDevice, name, room, value, size);
    // PoCL calls a program invalid that has not been built, where the log should just be empty.
    return code == CL_INVALID_PROGRAM && name == CL_PROGRAM_BUILD_LOG ? Answer{room, value, size}.Text("") : code;
}

cl_kernel CreateKernel(Call& call, cl_program program, const char* name)
{
    const Runtime& runtime = GetRuntime();
    std::unique_ptr<_cl_kernel, cl_api_clReleaseKernel> kernel(Create(runtime.clCreateKernel, program, name),
                                                               runtime.clReleaseKernel);
    cl_uint count = 0;
    Check(runtime.clGetKernelInfo(kernel.get(), CL_KERNEL_NUM_ARGS, sizeof count, &count, nullptr));

    Kernel& record = call.NewRecord<Kernel>();
    for (cl_uint i = 0; i < count; ++i)
        record.mArguments.push_back({KindOfArgument(kernel.get(), i), {}});
    return kernel.release();
}

cl_int SetKernelArg(Call& call, cl_kernel handle, cl_uint index, size_t size, const void* value)
{
    const auto kernel = call.Use<Kernel>(handle);
    if (index >= kernel->mArguments.size())
        throw Misuse{CL_INVALID_ARG_INDEX, "the kernel has no argument " + std::to_string(index)};

    Kernel::Argument& argument = kernel->mArguments[index];
    const std::shared_ptr<Object> object = ObjectIn(call, argument.mKind, size, value);
    Check(GetRuntime().clSetKernelArg(handle, index, size, value));
    argument.mObject.reset();
    if (object)
        argument.mObject = object;
    return CL_SUCCESS;
}

cl_int EnqueueNDRangeKernel(Call& call, cl_command_queue queue, cl_kernel kernel, cl_uint dimensions,
                            const size_t* offset, const size_t* global, const size_t* local, cl_uint waitCount,
                            const cl_event* waitList, cl_event* event)
{
    if (dimensions > 3)
        return CL_INVALID_WORK_DIMENSION;
    // Later versions of OpenCL allow an empty range, and so would the runtimes.
    if (!global || std::count(global, global + dimensions, size_t{0}) != 0)
        throw Misuse{CL_INVALID_GLOBAL_WORK_SIZE, "the range is empty"};

    const auto record = call.Use<Kernel>(kernel);
    for (const Kernel::Argument& argument : record->mArguments) {
        if (!argument.mObject)
            continue;
        const std::shared_ptr<Object> object = argument.mObject->lock();
        if (!object)
            throw Misuse{CL_INVALID_KERNEL_ARGS, "an argument was released after it was set"};
        if (argument.mKind == Kernel::Kind::kSampler)
            continue;
        auto& memory = static_cast<Memory&>(*object);
        CheckNotMapped(memory);
        if (memory.mIsImage && memory.mParent)
            RefreshImage(queue, memory, waitCount, waitList);
    }
    return GetRuntime().clEnqueueNDRangeKernel(queue, kernel, dimensions, offset, global, local, waitCount, waitList,
                                               event);
}

} // namespace OpenCLSimulator
