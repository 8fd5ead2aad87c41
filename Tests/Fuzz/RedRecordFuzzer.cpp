// A RED frame as it comes from a file, with any header and any length.

#include "Frames.h"

#include <Zuraver/RedAdapter.h>
#include <moxmediatypes/PixelFormats.h>

namespace ZV::Fuzzing {

const int64_t kMemoryBudget = 1 << 19;

void Fuzz(const DevicePtr& device, Input& input)
{
    const int width = input.Length();
    const int height = input.Length();

    // The simulated kit takes a payload of the picture's own size.
    RedFrameHeader header{};
    header.mPayloadSize = input.Near(sizeof(float4) * width * height);
    header.mPayloadOffset = input.Near(input.Int(0, 2 * sizeof(header)));
    header.mDecodeMode = input.Int(0, 3);
    const uint64_t size = input.Near(input.Rarely() ? sizeof(header) : header.mPayloadOffset + header.mPayloadSize);

    const ExclusiveAccess access(*device);
    const std::span bytes(reinterpret_cast<const uint8_t*>(&header), sizeof(header));
    if (const VideoFrameRef raw = MakeHostFrame(moxmediatypes::kPixelFormat_RED_Raw, width, height, bytes, size))
        Develop(device, raw, header.mPayloadSize, input);
}

} // namespace ZV::Fuzzing
