/*
 * Takes memory for RED's engines from a device's pools and records it by family and pointer. The
 * allocation functions wrap the memory in a handle that gives it back to its pool, Store files
 * that handle, Find looks it up and Erase drops the record. The records of a device are read and
 * changed under its own mutex.
 */
#include "ImageProcessing/Red/RedAllocations.h"

#include "Device/DeviceList.h"
#include "Device/PerDevice.h"
#include "Zuraver/MemoryManager.h"

#include <climits>

namespace ZV {
namespace {

const PerDevice<RedAllocations> kAllocations;

DriverHandle<void*> OwnPooled(const MemoryManagerPtr& pool, void* memory)
{
    // The deleter holds its own copy of the pool pointer, so the memory goes back to the pool that
    // it came from.
    return Own(memory, [pool](void* freed) { pool->Free(freed, nullptr); });
}

} // namespace

RedMemory AllocateRedBuffer(const Device& device, size_t bytes, bool isPinnedHost)
{
    const MemoryManagerPtr pool = isPinnedHost ? device.GetHostMemoryManager() : device.GetDeviceMemoryManager();
    size_t allocated = 0;
    void* buffer = pool->Allocate(bytes, &allocated);
    // Pinned host memory is reported as 0 bytes, which keeps it out of the sum in GetUsage.
    return {OwnPooled(pool, buffer), isPinnedHost ? 0 : allocated};
}

RedMemory AllocateRedImage(const Device& device, size_t width, size_t height, PixelFormat format, uint32_t flags)
{
    // The pool takes ints, and a larger size would be changed by the casts below.
    if (width > INT_MAX || height > INT_MAX)
        return {};
    const MemoryManagerPtr pool = device.GetDeviceMemoryManager();
    size_t allocated = 0;
    void* image = pool->Allocate(static_cast<int>(width), static_cast<int>(height), format, &allocated, flags);
    return {OwnPooled(pool, image), allocated};
}

PixelFormat GetRedImageFormat(bool hasOneChannel, bool isFloat)
{
    using namespace moxmediatypes;
    if (hasOneChannel)
        return isFloat ? kPixelFormat_OneChannelImage_32f : kPixelFormat_OneChannelImage_16u;
    // The 16-bit format is the float one with two properties replaced, so the channel order stays
    // the same.
    return isFloat ? kPixelFormat_BGRA_4444_32f
                   : kPixelFormat_BGRA_4444_32f.With<property::Float>(false).With<property::Depth>(kChannelBitDepth_16);
}

void* RedAllocations::Store(const Device& device, RedFamily family, RedMemory memory)
{
    void* pointer = memory.mHandle.get();
    const auto self = pointer ? kAllocations.Get(device) : nullptr;
    if (!self)
        return nullptr;
    const std::lock_guard lock(self->mMutex);
    // A record already under this key is swapped into the parameter, which outlives the lock, so
    // the old memory is released after unlocking.
    std::swap(self->mRecords[{family, pointer}], memory);
    return pointer;
}

DriverHandle<void*> RedAllocations::Find(const Device& device, RedFamily family, const void* pointer)
{
    const auto self = kAllocations.Find(device);
    if (!self)
        return {};
    const std::lock_guard lock(self->mMutex);
    const auto found = self->mRecords.find({family, pointer});
    // The handle is copied while the lock is held, since another thread may erase the record right
    // after.
    return found == self->mRecords.end() ? nullptr : found->second.mHandle;
}

bool RedAllocations::Erase(const Device& device, RedFamily family, const void* pointer)
{
    const auto self = kAllocations.Find(device);
    if (!self)
        return false;
    Records::node_type erased; // Destroyed after the lock has gone.
    const std::lock_guard lock(self->mMutex);
    // Extracting unlinks the record without destroying it. Locals go in reverse order, so the lock
    // is released before the node.
    erased = self->mRecords.extract({family, pointer});
    return !erased.empty();
}

size_t RedAllocations::GetUsage(const Device& device)
{
    const auto self = kAllocations.Find(device);
    if (!self)
        return 0;
    const std::lock_guard lock(self->mMutex);
    size_t usage = 0;
    for (const auto& [key, memory] : self->mRecords)
        usage += memory.mDeviceBytes;
    return usage;
}

DevicePtr FindRedDevice(DeviceFramework framework, const std::function<bool(const Device&)>& test)
{
    for (const DevicePtr& device : GetDevices()) {
        // The context is checked first, so the test is only called on devices that have one.
        if (device->GetFramework() == framework && device->HasContext() && test(*device))
            return device;
    }
    return {};
}

} // namespace ZV
