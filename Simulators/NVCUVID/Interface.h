#pragma once

#include "Codec/CUDAAccess.h"
#include "Codec/Calls.h"
#include "Codec/Libav.h"

#include <ffnvcodec/dynlink_nvcuvid.h>

#include <cstdint>

namespace Simulation::NVCUVID {

using namespace Codec;

constexpr int kMacroblockSize = 16;
constexpr int kMaxDecodeSurfaces = 32;

/// The longest side of a picture that the video engine takes.
constexpr int kMaxSide = 4096;

/// What the parser hands the decoder beside the published picture parameters. The samples are reconstructed while
/// parsing, since libavcodec does both in one step; they reach a surface only through cuvidDecodePicture.
struct Picture
{
    const AVFrame* mFrame;
    const unsigned char* mBitstream;

    /// Unique in the process, and never 0.
    uint64_t mSerial;

    /// The latest reference picture before this one, or 0 when this one needs none.
    uint64_t mReferenceSerial;
};

} // namespace Simulation::NVCUVID
