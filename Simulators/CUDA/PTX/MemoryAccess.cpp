// Loads and stores, each checked against its allocation, its state space and its alignment.
#include "PTX/InstructionTable.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace Simulation::PTX {
namespace {

// What one instruction does at each address, for the checks and for the text of a fault. The size
// covers a whole vector: 16 bytes for four floats.
struct Access
{
    const char* mName;
    uint64_t mSize;
    bool mWrites;
};

// Kept apart from the loops over lanes, which only call it when they come to another region.
Region FindRegion(const Warp& warp, Space space, const Access& access, uint64_t address, unsigned lane)
{
    // Addresses from kKernelAddressBase up are looked up among the variables of the warp, lower
    // ones in the memory of the launch. Both lists must be sorted by address for the binary
    // search.
    const auto regions = address >= kKernelAddressBase ? warp.mVariables : std::span(warp.mLaunch->mMemory);
    const auto after = std::upper_bound(regions.begin(), regions.end(), address,
                                        [](uint64_t value, const Region& region) { return value < region.mAddress; });
    // The region before the first one that starts above the address is the only candidate. With
    // regions at 0x1000 and 0x2000, address 0x1ffc picks the one at 0x1000; whether it reaches
    // that far is checked next.
    const Region region = after == regions.begin() ? Region{} : after[-1];

    const char* problem = nullptr;
    if (!region.Holds(address, access.mSize))
        problem = "is outside every allocation";
    else if (address % access.mSize != 0)
        problem = "is misaligned";
    else if (space != Space::kGeneric && space != region.mSpace)
        problem = "is in another state space";
    else if (access.mWrites && (region.mSpace == Space::kConstant || region.mSpace == Space::kParameter))
        problem = "is in read-only memory";
    else
        return region;

    std::ostringstream text;
    text << access.mName << " of " << access.mSize << " bytes at 0x" << std::hex << address << ' ' << problem;
    if (region.mData)
        text << " (offset " << std::dec << address - region.mAddress << " from one of " << region.mSize << " bytes)";
    throw Fault{lane, text.str()};
}

// Calls function(lane, host address) for each lane.
template <uint64_t kSize, bool kWrites, class Function>
void ForEachAddress(const Instruction& instruction, const Warp& warp, const Register& base, LaneMask lanes,
                    Function function)
{
    static constexpr Access kAccess = {kWrites ? "a store" : "a load", kSize, kWrites};
    // A negative offset works through unsigned wrap-around: -4 is added as 2^64 - 4, which lowers
    // the address by 4.
    const auto offset = static_cast<uint64_t>(instruction.mOffset);
    Region region;
    ForEachLane(lanes, [&](unsigned lane) {
        const uint64_t address = base.Get<uint64_t>(lane) + offset;
        // The region found last is kept, so a lane that stays inside it skips the search. The
        // state space and the write permission need no second look, as they depend on the region
        // and not on the address.
        if (!region.Holds(address, kSize) || address % kSize != 0)
            region = FindRegion(warp, instruction.mModifiers.mSpace, kAccess, address, lane);
        // The stride gives each lane its own copy of a region at one and the same address; with a
        // stride of 0 the lanes share it.
        function(lane, region.mData + (address - region.mAddress) + lane * region.mLaneStride);
    });
}

template <size_t kCount>
std::array<Register*, kCount> Operands(const Instruction& instruction, const Warp& warp, size_t first)
{
    std::array<Register*, kCount> operands;
    for (size_t i = 0; i < kCount; ++i)
        operands[i] = &warp.Operand(instruction, first + i);
    return operands;
}

template <class T, size_t kCount>
void Load(const Instruction& instruction, Warp& warp, LaneMask lanes)
{
    // An integer is extended, since its register may be wider than its type.
    using Loaded = std::conditional_t<std::is_integral_v<T>, Extended<T>, T>;
    const auto targets = Operands<kCount>(instruction, warp, 0);
    const auto load = [&](unsigned lane, const std::byte* data) {
        for (size_t i = 0; i < kCount; ++i) {
            T value;
            std::memcpy(&value, data + i * sizeof(T), sizeof(T));
            targets[i]->Set(lane, Loaded{value});
        }
    };
    // The address operand follows the targets. A lane's address is read before its targets are
    // written, so a load may overwrite its own address register.
    ForEachAddress<sizeof(T) * kCount, false>(instruction, warp, warp.Operand(instruction, kCount), lanes, load);
}

template <class T, size_t kCount>
void Store(const Instruction& instruction, Warp& warp, LaneMask lanes)
{
    const auto sources = Operands<kCount>(instruction, warp, 1);
    const auto store = [&](unsigned lane, std::byte* data) {
        for (size_t i = 0; i < kCount; ++i) {
            const T value = sources[i]->template Get<T>(lane);
            std::memcpy(data + i * sizeof(T), &value, sizeof(T));
        }
    };
    ForEachAddress<sizeof(T) * kCount, true>(instruction, warp, warp.Operand(instruction, 0), lanes, store);
}

// The operand count is one register for each element plus the address, so a load of four elements
// takes five.
template <size_t kCount, class... T>
void AddAccesses(InstructionTable& table, const std::string& vector, Types<T...>)
{
    (table.Add("ld" + vector + Suffix<T>(), {Load<T, kCount>, kCount + 1}), ...);
    (table.Add("st" + vector + Suffix<T>(), {Store<T, kCount>, kCount + 1}), ...);
}

} // namespace

void AddMemoryAccesses(InstructionTable& table)
{
    // The wide types below get no form with four elements, so no access is larger than 16 bytes.
    constexpr Types<uint8_t, int8_t, uint16_t, int16_t, uint32_t, int32_t, float> kNarrow;
    constexpr Types<uint64_t, int64_t, double> kWide;
    AddAccesses<1>(table, "", kNarrow);
    AddAccesses<2>(table, ".v2", kNarrow);
    AddAccesses<4>(table, ".v4", kNarrow);
    AddAccesses<1>(table, "", kWide);
    AddAccesses<2>(table, ".v2", kWide);
}

} // namespace Simulation::PTX
