// A PTX module in the form that the executor runs. It does not change once parsed, and holds no device address.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Simulation::PTX {

/// One bit for each thread of a warp.
using LaneMask = uint32_t;

/// The index of a register. Literals, addresses and special registers have one too, so that all operands are alike.
using Slot = uint32_t;

/// The first slots of every kernel.
constexpr std::array<std::string_view, 12> kSpecialRegisters = {"%tid.x",   "%tid.y",    "%tid.z",    "%ntid.x",
                                                                "%ntid.y",  "%ntid.z",   "%ctaid.x",  "%ctaid.y",
                                                                "%ctaid.z", "%nctaid.x", "%nctaid.y", "%nctaid.z"};
constexpr Slot kThreadIndexSlot = 0;
constexpr Slot kBlockSizeSlot = 3;
constexpr Slot kBlockIndexSlot = 6;
constexpr Slot kGridSizeSlot = 9;
constexpr Slot kNoSlot = std::numeric_limits<Slot>::max();

enum class Space : uint8_t
{
    kGeneric,
    kGlobal,
    kConstant,
    kShared,
    kLocal,
    kParameter,
    kTexture,
};

enum class Flow : uint8_t
{
    kNext,
    kBranch,
    kBarrier,
    kExit,
};

enum class Rounding : uint8_t
{
    kNearest,
    kTowardZero,
    kDown,
    kUp,
};

/// How two values compare. A comparison is the set of outcomes for which it holds.
enum Outcome : uint8_t
{
    kLess = 1,
    kEqual = 2,
    kGreater = 4,
    kUnordered = 8,
};

struct Modifiers
{
    Space mSpace = Space::kGeneric;
    Rounding mRounding = Rounding::kNearest;
    uint8_t mOutcomes = 0;
    bool mRoundToInteger = false;
    bool mFlushToZero = false;
    bool mSaturate = false;
};

struct Instruction;
struct Warp;

/// Carries out an instruction for the given lanes, of which there is at least one.
using Handler = void (*)(const Instruction&, Warp&, LaneMask);

struct Instruction
{
    static constexpr size_t kMaxOperands = 7;

    Handler mHandler = nullptr;                 ///< Only for Flow::kNext.
    int64_t mOffset = 0;                        ///< Added to the address operand; of a branch, the index of its target.
    std::array<Slot, kMaxOperands> mOperands{}; ///< In the order of the text, with vectors spread out.
    Slot mGuard = kNoSlot;
    uint32_t mLine = 0;
    bool mGuardNegated = false;
    Flow mFlow = Flow::kNext;
    Modifiers mModifiers;
};

struct Variable
{
    std::string mName;
    Space mSpace = Space::kGlobal;
    size_t mSize = 0; ///< 0 for shared memory whose size the launch gives.
    size_t mAlignment = 1;
    size_t mOffset = 0; ///< Of a parameter, in the parameter block.
    std::vector<std::byte> mInitialValue;
};

/// A slot whose value is known when the kernel is launched.
struct Constant
{
    enum class Kind
    {
        kLiteral,
        kKernelVariable,
        kModuleVariable,
    };

    Slot mSlot;
    Kind mKind;
    uint64_t mValue; ///< The bits of the literal, or the index of the variable whose address it is.
};

struct Kernel
{
    std::string mName;
    std::vector<Variable> mVariables; ///< The parameters in order, then shared and local memory.
    size_t mParameterCount = 0;
    size_t mParameterBytes = 0;
    uint64_t mMaxThreads = std::numeric_limits<uint64_t>::max();
    std::vector<Constant> mConstants;
    std::vector<Instruction> mCode; ///< Ends with an exit.
    Slot mSlotCount = kSpecialRegisters.size();
    bool mHasBarrier = false;
};

struct Program
{
    std::vector<Variable> mVariables; ///< Global and constant memory, and texture references.
    std::vector<Kernel> mKernels;
};

struct ParseError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/// Throws ParseError, which names the line, for damaged text and for anything outside the supported subset.
Program Parse(std::string_view text);

} // namespace Simulation::PTX
