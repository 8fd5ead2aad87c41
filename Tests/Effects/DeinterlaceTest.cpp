/*
 * Checks Deinterlace, which keeps the rows of one field of a picture and rebuilds the rows between
 * them, in place in a device buffer. The fixture's helper uploads a picture, runs the effect and
 * reads the same buffer back, for comparison with results worked out by formula or by hand. Later
 * tests call Deinterlace directly, to hand it an address inside a larger picture, bad arguments, a
 * picture too large for a texture, or a driver call that is made to fail. A call that is refused
 * or fails must leave the buffer untouched.
 */
#include "PixelCases.h"

#include <moxmediatypes/PixelFormats.h>

namespace ZV::Testing {
namespace {

class Deinterlacing : public DeviceTest
{
protected:
    Picture Deinterlaced(const Picture& picture, QX_DeinterlaceField field, moxmediatypes::PixelFormat format = kFloat)
    {
        const DevicePicture buffer(mDevice, picture, format, 1);
        // EXPECT rather than ASSERT, since GoogleTest's ASSERT macros need a function that returns
        // void. After a failure the buffer is still read and returned.
        EXPECT_EQ(Deinterlace(mDevice, buffer.Get(), buffer.RowBytes(), format, picture.mWidth, picture.mHeight, field),
                  kResult_Success);
        return buffer.Read();
    }
};

constexpr Pixel Grey(float level)
{
    return {level, level, level, 1};
}

/// Diagonal stripes that brighten in uneven steps: only interpolating along them gives the missing pixel back.
Pixel Stripes(int x, int y, int slope)
{
    // The number is constant along a diagonal: with slope 1, (x - 1, y + 1) lies on the same
    // stripe as (x, y). The 64 keeps it positive, down to 28 in the cases below, so the remainder
    // in the next line is 0 or 1.
    const int stripe = 64 + x + slope * y;
    // Stripes 64, 65 and 66 give 256, 262 and 264, in units of 1/1024. The mean of the two
    // vertical neighbours of stripe 65 is 260, so a vertical average misses by 2 units. The
    // largest value used is 542 units, which half floats hold exactly.
    return Grey(static_cast<float>(4 * stripe + 2 * (stripe % 2)) / 1024);
}

TEST_F(Deinterlacing, RestoresDiagonalEdgesFromEitherField)
{
    const struct
    {
        int mWidth, mHeight, mSlope;
    } cases[] = {{35, 38, 1}, {35, 37, -1}, {32, 32, -1}, {16, 33, 1}, {1, 5, 1}, {3, 2, 1}, {1, 1, 1}};
    for (const auto& test : cases) {
        for (const auto field : {QX_DeinterlaceField_Upper, QX_DeinterlaceField_Lower}) {
            // The upper field is rows 0, 2, 4 and so on; the lower is rows 1, 3, 5.
            const auto isKept = [&](int y) { return y % 2 == (field == QX_DeinterlaceField_Upper ? 0 : 1); };
            const auto stripes = [&](int x, int y) { return Stripes(x, y, test.mSlope); };
            const Picture noise = Picture::Noise(test.mWidth, test.mHeight);
            // Rows outside the kept field hold noise, so a rebuilt pixel that read one of them
            // would not match.
            const Picture interlaced(test.mWidth, test.mHeight,
                                     [&](int x, int y) { return isKept(y) ? stripes(x, y) : noise.At(x, y); });
            const Picture expected(test.mWidth, test.mHeight, [&](int x, int y) {
                const bool isLast = y == test.mHeight - 1;
                // The last row of an odd height has an even index. It belongs to the upper field,
                // and with the lower one it has no row below to interpolate from, so its noise is
                // expected back unchanged.
                if (isKept(y) || (isLast && test.mHeight % 2 == 1))
                    return interlaced.At(x, y);
                // A missing row at the top or bottom has one kept neighbour and becomes a copy of
                // it: row 0 takes row 1, and the last row takes the one above.
                if (y == 0 || isLast)
                    return stripes(x, isLast ? y - 1 : 1);
                // In the side columns a diagonal would leave the picture, so the vertical mean is
                // left. One channel is enough, as the stripes are grey.
                if (x == 0 || x == test.mWidth - 1)
                    return Grey((stripes(x, y - 1)[0] + stripes(x, y + 1)[0]) / 2);
                return stripes(x, y);
            });
            for (const auto format : kFloatAndHalf) {
                EXPECT_TRUE(PicturesMatch(Deinterlaced(interlaced, field, format), expected, 1e-6f))
                    << test.mWidth << " by " << test.mHeight << ", field " << field;
            }
        }
    }
}

TEST_F(Deinterlacing, ChoosesAndWeighsNeighbours)
{
    const Pixel black = Grey(0);
    const Pixel white = Grey(1);
    const Pixel clear = {1, 1, 1, 0};
    // Entry 2 above with entry 0 below is the rising diagonal, 0 above with 2 below the falling
    // one. The first three cases fix how ties resolve: rising before vertical before falling. In
    // the first, vertical and falling both differ by 0.5, and the vertical mean of 0 and 0.5 wins.
    const struct
    {
        const char* mWhat;
        std::array<Pixel, 3> mAbove, mBelow;
        // For the median case the falling pair agrees exactly on 0, 0.375 and 1, and is then held
        // between the vertical neighbours 0.25 and 0.5, which gives 0.25, 0.375 and 0.5.
        Pixel mExpected;
    } cases[] = {
        {"the vertical beats an equal falling diagonal",
         {Grey(0.375f), black, black},
         {white, Grey(0.5f), Grey(0.875f)},
         Grey(0.25f)},
        {"the rising diagonal beats an equal vertical",
         {black, black, Grey(0.125f)},
         {Grey(0.625f), Grey(0.5f), white},
         Grey(0.375f)},
        {"the rising diagonal beats an equal falling one",
         {Grey(0.25f), black, Grey(0.75f)},
         {Grey(0.75f), white, Grey(0.25f)},
         Grey(0.75f)},
        {"the median limits each channel",
         {Pixel{0, 0.375f, 1, 1}, Grey(0.25f), black},
         {white, Grey(0.5f), Pixel{0, 0.375f, 1, 1}},
         {0.25f, 0.375f, 0.5f, 1}},
        {"alpha is no part of the distance",
         {Pixel{1, 1, 1, 0.25f}, black, black},
         {white, Grey(0.375f), Grey(0.25f)},
         Grey(0.25f)},
        {"colours are weighted by alpha",
         {black, Pixel{0.5f, 0.25f, 0, 0.5f}, black},
         {white, clear, white},
         {0.5f, 0.25f, 0, 0.25f}},
        {"nothing but transparency", {clear, clear, clear}, {clear, clear, clear}, {}},
    };
    for (const auto& test : cases) {
        // The middle row is the one to rebuild, so what it holds at first has no say in the
        // result.
        const Picture picture(3, 3, [&](int x, int y) { return y == 0 ? test.mAbove[x] : test.mBelow[x]; });
        const Pixel rebuilt = Deinterlaced(picture, QX_DeinterlaceField_Upper).At(1, 1);
        EXPECT_TRUE(PicturesMatch({1, 1, rebuilt}, {1, 1, test.mExpected}, 1e-6f)) << test.mWhat;
    }
}

TEST_F(Deinterlacing, CopiesABorderRowWithoutPremultiplyingIt)
{
    const Pixel clear = {1, 0.5f, 0.25f, 0};
    const Picture picture(2, 2, [&](int, int y) { return y == 1 ? clear : Grey(0); });
    // Field 7 acts as the lower field here: row 1 is kept and row 0 becomes its copy. The colour
    // under zero alpha must survive, which multiplying by alpha and dividing again would lose.
    EXPECT_TRUE(PicturesMatch(Deinterlaced(picture, QX_DeinterlaceField{7}), Picture(2, 2, clear)));
}

TEST_F(Deinterlacing, TakesAPictureInsideALargerOneOnCUDA)
{
    if (!IsCUDA())
        GTEST_SKIP() << "only a CUDA buffer is an address";
    const Picture whole = Picture::Noise(16, 6);
    const auto inner = [](const Picture& outer) {
        return Picture(9, 6, [&](int x, int y) { return outer.At(x + 3, y); });
    };
    const DevicePicture buffer(mDevice, whole);
    // The picture covers columns 3 to 11 of 16. Its side columns have noise next to them in the
    // buffer, and must still come out as they do for the same picture in a buffer of its own.
    ASSERT_EQ(Deinterlace(mDevice, static_cast<Pixel*>(buffer.Get()) + 3, buffer.RowBytes(), kFloat, 9, 6,
                          QX_DeinterlaceField_Upper),
              kResult_Success);
    EXPECT_TRUE(PicturesMatch(inner(buffer.Read()), Deinterlaced(inner(whole), QX_DeinterlaceField_Upper)));
}

TEST_F(Deinterlacing, RefusesBadInputAndWritesNothing)
{
    const DeviceBuffer buffer(mDevice, 4 * 4 * sizeof(Pixel));
    constexpr auto kField = QX_DeinterlaceField_Upper;
    EXPECT_EQ(Deinterlace({}, buffer.Get(), 64, kFloat, 4, 4, kField), kResult_Failure);
    // Four pixels of 16 bytes need 64 bytes a row, so 48 is too short.
    EXPECT_EQ(Deinterlace(mDevice, buffer.Get(), 48, kFloat, 4, 4, kField), kResult_Failure);
    EXPECT_EQ(Deinterlace(mDevice, buffer.Get(), 64, moxmediatypes::kPixelFormat_BGRA_4444_8u, 4, 4, kField),
              kResult_Unsupported);
    EXPECT_TRUE(buffer.IsUntouched());
}

TEST_F(Deinterlacing, RefusesAPictureBeyondTheTexturesOfNVIDIAAndWritesNothing)
{
    if (mDevice->GetInfo().mVendor != kVendor_NVIDIA)
        GTEST_SKIP() << "only NVIDIA devices read the picture through a texture";
    const DeviceInfo& info = mDevice->GetInfo();
    // Bounds the buffers below to 2^20 by 2 pixels of 16 bytes, or 32 MiB, and keeps the row size
    // within an int.
    ASSERT_LT(std::max(info.mMaxImageWidth, info.mMaxImageHeight), uint64_t{1} << 20);
    const int wide = static_cast<int>(info.mMaxImageWidth) + 1;
    const int tall = static_cast<int>(info.mMaxImageHeight) + 1;
    // One dimension at a time goes one pixel past its limit, so that both limits are tested.
    for (const auto& [width, height] : {std::pair{wide, 2}, std::pair{2, tall}}) {
        const DeviceBuffer buffer(mDevice, static_cast<size_t>(width) * height * sizeof(Pixel));
        EXPECT_EQ(Deinterlace(mDevice, buffer.Get(), width * static_cast<int>(sizeof(Pixel)), kFloat, width, height,
                              QX_DeinterlaceField_Upper),
                  kResult_Unsupported)
            << width << "x" << height;
        EXPECT_TRUE(buffer.IsUntouched());
    }
}

TEST_F(Deinterlacing, ReportsWhatTheDeviceLacksAndWritesNothing)
{
    ZV_NEEDS_STEERING();
    using Call = std::pair<const char*, uint64_t>;
    // On NVIDIA devices the texture that the kernel reads through comes first: on OpenCL an image that a kernel of its
    // own fills.
    std::vector<Call> calls;
    if (IsCUDA())
        calls = {{"cuModuleGetTexRef", 1}, {"cuTexRefSetAddress2D", 1}, {"cuModuleGetFunction", 1}};
    else if (mDevice->GetInfo().mVendor == kVendor_NVIDIA)
        calls = {{"clCreateImage2D", 1}, {"clCreateKernel", 1}, {"clEnqueueNDRangeKernel", 1}, {"clCreateKernel", 2}};
    else
        calls = {{"clCreateKernel", 1}};

    for (const auto& [entryPoint, nth] : calls) {
        SCOPED_TRACE(std::string(entryPoint) + " " + std::to_string(nth));
        // What is looked up is looked up once for each context.
        Restart();
        const DeviceBuffer buffer(mDevice, 4 * 4 * sizeof(Pixel));
        // Armed after the buffer exists, so that allocating it neither fails nor uses up the
        // count.
        Simulation::FailCall(nth, Simulation::Failure::kOnce, entryPoint);
        EXPECT_TRUE(Failed(Deinterlace(mDevice, buffer.Get(), 64, kFloat, 4, 4, QX_DeinterlaceField_Upper)));
        // The line before would accept a failure of another kind; the name handed back ties it to
        // the planned call.
        EXPECT_EQ(Simulation::StopFailing(), entryPoint);
        EXPECT_TRUE(buffer.IsUntouched());
    }
}

} // namespace
} // namespace ZV::Testing
