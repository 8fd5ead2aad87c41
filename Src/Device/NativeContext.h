// Making a device's CUcontext or cl_context. With `tryOpenGL` each tries first for one that shares with the device's
// OpenGL context, and records in the device whether that worked. A failure is reported, and gives an empty handle.
#pragma once

#include "Device/DeviceImpl.h"

namespace ZV {

/// Leaves the context current.
DriverHandle<void*> CreateCUDAContext(DeviceImpl& device, bool tryOpenGL);

/// Whether CreateCUDAContext made `context`, in this start or an earlier one: such a context lives only as long as its
/// device keeps it, while one that the library never made belongs to whoever created it. Safe from any thread.
bool IsMadeForADevice(void* context);

DriverHandle<void*> CreateOpenCLContext(DeviceImpl& device, bool tryOpenGL);

} // namespace ZV
