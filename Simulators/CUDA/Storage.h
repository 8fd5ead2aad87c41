// The host memory behind an allocation.
#pragma once

#include <cstddef>

namespace Simulation::CUDA {

inline constexpr size_t kPageSize = 4096;

/// Memory full of garbage that costs no time until it is touched, with a page behind it that faults. Null where the
/// system has no such thing.
std::byte* MapGarbage(size_t size);
void UnmapGarbage(std::byte* data, size_t size);

} // namespace Simulation::CUDA
