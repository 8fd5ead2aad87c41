// The record of the memory that RED's engines have taken.
#pragma once

#include "Drivers/DriverHandle.h"
#include "Support/PixelFormats.h"
#include "Zuraver/Device.h"

#include <functional>
#include <map>
#include <mutex>

namespace ZV {

/// Memory is freed as the family that it was allocated in. OpenCL has only the first.
enum class RedFamily
{
    kDevice,
    kArray,
    kHost
};

struct RedMemory
{
    DriverHandle<void*> mHandle; ///< Empty when an allocation failed.
    size_t mDeviceBytes = 0;     ///< What counts as the engine's usage.
};

RedMemory AllocateRedBuffer(const Device& device, size_t bytes, bool isPinnedHost);
RedMemory AllocateRedImage(const Device& device, size_t width, size_t height, PixelFormat format, uint32_t flags);

/// The pool's name for an image of one or four channels, of 32-bit floats or else of 16-bit unsigned integers.
PixelFormat GetRedImageFormat(bool hasOneChannel, bool isFloat);

/// One device's records. What the kit has not freed by then goes with the device's context. Safe from any thread, and
/// no memory is released under the lock.
class RedAllocations
{
public:
    /// Returns the memory's pointer. Null for empty memory, and for a device without a context.
    static void* Store(const Device& device, RedFamily family, RedMemory memory);
    /// Empty when there is no such record.
    static DriverHandle<void*> Find(const Device& device, RedFamily family, const void* pointer);
    /// False when there is no such record.
    static bool Erase(const Device& device, RedFamily family, const void* pointer);
    static size_t GetUsage(const Device& device);

private:
    using Records = std::map<std::pair<RedFamily, const void*>, RedMemory>;

    std::mutex mMutex;
    Records mRecords;
};

/// The first device of the framework that passes the test; empty when none does.
DevicePtr FindRedDevice(DeviceFramework framework, const std::function<bool(const Device&)>& test);

} // namespace ZV
