#include "FrameFixture.h"

#include <moxmediatypes/PixelFormatSize.h>

namespace ZV::Testing {
namespace {

using ReadBack = FrameTest;

TEST_F(ReadBack, FitsAndCentresBetweenTransparentBars)
{
    constexpr Pixel kColour{0.25f, 0.5f, 1, 1};
    const VideoFrameRef source = FrameOf(Picture(32, 16, kColour));
    const struct
    {
        CRect mBounds;
        PixelAspectRatio mAspect;
        CRect mCovered;
    } cases[] = {
        {{0, 0, 16, 16}, {}, {0, 4, 16, 12}},
        {{10, 10, 42, 18}, {}, {8, 0, 24, 8}},
        {{0, 0, 16, 16}, {2, 1}, {0, 0, 16, 16}},
        {{0, 0, 32, 16}, {2, 1}, {8, 0, 24, 16}},
    };
    for (const auto& test : cases) {
        // What the pool hands out next is not blank.
        FrameOf(Picture::Noise(test.mBounds.Width(), test.mBounds.Height()));
        const VideoFrameRef fitted = ReadBackFrame(source, kFloat, test.mBounds, test.mAspect, kFieldType_Progressive,
                                                   kRenderQuality_Low, false);
        EXPECT_EQ(fitted->GetPixelAspectRatio(), test.mAspect);
        const Picture expected(test.mBounds.Width(), test.mBounds.Height(), [&](int x, int y) {
            const CRect& rect = test.mCovered;
            return x >= rect.mLeft && x < rect.mRight && y >= rect.mTop && y < rect.mBottom ? kColour : Pixel{};
        });
        EXPECT_TRUE(PicturesMatch(PictureOf(fitted), expected, 1e-3f));
    }
    EXPECT_EQ(ReadBackAs(source, kFloat), source);
    EXPECT_FALSE(ReadBackFrame(source, k8Bit, {5, 5, 0, 0}, {}, kFieldType_Progressive, kHigh, false));
}

TEST_F(ReadBack, ChangesTheFieldsOfACopy)
{
    MakeCUDAIntegrated();
    const auto stripes = [](const std::string& rows) {
        return Picture(8, 6, [&](int, int y) { return Pixel{rows[y] == '#' ? 1.0f : 0.0f, 0, 0, 1}; });
    };
    const Picture original = stripes("#.#.#.");
    const struct
    {
        FieldType mFrom, mTo;
        const char* mRows;
    } cases[] = {
        {kFieldType_UpperFirst, kFieldType_Progressive, "######"},
        {kFieldType_LowerFirst, kFieldType_Progressive, "......"},
        {kFieldType_LowerFirst, kFieldType_UpperFirst, "##.#.#"},
        {kFieldType_Progressive, kFieldType_UpperFirst, "#.#.#."},
    };
    for (const auto& test : cases) {
        // On an integrated device the second source borrows the host's memory.
        const VideoFrameRef hostFrame = IB::CreateHostVideoFrame(kFloat, 8, 6, {.mFieldType = test.mFrom});
        std::ranges::copy(BytesOf(FrameOf(original)), DataOf(hostFrame).begin());
        for (const VideoFrameRef& source : {FrameOf(original, test.mFrom), CopyToDevice(mDevice, hostFrame, false)}) {
            const VideoFrameRef result = ReadBackFrame(source, kFloat, source->GetBounds(), {}, test.mTo, kHigh, false);
            EXPECT_TRUE(PicturesMatch(PictureOf(result), stripes(test.mRows), 1e-5f)) << test.mRows;
            EXPECT_EQ(result->GetFieldType(), test.mTo);
            EXPECT_TRUE(PicturesMatch(PictureOf(source), original));
            EXPECT_EQ(source->GetFieldType(), test.mFrom);
        }
    }
}

TEST_F(ReadBack, IgnoresAlphaInEveryKindOfFormat)
{
    const VideoFrameRef source = FrameOf(Picture(6, 2, {1, 0.2f, 0.6f, 0.4f}));
    EXPECT_EQ(ReadBackAs(source, kFloat, true)->GetPixelFormat(), kPixelFormat_GPU_BGRX_4444_32f);
    EXPECT_EQ(ReadBackAs(source, kHalf, true)->GetPixelFormat(), kPixelFormat_GPU_BGRX_4444_16f);

    const std::pair<PixelFormat, PixelFormat> cases[] = {
        {k8Bit, kPixelFormat_BGRX_4444_8u},
        {kPixelFormat_VUYP_4444_8u_709, kPixelFormat_VUYX_4444_8u_709},
        {kPixelFormat_UYVY_422_8u, kPixelFormat_UYVY_422_8u},
        {kPixelFormat_RGB_444_10u, kPixelFormat_RGB_444_10u},
        {kPixelFormat_RGB_444_12u_PQ_2020, kPixelFormat_RGB_444_12u_PQ_2020},
    };
    for (const auto& [asked, converted] : cases) {
        const VideoFrameRef expected = NewFrame(converted, 6, 2);
        ASSERT_EQ(ConvertFrame(source, expected, kHigh), kResult_Success);
        const VideoFrameRef result = ReadBackAs(source, asked, true);
        EXPECT_EQ(result->GetPixelFormat(), asked);
        EXPECT_EQ(Collect(result), BytesOf(expected));
    }
}

TEST_F(ReadBack, GivesAnEmptyFrameForAFailedCopy)
{
    ZV_NEEDS_STEERING();
    const VideoFrameRef source = FrameOf(Picture::Noise(4, 4));
    Simulation::FailCall(1, Simulation::Failure::kOnce, ByFramework("cuMemcpyDtoHAsync", "clEnqueueCopyBuffer"));
    EXPECT_FALSE(ReadBackAs(source, k8Bit));
    EXPECT_TRUE(ReadBackAs(source, k8Bit));
}

} // namespace
} // namespace ZV::Testing
