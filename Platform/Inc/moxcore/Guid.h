#pragma once

#include <moxcore/Export.h>

#include <array>
#include <bit>
#include <compare>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace moxcore::utility {

/// A 16-byte identifier, all zero unless given a value.
struct Guid
{
    static constexpr size_t kByteCount = 16;

    /// Reads the form "8958f3cd-7a93-4223-85f4-ee2f2efd4c77", in either case. Any other text throws
    /// std::invalid_argument, which in a constant expression is a compile error.
    static constexpr Guid Parse(std::string_view text);

    /// A random identifier that no other thread or process gets.
    ZV_PLATFORM_API static Guid CreateUnique();

    /// To and from kByteCount bytes at any alignment: the three numbers little-endian, then mData4.
    ZV_PLATFORM_API static Guid GuidFromBytes(const void* bytes);
    ZV_PLATFORM_API void GuidToBytes(void* bytes) const;

    /// The form that Parse reads, in lower case.
    ZV_PLATFORM_API std::string AsString() const;

    constexpr bool IsNull() const { return *this == Guid(); }

    friend constexpr bool operator==(const Guid&, const Guid&) = default;

    /// Orders by the first eight bytes, then by the last eight, each read as a signed little-endian number.
    friend constexpr std::strong_ordering operator<=>(const Guid& left, const Guid& right)
    {
        using Halves = std::array<int64_t, 2>;
        return std::bit_cast<Halves>(left) <=> std::bit_cast<Halves>(right);
    }

    uint32_t mData1 = 0;
    uint16_t mData2 = 0;
    uint16_t mData3 = 0;
    std::array<uint8_t, 8> mData4{};
};

static_assert(sizeof(Guid) == Guid::kByteCount && std::endian::native == std::endian::little);

constexpr Guid Guid::Parse(std::string_view text)
{
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        throw std::invalid_argument("An identifier has groups of 8, 4, 4, 4 and 12 digits.");
    const auto number = [text](size_t start, size_t digitCount) {
        uint32_t value = 0;
        for (const char digit : text.substr(start, digitCount)) {
            const size_t index = std::string_view("0123456789abcdef0123456789ABCDEF").find(digit);
            if (index == std::string_view::npos)
                throw std::invalid_argument("An identifier has hexadecimal digits.");
            value = value * 16 + static_cast<uint32_t>(index % 16);
        }
        return value;
    };

    Guid guid{number(0, 8), static_cast<uint16_t>(number(9, 4)), static_cast<uint16_t>(number(14, 4))};
    for (size_t i = 0; i < guid.mData4.size(); ++i)
        guid.mData4[i] = static_cast<uint8_t>(number((i < 2 ? 19 : 20) + 2 * i, 2));
    return guid;
}

} // namespace moxcore::utility
