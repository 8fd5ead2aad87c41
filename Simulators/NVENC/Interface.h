#pragma once

#include "Codec/Calls.h"

#include <ffnvcodec/nvEncodeAPI.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Simulation::NVENC {

using namespace Codec;

/// The simulator speaks version 4.0 of the interface, whose structures are laid out as those of the header.
constexpr uint32_t kAPIVersion = 0x40;

/// The revision of a structure, and the top bit that some carry.
template <class T>
constexpr uint32_t kRevision = 1 << 16;

constexpr uint32_t kTopBit = 1U << 31;

template <>
inline constexpr uint32_t kRevision<NV_ENCODE_API_FUNCTION_LIST> = 2 << 16;
template <>
inline constexpr uint32_t kRevision<NV_ENC_REGISTER_RESOURCE> = 3 << 16;
template <>
inline constexpr uint32_t kRevision<NV_ENC_MAP_INPUT_RESOURCE> = 4 << 16;
template <>
inline constexpr uint32_t kRevision<NV_ENC_RECONFIGURE_PARAMS> = 1 << 16 | kTopBit;
template <>
inline constexpr uint32_t kRevision<NV_ENC_PIC_PARAMS> = 3 << 16 | kTopBit;
template <>
inline constexpr uint32_t kRevision<NV_ENC_PRESET_CONFIG> = 4 << 16 | kTopBit;
template <>
inline constexpr uint32_t kRevision<NV_ENC_CONFIG> = 5 << 16 | kTopBit;
template <>
inline constexpr uint32_t kRevision<NV_ENC_INITIALIZE_PARAMS> = 5 << 16 | kTopBit;

template <class T>
constexpr uint32_t kVersionWord = kAPIVersion << 24 | kRevision<T> | sizeof(T);

template <class T>
T& Argument(T* pointer)
{
    Require(pointer != nullptr, NV_ENC_ERR_INVALID_PTR, "an argument is null");
    return *pointer;
}

/// A structure that begins with a version word.
template <class T>
T& Versioned(T* pointer)
{
    Require(Argument(pointer).version == kVersionWord<std::remove_const_t<T>>, NV_ENC_ERR_INVALID_VERSION,
            "a structure has the wrong version word");
    return *pointer;
}

inline bool IsSame(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

} // namespace Simulation::NVENC
