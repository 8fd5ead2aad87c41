#pragma once

#include <moxcore/RecycledMemory.h>

#include <array>
#include <cstdint>
#include <optional>

namespace ZV {

/// What the host needs of the header that begins a Bayer frame. It comes from a file, so nothing in it is trusted.
struct BayerHeader
{
    /// Where the kernels find the colour matrix in the device's copy of the frame, in floats.
    static constexpr int kMatrixIndex = 1;

    /// Empty for no block, for one that is too short, and for a sample offset that is negative or not a whole number of
    /// floats.
    static std::optional<BayerHeader> Read(const moxcore::utility::RecycledMemory* block);

    /// The bytes of the frame that a conversion may read, for a picture that is not empty and a positive pitch.
    uint64_t FrameBytes(int rowBytes, int width, int height) const;

    int32_t mSampleOffset = 0;          ///< In bytes from the start of the frame.
    std::array<float, 3> mClipLevels{}; ///< Of the camera's red, green and blue.
    bool mApplyGamma = false;
};

/// Whether the block holds a sound header, and all that a conversion by it reads lies in the frame's `dataBytes`.
bool BayerSamplesFit(const moxcore::utility::RecycledMemory* block, int rowBytes, int width, int height,
                     uint64_t dataBytes);

} // namespace ZV
