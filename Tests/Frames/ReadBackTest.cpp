/*
 * Reads frames back from the device at other sizes, field orders and formats, and compares the
 * pixels with pictures worked out by hand. Sources are built from a `Picture`, sent through
 * `ReadBackFrame` or `ReadBackAs`, and turned into a picture or bytes again for the comparison.
 * Tables of cases cover fitting between bars and changes of field order, while ramps and
 * alternating rows show where each field ends up and in which order the steps are done. The
 * remaining tests deal with ignored alpha and with a copy that the driver refuses.
 */
#include "FrameFixture.h"

#include <moxmediatypes/PixelFormatSize.h>

namespace ZV::Testing {
namespace {

using ReadBack = FrameTest;

/// '#' for a row whose red is 1 wherever it shows, '.' for one where it is 0, and '?' for any other. The fit may fade
/// the border, so only the colour is sure.
std::string RowsOf(const Picture& picture)
{
    std::string rows;
    for (int y = 0; y < picture.mHeight; ++y) {
        bool isWhite = true;
        bool isBlack = true;
        for (int x = 0; x < picture.mWidth; ++x) {
            const Pixel& pixel = picture.At(x, y);
            // Index 2 is red, as the channels run blue, green, red, alpha. A pixel with next to no
            // alpha counts for both colours and so decides nothing.
            isWhite &= pixel[3] <= 0.01f || std::abs(pixel[2] - 1) < 2e-3f;
            isBlack &= pixel[3] <= 0.01f || std::abs(pixel[2]) < 2e-3f;
        }
        // White is tested first, so a row that is transparent from end to end satisfies both flags
        // and comes out as '#'.
        rows += isWhite ? '#' : isBlack ? '.' : '?';
    }
    return rows;
}

TEST_F(ReadBack, FitsAndCentresBetweenTransparentBars)
{
    constexpr Pixel kColour{0.25f, 0.5f, 1, 1};
    const VideoFrameRef source = FrameOf(Picture(32, 16, kColour));
    // The source is 32 by 16, so 2:1. In 16 by 16 square pixels it becomes 16 by 8 with bars of 4
    // rows. In the 32 by 8 bounds it becomes 16 by 8 with 8 columns on each side. With pixels
    // twice as wide as high, 16 by 16 is filled exactly, and 32 by 16 needs just 16 columns for
    // the picture.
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
        // Expected coordinates start at 0 even where the bounds start at 10, as only the size of
        // the bounds counts for the picture that comes back.
        const Picture expected(test.mBounds.Width(), test.mBounds.Height(), [&](int x, int y) {
            const CRect& rect = test.mCovered;
            return x >= rect.mLeft && x < rect.mRight && y >= rect.mTop && y < rect.mBottom ? kColour : Pixel{};
        });
        EXPECT_TRUE(PicturesMatch(PictureOf(fitted), expected, 1e-3f));
    }
    // Nothing is to be converted or fitted, so the very same frame is returned and not a copy of
    // it. Whoever writes to such a result writes to the source.
    EXPECT_EQ(ReadBackAs(source, kFloat), source);
    // The right and bottom edges lie before the left and top ones. Bounds of negative size give an
    // empty frame.
    EXPECT_FALSE(ReadBackFrame(source, k8Bit, {5, 5, 0, 0}, {}, kFieldType_Progressive, kHigh, false));

