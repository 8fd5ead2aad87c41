#pragma once

#include "Configuration.h"

#include "Codec/Libav.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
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

    bool mIsWritten = false;
    std::vector<uint8_t> mBitstream;
    NV_ENC_PIC_TYPE mType = NV_ENC_PIC_TYPE_UNKNOWN;
    uint32_t mFrameIndex = 0;
    uint64_t mTimestamp = 0;
    uint64_t mDuration = 0;
};

/// Decides the picture types of a stream, as hardware does, and has libavcodec encode it with those types.
///
/// x264 is as many pictures behind as there are B-pictures in a row, and gives up the rest only by ending its stream,
/// after which it cannot go on. So one x264 stream runs from each IDR picture to the next, and the pictures that it
/// still holds when the client wants them come from a second x264 stream, which is given the same pictures since the
/// IDR picture and then ended. x264 on one thread codes the same pictures alike, which is checked.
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

    /// The end of a stream: codes the pictures held back, the last of them as a P-picture, and settles every result.
    /// The next picture goes on in the same group of pictures.
    void Flush();

    /// Flushes, and writes every bitstream. For a reset: no picture after this can refer to one before.
    void Finish();

    /// Settles every result, written or not.
    void Settle();

    /// Whether a reset would lose a picture that the client still counts on.
    bool IsHoldingBack() const { return !mHeldBack.empty() && !mHeldBack.back().mResult->mSettled; }

private:
    struct Source
    {
        uint64_t mTimestamp;
        uint64_t mDuration;
        bool mWantsParameterSets;
    };

    struct Picture
    {
        Owned<AVFrame> mFrame;
        std::shared_ptr<Result> mResult;
    };

    /// What a replay wrote before x264 did, to be checked against what x264 writes.
    struct Ahead
    {
        std::vector<uint8_t> mData;
        bool mIsReference;
    };

    Owned<AVCodecContext> Open() const;
    Owned<AVFrame> Copy(std::span<const uint8_t> samples, int pitch) const;
    void Send(Owned<AVFrame> frame, AVPictureType type);
    void ReleaseHeldBack();
    void EndGroup();
    void Replay();
    void Receive(AVCodecContext& codec, const std::function<void(const AVPacket&)>& take);
    void TakeFromStream(const AVPacket& packet);
    void Write(const AVPacket& packet);
    void DrainBuffer(size_t pictureBytes);

    Configuration mConfiguration;

    /// Open from an IDR picture to the next, or to Finish.
    Owned<AVCodecContext> mCodec;
    /// Every picture that mCodec has been given, for a replay.
    std::vector<Owned<AVFrame>> mGroup;
    size_t mGroupBytes = 0;
    /// Too long a group is not kept, and can then not be replayed.
    bool mIsGroupKept = true;
    /// What mCodec has coded.
    size_t mCodedInGroup = 0;
    /// What a replay wrote beyond that.
    std::deque<Ahead> mAhead;

    /// The rate control's buffer, in bits, as a decoder's would be after the pictures written so far; empty before the
    /// first, when x264's own start is taken. Each group begins where the last ended, as with a driver.
    std::optional<double> mBufferFullness;
    /// What the group of mCodec began with, for a replay to code alike.
    std::optional<double> mGroupBufferFullness;

    int64_t mSubmitted = 0;
    uint32_t mSinceIDR = 0;
    std::map<int64_t, Source> mSources;
    std::deque<std::shared_ptr<Result>> mUnwritten;
    /// Not yet given to x264, since their types are known only when their run ends.
    std::vector<Picture> mHeldBack;
    std::vector<std::shared_ptr<Result>> mUnsettled;
};

} // namespace Simulation::NVENC
