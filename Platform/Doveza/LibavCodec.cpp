/*
 * Encodes pictures to H.264 through libavcodec. OpenDovezaCodec looks up the encoder by name and
 * hands out a LibavCodec only once Open has configured and opened it. Each Encode call converts
 * one picture to NV12 in a single reused frame, sends it and appends whatever packets are ready,
 * which may be none because B pictures delay the output. Finish then drains the rest, and no
 * picture can follow it.
 */
#include "VAV/Module.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>

namespace VAV {

namespace {

/// By speed, from 1. Intel's encoder and x264 share these names.
constexpr const char* kPresets[kFastestSpeed] = {"veryslow", "slower", "slow", "medium", "fast", "faster", "veryfast"};

// Bounds both terms of the fractions made below. H.264 writes an explicit sample aspect ratio in
// two 16-bit fields, which hold no more than this.
constexpr int kMaxTerm = 65535;
constexpr int kBPicturesInARow = 2;

// Offsets within a source pixel, so Cr comes first and luma third. No other byte of the pixel is
// read.
enum PixelByte
{
    kCr,
    kCb,
    kLuma,
};

// The libav functions take the address of a pointer in order to null it. Here that is the by-value
// parameter, a copy.
struct Free
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

/// A float does not hold 30000/1001 closely enough for the nearest fraction to be that one.
AVRational ToFraction(double frameRate)
{
    constexpr double kTolerance = 1e-4;
    // 29.97 * 1.001 is 29.99997, within the tolerance of 30, and gives 30000/1001. 25 * 1.001 is
    // 25.025, too far from 25, so it goes on to av_d2q and gives 25/1.
    const double nominal = std::round(frameRate * 1.001);
    if (nominal >= 1 && std::abs(frameRate * 1.001 - nominal) < kTolerance) {
        return {static_cast<int>(nominal) * 1000, 1001};
    }
    return av_d2q(frameRate, kMaxTerm);
}

void SetRateControl(AVCodecContext& context, const StreamFormat& format)
{
    // The encoder's own default rate control then stays in force.
    if (format.mBitRate == 0)
        return;
    const bool isConstant = format.mRateControl == kTXRateControl_Constant;
    // A variable rate whose maximum were the target would be a constant one, so such a maximum is none.
    const bool hasMaximum = isConstant || format.mMaxBitRate > format.mBitRate;
    // A variable 8 Mbit/s with a maximum of 12 gets no minimum, a maximum of 12 and a buffer of 12
    // Mbit, one second at the maximum rate. A constant 8 gets 8 for all of them, and mMaxBitRate
    // is ignored.
    context.bit_rate = format.mBitRate;
    context.rc_min_rate = isConstant ? format.mBitRate : 0;
    context.rc_max_rate = !hasMaximum ? 0 : isConstant ? format.mBitRate : format.mMaxBitRate;
    context.rc_buffer_size = static_cast<int>(context.rc_max_rate);
}

class LibavCodec final : public Codec
{
public:
    explicit LibavCodec(const StreamFormat& format) : mFormat(format) {}

    bool Open(const AVCodec& encoder)
    {
        // Passing the encoder here creates its private options, which Configure sets through
        // priv_data.
        mContext.reset(avcodec_alloc_context3(&encoder));
        if (!mContext || !mFrame || !mPacket)
            return false;
        Configure(*mContext);
        mFrame->width = mContext->width;
        mFrame->height = mContext->height;
        mFrame->format = mContext->pix_fmt;
        mFrame->sample_aspect_ratio = mContext->sample_aspect_ratio;
        mFrame->interlaced_frame = IsInterlaced();
        mFrame->top_field_first = mFormat.mFieldType == kTXFieldType_UpperFirst;
        // Options must be set before avcodec_open2, and av_frame_get_buffer needs the frame's size
        // and format.
        return avcodec_open2(mContext.get(), nullptr, nullptr) == 0 && av_frame_get_buffer(mFrame.get(), 0) == 0;
    }

    // The stride is signed, so rows stored bottom-up work if topRow points at the top one.
    bool Encode(const uint8_t* topRow, ptrdiff_t stride, std::vector<uint8_t>& output) override
    {
        // The encoder may still be reading the last picture.
        if (av_frame_make_writable(mFrame.get()) != 0)
            return false;
        FillFrame(topRow, stride);
        // One tick of the time base is one picture, so the count serves as the timestamp.
        mFrame->pts = mPictureCount++;
        // EAGAIN is the good outcome: all ready packets are out and the encoder wants another
        // picture.
        return Send(mFrame.get(), output) == AVERROR(EAGAIN);
    }

    bool Finish(std::vector<uint8_t>& output) override { return Send(nullptr, output) == AVERROR_EOF; }

private:
    bool IsInterlaced() const { return mFormat.mFieldType != kTXFieldType_Progressive; }

