// A machine without an adapter to RED's kit, or without the CUDA runtime.
#include "Fixtures.h"
#include "RedFrame.h"

#include <moxmediatypes/PixelFormats.h>

namespace ZV::Testing {
namespace {

using NoRedKit = DeviceTest;

TEST_F(NoRedKit, RefusesRedFramesAndNothingElse)
{
    using namespace moxmediatypes;
    EXPECT_FALSE(RedCapable(mDevice));

    const RedFrame frame(4, 4);
    const DeviceBuffer source(mDevice, frame.Payload());
    const DeviceBuffer destination(mDevice, source.Size());
    // Both conversions share the buffers, the block and the row size of 64 bytes, which is 4
    // pixels of 16; only the source format differs.
    const auto convertFrom = [&](PixelFormat format) {
        return PixelFormatConvert(mDevice, source.Get(), 64, format, destination.Get(), 64,
                                  kPixelFormat_GPU_BGRA_4444_32f, 4, 4, kRenderQuality_High, false, frame.mBlock);
    };
    EXPECT_EQ(convertFrom(kPixelFormat_RED_Raw), kResult_Failure);
    // Must come before the next conversion, which fills the destination. That one keeps the
    // format, so it copies the payload unchanged and shows that the device still works.
    EXPECT_TRUE(destination.IsUntouched());
    EXPECT_EQ(convertFrom(kPixelFormat_GPU_BGRA_4444_32f), kResult_Success);
    EXPECT_EQ(destination.Read(), frame.Payload());
}

} // namespace
} // namespace ZV::Testing
