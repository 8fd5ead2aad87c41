#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Simulation::PTX {

enum class Channel
{
    kUnsigned8,
    kUnsigned16,
    kUnsigned32,
    kHalf,
    kFloat,
};

size_t ChannelBytes(Channel channel);

/// A texture reference as a launch finds it. Coordinates count texels.
struct Texture
{
    const std::byte* mData = nullptr; ///< Null unless it is bound to live memory.
    size_t mPitch = 0;
    int64_t mWidth = 0;
    int64_t mHeight = 0;
    Channel mChannel = Channel::kFloat;
    unsigned mChannelCount = 1;
    std::array<bool, 2> mBorder{}; ///< By dimension: zeros lie outside, in place of the nearest texel.
    bool mLinear = false;
};

} // namespace Simulation::PTX
