#pragma once

#include "Zuraver/Encoder.h"

namespace ZV {

class EncoderH264 : public Encoder
{
public:
    HwAccCodecType GetCodecType() override { return kHwAccCodecType_H264; }
    int32_t ReservedQuery() override { return 0; }

protected:
    ~EncoderH264() = default;

    static constexpr Result Verdict(bool succeeded) { return succeeded ? kResult_Success : kResult_EncoderFailure; }
};

EncoderPtr CreateEncoderMsdkH264();

/// Empty while two of them are alive.
EncoderPtr CreateEncoderNVH264();

/// Ends the streams of those that are alive, takes their sessions back and shuts the service down, whatever its state.
/// Fails when the service was not ready, or a stream did not reach its file.
Result TerminateEncodersNVH264();

} // namespace ZV
