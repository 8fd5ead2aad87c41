// Filling and emptying the device list, which Initialize and Terminate do under their lock.
#pragma once

#include "Zuraver/Device.h"

#include <vector>

namespace ZV {

/// Each appends the usable devices of its framework, without contexts; none when the driver is missing.
void ListCUDADevices();
void ListOpenCLDevices();

void ClearDeviceList();

/// A copy of the list. Safe from any thread.
std::vector<DevicePtr> GetDevices();

} // namespace ZV
