// The layer's dispatch table, and the two functions through which the system's loader finds it.
#include "EntryPoint.h"

#include <CL/cl_layer.h>

#include <cstring>

namespace OpenCLSimulator {
namespace {

// Builds the dispatch table that the loader calls instead of the runtime's. clInitLayer connects
// the runtime, copies its table and then overwrites entries group by group, each with an
// EntryPoint that does the common checks around its body. An entry that no group replaces stays
// the runtime's own. The table is shared by the whole process and is read after initialisation by
// the lookup of extension functions.
cl_icd_dispatch table;

void* CL_API_CALL GetExtensionFunctionAddress(const char* name)
{
    // BeginCall stands first so that it sees every call, even one without a name. When it plans a
    // failure the answer is null, as this function has no code to return.
    if (Simulation::BeginCall("clGetExtensionFunctionAddress") || !name)
        return nullptr;
    const bool isKnown = std::strcmp(name, "clGetGLContextInfoKHR") == 0;
    // Hands out the layer's own entry, with its checks. Any other name gives null, so no function
    // of the runtime is reached past the layer this way.
    return isKnown ? reinterpret_cast<void*>(table.clGetGLContextInfoKHR) : nullptr;
}

// A simulated device is never partitioned, and counts no references.
constexpr auto kDoNothing = [](Call&, auto...) { return CL_SUCCESS; };

// For what would hand the runtime a simulated device, or the application a handle that the layer does not know.
template <typename Result>
constexpr auto kNotSimulated = [](Call&, auto...) -> Result {
    throw Misuse{CL_INVALID_OPERATION, "this entry point is not simulated"};
};

// The name serves both as the member of the table and, as a string, as the name under which calls
// are counted and violations reported, so the two cannot drift apart. `failure` is the code that
// the entry gives when a failure is planned.
#define ENTRY(name, body, role, failure)                                                                               \
    EntryPoint<&cl_icd_dispatch::name, body, Role::role>::Install(table, #name, failure)
#define OWN(name, body, failure) ENTRY(name, body, kWork, failure)
// Without a body the call goes to the runtime, but its handles are still checked and what it
// returns is registered.
#define PASS(name, failure) OWN(name, nullptr, failure)
#define TRANSFER(name, failure) ENTRY(name, nullptr, kTransfer, failure)
// Expands to two statements: REFERENCES(Event) installs clRetainEvent and clReleaseEvent. Their
// roles make the entry point adjust its own count of references before the runtime is called.
#define REFERENCES(kind)                                                                                               \
    ENTRY(clRetain##kind, nullptr, kRetain, CL_OUT_OF_HOST_MEMORY);                                                    \
    ENTRY(clRelease##kind, nullptr, kRelease, CL_OUT_OF_HOST_MEMORY)
// `Result` has to be the return type of the entry, as the body is called in place of the runtime's
// function. The handles are checked before the refusal.
#define REFUSE(name, Result) OWN(name, kNotSimulated<Result>, CL_INVALID_OPERATION)

void InstallDevices()
{
    PASS(clGetPlatformIDs, CL_OUT_OF_HOST_MEMORY);
    OWN(clGetPlatformInfo, GetPlatformInfo, CL_OUT_OF_HOST_MEMORY);
    OWN(clGetDeviceIDs, GetDeviceIDs, CL_OUT_OF_HOST_MEMORY);
    OWN(clGetDeviceInfo, GetDeviceInfo, CL_OUT_OF_HOST_MEMORY);
    OWN(clRetainDevice, kDoNothing, CL_OUT_OF_HOST_MEMORY);
    OWN(clReleaseDevice, kDoNothing, CL_OUT_OF_HOST_MEMORY);
    OWN(clGetGLContextInfoKHR, GetGLContextInfo, CL_OUT_OF_HOST_MEMORY);
    OWN(clCreateContext, CreateContext, CL_OUT_OF_HOST_MEMORY);
    OWN(clGetContextInfo, GetContextInfo, CL_OUT_OF_HOST_MEMORY);
    REFERENCES(Context);
    REFUSE(clCreateContextFromType, cl_context);
    REFUSE(clCreateSubDevices, cl_int);
    // Set by hand, since EntryPoint takes the last argument of a function that returns no code as
    // the pointer for one, and here that is the name.
    table.clGetExtensionFunctionAddress = GetExtensionFunctionAddress;
    table.clGetExtensionFunctionAddressForPlatform = [](cl_platform_id, const char* name) {
        return GetExtensionFunctionAddress(name);
    };
}

void InstallQueues()
{
    PASS(clCreateCommandQueue, CL_OUT_OF_HOST_MEMORY);
    OWN(clGetCommandQueueInfo, GetCommandQueueInfo, CL_OUT_OF_HOST_MEMORY);
    REFERENCES(CommandQueue);
    // Planned failures of queue work report a lack of resources, while queries and the creation of
    // objects mostly report a lack of host memory.
    OWN(clFlush, Flush, CL_OUT_OF_RESOURCES);
    OWN(clFinish, Finish, CL_OUT_OF_RESOURCES);
    PASS(clEnqueueMarker, CL_OUT_OF_RESOURCES);
    PASS(clEnqueueMarkerWithWaitList, CL_OUT_OF_RESOURCES);
    PASS(clEnqueueBarrier, CL_OUT_OF_RESOURCES);
    PASS(clEnqueueBarrierWithWaitList, CL_OUT_OF_RESOURCES);
    OWN(clEnqueueWaitForEvents, EnqueueWaitForEvents, CL_OUT_OF_RESOURCES);
    OWN(clWaitForEvents, WaitForEvents, CL_OUT_OF_RESOURCES);
    OWN(clGetEventInfo, GetEventInfo, CL_OUT_OF_HOST_MEMORY);
    PASS(clGetEventProfilingInfo, CL_OUT_OF_HOST_MEMORY);
    OWN(clCreateUserEvent, CreateUserEvent, CL_OUT_OF_HOST_MEMORY);
    OWN(clSetUserEventStatus, SetUserEventStatus, CL_OUT_OF_HOST_MEMORY);
    PASS(clSetEventCallback, CL_OUT_OF_HOST_MEMORY);
    REFERENCES(Event);
    REFUSE(clCreateCommandQueueWithProperties, cl_command_queue);
}

void InstallMemory()
{
    OWN(clCreateBuffer, CreateBuffer, CL_MEM_OBJECT_ALLOCATION_FAILURE);
    OWN(clCreateSubBuffer, CreateSubBuffer, CL_OUT_OF_RESOURCES);
    OWN(clCreateImage, CreateImage, CL_MEM_OBJECT_ALLOCATION_FAILURE);
    OWN(clCreateImage2D, CreateImage2D, CL_MEM_OBJECT_ALLOCATION_FAILURE);
    OWN(clCreateImage3D, CreateImage3D, CL_MEM_OBJECT_ALLOCATION_FAILURE);
    OWN(clGetMemObjectInfo, GetMemObjectInfo, CL_OUT_OF_HOST_MEMORY);
    OWN(clGetImageInfo, GetImageInfo, CL_OUT_OF_HOST_MEMORY);
    PASS(clGetSupportedImageFormats, CL_OUT_OF_HOST_MEMORY);
    PASS(clSetMemObjectDestructorCallback, CL_OUT_OF_HOST_MEMORY);
    REFERENCES(MemObject);
    PASS(clCreateSampler, CL_OUT_OF_HOST_MEMORY);
    PASS(clGetSamplerInfo, CL_OUT_OF_HOST_MEMORY);
    REFERENCES(Sampler);
}

void InstallTransfers()
{
    // The transfer role applies CheckTransferable to each memory object among the arguments, so a
    // copy has both its source and its destination checked.
    TRANSFER(clEnqueueReadBuffer, CL_OUT_OF_RESOURCES);
    TRANSFER(clEnqueueReadBufferRect, CL_OUT_OF_RESOURCES);
    TRANSFER(clEnqueueWriteBuffer, CL_OUT_OF_RESOURCES);
    TRANSFER(clEnqueueWriteBufferRect, CL_OUT_OF_RESOURCES);
    TRANSFER(clEnqueueFillBuffer, CL_OUT_OF_RESOURCES);
    TRANSFER(clEnqueueCopyBuffer, CL_MEM_OBJECT_ALLOCATION_FAILURE);
    TRANSFER(clEnqueueCopyBufferRect, CL_MEM_OBJECT_ALLOCATION_FAILURE);
    OWN(clEnqueueMapBuffer, EnqueueMapBuffer, CL_MAP_FAILURE);
    // The role of its own lets a planned failure excuse the mapping, which the application could
    // not undo.
    ENTRY(clEnqueueUnmapMemObject, EnqueueUnmapMemObject, kUnmap, CL_OUT_OF_RESOURCES);
    // Not a TRANSFER, because CheckTransferable would turn away the images over buffers and the
    // widened ones that this body knows how to read.
    OWN(clEnqueueReadImage, EnqueueReadImage, CL_OUT_OF_RESOURCES);
    TRANSFER(clEnqueueWriteImage, CL_OUT_OF_RESOURCES);
    TRANSFER(clEnqueueCopyImage, CL_MEM_OBJECT_ALLOCATION_FAILURE);
    TRANSFER(clEnqueueCopyBufferToImage, CL_MEM_OBJECT_ALLOCATION_FAILURE);
    TRANSFER(clEnqueueCopyImageToBuffer, CL_MEM_OBJECT_ALLOCATION_FAILURE);
    REFUSE(clEnqueueFillImage, cl_int);
    // A refused mapping returns null, with the code written through the last argument if the
    // application gave a pointer.
    REFUSE(clEnqueueMapImage, void*);
}

void InstallPrograms()
{
    PASS(clCreateProgramWithSource, CL_OUT_OF_HOST_MEMORY);
    OWN(clCreateProgramWithBinary, CreateProgramWithBinary, CL_OUT_OF_HOST_MEMORY);
    OWN(clBuildProgram, BuildProgram, CL_OUT_OF_HOST_MEMORY);
    OWN(clGetProgramInfo, GetProgramInfo, CL_OUT_OF_HOST_MEMORY);
    OWN(clGetProgramBuildInfo, GetProgramBuildInfo, CL_OUT_OF_HOST_MEMORY);
    // Takes no arguments at all, which the empty pack of kDoNothing allows.
    OWN(clUnloadCompiler, kDoNothing, CL_OUT_OF_HOST_MEMORY);
    REFERENCES(Program);
    OWN(clCreateKernel, CreateKernel, CL_OUT_OF_HOST_MEMORY);
    PASS(clGetKernelInfo, CL_OUT_OF_HOST_MEMORY);
    PASS(clGetKernelArgInfo, CL_OUT_OF_HOST_MEMORY);
    PASS(clGetKernelWorkGroupInfo, CL_OUT_OF_HOST_MEMORY);
    OWN(clSetKernelArg, SetKernelArg, CL_OUT_OF_RESOURCES);
    OWN(clEnqueueNDRangeKernel, EnqueueNDRangeKernel, CL_OUT_OF_RESOURCES);
    REFERENCES(Kernel);
    REFUSE(clCompileProgram, cl_int);
    REFUSE(clLinkProgram, cl_program);
    REFUSE(clCreateProgramWithBuiltInKernels, cl_program);
    REFUSE(clCreateKernelsInProgram, cl_int);
    REFUSE(clEnqueueTask, cl_int);
}

} // namespace
} // namespace OpenCLSimulator

[[gnu::visibility("default")]] cl_int CL_API_CALL clGetLayerInfo(cl_layer_info name, size_t room, void* value,
                                                                 size_t* size)
{
    // A null `value` only asks for the size, so the room matters just when there is something to
    // write to.
    if (name != CL_LAYER_API_VERSION || (value && room < sizeof(cl_layer_api_version)))
        return CL_INVALID_VALUE;
    return OpenCLSimulator::Answer{room, value, size}.Value<cl_layer_api_version>(CL_LAYER_API_VERSION_100);
}

[[gnu::visibility("default")]] cl_int CL_API_CALL clInitLayer(cl_uint targetCount, const cl_icd_dispatch* target,
                                                              cl_uint* layerCount, const cl_icd_dispatch** layer)
{
    using namespace OpenCLSimulator;
    // The table consists of pointers only, so its size divided by that of one pointer is the
    // number of entries.
    constexpr cl_uint kEntryCount = sizeof(cl_icd_dispatch) / sizeof(void*);
    // A shorter table is refused because the copy below reads a whole one and would run past its
    // end.
    if (targetCount < kEntryCount || !target || !layerCount || !layer)
        return CL_INVALID_VALUE;

    ConnectRuntime(*target);
    // Has to come before the groups are installed, as it would otherwise overwrite their entries
    // with the runtime's. The bodies reach the runtime through GetRuntime and not through this
    // table, so replacing entries does not make them call themselves.
    table = *target;
    InstallDevices();
    InstallQueues();
    InstallMemory();
    InstallTransfers();
    InstallPrograms();
    *layerCount = kEntryCount;
    *layer = &table;
    return CL_SUCCESS;
}
