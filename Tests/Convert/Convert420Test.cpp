/*
 * Checks how 8-bit 4:2:0 pictures, planar and NV12, become float pixels, with expected colours
 * computed from hand-written chroma positions. Picture420 holds the source planes and runs the
 * conversion, through ToHub where success is expected and through Convert where the result code
 * matters. NV12 is converted on CUDA alone, so the tests skip it, replace it or expect another
 * result code elsewhere. Other cases cover the reuse of pool buffers and the refusal of bad input.
 */
#include "Fixtures.h"
#include "Picture420.h"

#include <moxmediatypes/PixelFormats.h>

namespace ZV::Testing {
namespace {

using namespace moxmediatypes;
using Convert420 = DeviceTest;

constexpr auto kMPEG2Frame = kPixelFormat_YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_601_FullRange;
constexpr auto kMPEG2Field = kPixelFormat_YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601_FullRange;
constexpr auto kMPEG4Frame = kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_601_FullRange;
constexpr auto kMPEG4Field = kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_601_FullRange;
constexpr auto kNV12Frame = kPixelFormat_NV12_FRAME_601_FullRange;
constexpr auto kNV12Field = kPixelFormat_NV12_FIELD_601_FullRange;

/// BT.601 in full range, with chroma's 256 steps to the unit.
Pixel Decode(float luma, float cb, float cr)
{
    // A Cb of 192 is (192 - 128) / 256 = 0.25 and adds 0.443 to blue.
    const float y = luma / 255;
    const float pb = (cb - 128) / 256;
    const float pr = (cr - 128) / 256;
    return {y + 1.772f * pb, y - 0.344136f * pb - 0.714136f * pr, y + 1.402f * pr, 1};
}

TEST_F(Convert420, TakesEachPixelsChromaFromItsPlaceAtAnySize)
{
    // For each column and each line, where its chroma lies, in the plane's columns and rows. Between the rows of one
    // field, such as 0 and 2, that is a blend of those two alone.
    const struct
    {
        PixelFormat mFormat;
        // One entry for each pixel, so the lengths of the two lists also set the picture's width
        // and height.
        std::vector<float> mColumns;
        std::vector<float> mRows;
    } cases[] = {
        {kMPEG2Frame, {0, 0}, {0, 0}},
        {kMPEG2Frame, {0, 0.5f, 1, 1.5f, 2}, {0, 0.25f, 0.75f, 1.25f, 1.75f}},
        {kMPEG4Frame, {0, 0.25f, 0.75f, 1.25f, 1.75f, 2.25f, 2.75f}, {0, 0.25f, 0.75f}},
        {kMPEG2Field, {0, 0.5f, 1, 1}, {0, 1, 0.75f, 1.25f, 1.75f, 2.25f, 2, 3}},
        {kMPEG4Field, {0, 0.25f, 0.75f, 1.25f, 1.75f}, {0, 1, 0.75f, 1.25f, 1.75f, 2.25f, 2}},
        {kMPEG2Field, {0}, {0, 1, 0.75f, 1, 1.75f, 1}},
        {kMPEG4Frame, {0}, {0}},
        {kNV12Frame, {0}, {0}},
        {kNV12Frame, {0, 0.5f, 1, 1.5f, 2}, {0, 0.25f, 0.75f, 1.25f, 1.75f}},
        {kNV12Field, {0, 0.5f, 1}, {0, 1, 0}},
        {kNV12Field, {0, 0.5f, 1, 1}, {0, 1, 0.75f, 1, 1.75f, 1}},
        {kNV12Field, {0, 0.5f, 1}, {0, 1, 0.75f, 1.25f, 1.75f, 2.25f, 2}},
    };
    for (const auto& test : cases) {
        if (IsNV12Format(test.mFormat) && !IsCUDA())
            continue;
        SCOPED_TRACE(&test - cases);
        const auto width = static_cast<int>(test.mColumns.size());
        const auto height = static_cast<int>(test.mRows.size());
        Picture420 source(test.mFormat, width, height);
        // Both chroma planes are linear ramps, which interpolation reproduces, so the same formula
        // holds at a fractional place. The slopes differ between planes and axes, so swapping
        // either shows. The highest code in these cases is 20 + 8 * 2 + 64 * 3 = 228, which fits a
        // byte.
        for (int y = 0; y < (height + 1) / 2; ++y) {
            for (int x = 0; x < (width + 1) / 2; ++x) {
                source.At(1, x, y) = 10 + 64 * x + 8 * y;
                source.At(2, x, y) = 20 + 8 * x + 64 * y;
            }
        }
        const Picture expected(width, height, [&](int x, int y) {
            const float column = test.mColumns[x];
            const float row = test.mRows[y];
            return Decode(source.At(0, x, y), 10 + 64 * column + 8 * row, 20 + 8 * column + 64 * row);
        });
        for (const auto format : kFloatAndHalf)
            EXPECT_TRUE(PicturesMatch(source.ToHub(mDevice, format), expected, format == kFloat ? 1e-4f : 2e-3f));
    }
}

TEST_F(Convert420, MakesNoPoolBufferAfterTheFirstFrame)
{
    for (const PixelFormat format : {kMPEG2Frame, kMPEG4Field, IsCUDA() ? kNV12Field : kMPEG2Field}) {
        const Picture420 source(format, 35, 19);
        // This frame may add buffers to the pool. The next one of the same size and format must
        // manage with those and still give the same picture.
        const Picture first = source.ToHub(mDevice);
        const size_t buffers = PoolBufferCount();
        EXPECT_TRUE(PicturesMatch(source.ToHub(mDevice), first));
        EXPECT_EQ(PoolBufferCount(), buffers);
    }
}

TEST_F(Convert420, RefusesBadInputAndWritesNothing)
{
    // Without CUDA the format itself is refused, whatever the size or pitch.
    const Result nv12Failure = IsCUDA() ? kResult_Failure : kResult_Unsupported;
    // Everything but the name still describes a valid format, so the name alone must cause the
    // refusal.
    PixelFormat unknown = kMPEG2Frame;
    unknown.mName = MakePixelFormatName("what");
    // A field picture of 4 x 2 has a single chroma row, which leaves the lower field none, and one
    // of 1 x 1 has no lower field at all. A pitch of 48 bytes cannot hold four float pixels of 16
    // bytes each.
    const struct
    {
        Picture420 mSource;
        int mRowBytes;
        Result mExpected;
    } cases[] = {
        {{kMPEG2Field, 4, 2}, 64, kResult_Failure}, {{kMPEG4Field, 1, 1}, 64, kResult_Failure},
        {{kMPEG2Frame, 4, 4}, 48, kResult_Failure}, {{kNV12Field, 4, 2}, 64, nv12Failure},
        {{kNV12Frame, 4, 4}, 48, nv12Failure},      {{unknown, 4, 4}, 64, kResult_Unsupported},
    };
    const DeviceBuffer destination(mDevice, 4 * 64);
    for (const auto& test : cases)
        EXPECT_EQ(test.mSource.Convert(mDevice, destination.Get(), test.mRowBytes, kFloat), test.mExpected)
            << &test - cases;

    for (const PixelFormat from : {kMPEG2Frame, kNV12Frame}) {
        for (const PixelFormat to : {kPixelFormat_BGRA_4444_32f, kPixelFormat_UYVY_422_8u, kPixelFormat_GPU_UV_32f,
                                     kPixelFormat_RGB_444_12u_PQ_709, kMPEG4Frame})
            EXPECT_EQ(Picture420(from, 4, 4).Convert(mDevice, destination.Get(), 64, to), kResult_Unsupported);
    }
    if (!IsCUDA()) {
        EXPECT_EQ(Picture420(kNV12Frame, 4, 4).Convert(mDevice, destination.Get(), 64, kFloat), kResult_Unsupported);
    }
    if (CanSteerDriver()) {
        // The last of the planes cannot be bound.
        Simulation::FailCall(3, Simulation::Failure::kFromThenOn,
                             ByFramework("cuTexRefSetAddress2D", "clCreateImage2D"));
        EXPECT_TRUE(Failed(Picture420(kMPEG2Frame, 3, 3).Convert(mDevice, destination.Get(), 64, kFloat)));
    }
    // Every refused call above was given this one buffer, so the check must stay last.
    EXPECT_TRUE(destination.IsUntouched());
}

} // namespace
} // namespace ZV::Testing
