#include "Storage.h"

#include "PTX/Executor.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace Simulation::CUDA {
namespace {

constexpr size_t kPatternSize = 1 << 20;

/// A file of garbage, which is mapped again and again, and copied page by page as it is written.
int PatternFile()
{
    static const int file = [] {
        const int created = memfd_create("CUDA garbage", MFD_CLOEXEC);
        const std::vector<std::byte> pattern(kPatternSize, PTX::kGarbage);
        return write(created, pattern.data(), pattern.size()) == std::ssize(pattern) ? created : -1;
    }();
    return file;
}

} // namespace

std::byte* MapGarbage(size_t size)
{
    void* reserved = mmap(nullptr, size + kPageSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserved == MAP_FAILED)
        return nullptr;
    auto* data = static_cast<std::byte*>(reserved);
    for (size_t at = 0; at < size; at += kPatternSize) {
        if (mmap(data + at, std::min(kPatternSize, size - at), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED,
                 PatternFile(), 0) == MAP_FAILED) {
            UnmapGarbage(data, size);
            return nullptr;
        }
    }
    return data;
}

void UnmapGarbage(std::byte* data, size_t size)
{
    munmap(data, size + kPageSize);
}

} // namespace Simulation::CUDA
