/*
 * Cuts an H.264 byte stream into access units and decodes them with libavcodec, using one context
 * for splitting and another for decoding. Each frame leaves by two routes: `Reconstruct` returns
 * it in decode order, caught when its buffer is allocated, and `TakeReady` returns it in display
 * order once the decoder releases it. `Drain` forces out the frames held back for reordering and
 * readies the decoder for more input.
 */
#include "StreamReader.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <climits>

namespace Simulation::NVCUVID {
namespace {

constexpr size_t kStartCodeSize = 3;
constexpr unsigned char kNALTypeMask = 0x1f;
constexpr unsigned char kNALReferenceMask = 0x60;
constexpr int kNALSlice = 1;
constexpr int kNALSliceIDR = 5;
constexpr int kVideoFormatUnspecified = 5;

void FindSlices(AccessUnit& unit)
{
    const std::vector<unsigned char>& bytes = unit.mBytes;
    // The bound leaves room for the header byte after the start code. Of a four-byte start code 0
    // 0 0 1, the offset recorded is that of the second zero.
    for (size_t at = 0; at + kStartCodeSize < bytes.size(); ++at) {
        if (bytes[at] != 0 || bytes[at + 1] != 0 || bytes[at + 2] != 1)
            continue;
        const unsigned char header = bytes[at + kStartCodeSize];
        const int type = header & kNALTypeMask;
        if (type != kNALSlice && type != kNALSliceIDR)
            continue;
        // The first slice speaks for the whole unit. A header of 0x65 has type 5 and reference
        // bits 0x60, so it is an IDR reference picture; 0x01 is a plain slice that nothing refers
        // to.
        if (unit.mSliceOffsets.empty()) {
            unit.mIDR = type == kNALSliceIDR;
            unit.mReference = (header & kNALReferenceMask) != 0;
        }
        unit.mSliceOffsets.push_back(at);
    }
}

cudaVideoChromaFormat ChromaFormat(const AVPixFmtDescriptor& layout)
{
    // 4:2:0 is reduced in both directions and 4:2:2 only in width, so height is tested first.
    if (layout.log2_chroma_h > 0)
        return cudaVideoChromaFormat_420;
    return layout.log2_chroma_w > 0 ? cudaVideoChromaFormat_422 : cudaVideoChromaFormat_444;
}

} // namespace

StreamReader::StreamReader()
    : mSplitterContext(NewCodecContext(nullptr)), mCodec(NewCodecContext(avcodec_find_decoder(AV_CODEC_ID_H264)))
{
    // The splitter needs no decoder, whose state is large and would be made for every parser.
    mSplitterContext->codec_type = AVMEDIA_TYPE_VIDEO;
    mSplitterContext->codec_id = AV_CODEC_ID_H264;

    // The static callback finds its reader through this pointer, so the reader must stay at its
    // address.
    mCodec->opaque = this;
    mCodec->get_buffer2 = AllocateFrame;
    // Frames keep their coded size, and the crop fields stay filled for `Describe`.
    mCodec->apply_cropping = 0;
    // A damaged header must not ask for gigabytes.
    mCodec->max_pixels = kMaxSide * kMaxSide;
    // Film grain would be drawn into a second frame, and the video engine draws none.
    mCodec->export_side_data |= AV_CODEC_EXPORT_DATA_FILM_GRAIN;
    FailUnless(avcodec_open2(mCodec.get(), nullptr, nullptr) == 0, CUDA_ERROR_NOT_SUPPORTED);
}

std::vector<AccessUnit> StreamReader::Split(std::span<const unsigned char> bytes, std::optional<int64_t> timestamp,
                                            bool endsUnit)
{
    if (!mSplitter)
        mSplitter = Own(av_parser_init(AV_CODEC_ID_H264));

    // The splitter may read beyond the data it is given. The padding is zeroed, and also makes
    // `&padded[offset]` valid at the very end or for empty input.
    std::vector<unsigned char> padded(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    std::copy(bytes.begin(), bytes.end(), padded.begin());

    std::vector<AccessUnit> units;
    const auto feed = [&](size_t offset, int64_t pts) {
        uint8_t* unit = nullptr;
        int size = 0;
        const int used = av_parser_parse2(mSplitter.get(), mSplitterContext.get(), &unit, &size, &padded[offset],
                                          static_cast<int>(bytes.size() - offset), pts, AV_NOPTS_VALUE, 0);
        // The unit may lie in `padded` or in the splitter's own buffer, both short-lived, so
        // `MakeUnit` copies it.
        if (size > 0)
            units.push_back(MakeUnit({unit, static_cast<size_t>(size)}));
        return used;
    };
    // The timestamp goes with the first feed only; the reset keeps later units of the same packet
    // from repeating it.
    for (size_t offset = 0; offset < bytes.size(); timestamp.reset())
        offset += feed(offset, timestamp.value_or(AV_NOPTS_VALUE));
    if (endsUnit) {
        // Zero bytes tell the splitter that the stream has ended, which releases the unit it
        // holds. It is then discarded, and the next call starts with a new one.
        feed(bytes.size(), AV_NOPTS_VALUE);
        mSplitter.reset();
    }
    return units;
}

AccessUnit StreamReader::MakeUnit(std::span<const unsigned char> bytes) const
{
    AccessUnit unit;
    unit.mBytes.assign(bytes.begin(), bytes.end());
    // Fields the splitter could not determine stay empty, which lets the parser tell "unknown"
    // from a value.
    if (mSplitter->pts != AV_NOPTS_VALUE)
        unit.mTimestamp = mSplitter->pts;
    if (mSplitter->field_order != AV_FIELD_UNKNOWN)
        unit.mProgressive = mSplitter->field_order == AV_FIELD_PROGRESSIVE;
    unit.mStructure = mSplitter->picture_structure;
    unit.mIntra = mSplitter->pict_type == AV_PICTURE_TYPE_I;
    FindSlices(unit);
    return unit;
}

// libavcodec hands frames out in display order only. Watching it allocate is how they are had in decode order.
int StreamReader::AllocateFrame(AVCodecContext* context, AVFrame* frame, int flags)
{
    const int result = avcodec_default_get_buffer2(context, frame, flags);
    // The clone shares the sample buffer, so it shows what is decoded into it later. While it
    // exists the buffer is not reused.
    if (result == 0)
        static_cast<StreamReader*>(context->opaque)->mLatestAllocated.reset(av_frame_clone(frame));
    return result;
}

Owned<AVFrame> StreamReader::Reconstruct(const AccessUnit& unit)
{
    const Owned<AVPacket> packet = Own(av_packet_alloc());
    if (av_new_packet(packet.get(), static_cast<int>(unit.mBytes.size())) < 0)
        throw std::bad_alloc();
    std::copy(unit.mBytes.begin(), unit.mBytes.end(), packet->data);

    // An error is the stream's damage, and the next unit may be sound.
    avcodec_send_packet(mCodec.get(), packet.get());
    // Emptying the decoder after every packet keeps it from refusing the next one because its
    // output is full.
    Receive();
    // Moving leaves the member null, so a unit for which nothing is allocated returns null and not
    // the frame before it.
    return std::move(mLatestAllocated);
}

void StreamReader::Drain()
{
    // A null packet starts draining, after which the decoder accepts no input until it is flushed.
    avcodec_send_packet(mCodec.get(), nullptr);
    Receive();
    avcodec_flush_buffers(mCodec.get());
}

void StreamReader::Receive()
{
    for (;;) {
        Owned<AVFrame> frame = Own(av_frame_alloc());
        // Ends on any error, be it that more input is needed or that draining is complete.
        if (avcodec_receive_frame(mCodec.get(), frame.get()) < 0)
            return;
        mReady.push_back(std::move(frame));
    }
}

Owned<AVFrame> StreamReader::TakeReady()
{
    if (mReady.empty())
        return nullptr;
    Owned<AVFrame> frame = std::move(mReady.front());
    mReady.pop_front();
    return frame;
}

CUVIDEOFORMAT StreamReader::Describe(const AVFrame& frame) const
{
    const AVPixFmtDescriptor& layout = *av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));