    // The fields of an interlaced source are fitted one by one, each between bars of its own.
    const VideoFrameRef interlaced = FrameOf(Picture(16, 8, kColour), kFieldType_UpperFirst);
    FrameOf(Picture::Noise(16, 8));
    const VideoFrameRef fitted =
        ReadBackFrame(interlaced, kFloat, {0, 0, 16, 16}, {}, kFieldType_UpperFirst, kRenderQuality_Low, false);
    // Each field of the 16 by 8 source has 4 rows and goes into a field of 8 rows, which leaves 2
    // empty rows above and below. Interleaved again, these make 4 blank rows at either end of the
    // frame, with the picture in rows 4 to 11.
    const Picture expected(16, 16, [&](int, int y) { return y >= 4 && y < 12 ? kColour : Pixel{}; });
    EXPECT_TRUE(PicturesMatch(PictureOf(fitted), expected, 1e-3f));
}

TEST_F(ReadBack, ChangesTheFieldsOfACopy)
{
    MakeCUDAIntegrated();
    const auto stripes = [](const std::string& rows) {
        return Picture(8, 6, [&](int, int y) { return Pixel{rows[y] == '#' ? 1.0f : 0.0f, 0, 0, 1}; });
    };
    const Picture original = stripes("#.#.#.");
    // Even rows are the upper field. Going to progressive keeps the first field: the even rows
    // give all white, the odd ones all black. Between the two interlaced orders the picture moves
    // down one row and the top row is repeated, so "#.#.#." becomes "##.#.#". A progressive source
    // has no fields to move, so its rows stay as they are.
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
        // Runs each case on a frame of the device's own and on one that came from host memory. The
        // result must be a separate frame in both, since the checks below expect the source to
        // keep its rows and its field type.
        for (const VideoFrameRef& source : {FrameOf(original, test.mFrom), CopyToDevice(mDevice, hostFrame, false)}) {
            const VideoFrameRef result = ReadBackFrame(source, kFloat, source->GetBounds(), {}, test.mTo, kHigh, false);
            EXPECT_TRUE(PicturesMatch(PictureOf(result), stripes(test.mRows), 1e-5f)) << test.mRows;
            EXPECT_EQ(result->GetFieldType(), test.mTo);
            EXPECT_TRUE(PicturesMatch(PictureOf(source), original));
            EXPECT_EQ(source->GetFieldType(), test.mFrom);
        }
    }
}

TEST_F(ReadBack, KeepsTheFieldsApartAtAnotherSize)
{
    // The even rows white and the odd rows black.
    const auto stripes = [](int width, int height) {
        return Picture(width, height, [](int, int y) { return Pixel{0, 0, y % 2 == 0 ? 1.0f : 0.0f, 1}; });
    };
    // The same rules as without scaling, now on fields resized one at a time; blending them would
    // give grey rows, which show as '?'. In the last case 5 rows "#.#.#" move down by one to
    // "##.#.". There 16 by 12 fitted to a height of 5 is less than 7 columns wide, and `RowsOf`
    // skips the transparent sides.
    const struct
    {
        FieldType mFrom, mTo;
        int mWidth, mHeight;
        CRect mBounds;
        const char* mRows;
    } cases[] = {
        {kFieldType_UpperFirst, kFieldType_Progressive, 16, 12, {0, 0, 8, 6}, "######"},
        {kFieldType_LowerFirst, kFieldType_Progressive, 16, 12, {0, 0, 8, 6}, "......"},
        {kFieldType_UpperFirst, kFieldType_Progressive, 8, 6, {0, 0, 16, 12}, "############"},
        {kFieldType_UpperFirst, kFieldType_UpperFirst, 8, 6, {0, 0, 16, 12}, "#.#.#.#.#.#."},
        {kFieldType_LowerFirst, kFieldType_UpperFirst, 8, 6, {0, 0, 16, 12}, "##.#.#.#.#.#"},
        {kFieldType_UpperFirst, kFieldType_LowerFirst, 16, 12, {0, 0, 8, 5}, "##.#."},
    };
    for (const RenderQuality quality : {kRenderQuality_Low, kHigh}) {
        for (const auto& test : cases) {
            const VideoFrameRef source = FrameOf(stripes(test.mWidth, test.mHeight), test.mFrom);
            const VideoFrameRef result = ReadBackFrame(source, kFloat, test.mBounds, {}, test.mTo, quality, false);
            EXPECT_EQ(result->GetFieldType(), test.mTo);
            EXPECT_EQ(RowsOf(PictureOf(result)), test.mRows) << quality;
        }
    }
}

