// Makes an instruction out of a function of plain values.
#pragma once

#include "PTX/InstructionTable.h"

#include <utility>

namespace Simulation::PTX {

/// The lanes of `source` as floats with subnormals made zero, in `scratch`.
const Register& FlushToZero(const Register& source, Register& scratch);

/// Applies .ftz and .sat to the lanes of `result` as floats.
void FinishFloats(Register& result, Modifiers modifiers);

void CopyLanes(const std::array<uint32_t, kWarpSize>& from, std::array<uint32_t, kWarpSize>& to, LaneMask lanes);

template <class Function, class Signature>
struct Lanewise;

/// The function is evaluated for idle lanes too, which lets the loop vectorise, so it must accept any values. Its last
/// parameter may be the instruction's Modifiers.
template <class Function, class Result, class... Argument>
struct Lanewise<Function, Result(Argument...)>
{
    static constexpr size_t kOperandCount = 1 + (!std::is_same_v<Argument, Modifiers> + ...);

    static void Run(const Instruction& instruction, Warp& warp, LaneMask lanes)
    {
        Register result;
        Evaluate(instruction, warp, result, std::index_sequence_for<Argument...>{});
        if (std::is_same_v<Result, float> && (instruction.mModifiers.mFlushToZero || instruction.mModifiers.mSaturate))
            FinishFloats(result, instruction.mModifiers);

        Register& destination = warp.Operand(instruction, 0);
        CopyLanes(result.mLow, destination.mLow, lanes);
        if constexpr (sizeof(Result) == sizeof(uint64_t))
            CopyLanes(result.mHigh, destination.mHigh, lanes);
    }

private:
    template <size_t... kIndex>
    static void Evaluate(const Instruction& instruction, Warp& warp, Register& result, std::index_sequence<kIndex...>)
    {
        const Modifiers modifiers = instruction.mModifiers;
        Register scratch[sizeof...(Argument)];
        const Register* const sources[] = {std::is_same_v<Argument, float> && modifiers.mFlushToZero
                                               ? &FlushToZero(warp.Operand(instruction, kIndex + 1), scratch[kIndex])
                                               : &warp.Operand(instruction, kIndex + 1)...};
        for (unsigned lane = 0; lane < kWarpSize; ++lane)
            result.Set<Result>(lane, Function{}(Read<Argument>(*sources[kIndex], lane, modifiers)...));
    }

    template <class T>
    static T Read(const Register& source, unsigned lane, Modifiers modifiers)
    {
        if constexpr (std::is_same_v<T, Modifiers>)
            return modifiers;
        else
            return source.Get<T>(lane);
    }
};

template <class Function, class Result, class... Argument>
Operation MakeOperation(Result (Function::*)(Argument...) const)
{
    using Row = Lanewise<Function, Result(Argument...)>;
    return {Row::Run, Row::kOperandCount};
}

/// Adds `name` for each of the types. The function is a lambda with that type as its one template parameter.
template <class Function, class... T>
void AddRow(InstructionTable& table, const std::string& name, Types<T...>, Function)
{
    (table.Add(name + Suffix<T>(), MakeOperation<Function>(&Function::template operator()<T>)), ...);
}

/// The value of .sat: within 0 and 1, and 0 for NaN.
template <class T>
T Saturate(T value)
{
    return value > 0 ? (value < 1 ? value : 1) : 0;
}

} // namespace Simulation::PTX
