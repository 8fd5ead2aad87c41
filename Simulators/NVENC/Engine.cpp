/*
 * Encodes submitted pictures with x264 and hands each bitstream to the oldest result that still
 * lacks one. Submit copies the samples and decides the picture type, ReleaseHeldBack and Send pass
 * the pictures to the open stream, and its packets come back through TakeFromStream to Write. If a
 * result is wanted before the stream has given its packet, Replay codes the group again in a
 * second stream and writes the rest early. mAhead remembers those early packets, so that the first
 * stream checks them later and does not write them twice.
 */
#include "Engine.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstring>
#include <string>

namespace Simulation::NVENC {
namespace {

// Without look-ahead or adaptive decisions x264 takes the picture types that Submit decides, and is only as many
// pictures behind as there are B-pictures in a row. On one thread it codes the same pictures alike.
constexpr const char* kX264Parameters = "b-adapt=0:b-pyramid=none:scenecut=0:keyint=infinite:rc-lookahead=0:"
                                        "sync-lookahead=0:mbtree=0:force-cfr=1";

/// How full x264 takes its rate control's buffer to be at the start, as a fraction.
constexpr double kX264BufferStart = 0.9;

constexpr int kMaxAspectTerm = 65535;
constexpr uint32_t kMinBitRate = 1000;

/// The samples of a group of pictures that are kept for a replay; at 1920 x 1088 about 80 pictures.
constexpr size_t kMaxGroupBytes = 256 << 20;

// Where the statistics that come with a packet have its picture type.
constexpr size_t kStatisticsTypeOffset = 4;

// The nearest ratio whose terms stay within `limit`, in lowest terms: 60000 / 2000 becomes 30 / 1.
AVRational Reduce(int64_t numerator, int64_t denominator, int limit)
{
    AVRational ratio = {};
    av_reduce(&ratio.num, &ratio.den, numerator, denominator, limit);
    return ratio;
}

/// `fullness` is the buffer's at the start, in bits, if not x264's default.
void SetRateControl(AVCodecContext& codec, const NV_ENC_RC_PARAMS& rate, std::optional<double> fullness)
{
    // With neither a constant QP nor an average bit rate, x264 keeps its own default. In both of
    // those cases the buffer size stays 0, and DrainBuffer has nothing to track.
    if (rate.rateControlMode == NV_ENC_PARAMS_RC_CONSTQP) {
        av_opt_set_int(codec.priv_data, "qp", rate.constQP.qpInterP, 0);
    } else if (rate.averageBitRate > 0) {
        codec.bit_rate = std::max(rate.averageBitRate, kMinBitRate);
        // The maximum is never below the average, so a maxBitRate of 0 means the average itself.
        // The buffer holds one second at the maximum rate: 5,000,000 bits for a preset.
        codec.rc_max_rate = std::max<int64_t>(rate.maxBitRate, codec.bit_rate);
        codec.rc_buffer_size = static_cast<int>(std::min<int64_t>(codec.rc_max_rate, INT_MAX));
    }
    std::string parameters = kX264Parameters;
    if (fullness && codec.rc_buffer_size > 0) {
        // As a fraction of the buffer, since x264 would take a number above 1 for kbit.
        const double fraction = std::clamp(*fullness / codec.rc_buffer_size, 0.0, 1.0);
        // std::to_chars ignores the locale, so the decimal sign is always a point. 2,500,000 bits
        // in a buffer of 5,000,000 give "0.500000".
        std::array<char, 32> text{};
        const auto end = std::to_chars(text.data(), text.data() + text.size(), fraction, std::chars_format::fixed, 6);
        parameters.append(":vbv-init=").append(text.data(), end.ptr);
    }
    // Set once, with everything in it, since setting the option again would replace the earlier
    // string.
    av_opt_set(codec.priv_data, "x264-params", parameters.c_str(), 0);
}

void SetSignalDescription(AVCodecContext& codec, const NV_ENC_CONFIG_H264_VUI_PARAMETERS& signal)
{
    if (!signal.videoSignalTypePresentFlag)
        return;
    codec.color_range = signal.videoFullRangeFlag ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (signal.colourDescriptionPresentFlag) {
        codec.color_primaries = static_cast<AVColorPrimaries>(signal.colourPrimaries);
        codec.color_trc = static_cast<AVColorTransferCharacteristic>(signal.transferCharacteristics);
        codec.colorspace = static_cast<AVColorSpace>(signal.colourMatrix);
    }
}

// The key flag goes first, as it alone tells an IDR picture. A packet without statistics counts as
// a P-picture.
NV_ENC_PIC_TYPE PictureType(const AVPacket& packet)
{
    if (packet.flags & AV_PKT_FLAG_KEY)
        return NV_ENC_PIC_TYPE_IDR;
    const uint8_t* statistics = av_packet_get_side_data(&packet, AV_PKT_DATA_QUALITY_STATS, nullptr);
    return statistics && statistics[kStatisticsTypeOffset] == AV_PICTURE_TYPE_B ? NV_ENC_PIC_TYPE_B : NV_ENC_PIC_TYPE_P;
}

// NV12 has half as many chroma rows as luma rows, of the same length. A line size of 1920 and 1088
// rows make 3,133,440 bytes.
size_t SampleBytes(const AVFrame& frame)
{
    return static_cast<size_t>(frame.linesize[0]) * frame.height * 3 / 2;
}

} // namespace

// Used for the group's own stream and for its replay, which must be set up alike to code alike. It
// therefore reads only mConfiguration and mGroupBufferFullness, and neither may change between the
// start of a group and its last replay.
Owned<AVCodecContext> Engine::Open() const
{
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    Require(x264 != nullptr, NV_ENC_ERR_UNIMPLEMENTED, "the simulator needs a libavcodec with libx264");

    const NV_ENC_INITIALIZE_PARAMS& parameters = mConfiguration.mParameters;
    Owned<AVCodecContext> codec = NewCodecContext(x264);
    codec->width = GetWidth();
    codec->height = GetHeight();
    codec->pix_fmt = AV_PIX_FMT_NV12;
    codec->framerate = Reduce(parameters.frameRateNum, parameters.frameRateDen, INT_MAX / 2);
    // One tick is one picture, so a timestamp is simply the number of the submission.
    codec->time_base = av_inv_q(codec->framerate);
    if (parameters.darWidth > 0 && parameters.darHeight > 0) {
        // The shape of a sample follows from that of the display and the coded size. 16:9 at 1440
        // x 1080 gives 17280:12960, which is 4:3. The products need 64 bits.
        codec->sample_aspect_ratio = Reduce(int64_t{parameters.darWidth} * parameters.encodeHeight,
                                            int64_t{parameters.darHeight} * parameters.encodeWidth, kMaxAspectTerm);
    }
    codec->max_b_frames = mConfiguration.BPictures();
    // Keeps the parameter sets out of the packets and in extradata, from where Write puts them
    // before the pictures that want them.
    codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    SetSignalDescription(*codec, mConfiguration.H264().h264VUIParameters);
    av_opt_set(codec->priv_data, "preset", "superfast", 0);
    av_opt_set(codec->priv_data, "tune", "psnr", 0);
    SetRateControl(*codec, mConfiguration.mConfig.rcParams, mGroupBufferFullness);
    // Without this, a picture sent as an I-picture need not become an IDR picture, and a group
    // could refer back across its start.
    av_opt_set_int(codec->priv_data, "forced-idr", 1, 0);
    FailUnless(avcodec_open2(codec.get(), nullptr, nullptr) == 0, NV_ENC_ERR_INVALID_PARAM);
    return codec;
}

// The client may reuse its buffer while the picture is held back or kept for a replay, so the
// samples are copied.
Owned<AVFrame> Engine::Copy(std::span<const uint8_t> samples, int pitch) const
{
    Owned<AVFrame> frame = Own(av_frame_alloc());
    frame->width = GetWidth();
    frame->height = GetHeight();
    frame->format = AV_PIX_FMT_NV12;
    // Submit files the source under this same number, so the copy has to be made before mSubmitted
    // goes up.
    frame->pts = mSubmitted;
    frame->sample_aspect_ratio = mCodec ? mCodec->sample_aspect_ratio : AVRational{};
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        throw std::bad_alloc();
    // The chroma follows the rounded-up number of luma rows. U and V alternate, so each of its
    // rows is as many bytes long as a luma row.
    const uint8_t* chroma = samples.data() + static_cast<ptrdiff_t>(pitch) * GetHeight();
    for (int y = 0; y < GetHeight(); ++y)
        std::memcpy(frame->data[0] + y * frame->linesize[0], samples.data() + y * pitch, GetWidth());
    for (int y = 0; y < GetHeight() / 2; ++y)
        std::memcpy(frame->data[1] + y * frame->linesize[1], chroma + y * pitch, GetWidth());
    return frame;
}

std::shared_ptr<Result> Engine::Submit(const NV_ENC_PIC_PARAMS& parameters, std::span<const uint8_t> samples, int pitch)
{
    constexpr uint32_t kForcesIDR = NV_ENC_PIC_FLAG_FORCEIDR | NV_ENC_PIC_FLAG_FORCEINTRA;
    // mSinceIDR counts the IDR picture itself. With a period of 30 it reaches 30 after picture 29,
    // and pictures 0, 30 and 60 are IDR pictures. A request for an intra picture gives an IDR
    // picture too.
    const bool idr = !mCodec || (parameters.encodePicFlags & kForcesIDR) || mSinceIDR >= mConfiguration.IDRPeriod();
    Owned<AVFrame> frame = Copy(samples, pitch);

    const NV_ENC_CONFIG_H264& h264 = mConfiguration.H264();
    // disableSPSPPS stops only the automatic parameter sets. A picture that asks for them by its
    // flag still gets them.
    const bool parameterSetsDue = !h264.disableSPSPPS && (mSubmitted == 0 || (idr && h264.repeatSPSPPS));
    mSources[mSubmitted++] = {parameters.inputTimeStamp, parameters.inputDuration,
                              parameterSetsDue || (parameters.encodePicFlags & NV_ENC_PIC_FLAG_OUTPUT_SPSPPS)};
    mSinceIDR = idr ? 1 : mSinceIDR + 1;

    auto result = std::make_shared<Result>();
    // Results that were settled singly leave the list here. Settle empties it whole.
    std::erase_if(mUnsettled, std::mem_fn(&Result::mSettled));
    mUnsettled.push_back(result);
    mUnwritten.push_back(result);
    if (idr) {
        // The pictures before an IDR picture cannot refer to it.
        ReleaseHeldBack();
        // The order matters: ending the old stream writes its last pictures, which still changes
        // mBufferFullness. Only then is that the start of the new group, and Open reads it from
        // mGroupBufferFullness.
        EndGroup();
        mGroupBufferFullness = mBufferFullness;
        mCodec = Open();
        // Copy ran before Open and could only take the ratio of the previous stream, or none.
        frame->sample_aspect_ratio = mCodec->sample_aspect_ratio;
        result->mHeldBack = false;
        Send(std::move(frame), AV_PICTURE_TYPE_I);
        return result;
    }

    mHeldBack.push_back({std::move(frame), result});
    // The next picture will be an IDR picture, so a run cut short has to end now, with a
    // P-picture. Otherwise, with two B-pictures, the third picture held back releases all three as
    // B, B, P. Without B-pictures each one is released at once.
    const bool endsGroup = mSinceIDR == mConfiguration.IDRPeriod();
    if (endsGroup || std::ssize(mHeldBack) > mConfiguration.BPictures())
        ReleaseHeldBack();
    return result;
}

/// A run of B-pictures and the reference after them.
void Engine::ReleaseHeldBack()
{
    for (Picture& picture : mHeldBack) {
        const bool isLast = &picture == &mHeldBack.back();
        picture.mResult->mHeldBack = false;
        Send(std::move(picture.mFrame), isLast ? AV_PICTURE_TYPE_P : AV_PICTURE_TYPE_B);
    }
    mHeldBack.clear();
}

// libavcodec takes its own reference to the samples, so the frame can be kept for a replay
// afterwards.
void Engine::Send(Owned<AVFrame> frame, AVPictureType type)
{
    frame->pict_type = type;
    FailUnless(avcodec_send_frame(mCodec.get(), frame.get()) == 0, NV_ENC_ERR_GENERIC);
    Receive(*mCodec, [this](const AVPacket& packet) { TakeFromStream(packet); });

    mGroupBytes += SampleBytes(*frame);
    // Once over the limit, the group stays unkept until EndGroup, and the frames kept so far are
    // freed.
    mIsGroupKept = mIsGroupKept && mGroupBytes <= kMaxGroupBytes;
    if (mIsGroupKept)
        mGroup.push_back(std::move(frame));
    else
        mGroup.clear();
}

// Takes all packets that are ready. A packet's data is valid only during `take`, which has to copy
// what it keeps.
void Engine::Receive(AVCodecContext& codec, const std::function<void(const AVPacket&)>& take)
{
    const Owned<AVPacket> packet = Own(av_packet_alloc());
    while (avcodec_receive_packet(&codec, packet.get()) == 0) {
        take(*packet);
        av_packet_unref(packet.get());
    }
}

void Engine::TakeFromStream(const AVPacket& packet)
{
    ++mCodedInGroup;
    // With nothing ahead, this packet is new. Otherwise a replay has already written the picture,
    // and the packet serves only for the check.
    if (mAhead.empty()) {
        Write(packet);
        return;
    }
    // Only a picture that others refer to has to be the same.
    const Ahead& ahead = mAhead.front();
    const bool isSame = std::equal(ahead.mData.begin(), ahead.mData.end(), packet.data, packet.data + packet.size);
    Require(isSame || !ahead.mIsReference, NV_ENC_ERR_GENERIC,
            "the simulator's replay of a group of pictures differs from the group itself");
    mAhead.pop_front();
}

// Draining the stream writes every picture that it still holds. The buffer's fullness is left
// alone and carries over to the next group.
void Engine::EndGroup()
{
    if (mCodec) {
        FailUnless(avcodec_send_frame(mCodec.get(), nullptr) == 0, NV_ENC_ERR_GENERIC);
        Receive(*mCodec, [this](const AVPacket& packet) { TakeFromStream(packet); });
    }
    // Not earlier, since Write and DrainBuffer use mCodec while the stream drains.
    mCodec.reset();
    mGroup.clear();
    mGroupBytes = 0;
    mIsGroupKept = true;
    mCodedInGroup = 0;
    mAhead.clear();
}

/// Codes the group so far once more, and ends that stream, for the pictures that x264 still holds.
void Engine::Replay()
{
    Require(mIsGroupKept, NV_ENC_ERR_UNIMPLEMENTED,
            "the simulator can end a stream only within 256 MiB of samples of its last IDR picture");
    const Owned<AVCodecContext> replay = Open();
    // Counted before `take` lengthens mAhead. If mCodec has coded 5 pictures and an earlier replay
    // wrote 2 more, the first 7 packets are skipped.
    const size_t written = mCodedInGroup + mAhead.size();
    size_t coded = 0;
    const auto take = [&](const AVPacket& packet) {
        if (coded++ < written)
            return;
        Write(packet);
        mAhead.push_back({{packet.data, packet.data + packet.size}, PictureType(packet) != NV_ENC_PIC_TYPE_B});
    };
    // The kept frames still have the types that Send gave them, so the replay repeats those
    // decisions.
    for (const Owned<AVFrame>& frame : mGroup) {
        FailUnless(avcodec_send_frame(replay.get(), frame.get()) == 0, NV_ENC_ERR_GENERIC);
        Receive(*replay, take);
    }
    FailUnless(avcodec_send_frame(replay.get(), nullptr) == 0, NV_ENC_ERR_GENERIC);
    Receive(*replay, take);
}

// The packet's timestamp finds the source, but the bitstream goes to the oldest result without
// one. With one B-picture, pictures 0, 1, 2 are coded as 0, 2, 1, so the second result gets
// picture 2, with that picture's index, time and duration.
void Engine::Write(const AVPacket& packet)
{
    const Source source = mSources.extract(packet.pts).mapped();
    Result& result = *mUnwritten.front();
    // During a replay these are still mCodec's parameter sets. They go first, as a decoder needs
    // them before the picture.
    if (source.mWantsParameterSets)
        result.mBitstream.assign(mCodec->extradata, mCodec->extradata + mCodec->extradata_size);
    result.mBitstream.insert(result.mBitstream.end(), packet.data, packet.data + packet.size);
    result.mIsWritten = true;
    DrainBuffer(packet.size);
    result.mType = PictureType(packet);
    result.mFrameIndex = static_cast<uint32_t>(packet.pts);
    result.mTimestamp = source.mTimestamp;
    result.mDuration = source.mDuration;
    mUnwritten.pop_front();
}

/// The buffer of a decoder that receives the stream at the maximum rate, and takes each picture out whole.
void Engine::DrainBuffer(size_t pictureBytes)
{
    if (!mCodec || mCodec->rc_buffer_size <= 0)
        return;
    const NV_ENC_INITIALIZE_PARAMS& parameters = mConfiguration.mParameters;
    const double size = mCodec->rc_buffer_size;
    // What arrives in the time of one picture: at 5,000,000 bits per second and 30 pictures per
    // second, about 166,667 bits. A picture of 50,000 bytes takes a buffer of 4,500,000 bits to
    // 4,100,000, and the fill brings it to about 4,266,667.
    const double fill = static_cast<double>(mCodec->rc_max_rate) * parameters.frameRateDen / parameters.frameRateNum;
    const double before = mBufferFullness.value_or(size * kX264BufferStart);
    mBufferFullness = std::min(std::max(before - 8.0 * pictureBytes, 0.0) + fill, size);
}

// One replay writes everything that x264 still holds, so later calls for those results find them
// written. A picture held back is not in mGroup yet, and no replay could reach it.
void Engine::Complete(const Result& result)
{
    if (!result.mIsWritten)
        Replay();
}

// The stream stays open and mSinceIDR goes on. Results may be left without a bitstream until
// Complete.
void Engine::Flush()
{
    ReleaseHeldBack();
    Settle();
}

// With mCodec closed, the next Submit starts with an IDR picture. The numbering of submissions
// goes on.
void Engine::Finish()
{
    ReleaseHeldBack();
    EndGroup();
    Settle();
}

void Engine::Settle()
{
    for (const std::shared_ptr<Result>& result : mUnsettled)
        result->mSettled = true;
    mUnsettled.clear();
}

} // namespace Simulation::NVENC
