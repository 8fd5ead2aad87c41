// A GOP record with any header, around a stream that may be damaged, in a frame of the host's or of the library's, and
// any requests for its pictures.

#include "DeviceBuffer.h"
#include "FFmpeg.h"
#include "Frames.h"
#include "GOPRecord.h"

#include <ZUZ/Exception.h>
#include <moxmediatypes/PixelFormats.h>

#include <cstring>

namespace ZV::Fuzzing {
namespace {

constexpr int kWidth = 48;
constexpr int kHeight = 16;
constexpr int kPictures = 4;

const FFmpeg::Bytes& SoundStream()
{
    // Without the encoder's long note about itself, where damage would do nothing.
    static const FFmpeg::Bytes sound =
        FFmpeg::MakeStream(kWidth, kHeight, kPictures, "-bsf:v filter_units=remove_types=6");
    return sound;
}

/// The pictures of the sound stream in display order, as the ffmpeg program decodes them.
const std::vector<FFmpeg::Bytes>& SoundPictures()
{
    static const std::vector<FFmpeg::Bytes> pictures = FFmpeg::Decode(SoundStream()).mFrames;
    return pictures;
}

/// A size that every decoder makes a picture of, within the budget.
bool IsModest(int width, int height)
{
    return width >= 1 && height >= 1 && width <= 2 * kWidth && height <= 2 * kWidth;
}

FFmpeg::Bytes DamagedStream(Input& input)
{
    const FFmpeg::Bytes& sound = SoundStream();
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

enum class Place
{
    kHostsFrame,
    kHostMemoryFrame, ///< The library's, which the CPU reads only on CUDA.
    kDeviceFrame,     ///< The library's, which answers the host's interface only with unified memory.
};

/// A frame whose `size` bytes begin with as much of `record` as fits. Empty when there can be no such frame.
VideoFrameRef PlaceRecord(const DevicePtr& device, Place place, std::span<const uint8_t> record, uint64_t size)
{
    const auto format = moxmediatypes::kPixelFormat_H264;
    if (place == Place::kHostsFrame)
        return MakeHostFrame(format, kWidth, kHeight, record, size);
    if (size == 0 || size > static_cast<uint64_t>(kMemoryBudget))
        return {};

    const ExclusiveAccess access(*device);
    VideoFrameRef frame;
    const auto create = place == Place::kDeviceFrame ? CreateGPUVideoFrame : CreateHostMemoryVideoFrame;
    if (Failed(create(frame, device, format, kWidth, kHeight, {}, {}, {}, 0, size, {}, {})))
        return {};
    std::vector<uint8_t> bytes(size);
    std::copy_n(record.begin(), std::min<uint64_t>(record.size(), size), bytes.begin());
    if (place == Place::kDeviceFrame)
        Testing::WriteDeviceMemory(*device, ZUZ::InterfaceRef<IGPUVideoFrameMemoryAccess>(frame)->GetPixelData(),
                                   bytes.data(), bytes.size());
    else
        std::memcpy(ZUZ::InterfaceRef<IB::IVideoFrameMemoryAccess>(frame)->GetPixelData(), bytes.data(), size);
    return frame;
}

} // namespace

const int64_t kMemoryBudget = 1 << 19;

void Fuzz(const DevicePtr& device, Input& input)
{
    std::vector<uint8_t> record = DamagedStream(input);
    const bool isSound = record == SoundStream();
    const GOPRecordHeader header{.mFirstFrameNumber = static_cast<int64_t>(input.Near(input.Rarely() ? INT64_MAX : 0)),
                                 .mRangeFlag = static_cast<uint32_t>(input.Int(0, 1)),
                                 .mMatrixFlag = static_cast<uint32_t>(input.Int(0, 1)),
                                 .mIdentifier = {},
                                 .mPayloadLength = input.Near(record.size())};
    record.insert(record.begin(), sizeof(header), 0);
    std::memcpy(record.data(), &header, sizeof(header));
    const uint64_t size = input.Near(record.size());
    const bool fits = size >= sizeof(header) && header.mPayloadLength <= size - sizeof(header);
    const bool isWhole = isSound && fits && header.mPayloadLength == SoundStream().size();
    const auto place = static_cast<Place>(input.Int(0, static_cast<int>(Place::kDeviceFrame)));
    const VideoFrameRef source = PlaceRecord(device, place, record, size);
    if (!source)
        return;
    // A device frame of a CUDA device with unified memory is offered to the CPU, but its data is a device address.
    const bool isReadable = place != Place::kDeviceFrame;
    const bool isOffered = isReadable || device->GetInfo().mUnifiedMemory;

    const DecoderPtr decoder = Decoder::GetDecoder(device);
    std::vector<VideoFrameRef> frames(input.ConsumeIntegralInRange(1, 3));
    // The frames of a whole sound record, by the place in it of the picture that each asked for.
    std::vector<std::pair<VideoFrameRef, uint64_t>> named;
    for (VideoFrameRef& frame : frames) {
        const auto numerator =
            static_cast<int64_t>(input.Near(static_cast<uint64_t>(header.mFirstFrameNumber) + input.Int(0, kPictures)));
        const auto denominator = static_cast<int64_t>(std::max<uint64_t>(input.Near(1), 1));
        const int width = input.Flag() ? input.Length() : kWidth;
        const int height = input.Flag() ? input.Length() : kHeight;
        const auto fieldType = input.Enum(moxmediatypes::kFieldType_Progressive, moxmediatypes::kFieldType_LowerFirst);
        Result result = kResult_Failure;
        try {
            result = decoder->GetFrame(source, frame, {}, numerator, denominator, width, height, {}, fieldType, {});
        } catch (const ZUZ::NullInterfaceException&) {
            Expect(!isOffered, "a frame that offers its memory to the CPU was refused with an exception");
            continue;
        }
        Expect(isOffered, "a frame that does not offer its memory to the CPU was read");
        Expect(Failed(result) == !frame, "the result and the frame disagree");
        Expect(fits || Failed(result), "a record that does not fit was taken");
        Expect(isReadable || result == kResult_Failure, "a record in device memory was taken");
        Expect(!isReadable || !fits || !IsModest(width, height) || result == kResult_Success,
               "a record that the CPU can read was refused");
        if (isWhole && denominator == 1 && frame)
            named.emplace_back(frame,
                               static_cast<uint64_t>(numerator) - static_cast<uint64_t>(header.mFirstFrameNumber));
    }
    for (const VideoFrameRef& frame : frames) {
        if (frame)
            Testing::WaitForPicture(frame);
    }
    for (const auto& [frame, index] : named) {
        const bool isShown = Testing::WaitForPicture(frame);
        Expect(!isShown || index < kPictures, "a picture that the record lacks was shown");
        const CRect bounds = frame->GetBounds();
        Expect(isShown || index >= kPictures || !IsModest(bounds.Width(), bounds.Height()),
               "a picture of a sound record failed");
        if (isShown && bounds.Width() == kWidth && bounds.Height() == kHeight)
            Expect(Testing::ReadDecodedFrame(frame) == SoundPictures().at(index), "another picture was shown");
    }
}

} // namespace ZV::Fuzzing
