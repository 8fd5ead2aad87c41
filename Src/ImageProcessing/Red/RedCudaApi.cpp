#include "Drivers/CUDA.h"
#include "ImageProcessing/Red/RedAllocations.h"
#include "ImageProcessing/Red/RedApi.h"
#include "Zuraver/MemoryManager.h"

namespace ZV {
namespace {

/// The library's device of that ordinal; empty when it has none with a context.
DevicePtr FindDevice(int ordinal)
{
    return FindRedDevice(kDeviceFramework_CUDA,
                         [&](const Device& device) { return ToCUDADevice(device.GetDeviceHandle()) == ordinal; });
}

/// Records what `allocate` takes from the current device. As the runtime, refuses a null out-argument. Only a shortage
/// is answered as one: a kit may try to overcome that by freeing memory, which cannot help where there is no device to
/// allocate on.
template <typename Allocate>
int Create(void** memory, RedFamily family, Allocate allocate)
{
    if (!memory)
        return kCudaErrorInvalidValue;
    *memory = nullptr;
    return RunRedHook(kCudaErrorMemoryAllocation, [&] {
        int ordinal = 0;
        if (const int failure = FindCUDARuntime()->cudaGetDevice(&ordinal); failure != kCudaSuccess)
            return failure;
        const DevicePtr device = FindDevice(ordinal);
        if (!device)
            return kCudaErrorInvalidDevice;
        *memory = RedAllocations::Store(*device, family, allocate(*device));
        return *memory ? kCudaSuccess : kCudaErrorMemoryAllocation;
    });
}

/// A pointer is refused only when the current device has no record of it, not when the runtime cannot tell the device.
template <RedFamily kFamily>
int FreeRedCudaPointer(void* memory)
{
    if (!memory)
        return kCudaSuccess;
    return RunRedHook(kCudaErrorMemoryAllocation, [&] {
        int ordinal = 0;
        if (const int failure = FindCUDARuntime()->cudaGetDevice(&ordinal); failure != kCudaSuccess)
            return failure;
        const DevicePtr device = FindDevice(ordinal);
        return device && RedAllocations::Erase(*device, kFamily, memory) ? kCudaSuccess
                                                                         : kCudaErrorInvalidDevicePointer;
    });
}

int RedCudaMalloc(void** memory, size_t size)
{
    return Create(memory, RedFamily::kDevice,
                  [&](const Device& device) { return AllocateRedBuffer(device, size, false); });
}

int RedCudaHostAlloc(void** memory, size_t size, unsigned)
{
    return Create(memory, RedFamily::kHost,
                  [&](const Device& device) { return AllocateRedBuffer(device, size, true); });
}

/// Whether the pool makes arrays of exactly these channels: one or four, of 32-bit floats or 16-bit unsigned integers.
bool HasRedImageFormat(const RedCudaChannelFormat& channels)
{
    const int bits = channels.mBits[0];
    const bool isFour = channels.mBits[1] == bits && channels.mBits[2] == bits && channels.mBits[3] == bits;
    const bool isOne = channels.mBits[1] == 0 && channels.mBits[2] == 0 && channels.mBits[3] == 0;
    return (isOne || isFour) && ((bits == 32 && channels.mKind == kCudaChannelFormatKindFloat) ||
                                 (bits == 16 && channels.mKind == kCudaChannelFormatKindUnsigned));
}

int RedCudaMallocArray(void** array, const RedCudaChannelFormat* channels, size_t width, size_t height, unsigned flags)
{
    if (!channels)
        return kCudaErrorInvalidValue;
    // Another layout would have the kit read and write its texels wrongly.
    if (!HasRedImageFormat(*channels))
        return kCudaErrorInvalidChannelDescriptor;
    const PixelFormat format =
        GetRedImageFormat(channels->mBits[1] == 0, channels->mKind == kCudaChannelFormatKindFloat);
    const uint32_t poolFlags = flags & kCudaArraySurfaceLoadStore ? kAllocationFlag_Surface : 0;
    return Create(array, RedFamily::kArray,
                  [&](const Device& device) { return AllocateRedImage(device, width, height, format, poolFlags); });
}

} // namespace

RedCudaApi MakeRedCudaApi(const CUDARuntime& runtime)
{
    RedCudaApi api{};
    api.mVersion = kRedCudaApiVersion;
    api.mSize = sizeof(api);
#define ZV_ENTRY(name) api.m_##name = runtime.name;
    ZV_CUDA_RUNTIME_ALLOCATORS(ZV_ENTRY)
#undef ZV_ENTRY
    api.m_cudaMalloc = RedCudaMalloc;
    api.m_cudaMallocArray = RedCudaMallocArray;
    api.m_cudaHostAlloc = RedCudaHostAlloc;
    api.m_cudaFree = FreeRedCudaPointer<RedFamily::kDevice>;
    api.m_cudaFreeArray = FreeRedCudaPointer<RedFamily::kArray>;
    api.m_cudaFreeHost = FreeRedCudaPointer<RedFamily::kHost>;
    return api;
}

} // namespace ZV
