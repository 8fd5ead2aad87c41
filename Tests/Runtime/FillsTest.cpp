/*
 * Fills rectangles of device pictures in float and half-float formats, reads them back and
 * compares them with values computed on the host. The noise that a picture starts with shows both
 * that the fill wrote inside its rectangle and that it left the rest alone. Further tests cover
 * rounding to half floats, refused arguments and repeated restarts of the library.
 */
#include "Fixtures.h"
#include "Picture.h"

#include <moxmediatypes/PixelFormats.h>

#include <climits>

namespace ZV::Testing {
namespace {

using Fills = DeviceTest;

TEST_F(Fills, ChangeTheRectangleAndNothingElse)
{
    const Picture background = Picture::Noise(70, 21);
    // The rectangle reaches the right and bottom edges, 3 + 67 = 70 and 4 + 17 = 21. Its colour
    // has values below 0 and above 1, which must not be clamped.
    const Picture expected(70, 21, [&](int x, int y) {
        return x >= 3 && y >= 4 && y < 21 ? Pixel{2.0f, -1.0f, 0.25f, 0.5f} : background.At(x, y);
    });
    for (const auto format : kFloatAndHalf) {
        const DevicePicture picture(mDevice, background, format, 3);
        ASSERT_EQ(
            FillWithColor(mDevice, picture.Get(), picture.RowBytes(), format, 3, 4, 67, 17, {2.0f, -1.0f, 0.25f, 0.5f}),
            kResult_Success);
        EXPECT_TRUE(PicturesMatch(picture.Read(), expected));
    }
}

TEST_F(Fills, StoreTheNamedColours)
{
    const std::pair<decltype(&FillWithOpaqueBlack), Pixel> cases[] = {
        {FillWithOpaqueBlack, {0, 0, 0, 1}},
        {FillWithOpaqueWhite, {1, 1, 1, 1}},
        {FillWithTransparentBlack, {0, 0, 0, 0}},
        {FillWithTransparentWhite, {1, 1, 1, 0}},
    };
    for (const auto& [fill, colour] : cases) {
        const DevicePicture picture(mDevice, Picture::Noise(1, 1));
        ASSERT_EQ(fill(mDevice, picture.Get(), picture.RowBytes(), kFloat, 0, 0, 1, 1), kResult_Success);
        EXPECT_EQ(picture.Read().At(0, 0), colour);
    }
}

TEST_F(Fills, RoundHalfFloatsTowardZero)
{
    const DevicePicture picture(mDevice, Picture(1, 1), kHalf);
    ASSERT_EQ(FillWithColor(mDevice, picture.Get(), 8, kHalf, 0, 0, 1, 1, {0.99999f, -0.99999f, 1e6f, 0}),
              kResult_Success);
    // 0.99999 lies between 2047/2048 and 1; rounding to nearest would give 1, and rounding toward
    // zero gives 2047/2048. 1e6 is beyond the half-float range and becomes 65504, the largest
    // finite value, instead of infinity.
    EXPECT_EQ(picture.Read().At(0, 0), (Pixel{2047.0f / 2048, -2047.0f / 2048, 65504, 0}));
}

TEST_F(Fills, RefuseBadInputAndWriteNothing)
{
    const DeviceBuffer buffer(mDevice, 4 * 4 * 16);
    // The fills run while this array is initialised, before the loop looks at a result. Among the
    // refusals, the short pitch would need (1 + 4) * 16 = 80 bytes, the ragged one has room for 3
    // pixels but 56 is no multiple of 16, and the overflowing index comes from 2^16 pixels a row
    // times 2^16 rows, which is 2^32.
    const struct
    {
        const char* mWhat;
        Result mActual;
        Result mExpected;
    } cases[] = {
        {"no width", FillWithOpaqueWhite(mDevice, buffer.Get(), 64, kFloat, 0, 0, 0, 4), kResult_Success},
        {"negative height", FillWithOpaqueWhite(mDevice, buffer.Get(), 64, kFloat, 0, 0, 4, -1), kResult_Success},
        {"no device", FillWithOpaqueWhite({}, buffer.Get(), 64, kFloat, 0, 0, 4, 4), kResult_Failure},
        {"no buffer", FillWithOpaqueWhite(mDevice, nullptr, 64, kFloat, 0, 0, 4, 4), kResult_Failure},
        {"short pitch", FillWithOpaqueWhite(mDevice, buffer.Get(), 64, kFloat, 1, 0, 4, 4), kResult_Failure},
        {"negative pitch", FillWithOpaqueWhite(mDevice, buffer.Get(), -64, kFloat, 0, 0, 4, 4), kResult_Failure},
        {"ragged pitch", FillWithOpaqueWhite(mDevice, buffer.Get(), 56, kFloat, 0, 0, 3, 4), kResult_Failure},
        {"negative position", FillWithOpaqueWhite(mDevice, buffer.Get(), 64, kFloat, 0, -1, 4, 4), kResult_Failure},
        {"x overflows", FillWithOpaqueWhite(mDevice, buffer.Get(), 64, kFloat, INT_MAX, 0, 4, 4), kResult_Failure},
        {"too many rows", FillWithOpaqueWhite(mDevice, buffer.Get(), 64, kFloat, 0, 0, 4, 1 << 23), kResult_Failure},
        {"index overflows", FillWithOpaqueWhite(mDevice, buffer.Get(), 1 << 20, kFloat, 0, 0, 4, 1 << 16),
         kResult_Failure},
        {"8-bit pixels",
         FillWithOpaqueWhite(mDevice, buffer.Get(), 16, moxmediatypes::kPixelFormat_BGRA_4444_8u, 0, 0, 4, 4),
         kResult_Unsupported},
        {"no pixel size", FillWithOpaqueWhite(mDevice, buffer.Get(), 64, kPixelFormat_GPU_UV_32f, 0, 0, 4, 4),
         kResult_Unsupported},
    };
    for (const auto& test : cases)
        EXPECT_EQ(test.mActual, test.mExpected) << test.mWhat;
    EXPECT_TRUE(buffer.IsUntouched());
}

TEST_F(Fills, WorkAfterEveryRestart)
{
    for (int round = 0; round < 12; ++round) {
        Restart();
        const DevicePicture picture(mDevice, Picture(5, 3));
        // A new value in each round, so that pixels left over from an earlier round cannot pass
        // for this one's.
        const auto level = static_cast<float>(round);
        ASSERT_EQ(FillWithColor(mDevice, picture.Get(), picture.RowBytes(), kFloat, 0, 0, 5, 3, {level, 1, 2, 3}),
                  kResult_Success);
        EXPECT_TRUE(PicturesMatch(picture.Read(), Picture(5, 3, {level, 1, 2, 3})));
    }
}

} // namespace
} // namespace ZV::Testing
