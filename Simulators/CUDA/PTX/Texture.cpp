// Texture fetching, as the appendix of that name in the CUDA programming guide describes it.
#include "PTX/Texture.h"

#include "PTX/Half.h"
#include "PTX/InstructionTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Simulation::PTX {
namespace {

using Texel = std::array<float, 4>;

// Uses memcpy because the bytes of a texel need not be aligned for T in host memory.
template <class T>
T Read(const std::byte* data, unsigned index)
{
    T value;
    std::memcpy(&value, data + index * sizeof(T), sizeof(T));
    return value;
}

// Integers of 8 and 16 bits are normalised. Those of 32 bits keep their bits.
float ReadChannel(Channel channel, const std::byte* texel, unsigned index)
{
    switch (channel) {
    case Channel::kUnsigned8:
        return Read<uint8_t>(texel, index) / 255.0f;
    case Channel::kUnsigned16:
        return Read<uint16_t>(texel, index) / 65535.0f;
    case Channel::kHalf:
        return ToFloat(Read<Half>(texel, index));
    default:
        return Read<float>(texel, index);
    }
}

Texel Fetch(const Texture& texture, int64_t x, int64_t y)
{
    const int64_t column = std::clamp<int64_t>(x, 0, texture.mWidth - 1);
    const int64_t row = std::clamp<int64_t>(y, 0, texture.mHeight - 1);
    // An axis with a border gives four zeros outside the texture, alpha included. An axis without
    // one repeats its edge texel, so x = -3 reads column 0.
    if ((texture.mBorder[0] && column != x) || (texture.mBorder[1] && row != y))
        return {};

    const std::byte* data =
        texture.mData + row * texture.mPitch + column * texture.mChannelCount * ChannelBytes(texture.mChannel);
    Texel texel = {0, 0, 0, 1};
    for (unsigned i = 0; i < texture.mChannelCount; ++i)
        texel[i] = ReadChannel(texture.mChannel, data, i);
    return texel;
}

// The limits keep the conversion to int64_t defined, for infinities as well. They would not catch
// NaN, so it is sent to 0 first.
int64_t Floor(double value)
{
    constexpr double kFarOutside = 0x1p40;
    return std::isnan(value) ? 0 : static_cast<int64_t>(std::floor(std::clamp(value, -kFarOutside, kFarOutside)));
}

Texel Sample(const Texture& texture, double x, double y)
{
    if (!texture.mLinear)
        return Fetch(texture, Floor(x), Floor(y));

    // The hardware holds positions, and so the weights, with eight fractional bits.
    constexpr int kFractionBits = 8;
    constexpr int kOne = 1 << kFractionBits;
    // Texel centres lie at half positions, hence the 0.5 taken off before scaling; the one added
    // afterwards rounds to the nearest 1/256. For x = 1.25 this gives floor(192.5) = 192: column
    // 0, and a weight of 192/256 = 0.75 for column 1.
    const int64_t fixedX = Floor((x - 0.5) * kOne + 0.5);
    const int64_t fixedY = Floor((y - 0.5) * kOne + 0.5);
    // The mask and the shift below agree for negative positions too: x = 0.25 gives -64, which is
    // column -1 with a weight of 0.75 for column 0.
    const float alpha = static_cast<float>(fixedX & (kOne - 1)) / kOne;
    const float beta = static_cast<float>(fixedY & (kOne - 1)) / kOne;

    std::array<double, 4> sum{};
    for (const int down : {0, 1}) {
        for (const int right : {0, 1}) {
            const double weight = (right ? alpha : 1 - alpha) * (down ? beta : 1 - beta);
            // Besides sparing a fetch, this keeps an infinite or NaN neighbour without weight from
            // turning the sum into NaN.
            if (weight == 0)
                continue;
            const Texel texel = Fetch(texture, (fixedX >> kFractionBits) + right, (fixedY >> kFractionBits) + down);
            for (size_t i = 0; i < sum.size(); ++i)
                sum[i] += weight * texel[i];
        }
    }
    Texel result;
    std::copy(sum.begin(), sum.end(), result.begin());
    return result;
}

const Texture& FindTexture(const Warp& warp, uint64_t index, bool asIntegers, unsigned lane)
{
    const std::vector<Texture>& textures = warp.mLaunch->mTextures;
    // The index comes from a register, so its range is tested before the element is touched.
    if (index >= textures.size() || !textures[index].mData)
        throw Fault{lane, "the texture is not bound, or its memory was freed"};
    const Texture& texture = textures[index];
    if (asIntegers != (texture.mChannel == Channel::kUnsigned32))
        throw Fault{lane, "the type of the fetch does not suit the format of the texture"};
    if (asIntegers && texture.mLinear)
        throw Fault{lane, "integer texels cannot be filtered"};
    return texture;
}

// The operands are four results, the texture, x and y.
template <class Result, class Coordinate>
void Fetch2D(const Instruction& instruction, Warp& warp, LaneMask lanes)
{
    ForEachLane(lanes, [&](unsigned lane) {
        const Texture& texture =
            FindTexture(warp, warp.Operand(instruction, 4).Get<uint64_t>(lane), std::is_integral_v<Result>, lane);
        const auto x = warp.Operand(instruction, 5).Get<Coordinate>(lane);
        const auto y = warp.Operand(instruction, 6).Get<Coordinate>(lane);
        // Integer coordinates name a texel directly and are not filtered, even on a linear
        // texture. Both coordinates are read before any result is written, so the results may
        // reuse their registers.
        const Texel texel = std::is_integral_v<Coordinate> ? Fetch(texture, x, y) : Sample(texture, x, y);
        for (size_t i = 0; i < texel.size(); ++i)
            warp.Operand(instruction, i).Set(lane, texel[i]);
    });
}

} // namespace

size_t ChannelBytes(Channel channel)
{
    return channel == Channel::kUnsigned8 ? 1 : channel == Channel::kUnsigned16 || channel == Channel::kHalf ? 2 : 4;
}

void AddTextureFetches(InstructionTable& table)
{
    // In these names the type of the results comes first, then that of the coordinates.
    table.Add("tex.2d.v4.f32.f32", {Fetch2D<float, float>, 7});
    table.Add("tex.2d.v4.f32.s32", {Fetch2D<float, int32_t>, 7});
    table.Add("tex.2d.v4.u32.f32", {Fetch2D<uint32_t, float>, 7});
    table.Add("tex.2d.v4.u32.s32", {Fetch2D<uint32_t, int32_t>, 7});
}

} // namespace Simulation::PTX
