// NVIDIA's video encoder library, loaded at run time. The library speaks version 4.0 of its interface, whose structures
// have the sizes of those in the header, and version words of their own.
#pragma once

#include <ffnvcodec/nvEncodeAPI.h>
#include <moxcore/DynamicLibrary.h>

#include <cstdint>
#include <optional>

namespace ZV {

inline constexpr uint32_t kNVENCApiVersion = 0x40;

/// The size of the structure, its revision from bit 16 on, the API version from bit 24 on, and for some the top bit.
template <typename Structure>
struct NVENCVersion;

#define ZV_NVENC_VERSION(Structure, word)                                                                              \
    template <>                                                                                                        \
    struct NVENCVersion<Structure>                                                                                     \
    {                                                                                                                  \
        static constexpr uint32_t kWord = word;                                                                        \
        static_assert((kWord & 0xffff) == sizeof(Structure));                                                          \
    }
ZV_NVENC_VERSION(NV_ENCODE_API_FUNCTION_LIST, 0x400209f8);
ZV_NVENC_VERSION(NV_ENC_CAPS_PARAM, 0x40010100);
ZV_NVENC_VERSION(NV_ENC_CONFIG, 0xc0050e00);
ZV_NVENC_VERSION(NV_ENC_CREATE_BITSTREAM_BUFFER, 0x40010308);
ZV_NVENC_VERSION(NV_ENC_INITIALIZE_PARAMS, 0xc0050710);
ZV_NVENC_VERSION(NV_ENC_LOCK_BITSTREAM, 0x40010608);
ZV_NVENC_VERSION(NV_ENC_MAP_INPUT_RESOURCE, 0x40040608);
ZV_NVENC_VERSION(NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS, 0x40010610);
ZV_NVENC_VERSION(NV_ENC_PIC_PARAMS, 0xc0030d10);
ZV_NVENC_VERSION(NV_ENC_PRESET_CONFIG, 0xc0041408);
ZV_NVENC_VERSION(NV_ENC_RECONFIGURE_PARAMS, 0xc0010720);
ZV_NVENC_VERSION(NV_ENC_REGISTER_RESOURCE, 0x40030600);
#undef ZV_NVENC_VERSION

/// All zero but for its version word.
template <typename Structure>
Structure MakeVersioned()
{
    Structure structure{};
    structure.version = NVENCVersion<Structure>::kWord;
    return structure;
}

/// The entry points, and the library that they are in.
class NVENCDriver : public NV_ENCODE_API_FUNCTION_LIST
{
public:
    /// Looks for the library. The entry points are null until CreateInstance has succeeded.
    NVENCDriver();

    bool IsInstalled() const { return static_cast<bool>(mLibrary); }

    /// Has the library fill the entry points. Gives nothing when it lacks the function for that.
    std::optional<NVENCSTATUS> CreateInstance();

private:
    moxcore::utility::DynamicLibrary mLibrary;
};

} // namespace ZV
