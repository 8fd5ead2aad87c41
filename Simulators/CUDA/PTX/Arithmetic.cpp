// The instructions that compute one register from others, a row for each.
#include "PTX/Lanewise.h"

#include <algorithm>
#include <cmath>

namespace Simulation::PTX {
namespace {

constexpr Types<uint16_t, int16_t, uint32_t, int32_t, uint64_t, int64_t> kIntegers;
// For the wide products, whose result has twice the bits of its operands.
constexpr Types<uint16_t, int16_t, uint32_t, int32_t> kNarrowIntegers;
constexpr Types<uint32_t, int32_t, uint64_t, int64_t> kWideIntegers;
constexpr Types<int16_t, int32_t, int64_t> kSigned;
constexpr Types<uint32_t, int32_t> kWords;
constexpr Types<uint32_t, uint64_t> kWideBits;
constexpr Types<bool, uint16_t, uint32_t, uint64_t> kLogical;
constexpr Types<float, double> kFloats;
constexpr Types<uint16_t, int16_t, uint32_t, int32_t, uint64_t, int64_t, float, double> kNumbers;
constexpr Types<uint32_t> kU32;
constexpr Types<int32_t> kS32;
constexpr Types<uint64_t> kU64;

template <class T>
constexpr uint32_t kWidth = 8 * sizeof(T);

// The type that is twice as wide as T.
template <class T>
using Wide =
    std::conditional_t<sizeof(T) == 2, std::conditional_t<std::is_signed_v<T>, int32_t, uint32_t>, Extended<T>>;

// The value in a type whose arithmetic wraps round.
template <class T>
auto Wrap(T value)
{
    // Types of 16 bits go to 32 unsigned bits, as they would otherwise be promoted to int, where
    // 65535 * 65535 overflows. Here it is 4294836225, and narrowing it to 16 bits gives the right
    // 1.
    return static_cast<std::conditional_t<sizeof(T) == sizeof(uint64_t), uint64_t, uint32_t>>(value);
}

template <class T>
T MultiplyHigh(T a, T b)
{
    if constexpr (sizeof(T) < sizeof(uint64_t)) {
        // For signed types the shift keeps the sign: -2 * 3 in 16 bits is -6 in 32, whose upper
        // half is -1.
        return Wide<T>{a} * b >> kWidth<T>;
    } else {
        __extension__ using Product = unsigned __int128;
        // The casts extend the sign of a signed operand, and modulo 2^128 the upper half then
        // comes out right for both kinds: -1 * 1 is all ones, whose upper half is -1.
        return static_cast<Product>(a) * static_cast<Product>(b) >> kWidth<T>;
    }
}

template <class T>
T Multiply24(T a, T b)
{
    // Shifting up and back drops the top 8 bits and, for a signed type, spreads bit 23. So
    // 0xffffff is -1 as a signed operand and 16777215 as an unsigned one. The low 32 bits of the
    // product remain.
    return Wrap(static_cast<T>(Wrap(a) << 8) >> 8) * Wrap(static_cast<T>(Wrap(b) << 8) >> 8);
}

// Division by zero does not trap on a GPU. It gives all ones.
template <class T>
T Divide(T a, T b)
{
    if (b == 0)
        return static_cast<T>(-1);
    // The lowest value divided by -1 does not fit and would trap on common processors. Negating it
    // with wrapping gives the lowest value again.
    return std::is_signed_v<T> && b == static_cast<T>(-1) ? static_cast<T>(0 - Wrap(a)) : a / b;
}

int32_t ClampToWord(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

template <class T>
T ShiftLeft(T a, uint32_t count)
{
    // C++ leaves a shift by the full width or more undefined, so such counts are handled apart.
    return count < kWidth<T> ? Wrap(a) << count : 0;
}

template <class T>
T ShiftRight(T a, uint32_t count)
{
    // A count beyond the width shifts everything out in two defined steps. That leaves 0 for an
    // unsigned or positive value and -1 for a negative one.
    return count < kWidth<T> ? a >> count : a >> (kWidth<T> - 1) >> 1;
}

uint64_t Join(uint32_t low, uint32_t high)
{
    return uint64_t{high} << 32 | low;
}

template <class T>
T ExtractField(T a, uint32_t position, uint32_t length)
{
    // Only the low 8 bits of position and length count.
    position &= 0xff;
    length = std::min(length & 0xff, kWidth<T>);
    // Moves the field down, then up against the top bit, then down again, so that a signed type
    // extends the field's own top bit. From 0xab00, position 8 and length 4 give 0xab, then
    // 0xb0000000, then 0xb, or -5 if signed.
    return length == 0 ? 0 : ShiftRight(ShiftLeft(ShiftRight(a, position), kWidth<T> - length), kWidth<T> - length);
}

template <class T>
T InsertField(T field, T base, uint32_t position, uint32_t length)
{
    // Length 4 at position 8 gives the mask 0xf00, so field 5 turns base 0xffff into 0xf5ff. A
    // length of the full width or more shifts the 1 out, and 0 - 1 makes a mask of all ones. A
    // position beyond the width makes the mask 0 and leaves the base unchanged.
    const T mask = ShiftLeft<T>(ShiftLeft<T>(1, length & 0xff) - 1, position & 0xff);
    return (base & ~mask) | (ShiftLeft(field, position & 0xff) & mask);
}

template <class T>
T ReverseBits(T a)
{
    T result = 0;
    // The lowest bit goes in first and is pushed furthest up, so a 32-bit 1 becomes 0x80000000.
    for (uint32_t bit = 0; bit < kWidth<T>; ++bit)
        result = result << 1 | (a >> bit & 1);
    return result;
}

// Each nibble of the selector picks a byte, or with its top bit the sign of that byte.
uint32_t Permute(uint64_t bytes, uint32_t selector)
{
    uint32_t result = 0;
    for (unsigned i = 0; i < 4; ++i, selector >>= 4) {
        // Bytes 0 to 3 come from the first operand of prmt and 4 to 7 from the second. Selector
        // 0x0123 reverses the first one, turning 0x11223344 into 0x44332211.
        const uint32_t byte = bytes >> 8 * (selector & 7) & 0xff;
        result |= ((selector & 8) != 0 ? (byte >> 7) * 0xff : byte) << 8 * i;
    }
    return result;
}

// A NaN gives way to the other value, and -0 is less than +0.
template <class T>
T Minimum(T a, T b)
{
    // If a is NaN, no condition holds unless b is NaN too, so b is the result. For equal values
    // the sign bit decides, which matters only for zeros.
    return a < b || std::isnan(b) || (a == b && std::signbit(a)) ? a : b;
}

template <class T>
bool Compare(T a, T b, Modifiers modifiers)
{
    // At most one comparison is true, and none is when a NaN takes part. So a mask of kLess |
    // kEqual rejects NaN, and adding kUnordered accepts it.
    const unsigned outcome = (a < b ? kLess : 0) | (a == b ? kEqual : 0) | (a > b ? kGreater : 0);
    return ((outcome == 0 ? unsigned{kUnordered} : outcome) & modifiers.mOutcomes) != 0;
}

// clang-format off

void AddIntegers(InstructionTable& t)
{
    // The result returns to T by narrowing, which keeps the low bits: in 16 signed bits 32767 + 1
    // gives -32768.
    AddRow(t, "add", kIntegers, []<class T>(T a, T b) -> T { return Wrap(a) + Wrap(b); });
    AddRow(t, "sub", kIntegers, []<class T>(T a, T b) -> T { return Wrap(a) - Wrap(b); });
    // The sum is formed in 64 bits, where it cannot overflow: 2147483647 + 1 is then clamped back
    // to 2147483647.
    AddRow(t, "add.sat", kS32, []<class T>(T a, T b) -> T { return ClampToWord(int64_t{a} + b); });
    AddRow(t, "sub.sat", kS32, []<class T>(T a, T b) -> T { return ClampToWord(int64_t{a} - b); });
    AddRow(t, "mul.lo", kIntegers, []<class T>(T a, T b) -> T { return Wrap(a) * Wrap(b); });
    AddRow(t, "mul.hi", kIntegers, []<class T>(T a, T b) -> T { return MultiplyHigh(a, b); });
    AddRow(t, "mul.wide", kNarrowIntegers, []<class T>(T a, T b) -> Wide<T> { return Wide<T>{a} * b; });
    AddRow(t, "mul24.lo", kWords, []<class T>(T a, T b) -> T { return Multiply24(a, b); });
    AddRow(t, "mad.lo", kIntegers, []<class T>(T a, T b, T c) -> T { return Wrap(a) * Wrap(b) + Wrap(c); });
    AddRow(t, "mad.hi", kIntegers, []<class T>(T a, T b, T c) -> T { return Wrap(MultiplyHigh(a, b)) + Wrap(c); });
    AddRow(t, "mad.wide", kNarrowIntegers,
           []<class T>(T a, T b, Wide<T> c) -> Wide<T> { return Wrap(Wide<T>{a} * b) + Wrap(c); });
    AddRow(t, "mad24.lo", kWords, []<class T>(T a, T b, T c) -> T { return Wrap(Multiply24(a, b)) + Wrap(c); });
    AddRow(t, "div", kIntegers, []<class T>(T a, T b) -> T { return Divide(a, b); });
    // Takes the sign of a, so -7 and 2 give -1. For b = 0 the quotient is multiplied by 0 and the
    // result is a.
    AddRow(t, "rem", kIntegers, []<class T>(T a, T b) -> T { return Wrap(a) - Wrap(Divide(a, b)) * Wrap(b); });
    AddRow(t, "min", kIntegers, []<class T>(T a, T b) -> T { return std::min(a, b); });
    AddRow(t, "max", kIntegers, []<class T>(T a, T b) -> T { return std::max(a, b); });
    AddRow(t, "neg", kSigned, []<class T>(T a) -> T { return 0 - Wrap(a); });
    // The lowest value has no positive counterpart and stays as it is.
    AddRow(t, "abs", kSigned, []<class T>(T a) -> T { return a < 0 ? 0 - Wrap(a) : Wrap(a); });
}

void AddBits(InstructionTable& t)
{
    AddRow(t, "and", kLogical, []<class T>(T a, T b) -> T { return a & b; });
    AddRow(t, "or", kLogical, []<class T>(T a, T b) -> T { return a | b; });
    AddRow(t, "xor", kLogical, []<class T>(T a, T b) -> T { return a ^ b; });
    // Works for bool as well, whose maximum is true. The operator ~ would promote it to int and
    // give a nonzero value for both inputs.
    AddRow(t, "not", kLogical, []<class T>(T a) -> T { return a ^ std::numeric_limits<T>::max(); });
    AddRow(t, "shl", kIntegers, []<class T>(T a, uint32_t n) -> T { return ShiftLeft(a, n); });
    AddRow(t, "shr", kIntegers, []<class T>(T a, uint32_t n) -> T { return ShiftRight(a, n); });
    // The first operand is the low word and the second the high one. A left shift returns the high
    // word: 0x80000000 and 1 shifted by 1 give 3.
    AddRow(t, "shf.l.wrap", kU32, []<class T>(T a, T b, T n) -> T { return Join(a, b) << n % 32 >> 32; });
    AddRow(t, "shf.r.wrap", kU32, []<class T>(T a, T b, T n) -> T { return Join(a, b) >> n % 32; });
    // From a count of 32 up the left shift gives a and the right one b, whereas the wrapping forms
    // take 32 as 0 and give the opposite.
    AddRow(t, "shf.l.clamp", kU32, []<class T>(T a, T b, T n) -> T { return Join(a, b) << std::min(n, 32u) >> 32; });
    AddRow(t, "shf.r.clamp", kU32, []<class T>(T a, T b, T n) -> T { return Join(a, b) >> std::min(n, 32u); });
    AddRow(t, "bfe", kWideIntegers, []<class T>(T a, uint32_t at, uint32_t n) -> T { return ExtractField(a, at, n); });
    AddRow(t, "bfi", kWideBits,
           []<class T>(T a, T b, uint32_t at, uint32_t n) -> T { return InsertField(a, b, at, n); });
    AddRow(t, "prmt", kU32, []<class T>(T a, T b, T selector) -> T { return Permute(Join(a, b), selector); });
    AddRow(t, "brev", kWideBits, []<class T>(T a) -> T { return ReverseBits(a); });
    AddRow(t, "popc", kWideBits, []<class T>(T a) -> uint32_t { return std::popcount(a); });
    // A value of 0 gives the full width, 32 or 64.
    AddRow(t, "clz", kWideBits, []<class T>(T a) -> uint32_t { return std::countl_zero(a); });
}

void AddFloats(InstructionTable& t)
{
    // Some names here also have integer rows. The sets of types do not overlap, so a name and a
    // type still lead to one row.
    AddRow(t, "add", kFloats, []<class T>(T a, T b) -> T { return a + b; });
    AddRow(t, "sub", kFloats, []<class T>(T a, T b) -> T { return a - b; });
    AddRow(t, "mul", kFloats, []<class T>(T a, T b) -> T { return a * b; });
    AddRow(t, "div", kFloats, []<class T>(T a, T b) -> T { return a / b; });
    for (const char* name : {"fma", "mad"})
        AddRow(t, name, kFloats, []<class T>(T a, T b, T c) -> T { return std::fma(a, b, c); });
    AddRow(t, "min", kFloats, []<class T>(T a, T b) -> T { return Minimum(a, b); });
    // Negating both ways reuses the rules of Minimum: a NaN gives way here too, and +0 wins over
    // -0.
    AddRow(t, "max", kFloats, []<class T>(T a, T b) -> T { return -Minimum(-a, -b); });
    AddRow(t, "neg", kFloats, []<class T>(T a) -> T { return -a; });
    AddRow(t, "abs", kFloats, []<class T>(T a) -> T { return std::abs(a); });
    // The sign comes from the first operand, the reverse of the order in std::copysign.
    AddRow(t, "copysign", kFloats, []<class T>(T sign, T a) -> T { return std::copysign(a, sign); });
    AddRow(t, "rcp", kFloats, []<class T>(T a) -> T { return 1 / a; });
    AddRow(t, "sqrt", kFloats, []<class T>(T a) -> T { return std::sqrt(a); });
    AddRow(t, "rsqrt", kFloats, []<class T>(T a) -> T { return 1 / std::sqrt(a); });
    AddRow(t, "ex2", kFloats, []<class T>(T a) -> T { return std::exp2(a); });
    AddRow(t, "lg2", kFloats, []<class T>(T a) -> T { return std::log2(a); });
    AddRow(t, "sin", kFloats, []<class T>(T a) -> T { return std::sin(a); });
    AddRow(t, "cos", kFloats, []<class T>(T a) -> T { return std::cos(a); });
}

void AddSelections(InstructionTable& t)
{
    AddRow(t, "setp", kNumbers, []<class T>(T a, T b, Modifiers m) -> bool { return Compare(a, b, m); });
    AddRow(t, "set.f32", kNumbers, []<class T>(T a, T b, Modifiers m) -> float { return Compare(a, b, m) ? 1 : 0; });
    for (const char* name : {"set.u32", "set.s32"})
        AddRow(t, name, kNumbers, []<class T>(T a, T b, Modifiers m) -> int32_t { return Compare(a, b, m) ? -1 : 0; });
    AddRow(t, "selp", kNumbers, []<class T>(T a, T b, bool first) -> T { return first ? a : b; });
    AddRow(t, "mov", kNumbers, []<class T>(T a) -> T { return a; });
    // kNumbers has no bool, so predicates need a row of their own.
    AddRow(t, "mov", Types<bool>{}, []<class T>(T a) -> T { return a; });
    // Every variable has one address, which serves in its own state space and in the generic one.
    AddRow(t, "cvta", kU64, []<class T>(T a) -> T { return a; });
}

// clang-format on

} // namespace

void AddArithmetic(InstructionTable& table)
{
    for (const auto add : {AddIntegers, AddBits, AddFloats, AddSelections})
        add(table);
}

} // namespace Simulation::PTX
