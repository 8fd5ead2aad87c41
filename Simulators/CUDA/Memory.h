// One address space for all memory that a device can reach. Host memory has the same address on both sides.
#pragma once

#include "Context.h"
#include "PTX/Executor.h"

namespace Simulation::CUDA {

struct Allocation : Object
{
    enum class Type
    {
        kDevice,
        kArray,
        kModuleVariable,
        kPinned,
        kRegistered,
    };

    ~Allocation() override;

    [[nodiscard]] bool IsOnHost() const { return mType == Type::kPinned || mType == Type::kRegistered; }
    [[nodiscard]] std::byte* At(Key address) const { return mRegion.mData + (address - mRegion.mAddress); }

    Type mType = Type::kDevice;
    PTX::Region mRegion;
    size_t mRowBytes = 0;   ///< Of an array.
    bool mIsMapped = false; ///< By MapGarbage.
};

/// Memory of the current context, on record and full of garbage. Refuses the call when the budget does not allow it.
std::shared_ptr<Allocation> Allocate(Allocation::Type type, uint64_t size);

/// The allocation that holds the address, or null.
std::shared_ptr<Allocation> AllocationAt(Key address);

/// Refuses a range that is not within one allocation which the current context can address.
std::shared_ptr<Allocation> FindRange(Key address, uint64_t size);

/// All that a kernel of the context can address, in order of address.
std::vector<std::shared_ptr<Allocation>> AddressableMemory(const Context& context);

/// Refuses what is not an array of the current context.
std::shared_ptr<Allocation> FindArray(CUarray array);

/// The bytes from the first of a rectangle to its last. Refuses one that no memory could hold.
uint64_t Extent(uint64_t rowBytes, uint64_t rows, uint64_t pitch);

/// Refuses an unknown format, and any number of channels but 1, 2 and 4.
PTX::Channel ToChannel(CUarray_format format, unsigned channelCount);

} // namespace Simulation::CUDA
