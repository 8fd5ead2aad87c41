// An OpenCL device, and a CUDA device whose decoder library is missing or incomplete.

#include "Fixtures.h"
#include "Picture.h"

namespace ZV::Testing {
namespace {

TEST_F(DeviceTest, HasNoDecoderAndWorksAllTheSame)
{
    for (const DevicePtr& device : {mDevice, mDevice, DevicePtr()}) {
        EXPECT_FALSE(Decoder::HasDecoder(device));
        EXPECT_FALSE(Decoder::GetDecoder(device));
        EXPECT_FALSE(
            Decoder::CanDecode(device, {0, 0, 1920, 1080}, moxmediatypes::kTicksPerSecond / 25, kDecoderFormat_H264));
    }

    const DevicePicture picture(mDevice, Picture(4, 4));
    EXPECT_EQ(
        FillWithOpaqueWhite(mDevice, picture.Get(), picture.RowBytes(), kPixelFormat_GPU_BGRA_4444_32f, 0, 0, 4, 4),
        kResult_Success);
    EXPECT_TRUE(PicturesMatch(picture.Read(), Picture(4, 4, Pixel{1, 1, 1, 1})));
}

} // namespace
} // namespace ZV::Testing
