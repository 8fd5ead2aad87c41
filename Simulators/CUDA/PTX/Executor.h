#pragma once

#include "PTX/Program.h"
#include "PTX/Texture.h"

#include <optional>
#include <span>

namespace Simulation::PTX {

/// What memory holds until it is written: a large negative float, and no plausible pixel.
constexpr std::byte kGarbage{0xcd};

/// From here up lie the addresses of parameters, shared and local memory, which only a kernel can use.
constexpr uint64_t kKernelAddressBase = 0x0e00'0000'0000'0000;

/// A range of addresses, and the host memory behind it.
struct Region
{
    uint64_t mAddress = 0;
    uint64_t mSize = 0;
    std::byte* mData = nullptr;
    Space mSpace = Space::kGlobal;
    size_t mLaneStride = 0; ///< Local memory has a copy for each lane.

    [[nodiscard]] bool Holds(uint64_t address, uint64_t size) const
    {
        return address - mAddress < mSize && size <= mSize - (address - mAddress);
    }
};

using Dimensions = std::array<uint32_t, 3>;

inline uint64_t Volume(const Dimensions& size)
{
    return uint64_t{size[0]} * size[1] * size[2];
}

struct Launch
{
    const Kernel* mKernel = nullptr;
    Dimensions mGrid{};
    Dimensions mBlock{};
    size_t mDynamicSharedBytes = 0;
    std::vector<std::byte> mParameters;
    std::vector<Region> mMemory; ///< All that the kernel may reach, in order of address.
    uint64_t mMaxBranches = 0;   ///< A warp that takes more is deemed to hang.

    // One entry for each variable of the program. The address of a texture reference is its index.
    std::vector<uint64_t> mAddresses;
    std::vector<Texture> mTextures;
};

/// Runs every block, on as many cores as the work is worth. A fault ends the launch; the result says what and where.
[[nodiscard]] std::optional<std::string> Execute(const Launch& launch);

} // namespace Simulation::PTX
