#pragma once

#include "Drivers/DriverHandle.h"

#include <Zuraver/Device.h>

#include <vector>

namespace ZV::Testing {

// These go to the driver directly, behind the work on the device's queue, and return when they are done. They throw
// when the driver refuses. The caller holds the exclusive access.

void WriteDeviceMemory(const Device& device, void* buffer, const void* data, size_t bytes);
void ReadDeviceMemory(const Device& device, const void* buffer, void* data, size_t bytes);

/// Device memory of exactly one size, apart from the pools, so that a simulator sees any access beyond its end.
class DeviceBuffer
{
public:
    /// What a new buffer holds in every byte.
    static constexpr uint8_t kUntouched = 0xa5;

    DeviceBuffer(DevicePtr device, size_t bytes);

    template <typename T>
    DeviceBuffer(DevicePtr device, const std::vector<T>& values)
        : DeviceBuffer(std::move(device), values.size() * sizeof(T))
    {
        WriteDeviceMemory(*mDevice, Get(), values.data(), mBytes);
    }

    void* Get() const { return mBuffer.get(); }
    size_t Size() const { return mBytes; }

    template <typename T = uint8_t>
    std::vector<T> Read() const
    {
        std::vector<T> values(mBytes / sizeof(T));
        ReadDeviceMemory(*mDevice, Get(), values.data(), values.size() * sizeof(T));
        return values;
    }

    bool IsUntouched() const { return Read() == std::vector<uint8_t>(mBytes, kUntouched); }

private:
    DevicePtr mDevice;
    size_t mBytes;
    DriverHandle<void*> mBuffer;
};

} // namespace ZV::Testing
