#pragma once

#include "Configuration.h"

#include "Codec/Libav.h"

#include <deque>
#include <map>
#include <span>
#include <vector>

namespace Simulation::NVENC {

/// The place of one submission in the output. Its bitstream is the next in coding order, which with B-pictures is not
/// that of the picture submitted.
struct Result
{
    /// The encoder waits for a later picture before it can write this.
    bool mHeldBack = true;

    /// The client has seen the work end, by a lock, a flush or a failed call, and may reuse the buffers.
    bool mSettled = false;

    std::vector<uint8_t> mBitstream;
    NV_ENC_PIC_TYPE mType = NV_ENC_PIC_TYPE_UNKNOWN;
    uint32_t mFrameIndex = 0;
    uint64_t mTimestamp = 0;
    uint64_t mDuration = 0;
};

/// Decides the picture types of a stream, and has libavcodec encode it.
class Engine
{
public:
    explicit Engine(const Configuration& configuration) : mConfiguration(configuration) {}

    const Configuration& GetConfiguration() const { return mConfiguration; }

    /// The size of the samples that Submit reads: the configured one, rounded up to even.
    int GetWidth() const { return static_cast<int>(FFALIGN(mConfiguration.mParameters.encodeWidth, 2)); }
    int GetHeight() const { return static_cast<int>(FFALIGN(mConfiguration.mParameters.encodeHeight, 2)); }

    /// `samples` is NV12: GetHeight() rows of luma and then the chroma, all `pitch` bytes apart.
    std::shared_ptr<Result> Submit(const NV_ENC_PIC_PARAMS& parameters, std::span<const uint8_t> samples, int pitch);

    /// Sees to it that `result`, which is not held back, has its bitstream.
    void Complete(const Result& result);

    /// Writes and settles every result. The next picture is an IDR picture.
    void Flush();

    /// Settles every result, written or not.
    void Settle();

    /// Whether a reset would lose a picture that the client still counts on.
    bool IsHoldingBack() const { return !mHeldBack.empty() && !mHeldBack.back()->mSettled; }

private:
    struct Source
    {
        uint64_t mTimestamp;
        uint64_t mDuration;
        bool mWantsParameterSets;
    };

    void Open();
    void Encode(const AVFrame* frame);
    void Write(const AVPacket& packet);
    void Drain();
    void ReleaseHeldBack();

    Configuration mConfiguration;

    /// Open from the first picture after a drain until the next drain.
    Owned<AVCodecContext> mCodec;

    int64_t mSubmitted = 0;
    uint32_t mSinceIDR = 0;
    std::map<int64_t, Source> mSources;
    std::deque<std::shared_ptr<Result>> mUnwritten;
    std::vector<std::shared_ptr<Result>> mHeldBack;
    std::vector<std::shared_ptr<Result>> mUnsettled;
};

} // namespace Simulation::NVENC
