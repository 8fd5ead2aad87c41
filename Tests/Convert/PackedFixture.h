// Conversions between the hub and the formats that are rows of elements. On the host such a picture has no padding; on
// the device it has, and its buffer ends with its last element.
#pragma once

#include "Fixtures.h"
#include "Picture.h"

#include <moxmediatypes/PixelFormats.h>

namespace ZV::Testing {

using moxmediatypes::PixelFormat;
using Bytes = std::vector<uint8_t>;
/// Codes or floats, in memory order. A 32-bit word of 10-bit codes holds three, from its lowest bits up.
using Samples = std::vector<float>;

/// The host's formats with this layout.
std::vector<PixelFormat> FormatsOf(moxmediatypes::PixelLayout layout);
std::string NameOf(PixelFormat format);

Bytes Pack(const Samples& samples, PixelFormat format);
/// Fails the test for a bit that is set outside the samples.
Samples Unpack(const Bytes& bytes, PixelFormat format);

/// Names the first sample that is too far off. A NaN never passes.
::testing::AssertionResult SamplesMatch(const Samples& actual, const Samples& expected, float tolerance = 0.0f);

Picture OpaqueNoise(int width, int height);

struct HubOptions
{
    PixelFormat mFormat = kPixelFormat_GPU_BGRA_4444_32f;
    bool mFlip = false;
};

class PackedTest : public DeviceTest
{
protected:
    /// Fails the test when the padding has been written to.
    Samples FromHub(const Picture& picture, PixelFormat format, const HubOptions& options = {});
    Picture ToHub(const Samples& samples, PixelFormat format, int width, int height, const HubOptions& options = {});
};

} // namespace ZV::Testing
