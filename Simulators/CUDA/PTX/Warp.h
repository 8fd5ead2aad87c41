// What an instruction works on: the 32 threads that run in step.
#pragma once

#include "PTX/Executor.h"

#include <bit>
#include <type_traits>

namespace Simulation::PTX {

constexpr unsigned kWarpSize = 32;
constexpr LaneMask kAllLanes = ~LaneMask{0};

/// The 64-bit integer with the signedness of T.
template <class T>
using Extended = std::conditional_t<std::is_signed_v<T>, int64_t, uint64_t>;

/// One value for each lane. The halves lie apart so that loops over 32-bit values vectorise.
struct Register
{
    std::array<uint32_t, kWarpSize> mLow;
    std::array<uint32_t, kWarpSize> mHigh;

    template <class T>
    [[nodiscard]] T Get(unsigned lane) const
    {
        if constexpr (sizeof(T) == sizeof(uint64_t))
            return std::bit_cast<T>(uint64_t{mHigh[lane]} << 32 | mLow[lane]);
        else if constexpr (std::is_same_v<T, float>)
            return std::bit_cast<float>(mLow[lane]);
        else
            return static_cast<T>(mLow[lane]);
    }

    template <class T>
    void Set(unsigned lane, T value)
    {
        if constexpr (sizeof(T) == sizeof(uint64_t)) {
            mLow[lane] = static_cast<uint32_t>(std::bit_cast<uint64_t>(value));
            mHigh[lane] = static_cast<uint32_t>(std::bit_cast<uint64_t>(value) >> 32);
        } else if constexpr (std::is_same_v<T, float>) {
            mLow[lane] = std::bit_cast<uint32_t>(value);
        } else {
            mLow[lane] = static_cast<uint32_t>(value); // NOLINT(bugprone-signed-char-misuse): extends the sign
        }
    }

    void Fill(uint64_t value)
    {
        mLow.fill(static_cast<uint32_t>(value));
        mHigh.fill(static_cast<uint32_t>(value >> 32));
    }
};

/// The lanes in which a predicate holds.
LaneMask TrueLanes(const Register& predicate);

struct Warp
{
    const Launch* mLaunch = nullptr;
    Register* mRegisters = nullptr;
    std::span<const Region> mVariables; ///< Those of the kernel, in order of address.

    Register& Operand(const Instruction& instruction, size_t index) const
    {
        return mRegisters[instruction.mOperands[index]];
    }
};

/// Thrown by an instruction that cannot be carried out.
struct Fault
{
    unsigned mLane;
    std::string mWhat;
};

template <class Function>
void ForEachLane(LaneMask lanes, Function function)
{
    for (; lanes != 0; lanes &= lanes - 1)
        function(static_cast<unsigned>(std::countr_zero(lanes)));
}

} // namespace Simulation::PTX
