#pragma once

#include "Zuraver/Device.h"

namespace ZV {

/// For a scope, gives up every level of a device's exclusive access that the calling thread holds, and its exclusive
/// reservation. It is for waiting on workers that need either. Other threads may use the device meanwhile.
class DeviceLockSuspension
{
public:
    explicit DeviceLockSuspension(Device& device);
    DeviceLockSuspension(const DeviceLockSuspension&) = delete;
    DeviceLockSuspension& operator=(const DeviceLockSuspension&) = delete;
    ~DeviceLockSuspension();

private:
    Device& mDevice;
    uint32_t mAccessLevels = 0;
    bool mHeldReservation = false;
};

} // namespace ZV
