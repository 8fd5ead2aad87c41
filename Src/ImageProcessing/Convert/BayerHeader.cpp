/*
 * Reads a few fields of a frame's header at fixed byte positions and works out how far into the
 * frame a conversion may reach. BayerSamplesFit joins the two, so that a frame passes only if its
 * header can be read and that reach lies within its data.
 */
#include "ImageProcessing/Convert/BayerHeader.h"

#include "ImageProcessing/Operands.h"

#include <cstring>

namespace ZV {
namespace {

// Positions in the header, in bytes.
constexpr size_t kSampleOffsetAt = 0;
// With the matrix at index 1 this is (1 + 9) * 4 = 40, so the clip levels take bytes 40 to 51.
constexpr size_t kMatrixEnd = (BayerHeader::kMatrixIndex + 9) * sizeof(float);
constexpr size_t kClipLevelsAt = kMatrixEnd;
constexpr size_t kApplyGammaAt = 131124;

} // namespace

std::optional<BayerHeader> BayerHeader::Read(const moxcore::utility::RecycledMemory* block)
{
    // The gamma byte at 131124 is the last one read, so the block needs at least 131125 bytes.
    if (!block || block->GetSize() <= kApplyGammaAt)
        return std::nullopt;
    const auto* bytes = static_cast<const uint8_t*>(block->GetData());
    BayerHeader header;
    std::memcpy(&header.mSampleOffset, bytes + kSampleOffsetAt, sizeof(header.mSampleOffset));
    std::memcpy(header.mClipLevels.data(), bytes + kClipLevelsAt, sizeof(header.mClipLevels));
    header.mApplyGamma = bytes[kApplyGammaAt] != 0;
    if (header.mSampleOffset < 0 || header.mSampleOffset % sizeof(float) != 0)
        return std::nullopt;
    return header;
}

uint64_t BayerHeader::FrameBytes(int rowBytes, int width, int height) const
{
    // The last row needs only its samples, not a whole pitch: 256 row bytes, width 60 and height 4
    // give 256 * 3 + 4 * 60 = 1008.
    const uint64_t samples = static_cast<uint64_t>(rowBytes) * (height - 1) + sizeof(float) * width;
    return std::max<uint64_t>(mSampleOffset + samples, kMatrixEnd);
}

bool BayerSamplesFit(const moxcore::utility::RecycledMemory* block, int rowBytes, int width, int height,
                     uint64_t dataBytes)
{
    const auto header = BayerHeader::Read(block);
    // The order matters: FrameBytes relies on the header, pitch and size that are tested before
    // it.
    return header && rowBytes > 0 && !IsEmpty(width, height) &&
           header->FrameBytes(rowBytes, width, height) <= dataBytes;
}

} // namespace ZV