    void Configure(AVCodecContext& context) const
    {
        // Failures are results here, and the host's standard error is not ours to write to.
        context.log_level_offset = AV_LOG_TRACE;
        context.thread_count = 1;
        // NV12 halves the chroma both ways, so the size must be even: 1919 becomes 1920.
        context.width = mFormat.mWidth + mFormat.mWidth % 2;
        context.height = mFormat.mHeight + mFormat.mHeight % 2;
        context.pix_fmt = AV_PIX_FMT_NV12;
        context.framerate = ToFraction(mFormat.mFrameRate);
        context.time_base = av_inv_q(context.framerate);
        context.gop_size = mFormat.mKeyFrameInterval;
        context.max_b_frames = kBPicturesInARow;
        av_reduce(&context.sample_aspect_ratio.num, &context.sample_aspect_ratio.den, mFormat.mAspectNumerator,
                  mFormat.mAspectDenominator, kMaxTerm);
        if (IsInterlaced()) {
            context.flags |= AV_CODEC_FLAG_INTERLACED_DCT;
            context.field_order = mFormat.mFieldType == kTXFieldType_UpperFirst ? AV_FIELD_TT : AV_FIELD_BB;
            // x264 would learn the order from the pictures, and too late for the first of them.
            av_opt_set(context.priv_data, "x264-params", context.field_order == AV_FIELD_TT ? "tff=1" : "bff=1", 0);
        }
        if (mFormat.mLevel != 0)
            context.level = mFormat.mLevel;
        // Speeds count from 1, so 1 is "veryslow"; 0 keeps the encoder's default.
        if (mFormat.mSpeed != 0)
            av_opt_set(context.priv_data, "preset", kPresets[mFormat.mSpeed - 1], 0);
        av_opt_set_int(context.priv_data, "aud", mFormat.mHasDelimiters, 0);
        SetRateControl(context, mFormat);
    }

    /// Makes NV12, repeating the last column and row of an odd size.
    void FillFrame(const uint8_t* topRow, ptrdiff_t stride)
    {
        // For a height of 1079, row 1079 reads row 1078 again.
        const auto row = [&](int y) { return topRow + std::min(y, mFormat.mHeight - 1) * stride; };
        const int width = mFrame->width;
        const int lastColumn = mFormat.mWidth - 1;

        for (int chromaRow = 0; chromaRow < mFrame->height / 2; ++chromaRow) {
            for (const int y : {2 * chromaRow, 2 * chromaRow + 1}) {
                const uint8_t* source = row(y);
                uint8_t* luma = mFrame->data[0] + y * mFrame->linesize[0];
                for (int x = 0; x <= lastColumn; ++x)
                    luma[x] = source[x * kPixelBytes + kLuma];
                // Fills the added column of an odd width; for an even width it copies a sample
                // onto itself.
                luma[width - 1] = luma[lastColumn];
            }

            // The chroma rows of an interlaced picture belong to the two fields in turn.
            const int top = IsInterlaced() ? 2 * chromaRow - chromaRow % 2 : 2 * chromaRow;
            const uint8_t* upper = row(top);
            // In an interlaced picture chroma rows 0, 1, 2 and 3 average source rows 0 and 2, 1
            // and 3, 4 and 6, 5 and 7, so the fields never mix.
            const uint8_t* lower = row(top + (IsInterlaced() ? 2 : 1));
            uint8_t* chroma = mFrame->data[1] + chromaRow * mFrame->linesize[1];
            for (int x = 0; x < width; x += 2) {
                const int left = x * kPixelBytes;
                const int right = std::min(x + 1, lastColumn) * kPixelBytes;
                const auto mean = [&](PixelByte at) {
                    // Adding 2 rounds to the nearest: 10, 10, 11 and 11 give 44 / 4 = 11.
                    return (upper[left + at] + upper[right + at] + lower[left + at] + lower[right + at] + 2) / 4;
                };
                chroma[x] = mean(kCb);
                chroma[x + 1] = mean(kCr);
            }
        }
    }

    /// Returns the code with which the encoder stopped giving packets.
    int Send(const AVFrame* frame, std::vector<uint8_t>& output)
    {
        // A null frame starts the draining. The error returned is neither EAGAIN nor EOF, so both
        // callers report failure.
        if (avcodec_send_frame(mContext.get(), frame) != 0)
            return AVERROR_EXTERNAL;
        int status = 0;
        while ((status = avcodec_receive_packet(mContext.get(), mPacket.get())) == 0)
            output.insert(output.end(), mPacket->data, mPacket->data + mPacket->size);
        return status;
    }

    const StreamFormat mFormat;
    std::unique_ptr<AVCodecContext, Free> mContext;
    const std::unique_ptr<AVFrame, Free> mFrame{av_frame_alloc()};
    const std::unique_ptr<AVPacket, Free> mPacket{av_packet_alloc()};
    int64_t mPictureCount = 0;
};

} // namespace

} // namespace VAV

// The caller owns the returned codec. Null means an unknown encoder, one that isn't H.264, or a
// failed Open, after which the codec is destroyed here.
[[gnu::visibility("default")]] VAV::Codec* OpenDovezaCodec(const char* encoderName, const VAV::StreamFormat& format)
{
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    if (!encoder || encoder->id != AV_CODEC_ID_H264)
        return nullptr;
    auto codec = std::make_unique<VAV::LibavCodec>(format);
    return codec->Open(*encoder) ? codec.release() : nullptr;
}
