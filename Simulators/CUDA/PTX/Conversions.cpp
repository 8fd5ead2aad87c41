// cvt between all types, and the moves that pack and unpack vectors.
#include "PTX/Lanewise.h"

#include <algorithm>
#include <cmath>

namespace Simulation::PTX {
namespace {

// The default case serves kNearest. There rint follows the floating-point environment, which
// unless changed sends ties to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
template <class T>
T RoundToInteger(T value, Rounding rounding)
{
    switch (rounding) {
    case Rounding::kTowardZero:
        return std::trunc(value);
    case Rounding::kDown:
        return std::floor(value);
    case Rounding::kUp:
        return std::ceil(value);
    default:
        return std::rint(value);
    }
}

// Counts the value in units of the last fraction bit at its exponent, and adds the count to the
// exponent field. For 1.0 the exponent is 0 and the count 1024, which gives (14 << 10) + 1024 =
// 0x3c00.
Half ToHalf(double value, Rounding rounding)
{
    constexpr int kMinExponent = -14;
    // Between the largest half, 65504, and the next power of two, so the exponent stays at most 15
    // and the rounding decides on overflow: 65535 / 32 is 2047.97, which becomes 2048 and so
    // infinity, or 2047 toward zero and so 65504.
    constexpr double kBeyondLargest = 65535;
    if (std::isnan(value))
        return Half{kHalfSign - 1};

    uint32_t magnitude = kHalfInfinity;
    if (!std::isinf(value)) {
        // A carry out of the fraction raises the exponent, up to that of infinity.
        const double bounded = std::clamp(value, -kBeyondLargest, kBeyondLargest);
        // Zero must not reach ilogb, which has no exponent for it. Values below the normal range
        // keep the lowest exponent, so their count is under 1024 unless it rounds up to the
        // smallest normal.
        const int exponent = bounded == 0 ? kMinExponent : std::max(std::ilogb(bounded), kMinExponent);
        // The sign is still on here, since rounding up or down depends on it.
        const double steps = RoundToInteger(std::ldexp(bounded, kHalfFractionBits - exponent), rounding);
        magnitude = ((exponent - kMinExponent) << kHalfFractionBits) + static_cast<uint32_t>(std::abs(steps));
    }
    // Taken from the value and not the count, so that a small negative number which rounds to zero
    // becomes -0.
    return static_cast<Half>(magnitude | (std::signbit(value) ? kHalfSign : 0));
}

// Steps from the nearest value to its neighbour where that is the wrong side of the exact one.
template <class To>
To Redirect(To nearest, long double exact, Rounding rounding)
{
    constexpr To kInfinity = std::numeric_limits<To>::infinity();
    const bool down = rounding == Rounding::kDown || (rounding == Rounding::kTowardZero && exact > 0);
    const bool wrongSide = down ? nearest > exact : nearest < exact;
    // The integer 16777217 is 16777216 as the nearest float; rounding up finds that too small and
    // steps to 16777218. An infinity that is too large steps back to the largest finite value.
    return wrongSide ? std::nextafter(nearest, down ? -kInfinity : kInfinity) : nearest;
}

template <class To, class From>
To ToFloatingPoint(From value, Modifiers modifiers)
{
    if constexpr (std::is_floating_point_v<From>) {
        if (modifiers.mRoundToInteger)
            value = RoundToInteger(value, modifiers.mRounding);
    }
    if (modifiers.mSaturate)
        value = Saturate(value);

    if constexpr (std::is_same_v<To, Half>) {
        return ToHalf(static_cast<double>(value), modifiers.mRounding);
    } else {
        const auto nearest = static_cast<To>(value);
        // int32_t has 31 digits, which fit in the 53 of a double but not in the 24 of a float.
        const bool exact = std::numeric_limits<From>::digits <= std::numeric_limits<To>::digits;
        if (exact || modifiers.mRounding == Rounding::kNearest)
            return nearest;
        return Redirect(nearest, value, modifiers.mRounding);
    }
}

template <class To, class From>
To ToInteger(From value, Modifiers modifiers)
{
    constexpr To kMin = std::numeric_limits<To>::min();
    constexpr To kMax = std::numeric_limits<To>::max();
    if constexpr (std::is_floating_point_v<From>) {
        if (std::isnan(value))
            return 0;
        value = RoundToInteger(value, modifiers.mRounding);
        // The limit may itself round up: that of int32_t is 2147483648 as a float, which the cast
        // below could not hold. Hence a value equal to it is caught too.
        if (value >= static_cast<From>(kMax))
            return kMax;
        return value <= static_cast<From>(kMin) ? kMin : static_cast<To>(value);
    } else {
        // Without .sat the low bits are kept: 300 becomes 44 as uint8_t, and 255 with .sat.
        if (modifiers.mSaturate && !std::in_range<To>(value))
            return value > 0 ? kMax : kMin;
        return static_cast<To>(value);
    }
}

// An integer is extended, since its register may be wider than its type.
template <class To, class From>
auto Convert(From value, Modifiers modifiers)
{
    // Each half is exact as a float, so this detour adds no second rounding.
    if constexpr (std::is_same_v<From, Half>)
        return Convert<To>(ToFloat(value), modifiers);
    else if constexpr (std::is_integral_v<To>)
        return Extended<To>{ToInteger<To>(value, modifiers)};
    else
        return ToFloatingPoint<To>(value, modifiers);
}

template <class To, class AllTypes>
void AddConversionsTo(InstructionTable& table)
{
    // The target comes first in the name, and AddRow appends the source: int32_t to float is
    // "cvt.f32.s32".
    AddRow(table, "cvt" + Suffix<To>(), AllTypes{},
           []<class From>(From value, Modifiers modifiers) { return Convert<To>(value, modifiers); });
}

template <class... T>
void AddConversionsAmong(InstructionTable& table)
{
    (AddConversionsTo<T, Types<T...>>(table), ...);
}

template <class Part, size_t kCount>
void Pack(const Instruction& instruction, Warp& warp, LaneMask lanes)
{
    ForEachLane(lanes, [&](unsigned lane) {
        // Gathered in full before the write, so that the destination may be one of the sources.
        // The first part lands in the lowest bits: 0x1234 and 0xabcd make 0xabcd1234.
        uint64_t whole = 0;
        for (size_t i = 0; i < kCount; ++i)
            whole |= uint64_t{warp.Operand(instruction, i + 1).Get<Part>(lane)} << 8 * sizeof(Part) * i;
        warp.Operand(instruction, 0).Set(lane, whole);
    });
}

template <class Part, size_t kCount>
void Unpack(const Instruction& instruction, Warp& warp, LaneMask lanes)
{
    ForEachLane(lanes, [&](unsigned lane) {
        // The vector is the last operand, after its parts. It is read before any part is written,
        // since a part may go to the same register.
        const auto whole = warp.Operand(instruction, kCount).Get<uint64_t>(lane);
        for (size_t i = 0; i < kCount; ++i)
            warp.Operand(instruction, i).Set(lane, static_cast<Part>(whole >> 8 * sizeof(Part) * i));
    });
}

// The parser gives these names to a mov with a vector on one side.
template <class Part, size_t kCount>
void AddPacking(InstructionTable& table)
{
    // Two uint8_t give "2.u16": the count of parts, then the type of the whole.
    const std::string shape = std::to_string(kCount) + ".u" + std::to_string(8 * sizeof(Part) * kCount);
    table.Add("mov.pack" + shape, {Pack<Part, kCount>, kCount + 1});
    table.Add("mov.unpack" + shape, {Unpack<Part, kCount>, kCount + 1});
}

} // namespace

void AddConversions(InstructionTable& table)
{
    AddConversionsAmong<uint8_t, int8_t, uint16_t, int16_t, uint32_t, int32_t, uint64_t, int64_t, Half, float, double>(
        table);
    AddPacking<uint8_t, 2>(table);
    AddPacking<uint8_t, 4>(table);
    AddPacking<uint16_t, 2>(table);
    AddPacking<uint16_t, 4>(table);
    AddPacking<uint32_t, 2>(table);
}

} // namespace Simulation::PTX