TEST_F(ReadBack, PlacesEachFieldWhereItLiesInTheFrame)
{
    // Two ramps that run apart, one in each field. Doubled, each is interpolated along itself; the rows 2 to 9 lie
    // between rows of both fields.
    const VideoFrameRef source = FrameOf(Picture(8, 6,
                                                 [](int, int y) {
                                                     const float ramp = static_cast<float>(y) / 8;
                                                     return Pixel{0, 0, y % 2 == 0 ? ramp : 1 - ramp, 1};
                                                 }),
                                         kFieldType_UpperFirst);
    const Picture result =
        PictureOf(ReadBackFrame(source, kFloat, {0, 0, 16, 12}, {}, kFieldType_UpperFirst, kRenderQuality_Low, false));
    for (int y = 2; y < 10; ++y) {
        // Maps the centre of a result row back to the source at half the size. Row 2 lies at 2.5 /
        // 2 - 0.5 = 0.75, so the upper ramp gives 0.75 / 8 = 0.094. Row 3 lies at 1.25 and belongs
        // to the lower ramp, 1 - 1.25 / 8 = 0.844. A field placed half a row off would miss the
        // tolerance of 0.001.
        const float sourceRow = (static_cast<float>(y) + 0.5f) / 2 - 0.5f;
        EXPECT_NEAR(result.At(8, y)[2], y % 2 == 0 ? sourceRow / 8 : 1 - sourceRow / 8, 1e-3f) << y;
    }
}

TEST_F(ReadBack, DeinterlacesAtTheSourcesSizeBeforeShrinking)
{
    // The upper field alternates. Rebuilt at the frame's size the rows are 1, 0.5, 0, 0.5, 1, 0.5, 0, 0, and halved
    // they average in pairs.
    const VideoFrameRef source =
        FrameOf(Picture(8, 8,
                        [](int, int y) {
                            return Pixel{0, 0, y % 2 == 1 ? 0.5f : y % 4 == 0 ? 1.0f : 0.0f, 1};
                        }),
                kFieldType_UpperFirst);
    const Picture result =
        PictureOf(ReadBackFrame(source, kFloat, {0, 0, 4, 4}, {}, kFieldType_Progressive, kRenderQuality_Low, false));
    // The pairs are (1, 0.5), (0, 0.5), (1, 0.5) and (0, 0). Shrinking first would average the 1
    // and 0 of the upper field to 0.5 in each row. The last value also shows that the lower field
    // is dropped: its 0.5 in row 7 would raise the 0 to 0.25.
    const float expected[] = {0.75f, 0.25f, 0.75f, 0};
    for (int y = 0; y < 4; ++y)
        EXPECT_NEAR(result.At(2, y)[2], expected[y], 1e-3f) << y;
}

TEST_F(ReadBack, IgnoresAlphaInEveryKindOfFormat)
{
    // An alpha of 0.4 makes a difference visible: if it were written or used where it should be
    // ignored, the bytes would not match those of a format without alpha.
    const VideoFrameRef source = FrameOf(Picture(6, 2, {1, 0.2f, 0.6f, 0.4f}));
    EXPECT_EQ(ReadBackAs(source, kFloat, true)->GetPixelFormat(), kPixelFormat_GPU_BGRX_4444_32f);
    EXPECT_EQ(ReadBackAs(source, kHalf, true)->GetPixelFormat(), kPixelFormat_GPU_BGRX_4444_16f);

    // Pairs the format asked for with one that holds the same bytes when alpha is ignored. The
    // last three have no alpha channel, so they stand for themselves.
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
        // Unlike the float formats above, these keep the format that was asked for, and only the
        // bytes follow the variant without alpha.
        EXPECT_EQ(result->GetPixelFormat(), asked);
        EXPECT_EQ(Collect(result), BytesOf(expected));
    }
}

TEST_F(ReadBack, GivesAnEmptyFrameForAFailedCopy)
{
    ZV_NEEDS_STEERING();
    const VideoFrameRef source = FrameOf(Picture::Noise(4, 4));
    // Armed after the source has been created, so the first matching copy belongs to the
    // read-back. The failure happens once, and the second attempt shows that it leaves nothing
    // behind that spoils later read-backs.
    Simulation::FailCall(1, Simulation::Failure::kOnce, ByFramework("cuMemcpyDtoHAsync", "clEnqueueCopyBuffer"));
    EXPECT_FALSE(ReadBackAs(source, k8Bit));
    EXPECT_TRUE(ReadBackAs(source, k8Bit));
}

} // namespace
} // namespace ZV::Testing
