#pragma once

#include "Encoder/Convert.h"

#include <moxmediatypes/FrameRate.h>
#include <moxmediatypes/PixelAspectRatio.h>

#include <functional>
#include <span>

namespace ZV {

/// The numbers are wide enough to hold what a host asks for, so that a value out of range is seen as such.
struct StreamParameters
{
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    moxmediatypes::PixelAspectRatio mPixelAspectRatio;
    InputFormat mColorCode = kInputFormat_Packed444_601;
    uint32_t mFieldType = 0;
    uint8_t mExtraCode1 = 0;
    uint8_t mExtraCode2 = 0;
    moxmediatypes::FrameRate mFrameDuration = moxmediatypes::kFrameRate_Unknown;
    uint32_t mFrameCount = 0;
    int64_t mBitRate = 0; ///< In bit/s.
    uint16_t mRecordCount = 1;
};

/// A stream in the caller's memory: a start record that describes it, and the bitstream behind that.
class StreamBuffer
{
public:
    static constexpr size_t kStartRecordSize = 36;

    /// Takes the bitstream so far out of a buffer that is full. The start record then counts only what follows.
    using Overflow = std::function<void(std::span<const uint8_t> bitstream)>;

    StreamBuffer() = default;

    /// Writes the start record, for which `memory` must have room. `overflow` may be empty.
    StreamBuffer(std::span<uint8_t> memory, const StreamParameters& parameters, Overflow overflow);

    /// False, with nothing written, when there is no room.
    [[nodiscard]] bool Append(std::span<const uint8_t> bitstream);

    /// Puts the size of the bitstream into the start record, and returns both.
    std::span<const uint8_t> Finish();

private:
    std::span<uint8_t> mMemory;
    size_t mSize = 0;
    Overflow mOverflow;
};

} // namespace ZV
