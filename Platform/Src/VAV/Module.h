// What the platform library and the Doveza module know of each other. They are built and shipped together.
#pragma once

#include <VAV/Doveza.h>

#include <cstddef>
#include <vector>

namespace VAV {

inline constexpr int kPixelBytes = 4;

/// The parameters of Doveza::Initialize, once checked and with the defaults filled in.
struct StreamFormat
{
    int mWidth = 0;
    int mHeight = 0;
    double mFrameRate = 0;
    int mKeyFrameInterval = 0;
    TXFieldType mFieldType = kTXFieldType_Progressive;
    uint32_t mAspectNumerator = 1;
    uint32_t mAspectDenominator = 1;
    TXRateControl mRateControl = kTXRateControl_Variable;
    int64_t mBitRate = 0; ///< In bit/s, like the next.
    int64_t mMaxBitRate = 0;
    uint32_t mSpeed = 0;
    int mLevel = 0;
    bool mHasDelimiters = false;
};

/// Both operations add the bitstream that has become ready to `output`, and return false on failure.
class Codec
{
public:
    virtual ~Codec() = default;

    virtual bool Encode(const uint8_t* topRow, ptrdiff_t stride, std::vector<uint8_t>& output) = 0;
    virtual bool Finish(std::vector<uint8_t>& output) = 0;
};

} // namespace VAV

/// The module's only entry point: opens libavcodec's encoder of that name. Null on failure; the caller owns the result.
extern "C" VAV::Codec* OpenDovezaCodec(const char* encoderName, const VAV::StreamFormat& format);
