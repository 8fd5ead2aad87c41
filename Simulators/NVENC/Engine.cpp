#include "Engine.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <climits>
#include <functional>

namespace Simulation::NVENC {
namespace {

// Without look-ahead or adaptive decisions x264 keeps the pattern of picture types that Submit reckons with, and is
// only as many pictures behind as there are B-pictures in a row.
constexpr const char* kX264Parameters = "b-adapt=0:b-pyramid=none:scenecut=0:keyint=infinite:rc-lookahead=0:"
                                        "sync-lookahead=0:mbtree=0:force-cfr=1";

constexpr int kMaxAspectTerm = 65535;
constexpr uint32_t kMinBitRate = 1000;

// Where the statistics that come with a packet have its picture type.
constexpr size_t kStatisticsTypeOffset = 4;

AVRational Reduce(int64_t numerator, int64_t denominator, int limit)
{
    AVRational ratio = {};
    av_reduce(&ratio.num, &ratio.den, numerator, denominator, limit);
    return ratio;
}

void SetRateControl(AVCodecContext& codec, const NV_ENC_RC_PARAMS& rate)
{
    if (rate.rateControlMode == NV_ENC_PARAMS_RC_CONSTQP) {
        av_opt_set_int(codec.priv_data, "qp", rate.constQP.qpInterP, 0);
    } else if (rate.averageBitRate > 0) {
        codec.bit_rate = std::max(rate.averageBitRate, kMinBitRate);
        codec.rc_max_rate = std::max<int64_t>(rate.maxBitRate, codec.bit_rate);
        codec.rc_buffer_size = static_cast<int>(std::min<int64_t>(codec.rc_max_rate, INT_MAX));
    }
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

NV_ENC_PIC_TYPE PictureType(const AVPacket& packet)
{
    if (packet.flags & AV_PKT_FLAG_KEY)
        return NV_ENC_PIC_TYPE_IDR;
    const uint8_t* statistics = av_packet_get_side_data(&packet, AV_PKT_DATA_QUALITY_STATS, nullptr);
    return statistics && statistics[kStatisticsTypeOffset] == AV_PICTURE_TYPE_B ? NV_ENC_PIC_TYPE_B : NV_ENC_PIC_TYPE_P;
}

} // namespace

void Engine::Open()
{
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    Require(x264 != nullptr, NV_ENC_ERR_UNIMPLEMENTED, "the simulator needs a libavcodec with libx264");

    const NV_ENC_INITIALIZE_PARAMS& parameters = mConfiguration.mParameters;
    Owned<AVCodecContext> codec = NewCodecContext(x264);
    codec->width = GetWidth();
    codec->height = GetHeight();
    codec->pix_fmt = AV_PIX_FMT_NV12;
    codec->framerate = Reduce(parameters.frameRateNum, parameters.frameRateDen, INT_MAX / 2);
    codec->time_base = av_inv_q(codec->framerate);
    if (parameters.darWidth > 0 && parameters.darHeight > 0) {
        codec->sample_aspect_ratio = Reduce(int64_t{parameters.darWidth} * parameters.encodeHeight,
                                            int64_t{parameters.darHeight} * parameters.encodeWidth, kMaxAspectTerm);
    }
    codec->max_b_frames = mConfiguration.BPictures();
    codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    SetRateControl(*codec, mConfiguration.mConfig.rcParams);
    SetSignalDescription(*codec, mConfiguration.H264().h264VUIParameters);
    av_opt_set(codec->priv_data, "preset", "superfast", 0);
    av_opt_set(codec->priv_data, "tune", "psnr", 0);
    av_opt_set(codec->priv_data, "x264-params", kX264Parameters, 0);
    av_opt_set_int(codec->priv_data, "forced-idr", 1, 0);
    FailUnless(avcodec_open2(codec.get(), nullptr, nullptr) == 0, NV_ENC_ERR_INVALID_PARAM);
    mCodec = std::move(codec);
}

std::shared_ptr<Result> Engine::Submit(const NV_ENC_PIC_PARAMS& parameters, std::span<const uint8_t> samples, int pitch)
{
    constexpr uint32_t kForcesIDR = NV_ENC_PIC_FLAG_FORCEIDR | NV_ENC_PIC_FLAG_FORCEINTRA;
    const bool idr = !mCodec || (parameters.encodePicFlags & kForcesIDR) || mSinceIDR >= mConfiguration.IDRPeriod();
    if (!mCodec)
        Open();

    const Owned<AVFrame> frame = Own(av_frame_alloc());
    frame->width = GetWidth();
    frame->height = GetHeight();
    frame->format = AV_PIX_FMT_NV12;
    frame->pts = mSubmitted;
    frame->pict_type = idr ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    frame->sample_aspect_ratio = mCodec->sample_aspect_ratio;
    // The frame owns no buffer, so libavcodec takes a copy and writes nothing.
    frame->data[0] = const_cast<uint8_t*>(samples.data());
    frame->data[1] = frame->data[0] + pitch * GetHeight();
    frame->linesize[0] = frame->linesize[1] = pitch;

    const NV_ENC_CONFIG_H264& h264 = mConfiguration.H264();
    const bool parameterSetsDue = !h264.disableSPSPPS && (mSubmitted == 0 || (idr && h264.repeatSPSPPS));
    mSources[mSubmitted++] = {parameters.inputTimeStamp, parameters.inputDuration,
                              parameterSetsDue || (parameters.encodePicFlags & NV_ENC_PIC_FLAG_OUTPUT_SPSPPS)};
    mSinceIDR = idr ? 1 : mSinceIDR + 1;

    auto result = std::make_shared<Result>();
    std::erase_if(mUnsettled, std::mem_fn(&Result::mSettled));
    mUnsettled.push_back(result);
    mUnwritten.push_back(result);
    mHeldBack.push_back(result);
    const bool endsGroup = mSinceIDR == mConfiguration.IDRPeriod();
    if (idr || endsGroup || std::ssize(mHeldBack) > mConfiguration.BPictures())
        ReleaseHeldBack();

    Encode(frame.get());
    return result;
}

void Engine::Encode(const AVFrame* frame)
{
    FailUnless(avcodec_send_frame(mCodec.get(), frame) == 0, NV_ENC_ERR_GENERIC);
    const Owned<AVPacket> packet = Own(av_packet_alloc());
    while (avcodec_receive_packet(mCodec.get(), packet.get()) == 0)
        Write(*packet);
}

void Engine::Write(const AVPacket& packet)
{
    const Source source = mSources.extract(packet.pts).mapped();
    Result& result = *mUnwritten.front();
    if (source.mWantsParameterSets)
        result.mBitstream.assign(mCodec->extradata, mCodec->extradata + mCodec->extradata_size);
    result.mBitstream.insert(result.mBitstream.end(), packet.data, packet.data + packet.size);
    result.mType = PictureType(packet);
    result.mFrameIndex = static_cast<uint32_t>(packet.pts);
    result.mTimestamp = source.mTimestamp;
    result.mDuration = source.mDuration;
    mUnwritten.pop_front();
}

// Hardware has a run of B-pictures written as soon as the picture after them is in. x264 is still behind then, and
// gives up the rest only by ending its stream. A client that collects so eagerly gets an IDR picture more.
void Engine::Complete(const Result& result)
{
    if (result.mBitstream.empty())
        Drain();
}

void Engine::Drain()
{
    if (mCodec)
        Encode(nullptr);
    mCodec.reset();
}

void Engine::ReleaseHeldBack()
{
    for (const std::shared_ptr<Result>& result : mHeldBack)
        result->mHeldBack = false;
    mHeldBack.clear();
}

void Engine::Flush()
{
    Drain();
    ReleaseHeldBack();
    Settle();
}

void Engine::Settle()
{
    for (const std::shared_ptr<Result>& result : mUnsettled)
        result->mSettled = true;
    mUnsettled.clear();
}

} // namespace Simulation::NVENC
