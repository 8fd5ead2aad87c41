// A Bayer frame as it comes from a file, with any header and any length.

#include "Frames.h"

#include <moxmediatypes/PixelFormats.h>

#include <cstring>

namespace ZV::Fuzzing {
namespace {

constexpr size_t kHeaderBytes = 131'125;
// Three bytes past the header's end, at the next multiple of four.
constexpr size_t kFirstSample = 131'128;
constexpr size_t kMatrixAndClipLevels = 12;
constexpr uint64_t kRowAlignment = 128;

} // namespace

// `MakeHostFrame` turns down anything larger. These 524,288 bytes hold the header and leave
// 393,160 for the samples.
const int64_t kMemoryBudget = 1 << 19;

void Fuzz(const DevicePtr& device, Input& input)
{
    using namespace moxmediatypes;
    const PixelFormat format = input.PickValueInArray(
        {kPixelFormat_Bayer_RGGB, kPixelFormat_Bayer_BGGR, kPixelFormat_Bayer_GRBG, kPixelFormat_Bayer_GBRG});
    const int width = input.Length();
    const int height = input.Length();

    const auto sampleOffset = static_cast<int32_t>(input.Near(kFirstSample));
    // Rows are rounded up to the alignment: 33 samples take 132 bytes, and so 256 in the frame. In
    // `wholeFrame` the last row counts without its padding.
    const uint64_t rowBytes = (sizeof(float) * width + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    const uint64_t wholeFrame = sampleOffset + rowBytes * (height - uint64_t{1}) + sizeof(float) * width;
    const uint64_t size = input.Near(input.Rarely() ? kHeaderBytes : wholeFrame);

    std::vector<uint8_t> header(kHeaderBytes);
    std::memcpy(header.data(), &sampleOffset, sizeof(sampleOffset));
    // Slot 0 already holds the sample offset, so the floats start at byte 4, and the last one ends
    // before byte 52.
    for (size_t i = 1; i <= kMatrixAndClipLevels; ++i) {
        const float value = input.Float(-2, 2);
        std::memcpy(&header[i * sizeof(value)], &value, sizeof(value));
    }
    header.back() = input.ConsumeIntegral<uint8_t>();

    const ExclusiveAccess access(*device);
    if (const VideoFrameRef raw = MakeHostFrame(format, width, height, header, size))
        Develop(device, raw, size, input);
}

} // namespace ZV::Fuzzing
