#pragma once

#include "Drivers/DriverHandle.h"
#include "Zuraver/Device.h"

#include <span>

namespace ZV {

/// Makes `bytes` of ordinary host memory, `offset` bytes into `block`, reachable by the device: as a CUDA address or a
/// cl_mem. Users of the same range share what the driver made for it, which goes with the last of their handles. Empty
/// when the driver refuses. The caller holds the exclusive access, and keeps the block alive for longer than the
/// handle.
DriverHandle<void*> WrapHostMemory(const Device& device, std::span<std::byte> block, size_t offset, size_t bytes);

} // namespace ZV
