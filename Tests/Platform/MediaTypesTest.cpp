/*
 * Checks the arithmetic and the lookups on pixel formats, aspect ratios and frame rates. Tables of
 * cases fix the byte sizes of formats, including dimensions that must be rounded up or refused,
 * and further tests fix which format is chosen when the alpha type, the quality or the packing
 * changes. The private formats declared here stand beside the library's own ones, and some must be
 * registered before they can be looked up.
 */
#include <moxmediatypes/FrameRate.h>
#include <moxmediatypes/PixelAspectRatio.h>
#include <moxmediatypes/PixelFormatSelection.h>
#include <moxmediatypes/PixelFormatSize.h>
#include <moxmediatypes/PixelFormats.h>

#include <gtest/gtest.h>

#include <set>

using namespace moxmediatypes;

namespace {

constexpr PixelFormat kHalfBGRA{MakePixelFormatName("@CDa"), 0x00040096};
constexpr PixelFormat kFloatBGRA{MakePixelFormatName("@CDA"), 0x0004009a};
constexpr PixelFormat kFloatBGRX{MakePixelFormatName("@CDX"), 0x0004019a};
constexpr PixelFormat kFloatUV{MakePixelFormatName("@UVX"), 0x0004299a};
constexpr PixelFormat kPQ709{MakePixelFormatName("@PQ7"), 0x00040006};
constexpr PixelFormat kPQ2020{MakePixelFormatName("@PQ2"), 0x00040006};
constexpr PixelFormat kHLG10{MakePixelFormatName("@HL1"), 0x00040002};
constexpr PixelFormat kNV12{MakePixelFormatName("nv12"), 0x0007cc61};
constexpr PixelFormat kPlanar = kPixelFormat_YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_709;

// The first character sits in the lowest byte: '@' is 0x40 and 'A', the last, is 0x41 at the top.
static_assert(kFloatBGRA.mName == 0x41444340);

TEST(PixelFormat, EveryHostFormatIsDistinctAndHasAFourChannelStandIn)
{
    std::set<PixelFormatName> names;
    for (const PixelFormat format : kHostPixelFormats) {
        // The number of names so far serves as the index of the format in a failure message.
        SCOPED_TRACE(names.size());
        EXPECT_TRUE(names.insert(format.mName).second);
        if (format.IsConcrete()) {
            EXPECT_EQ(GuessNameForProperties(format.mProperties), format.mName);
            EXPECT_FALSE(format.HasPrivateName());
            // The library turns a picture over by the first of these, the CPU renderer by the second.
            EXPECT_EQ(format.HasFourthChannel(), format.IsBottomUp());
            EXPECT_TRUE(Select4444PixelFormat(format, kRenderQuality_Low).HasFourthChannel());
        }
    }
}

TEST(PixelFormat, Sizes)
{
    // A size of 0 means refused. UYVY rounds 3 pixels up to 4, so a row has 8 bytes and five rows
    // 40. V210 pads rows to 128 bytes for each 48 pixels begun: 1280 pixels need 27 such units, or
    // 3456 bytes. The 5 by 3 planar picture has two chroma planes of 3 by 2.
    const struct
    {
        PixelFormat mFormat;
        int64_t mWidth;
        int64_t mHeight;
        uint64_t mBytes;
    } cases[] = {
        {kPixelFormat_BGRA_4444_8u, 3, 5, 60},
        {kPixelFormat_ARGB_4444_15u, 3, 5, 120},
        {kPixelFormat_RGB_444_10u, 3, 5, 60},
        {kPixelFormat_UYVY_422_8u, 3, 5, 40},
        {kPixelFormat_YUYV_422_32f, 3, 1, 32},
        {kPixelFormat_V210_422_10u, 1280, 1, 3456},
        {kPixelFormat_V210_422_10u_709, 1920, 1080, 5'529'600},
        {kPlanar, 1920, 1080, 3'110'400},
        {kPlanar, 5, 3, 15 + 6 + 6},
        {kNV12, 1281, 1081, 1282 * 1623},
        {kHalfBGRA, 3, 5, 120},
        {kFloatUV, 3, 5, 120},
        {kPQ709, 3, 5, 90},
        {kHLG10, 3, 5, 60},
        {kFloatBGRA, 65536, 65536, uint64_t{1} << 36},
        {kFloatBGRA, INT32_MAX, INT32_MAX, 0},
        {kFloatBGRA, UINT32_MAX, 1, 0},
        {kFloatBGRA, -2, -2, 0},
        {kFloatBGRA, 2, 0, 0},
        {kPixelFormat_Bayer_RGGB, 2, 2, 0},
        {kPixelFormat_Invalid, 2, 2, 0},
    };
    // The largest square would need about 2^66 bytes and must not wrap. Two negative sides have a
    // positive product, so each side has to be checked by itself.
    for (const auto& test : cases) {
        EXPECT_EQ(PixelFormatSize(test.mFormat, test.mWidth, test.mHeight), test.mBytes) << "case " << &test - cases;
    }

    // Luma is rounded up to 1282 by 1082, and chroma follows it directly. Each chroma row
    // interleaves 641 pairs, which is again 1282 bytes.
    const Plane chroma = GetPlaneLayout(kNV12, 1281, 1081)[1];
    EXPECT_EQ(chroma.mOffset, 1282U * 1082);
    EXPECT_EQ(chroma.mRowBytes, 1282U);
}

TEST(PixelFormat, ChangingAlphaStaysWithinTheFamily)
{
    // Registration comes before the lookups, since both the private formats asked about and the
    // expected kFloatBGRX must be known.
    for (const PixelFormat format : {kFloatBGRA, kFloatBGRX, kPQ709, kPQ2020}) {
        RegisterCustomPixelFormatProperties(format.mName, format.mProperties);
    }
    EXPECT_EQ(ChangeAlphaType(kFloatBGRA, kAlphaType_Ignored), kFloatBGRX);
    EXPECT_EQ(ChangeAlphaType(kPixelFormat_BGRA_4444_32f, kAlphaType_Ignored), kPixelFormat_BGRX_4444_32f);
    EXPECT_EQ(ChangeAlphaType(kPixelFormat_VUYP_4444_8u_709, kAlphaType_Straight), kPixelFormat_VUYA_4444_8u_709);
    // kPQ709 and kPQ2020 have equal properties and differ only in name, so a search by properties
    // alone could return the wrong one.
    EXPECT_EQ(ChangeAlphaType(kPQ2020, kAlphaType_None), kPQ2020);
    EXPECT_EQ(ChangeAlphaType(kPixelFormat_Any, kAlphaType_Straight), kPixelFormat_Any);
    // No premultiplied relative of this format is registered, and the next format has no alpha to
    // change; both give the invalid format.
    EXPECT_EQ(ChangeAlphaType(kFloatBGRA, kAlphaType_Premultiplied), kPixelFormat_Invalid);
    EXPECT_EQ(ChangeAlphaType(kPixelFormat_UYVY_422_8u, kAlphaType_Ignored), kPixelFormat_Invalid);
}

TEST(PixelFormat, SelectionKeepsMatrixAndDepth)
{
    // Quality does not raise 8-bit input above 8 bits, whereas 10-bit input becomes float at
    // medium and drops to 8 bits at low.
    EXPECT_EQ(Select4444PixelFormat(kPlanar, kRenderQuality_Max), kPixelFormat_VUYA_4444_8u_709);
    EXPECT_EQ(Select4444PixelFormat(kPixelFormat_V210_422_10u, kRenderQuality_Medium), kPixelFormat_VUYA_4444_32f);
    EXPECT_EQ(Select4444PixelFormat(kPixelFormat_RGB_444_10u, kRenderQuality_Low), kPixelFormat_BGRA_4444_8u);
    EXPECT_EQ(Select4444PixelFormat(kPixelFormat_RED_Raw, kRenderQuality_Max), kPixelFormat_Invalid);

    EXPECT_EQ(SelectDVDecompressionFormat(kPlanar), kPlanar);
    // A packing that cannot be decoded to directly falls back to 4:2:2, still with the 709 matrix.
    EXPECT_EQ(SelectDVDecompressionFormat(kPlanar.With<property::Packing>(kPixelPacking_LastDV)),
              kPixelFormat_UYVY_422_8u_709);
}

TEST(MediaTypes, Ratios)
{
    EXPECT_EQ(PixelAspectRatio(20, 22), PixelAspectRatio(10, 11));
    // Plain cross-multiplication would call 0/0 equal to any ratio, as both products are 0.
    EXPECT_NE(PixelAspectRatio(0, 0), PixelAspectRatio(10, 11));
    EXPECT_NE(PixelAspectRatio(65536, 1), PixelAspectRatio(131072, 1));
    // 720 * 10 / 11 is 654.5, which is rounded to 655; the height stays.
    EXPECT_EQ(AdjustSquarePixelDimensionToPixelAspectDimension(720, 480, {10, 11}), (Dimensions{655, 480}));

    // A frame rate is held as the ticks that one frame lasts, so zero has no ratio and gives the
    // default one.
    EXPECT_EQ(FrameRateToRatio(kTicksPerSecond * 1001 / 30000), (FrameRateRatio{30000, 1001}));
    EXPECT_EQ(FrameRateToRatio(kFrameRate_Unknown), FrameRateRatio());
    EXPECT_EQ(FrameRateToRatio(0), FrameRateRatio());
}

} // namespace
