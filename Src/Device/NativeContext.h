// Making a device's CUcontext or cl_context. With `tryOpenGL` each tries first for one that shares with the device's
// OpenGL context, and records in the device whether that worked. A failure is reported, and gives an empty handle.
#pragma once

#include "Device/DeviceImpl.h"

namespace ZV {

/// Leaves the context current.
DriverHandle<void*> CreateCUDAContext(DeviceImpl& device, bool tryOpenGL);

/// Whose a CUDA context is, as far as the library can tell.
enum class ContextOwner
{
    kDevice, ///< CreateCUDAContext made it, and it lives only as long as its device keeps it.
    kOther,  ///< The library never made it, and whoever created it keeps it alive.
    kNone,   ///< It is destroyed, as a device's is at Terminate while a thread still has it current.
};

/// `context` must be the one that is current on the calling thread. Safe from any thread.
ContextOwner GetOwnerOfCurrentContext(void* context);

DriverHandle<void*> CreateOpenCLContext(DeviceImpl& device, bool tryOpenGL);

} // namespace ZV
