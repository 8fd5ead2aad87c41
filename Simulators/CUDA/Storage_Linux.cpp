#include "Storage.h"

#include "PTX/Executor.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

namespace Simulation::CUDA {
namespace {

constexpr size_t kPatternSize = 1 << 20;
constexpr size_t kMaxSpareMappings = 64;

/// Mappings that have been given back, oldest first. They hold no pages, and fault. Making and removing a mapping costs
/// ThreadSanitizer time by its size, which for the encoder's surfaces would be paid at every start of the library.
struct Spares
{
    std::mutex mMutex;
    std::deque<std::span<std::byte>> mMappings;
};

Spares& GetSpares()
{
    static auto* const spares = new Spares;
    return *spares;
}

void Unmap(std::span<std::byte> mapping)
{
    munmap(mapping.data(), mapping.size() + kPageSize);
}

std::byte* TakeSpare(size_t size)
{
    const std::lock_guard lock(GetSpares().mMutex);
    auto& spares = GetSpares().mMappings;
    const auto found = std::find_if(spares.begin(), spares.end(), [&](auto spare) { return spare.size() == size; });
    if (found == spares.end() || mprotect(found->data(), size, PROT_READ | PROT_WRITE) != 0)
        return nullptr;
    std::byte* data = found->data();
    spares.erase(found);
    return data;
}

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
    if (std::byte* spare = TakeSpare(size))
        return spare;
    void* reserved = mmap(nullptr, size + kPageSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserved == MAP_FAILED)
        return nullptr;
    auto* data = static_cast<std::byte*>(reserved);
    for (size_t at = 0; at < size; at += kPatternSize) {
        if (mmap(data + at, std::min(kPatternSize, size - at), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED,
                 PatternFile(), 0) == MAP_FAILED) {
            Unmap({data, size});
            return nullptr;
        }
    }
    return data;
}

void UnmapGarbage(std::byte* data, size_t size)
{
    // Without its own pages the mapping shows the garbage again.
    madvise(data, size, MADV_DONTNEED);
    mprotect(data, size, PROT_NONE);

    const std::lock_guard lock(GetSpares().mMutex);
    auto& spares = GetSpares().mMappings;
    spares.emplace_back(data, size);
    if (spares.size() > kMaxSpareMappings) {
        Unmap(spares.front());
        spares.pop_front();
    }
}

} // namespace Simulation::CUDA