    CUVIDEOFORMAT format = {};
    format.codec = cudaVideoCodec_H264;
    // An unknown rate stays 0/0, and the parser then assumes its default.
    if (mCodec->framerate.num > 0 && mCodec->framerate.den > 0) {
        format.frame_rate.numerator = mCodec->framerate.num;
        format.frame_rate.denominator = mCodec->framerate.den;
    }
    format.bit_depth_luma_minus8 = format.bit_depth_chroma_minus8 = layout.comp[0].depth - CHAR_BIT;
    // References, reordering depth and the current picture: 4 + 2 + 1 gives 7, while 16 + 16 + 1
    // is cut to 32.
    format.min_num_decode_surfaces = std::min(mCodec->refs + mCodec->has_b_frames + 1, kMaxDecodeSurfaces);
    format.coded_width = frame.width;
    format.coded_height = frame.height;
    format.chroma_format = ChromaFormat(layout);

    auto& area = format.display_area;
    area.left = static_cast<int>(frame.crop_left);
    area.top = static_cast<int>(frame.crop_top);
    // Right and bottom are exclusive edges: a height of 1088 with 8 rows cropped at the bottom
    // gives 1080.
    area.right = frame.width - static_cast<int>(frame.crop_right);
    area.bottom = frame.height - static_cast<int>(frame.crop_bottom);

    // A numerator of 0 means the stream gives no pixel shape, so pixels count as square. An area
    // of 1920 by 1080 then reduces to 16:9.
    const AVRational pixelAspect = frame.sample_aspect_ratio.num > 0 ? frame.sample_aspect_ratio : AVRational{1, 1};
    const AVRational aspect = av_mul_q({area.right - area.left, area.bottom - area.top}, pixelAspect);
    format.display_aspect_ratio = {aspect.num, aspect.den};

    // libavutil numbers these as H.264 does.
    auto& signal = format.video_signal_description;
    signal.video_format = kVideoFormatUnspecified;
    signal.video_full_range_flag = frame.color_range == AVCOL_RANGE_JPEG;
    signal.color_primaries = frame.color_primaries;
    signal.transfer_characteristics = frame.color_trc;
    signal.matrix_coefficients = frame.colorspace;
    return format;
}

} // namespace Simulation::NVCUVID
