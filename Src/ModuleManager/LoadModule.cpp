/*
 * Turns the content registered under a module name into a program that the driver has loaded.
 * LoadModule asks the module manager for the chunks and branches by framework: CUDA hands the
 * first chunk straight to the driver, while OpenCL tries a cached binary before it compiles the
 * source, and then stores the new binary if the cache has a place for it. A rejected binary costs
 * only a trace and a build from source; a failed source build gives an empty handle. The Metal
 * functions return fixed answers.
 */
#include "ModuleManager/LoadModule.h"

#include "Drivers/CUDA.h"
#include "Drivers/OpenCL.h"
#include "ModuleManager/ModuleManager.h"
#include "ModuleManager/ProgramCache.h"
#include "Support/Diagnostics.h"
#include "Zuraver/Metal.h"

namespace ZV {
namespace {

/// A runtime may turn a cached binary down with an error message, which is no reason to stop a developer.
class MutedErrorAssertions
{
public:
    // mDevice is declared before mWereEnabled and so is set first. The second initializer must
    // read the member, as the parameter has been moved from by then.
    explicit MutedErrorAssertions(DevicePtr device)
        : mDevice(std::move(device)), mWereEnabled(mDevice && mDevice->SetOpenCLErrorAssertions(false))
    {}
    // A copy would restore the setting a second time, perhaps over a later change.
    MutedErrorAssertions(const MutedErrorAssertions&) = delete;
    MutedErrorAssertions& operator=(const MutedErrorAssertions&) = delete;

