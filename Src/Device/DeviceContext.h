// What the library's own operations need of a device beyond its exported interface.
#pragma once

#include "Drivers/DriverHandle.h"
#include "Queue/DriverQueue.h"
#include "Zuraver/Device.h"

namespace ZV {

/// The caller holds the exclusive access of a device that has a context.
DriverQueue& GetDriverQueue(const Device& device);

/// A share in the CUcontext or cl_context, for an object that may outlive the device. Empty without a context.
DriverHandle<void*> ShareContext(const Device& device);

/// Frees about `bytes` of device memory for an object that the driver makes itself and has refused, as the device's
/// pool does for its own buffers. Whether anything was freed. The caller holds the exclusive access.
bool MakeRoomInDeviceMemory(const Device& device, size_t bytes);

/// Whether the holders of the reservation have been asked to leave, so that the context can be taken down or replaced.
/// Nothing that would become one may start meanwhile. The caller holds the exclusive access.
bool IsBeingTornDown(const Device& device);

/// For a process that exits without Terminate: lets the work end that would run into the drivers' own clean-up.
void SettleForExit(Device& device);

} // namespace ZV
