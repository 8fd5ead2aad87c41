// Both ways to launch a kernel: with state that is set on the function beforehand, and in one call.
#include "EntryPoints.h"
#include "Module.h"
#include "Simulation/Simulation.h"

#include <algorithm>
#include <cstring>

namespace Simulation::CUDA {
namespace {

constexpr uint64_t kMaxThreads = 1024;
// Limits for each axis alone. The product is limited too: a block of 64 x 32 x 1 passes here but
// has 2048 threads, more than kMaxThreads.
constexpr PTX::Dimensions kMaxBlock = {1024, 1024, 64};
constexpr PTX::Dimensions kMaxGrid = {0x7fffffff, 65535, 65535};
constexpr size_t kMaxSharedBytes = 48 << 10;

std::span<const PTX::Variable> Parameters(const PTX::Kernel& kernel)
{
    // The parameters come first among the kernel's variables.
    return std::span(kernel.mVariables).first(kernel.mParameterCount);
}

[[noreturn]] void Refuse(const PTX::Kernel& kernel, const std::string& what)
{
    throw Refusal{CUDA_ERROR_INVALID_VALUE, "kernel " + kernel.mName + ": " + what};
}

// Negative sizes from the int entry points arrive as huge unsigned ones and are refused here: -1
// becomes 0xffffffff, above each limit.
void CheckShape(const PTX::Launch& launch)
{
    const PTX::Kernel& kernel = *launch.mKernel;
    for (size_t axis = 0; axis < kMaxGrid.size(); ++axis) {
        if (launch.mGrid[axis] == 0 || launch.mGrid[axis] > kMaxGrid[axis])
            Refuse(kernel, "the grid is empty or too large");
        if (launch.mBlock[axis] == 0 || launch.mBlock[axis] > kMaxBlock[axis])
            Refuse(kernel, "the block is empty or too large");
    }
    if (PTX::Volume(launch.mBlock) > std::min(kMaxThreads, kernel.mMaxThreads))
        Refuse(kernel, "the block has too many threads");

    // Dynamic and declared shared memory count together against 49152 bytes: 40960 declared and
    // 10240 dynamic make 51200 and are refused.
    size_t sharedBytes = launch.mDynamicSharedBytes;
    for (const PTX::Variable& variable : kernel.mVariables)
        sharedBytes += variable.mSpace == PTX::Space::kShared ? variable.mSize : 0;
    if (sharedBytes > kMaxSharedBytes)
        Refuse(kernel, std::to_string(sharedBytes) + " bytes of shared memory are too many");
}

PTX::Texture BoundTexture(Key key)
{
    const auto reference = TryFind<TextureReference>(key);
    const auto memory = reference ? reference->mMemory.lock() : nullptr;
    // Queued work may keep freed memory alive, so a successful lock() is not enough: the same
    // allocation must still be on record under its key. Otherwise the texture is empty.
    return memory && TryFind<Allocation>(memory->mKey) == memory ? reference->mTexture : PTX::Texture{};
}

// The launch takes the memory and the textures as they are now.
CUresult Enqueue(const Function& function, PTX::Launch launch, CUstream stream)
{
    const auto context = Context::Current();
    const Module& module = *function.mModule;
    // Set before CheckShape, which reads the kernel's limits through it.
    launch.mKernel = function.mKernel;
    CheckShape(launch);
    launch.mMaxBranches = GetNumber("CUDA_MAX_BRANCHES", 20'000'000);
    launch.mAddresses = module.mAddresses;
    // An unbound texture still takes its place, so that positions match those in module.mTextures.
    for (const Key key : module.mTextures)
        launch.mTextures.push_back(BoundTexture(key));
    auto memory = AddressableMemory(*context);
    for (const auto& allocation : memory)
        launch.mMemory.push_back(allocation->mRegion);

    // The work may run after the module is unloaded or memory is freed, so it holds the program
    // and every addressable allocation. The regions were collected above, before the list is moved
    // away.
    context->Enqueue(stream, [launch = std::move(launch), keptAlive = std::pair(module.mProgram, std::move(memory))] {
        // A fault shows only when the kernel runs, after the launch call may have returned
        // success. It is reported from here, and the failed result makes the context refuse later
        // work.
        const auto fault = PTX::Execute(launch);
        if (fault)
            ReportViolation("CUDA kernel", *fault);
        return fault ? CUDA_ERROR_LAUNCH_FAILED : CUDA_SUCCESS;
    });
    return CUDA_SUCCESS;
}

} // namespace

CUresult cuFuncSetBlockShape(CUfunction function, int x, int y, int z)
{
    Find<Function>(function)->mBlock = {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(z)};
    return CUDA_SUCCESS;
}

CUresult cuFuncSetSharedSize(CUfunction function, unsigned bytes)
{
    Find<Function>(function)->mSharedBytes = bytes;
    return CUDA_SUCCESS;
}

CUresult cuFuncSetCacheConfig(CUfunction function, CUfunc_cache)
{
    // Checks the handle and ignores the preference.
    Find<Function>(function);
    return CUDA_SUCCESS;
}

// The bytes must be those of one parameter or of several, whole.
CUresult cuParamSetv(CUfunction handle, int offset, void* value, unsigned size)
{
    const auto function = Find<Function>(handle);
    const auto parameters = Parameters(*function->mKernel);
    const auto start = static_cast<size_t>(offset);
    const auto first = std::find_if(parameters.begin(), parameters.end(),
                                    [&](const PTX::Variable& parameter) { return parameter.mOffset == start; });
    // Searches from `first` on, so an offset that starts no parameter ends at end() as well. With
    // parameters of 8 bytes at 0 and 4 bytes at 8, offset 0 takes 8 or 12 bytes, but not 10.
    const auto last = std::find_if(first, parameters.end(), [&](const PTX::Variable& parameter) {
        return parameter.mOffset + parameter.mSize == start + size;
    });
    if (last == parameters.end()) {
        Refuse(*function->mKernel,
               std::to_string(size) + " bytes at offset " + std::to_string(offset) + " match no parameter");
    }
    // A null value is refused before anything is written or marked as set.
    std::memcpy(function->mParameters.data() + start, &Pointee(static_cast<std::byte*>(value)), size);
    std::fill_n(function->mParameterIsSet.begin() + (first - parameters.begin()), last - first + 1, true);
    return CUDA_SUCCESS;
}

CUresult cuParamSetSize(CUfunction function, unsigned bytes)
{
    // Only noted here; the launch compares it with what the kernel needs.
    Find<Function>(function)->mDeclaredBytes = bytes;
    return CUDA_SUCCESS;
}

CUresult cuLaunchGridAsync(CUfunction handle, int width, int height, CUstream stream)
{
    const auto function = Find<Function>(handle);
    const PTX::Kernel& kernel = *function->mKernel;
    if (function->mDeclaredBytes != kernel.mParameterBytes) {
        Refuse(kernel, "the parameter block has " + std::to_string(function->mDeclaredBytes) + " bytes in place of " +
                           std::to_string(kernel.mParameterBytes));
    }
    // Launching does not clear these marks, so values set once serve later launches too.
    for (size_t i = 0; i < kernel.mParameterCount; ++i) {
        if (!function->mParameterIsSet[i])
            Refuse(kernel, "parameter " + std::to_string(i) + " was never set");
    }

    PTX::Launch launch;
    launch.mGrid = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1};
    launch.mBlock = function->mBlock;
    launch.mDynamicSharedBytes = function->mSharedBytes;
    // A copy, so that the function can be given new parameters while this launch is still queued.
    launch.mParameters = function->mParameters;
    return Enqueue(*function, std::move(launch), stream);
}

