/*
 * Offers no garbage mappings on this platform: each request yields null.
 */
#include "Storage.h"

namespace Simulation::CUDA {

std::byte* MapGarbage(size_t)
{
    return nullptr;
}

void UnmapGarbage(std::byte*, size_t) {}

} // namespace Simulation::CUDA
