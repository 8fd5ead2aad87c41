// The devices are made of settings alone.
#pragma once

#include "Drivers/CUDATypes.h"

#include <cstdint>

namespace Simulation::CUDA {

void RequireDevice(CUdevice device);

int Attribute(CUdevice device, CUdevice_attribute attribute);

/// The bytes that can be allocated on the device.
uint64_t MemoryBudget(CUdevice device);

} // namespace Simulation::CUDA
