// A GOP record with any header, around a stream that may be damaged, and any requests for its pictures.

#include "FFmpeg.h"
#include "Frames.h"
#include "GOPRecord.h"

#include <moxmediatypes/PixelFormats.h>

#include <cstring>

namespace ZV::Fuzzing {
namespace {

constexpr int kWidth = 48;
constexpr int kHeight = 16;
constexpr int kPictures = 4;

FFmpeg::Bytes DamagedStream(Input& input)
{
    // Without the encoder's long note about itself, where damage would do nothing.
    static const FFmpeg::Bytes sound =
        FFmpeg::MakeStream(kWidth, kHeight, kPictures, "-bsf:v filter_units=remove_types=6");
    FFmpeg::Bytes stream = sound;
    if (input.Rarely())
        stream.insert(stream.end(), sound.begin(), sound.end());
    for (int count = input.ConsumeIntegralInRange(0, 7); count > 0; --count) {
        // The parameter sets come first, and get half of the damage.
        const size_t last = input.Flag() ? 40 : stream.size() - 1;
        stream[input.ConsumeIntegralInRange<size_t>(0, last)] ^= input.ConsumeIntegral<uint8_t>();
    }
    return stream;
}

} // namespace

const int64_t kMemoryBudget = 1 << 19;

void Fuzz(const DevicePtr& device, Input& input)
{
    std::vector<uint8_t> record = DamagedStream(input);
    const GOPRecordHeader header{.mFirstFrameNumber = static_cast<int64_t>(input.Near(input.Rarely() ? INT64_MAX : 0)),
                                 .mRangeFlag = static_cast<uint32_t>(input.Int(0, 1)),
                                 .mMatrixFlag = static_cast<uint32_t>(input.Int(0, 1)),
                                 .mIdentifier = {},
                                 .mPayloadLength = input.Near(record.size())};
    record.insert(record.begin(), sizeof(header), 0);
    std::memcpy(record.data(), &header, sizeof(header));
    const uint64_t size = input.Near(record.size());
    const bool fits = size >= sizeof(header) && header.mPayloadLength <= size - sizeof(header);
    const VideoFrameRef source = MakeHostFrame(moxmediatypes::kPixelFormat_H264, kWidth, kHeight, record, size);
    if (!source)
        return;

    const DecoderPtr decoder = Decoder::GetDecoder(device);
    std::vector<VideoFrameRef> frames(input.ConsumeIntegralInRange(1, 3));
    for (VideoFrameRef& frame : frames) {
        const auto numerator =
            static_cast<int64_t>(input.Near(static_cast<uint64_t>(header.mFirstFrameNumber) + input.Int(0, kPictures)));
        const auto denominator = static_cast<int64_t>(std::max<uint64_t>(input.Near(1), 1));
        const int width = input.Flag() ? input.Length() : kWidth;
        const int height = input.Flag() ? input.Length() : kHeight;
        const auto fieldType = input.Enum(moxmediatypes::kFieldType_Progressive, moxmediatypes::kFieldType_LowerFirst);
        const Result result =
            decoder->GetFrame(source, frame, {}, numerator, denominator, width, height, {}, fieldType, {});
        Expect(Failed(result) == !frame, "the result and the frame disagree");
        Expect(fits || Failed(result), "a record that does not fit was taken");
    }
    for (const VideoFrameRef& frame : frames) {
        if (frame)
            Testing::WaitForPicture(frame);
    }
}

} // namespace ZV::Fuzzing