CUresult cuLaunchKernel(CUfunction handle, unsigned gridX, unsigned gridY, unsigned gridZ, unsigned blockX,
                        unsigned blockY, unsigned blockZ, unsigned sharedBytes, CUstream stream, void** arguments,
                        void** extra)
{
    const auto function = Find<Function>(handle);
    const PTX::Kernel& kernel = *function->mKernel;
    Require(extra == nullptr, "the simulator takes no packed arguments", CUDA_ERROR_NOT_SUPPORTED);

    PTX::Launch launch;
    launch.mGrid = {gridX, gridY, gridZ};
    launch.mBlock = {blockX, blockY, blockZ};
    launch.mDynamicSharedBytes = sharedBytes;
    // Sized by the kernel, so no cuParamSetSize is needed. Block shape, shared size and parameters
    // set on the function play no part in this launch.
    launch.mParameters.resize(kernel.mParameterBytes);
    for (size_t i = 0; i < kernel.mParameterCount; ++i) {
        // A null array is fine for a kernel without parameters, as the loop does not run then.
        if (!arguments || !arguments[i])
            Refuse(kernel, "parameter " + std::to_string(i) + " is missing");
        const PTX::Variable& parameter = kernel.mVariables[i];
        // Each argument is read before the call returns and placed at its own offset: after 4
        // bytes at 0, a parameter at offset 8 leaves bytes 4 to 7 untouched.
        std::memcpy(launch.mParameters.data() + parameter.mOffset, arguments[i], parameter.mSize);
    }
    return Enqueue(*function, std::move(launch), stream);
}

} // namespace Simulation::CUDA
