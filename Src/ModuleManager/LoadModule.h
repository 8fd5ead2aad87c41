#pragma once

#include "Drivers/DriverHandle.h"
#include "Zuraver/Device.h"

#include <string>

namespace ZV {

/// Loads or builds the registered module of that name for one device: a CUmodule or a cl_program, unloaded with its
/// last handle. Empty when there is no such module, or the driver refuses it. On CUDA `context` is current.
/// `isUnknown`, unless null, is told whether there was nothing of that name to load.
DriverHandle<void*> LoadModule(const DeviceInfo& device, void* nativeDevice, const DriverHandle<void*>& context,
                               const std::string& name, bool* isUnknown = nullptr);

} // namespace ZV
