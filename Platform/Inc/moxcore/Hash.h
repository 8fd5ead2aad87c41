#pragma once

#include <moxcore/Export.h>
#include <moxcore/Guid.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace moxcore::utility {

/// A 128-bit hash of a sequence of byte ranges, the same in every process and on every system. The boundaries count:
/// "ab" then "c" differs from "a" then "bc". It finds accidents, not attacks.
class ZV_PLATFORM_API MixHash
{
public:
    void MixInData(const void* data, size_t size);
    void MixInText(std::string_view text) { MixInData(text.data(), text.size()); }

    /// Takes no type with padding, whose bytes would be arbitrary.
    template <typename T>
    void MixInValue(const T& value)
    {
        static_assert(std::has_unique_object_representations_v<T> || std::is_same_v<T, float> ||
                      std::is_same_v<T, double>);
        MixInData(&value, sizeof(value));
    }

    Guid ToGuid() const;

private:
    std::array<uint32_t, 4> mWords{};
};

/// For keys that never leave the process, where any good hash serves.
using Murmur3Mixer = MixHash;

} // namespace moxcore::utility
