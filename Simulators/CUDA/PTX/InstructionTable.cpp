/*
 * Builds the table of operations on first use and finds the entry for a mnemonic. Find splits the
 * mnemonic at its dots; each part sets a modifier, is dropped as a hint, or stays in the name to
 * look up. The functions that fill the table must therefore add names in this reduced form.
 */
#include "PTX/InstructionTable.h"

#include <algorithm>

namespace Simulation::PTX {
namespace {

template <class T>
using Named = std::pair<std::string_view, T>;

constexpr Named<Space> kSpaces[] = {{"global", Space::kGlobal},
                                    {"const", Space::kConstant},
                                    {"shared", Space::kShared},
                                    {"local", Space::kLocal},
                                    {"param", Space::kParameter}};

constexpr Named<Rounding> kRoundings[] = {
    {"rn", Rounding::kNearest}, {"rz", Rounding::kTowardZero}, {"rm", Rounding::kDown}, {"rp", Rounding::kUp}};

// Each has a form with the suffix `u` that also holds for unordered values.
constexpr Named<uint8_t> kComparisons[] = {{"eq", kEqual},
                                           {"ne", kLess | kGreater},
                                           {"lt", kLess},
                                           {"le", kLess | kEqual},
                                           {"gt", kGreater},
                                           {"ge", kGreater | kEqual},
                                           {"lo", kLess},
                                           {"ls", kLess | kEqual},
                                           {"hi", kGreater},
                                           {"hs", kGreater | kEqual},
                                           {"num", kLess | kEqual | kGreater},
                                           {"nan", kUnordered}};

// Hints, the usual rounding, and permissions to be less exact than the simulator is.
constexpr std::string_view kIgnored[] = {"rn", "approx", "full", "uni", "to", "volatile", "nc", "ca", "cg", "cs"};

template <class T, size_t kCount>
std::optional<T> Look(const Named<T> (&entries)[kCount], std::string_view name)
{
    for (const auto& [key, value] : entries) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

// Accepts a rounding with or without a final `i`: "rz" rounds toward zero, and "rzi" also asks for
// an integral result. Other parts leave the modifiers untouched.
bool TakeRounding(std::string_view part, Modifiers& modifiers)
{
    const bool toInteger = part.ends_with('i');
    const auto rounding = Look(kRoundings, part.substr(0, part.size() - toInteger));
    if (rounding) {
        modifiers.mRounding = *rounding;
        modifiers.mRoundToInteger = toInteger;
    }
    return rounding.has_value();
}

// "ltu" gives kLess with kUnordered added, so that it also holds when an operand is NaN.
bool TakeComparison(std::string_view part, Modifiers& modifiers)
{
    const bool unordered = part.ends_with('u');
    const auto outcomes = Look(kComparisons, part.substr(0, part.size() - unordered));
    if (outcomes)
        modifiers.mOutcomes = *outcomes | (unordered ? kUnordered : 0);
    return outcomes.has_value();
}

// False for a part that belongs to the name.
bool TakeModifier(std::string_view mnemonic, std::string_view part, Modifiers& modifiers)
{
    const bool converts = mnemonic.starts_with("cvt.");
    // Both are tied to their instructions because the same words mean other things elsewhere: the
    // "lo" of "mul.lo" must stay in the name.
    if ((converts && TakeRounding(part, modifiers)) || (mnemonic.starts_with("set") && TakeComparison(part, modifiers)))
        return true;
    // Elsewhere "sat" stays in the name, so that a saturating integer instruction can have an
    // entry of its own.
    if (const auto space = FindSpace(part))
        modifiers.mSpace = *space;
    else if (part == "ftz")
        modifiers.mFlushToZero = true;
    else if (part == "sat" && (converts || mnemonic.ends_with(".f32")))
        modifiers.mSaturate = true;
    else
        return std::find(std::begin(kIgnored), std::end(kIgnored), part) != std::end(kIgnored);
    return true;
}

void Trap(const Instruction&, Warp&, LaneMask lanes)
{
    // Some lane is always set, since Follow skips an instruction that no lane runs. The lowest one
    // is blamed.
    throw Fault{static_cast<unsigned>(std::countr_zero(lanes)), "trap"};
}

void AddControl(InstructionTable& table)
{
    // Follow calls handlers for Flow::kNext alone, so the entries with another flow need none. The
    // trap keeps that default and is called like any calculation.
    table.Add("bra", {nullptr, 0, Flow::kBranch});
    table.Add("bar.sync", {nullptr, 1, Flow::kBarrier});
    table.Add("ret", {nullptr, 0, Flow::kExit});
    table.Add("exit", {nullptr, 0, Flow::kExit});
    table.Add("trap", {Trap, 0});
}

} // namespace

const InstructionTable& InstructionTable::Get()
{
    // Never destroyed: a module may still be loading while the process exits.
    static const InstructionTable& instance = *[] {
        auto* table = new InstructionTable;
        // Runs once, even if several threads ask for the table at the same time.
        for (const auto add : {AddControl, AddArithmetic, AddConversions, AddMemoryAccesses, AddTextureFetches})
            add(*table);
        return table;
    }();
    return instance;
}

void InstructionTable::Add(std::string name, const Operation& operation)
{
    // The first entry under a name stays; adding the name again changes nothing.
    mOperations.emplace(std::move(name), operation);
}

// "cvt.rzi.s32.f32" is looked up as "cvt.s32.f32", with the rounding in the modifiers. Those are
// filled in even if the name is then not found.
const Operation* InstructionTable::Find(std::string_view mnemonic, Modifiers& outModifiers) const
{
    size_t dot = mnemonic.find('.');
    std::string name(mnemonic.substr(0, dot));
    while (dot != std::string_view::npos) {
        const size_t start = dot + 1;
        dot = mnemonic.find('.', start);
        // For the last part `dot` is npos, and substr cuts the oversized length at the end.
        const std::string_view part = mnemonic.substr(start, dot - start);
        if (part == "b8" || part == "b16" || part == "b32" || part == "b64")
            name.append(".u").append(part.substr(1));
        else if (!TakeModifier(mnemonic, part, outModifiers))
            name.append(".").append(part);
    }
    const auto found = mOperations.find(name);
    return found == mOperations.end() ? nullptr : &found->second;
}

std::optional<Space> FindSpace(std::string_view name)
{
    return Look(kSpaces, name);
}

} // namespace Simulation::PTX