    ~MutedErrorAssertions()
    {
        if (mDevice)
            mDevice->SetOpenCLErrorAssertions(mWereEnabled);
    }

private:
    const DevicePtr mDevice;
    const bool mWereEnabled;
};

struct OpenCLBuild
{
    // Only a reference, so the name given to LoadModule must outlive the build.
    const std::string& mName;
    cl_device_id mDevice;
    cl_context mContext;
    std::string mOptions;
};

std::string BuildOptions(const DeviceInfo& device)
{
    const std::string options =
        "-cl-single-precision-constant -cl-fast-relaxed-math -cl-denorms-are-zero -cl-mad-enable";
    return device.SupportsHalfFloats() ? options + " -D ZV_OPENCL_SUPPORTS_16F" : options;
}

cl_int Build(const OpenCLBuild& build, cl_program program)
{
    // With no callback given, clBuildProgram returns only once the build is over, so its result is
    // final.
    return CL().clBuildProgram(program, 1, &build.mDevice, build.mOptions.c_str(), nullptr, nullptr);
}

void TraceRejectedBinary(const OpenCLBuild& build, cl_int error, cl_program program)
{
    ZV_TRACE("BuildFailure", 0,
             "Failed to build OpenCL program from binary: "
                 << build.mName << ", error: " << GetOpenCLResultName(error) << ", log:\r\n"
                 << (program ? GetOpenCLBuildLog(program, build.mDevice) : "") << "\r\n");
}

DriverHandle<cl_program> BuildFromBinary(const OpenCLBuild& build, const std::string& binary)
{
    const size_t size = binary.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(binary.data());
    cl_int status = CL_SUCCESS;
    cl_int error = CL_SUCCESS;
    DriverHandle<cl_program> program =
        Own(CL().clCreateProgramWithBinary(build.mContext, 1, &build.mDevice, &size, &bytes, &status, &error),
            CL().clReleaseProgram);
    // `error` reports on the call and `status` on the binary for this one device, so both must be
    // good. A program made from a binary still has to be built before kernels can be taken from
    // it.
    if (error == CL_SUCCESS && status == CL_SUCCESS)
        error = Build(build, program.get());
    if (error == CL_SUCCESS && status == CL_SUCCESS)
        return program;
    TraceRejectedBinary(build, error, program.get());
    return {};
}

DriverHandle<cl_program> BuildFromSource(const OpenCLBuild& build, const ModuleChunks& chunks)
{
    std::vector<const char*> texts;
    std::vector<size_t> lengths;
    for (const std::string& chunk : chunks) {
        // These pointers reach into `chunks`, which must stay unchanged until
        // clCreateProgramWithSource has copied the text.
        texts.push_back(chunk.c_str());
        lengths.push_back(chunk.size());
    }
    DriverHandle<cl_program> program =
        Own(CL().clCreateProgramWithSource(build.mContext, static_cast<cl_uint>(texts.size()), texts.data(),
                                           lengths.data(), nullptr),
            CL().clReleaseProgram);
    return program && Build(build, program.get()) == CL_SUCCESS ? program : nullptr;
}

/// Empty when the runtime gives none.
std::string GetProgramBinary(cl_program program)
{
    size_t size = 0;
    if (CL().clGetProgramInfo(program, CL_PROGRAM_BINARY_SIZES, sizeof(size), &size, nullptr) != CL_SUCCESS ||
        size == 0)
        return {};
    std::string binary(size, '\0');
    char* bytes = binary.data();
    // The query fills an array of pointers, one for each device, so it gets the address of `bytes`
    // and the size of a pointer, not that of the binary.
    if (CL().clGetProgramInfo(program, CL_PROGRAM_BINARIES, sizeof(bytes), &bytes, nullptr) != CL_SUCCESS)
        return {};
    return binary;
}

DriverHandle<cl_program> LoadOpenCLModule(uint32_t listIndex, const OpenCLBuild& build, const ModuleChunks& chunks)
{
    const CachedProgram cached(build.mDevice, chunks, build.mOptions);
    std::string binary;
    const CachedProgram::State state = cached.Read(binary);
    if (state == CachedProgram::State::kDamaged) {
        TraceRejectedBinary(build, CL_INVALID_BINARY, nullptr);
    } else if (state == CachedProgram::State::kIntact) {
        // Lives only in this branch, so the earlier setting is back before the source is built
        // below.
        const MutedErrorAssertions muted(GetDevice(listIndex));
        if (DriverHandle<cl_program> program = BuildFromBinary(build, binary))
            return program;
    }

    DriverHandle<cl_program> program = BuildFromSource(build, chunks);
    if (program && cached.HasPlace())
        cached.Write(GetProgramBinary(program.get()));
    return program;
}

DriverHandle<CUmodule> LoadCUDAModule(DriverHandle<CUcontext> context, const std::string& name,
                                      const std::string& image)
{
    CUmodule module = nullptr;
    // No length is passed: PTX text ends at the terminator that c_str supplies.
    const CUresult result = CUDA().cuModuleLoadData(&module, image.c_str());
    ZV_ASSERT(result == CUDA_SUCCESS, "ZV::LoadCUDAModule",
              "Failed to load module: " << name << ", error: " << GetCUDAResultName(result));
    if (result != CUDA_SUCCESS)
        return {};
    return OwnInContext(std::move(context), module, CUDA().cuModuleUnload);
}

} // namespace

DriverHandle<void*> LoadModule(const DeviceInfo& device, void* nativeDevice, const DriverHandle<void*>& context,
                               const std::string& name, bool* isUnknown)
{
    return ZV_CALL_GUARDED("ZV::LoadModuleGuarded", [&]() -> DriverHandle<void*> {
        const ModuleChunks chunks = GetModuleManager().FindChunks(device, name);
        // Set before any driver call, so a module that exists but fails to load still counts as
        // known.
        if (isUnknown)
            *isUnknown = chunks.empty();
        if (chunks.empty())
            return {};
        if (device.mFramework == kDeviceFramework_CUDA)
            return LoadCUDAModule(boost::static_pointer_cast<CUctx_st>(context), name, chunks.front());
        const OpenCLBuild build{name, static_cast<cl_device_id>(nativeDevice), static_cast<cl_context>(context.get()),
                                BuildOptions(device)};
        return LoadOpenCLModule(device.mListIndex, build, chunks);
    });
}

void* FindKernelFromMetalModule(void*, const char*)
{
    return nullptr;
}

dim3 FindThreadBlockSize2DFromMetalKernel(void*)
{
    return {1, 1, 1};
}

} // namespace ZV
