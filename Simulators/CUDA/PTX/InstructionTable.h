// The instructions that the simulator knows, by name.
#pragma once

#include "PTX/Half.h"
#include "PTX/Warp.h"

#include <unordered_map>

namespace Simulation::PTX {

struct Operation
{
    Handler mHandler = nullptr;
    size_t mOperandCount = 0;
    Flow mFlow = Flow::kNext;
};

/// A name is a mnemonic without the parts that Modifiers holds or that change nothing here, and with `u` for the
/// untyped `b`: "ld.global.nc.v2.b32" is found under "ld.v2.u32".
class InstructionTable
{
public:
    static const InstructionTable& Get();

    void Add(std::string name, const Operation& operation);

    /// Null for an unknown instruction.
    const Operation* Find(std::string_view mnemonic, Modifiers& outModifiers) const;

private:
    std::unordered_map<std::string, Operation> mOperations;
};

void AddArithmetic(InstructionTable& table);
void AddConversions(InstructionTable& table);
void AddMemoryAccesses(InstructionTable& table);
void AddTextureFetches(InstructionTable& table);

/// The state space with this name, which has no dot.
std::optional<Space> FindSpace(std::string_view name);

template <class... T>
struct Types
{};

/// The suffix of T in the table's names.
template <class T>
std::string Suffix()
{
    if constexpr (std::is_same_v<T, bool>)
        return ".pred";
    const bool isFloat = std::is_floating_point_v<T> || std::is_same_v<T, Half>;
    return (isFloat ? ".f" : std::is_signed_v<T> ? ".s" : ".u") + std::to_string(8 * sizeof(T));
}

} // namespace Simulation::PTX
