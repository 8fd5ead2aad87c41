/*
 * Checks the CPU renderer's fills, copies, conversions and reductions against bytes worked out by
 * hand. Most tests build a source CPUPicture, scale it into another one and compare the bytes of
 * the result; the quarter-scale test calls its function directly on plane pointers. The samples
 * are chosen so that a wrong row order, field, rounding or channel weight changes the expected
 * numbers.
 */
#include "CPUPicture.h"

#include <moxmediatypes/PixelFormatSelection.h>

#include <gtest/gtest.h>

#include <numeric>

using namespace moxmediatypes;

namespace {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint32_t>;

constexpr PixelFormat kPlanar = kPixelFormat_YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601;
constexpr PixelFormat kHalfBGRA{MakePixelFormatName("@CDa"), 0x00040096};
constexpr PixelFormat kHLG10{MakePixelFormatName("@HL1"), 0x00040002};
constexpr PixelFormat kNV12{MakePixelFormatName("nv12"), 0x0007cc61};

// A parameter of function type becomes a pointer, so this takes each of the fills that share the
// signature.
QX_Result Fill(CPUPicture& picture, decltype(QX_FillWithOpaqueBlack) fill)
{
    return fill(picture.mBytes.data(), picture.mRowBytes, picture.mWidth, picture.mHeight, picture.mCode);
}

// Puts the first sample into the lowest ten bits. Nothing is masked, so each sample must be below
// 1024: 40, 80 and 120 give 40 + 81920 + 125829120 = 125911080.
constexpr uint32_t V210Word(uint32_t first, uint32_t second, uint32_t third)
{
    return first | second << 10 | third << 20;
}

TEST(CPURenderer, FillsWriteEachFormatsOwnCodes)
{
    const struct
    {
        PixelFormat mFormat;
        decltype(QX_FillWithOpaqueBlack)* mFill;
        // Repeats through the whole picture. {0, 0, 0x80, 0x3f} is the float 1 in little-endian
        // order, so it stands for all four channels of white. The lists of twelve bytes are a
        // complete 2 by 4 picture in 4:2:0, with eight luma and four chroma samples.
        Bytes mRepeating;
    } cases[] = {
        {kPixelFormat_BGRA_4444_8u, QX_FillWithTransparentWhite, {255, 255, 255, 0}},
        {kPixelFormat_BGRP_4444_8u, QX_FillWithTransparentWhite, {0}},
        {kPixelFormat_ARGB_4444_15u, QX_FillWithOpaqueBlack, {0, 0x80, 0, 0, 0, 0, 0, 0}},
        {kPixelFormat_BGRA_4444_32f, QX_FillWithOpaqueWhite, {0, 0, 0x80, 0x3f}},
        {kHalfBGRA, QX_FillWithOpaqueBlack, {0, 0, 0, 0, 0, 0, 0, 0x3c}},
        {kPixelFormat_RGB_444_10u, QX_FillWithOpaqueWhite, {0xfc, 0xff, 0xff, 0xff}},
        {kPixelFormat_VUYA_4444_8u, QX_FillWithTransparentBlack, {128, 128, 16, 0}},
        {kPixelFormat_VUYA_4444_32f, QX_FillWithTransparentBlack, {0}},
        {kPixelFormat_UYVY_422_8u, QX_FillWithOpaqueWhite, {128, 235}},
        {kPixelFormat_YUYV_422_8u_709, QX_FillWithOpaqueBlack, {16, 128}},
        {kPlanar, QX_FillWithOpaqueBlack, {16, 16, 16, 16, 16, 16, 16, 16, 128, 128, 128, 128}},
        {kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_709_FullRange,
         QX_FillWithOpaqueBlack,
         {0, 0, 0, 0, 0, 0, 0, 0, 128, 128, 128, 128}},
        {kNV12, QX_FillWithOpaqueWhite, {235, 235, 235, 235, 235, 235, 235, 235, 128, 128, 128, 128}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(&test - cases);
        CPUPicture picture(test.mFormat, 2, 4);
        ASSERT_EQ(Fill(picture, test.mFill), QX_Result_Success);
        for (size_t i = 0; i < picture.mBytes.size(); ++i) {
            ASSERT_EQ(picture.mBytes[i], test.mRepeating[i % test.mRepeating.size()]) << "byte " << i;
        }
    }
}

TEST(CPURenderer, EveryHostFormatIsCopiedExactlyAndReducedAtOddSizes)
{
    for (const PixelFormat format : kHostPixelFormats) {
        if (!format.IsConcrete()) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << std::hex << format.mProperties);
        CPUPicture source(format, 7, 5);
        // The bytes count up and wrap from 255 to 0, so neighbours differ and a shifted copy would
        // show.
        std::iota(source.mBytes.begin(), source.mBytes.end(), 0);
        CPUPicture copy(format, 7, 5);
        // With equal sizes and formats even alpha and unused bits have to survive, and an
        // interlaced field type must make no difference.
        EXPECT_EQ(copy.ScaleFrom(source, kFieldType_UpperFirst), QX_Result_Success);
        EXPECT_EQ(copy.mBytes, source.mBytes);

        // Black stays black however it is filtered, so a plain fill in the target format gives the
        // expected result.
        ASSERT_EQ(Fill(source, QX_FillWithOpaqueBlack), QX_Result_Success);
        for (const PixelFormat target : {format, Select4444PixelFormat(format, kRenderQuality_Low)}) {
            for (const FieldType fieldType : {kFieldType_Progressive, kFieldType_LowerFirst}) {
                CPUPicture reduced(target, 3, 1);
                // Copied before either is written, so that bytes which both operations leave alone
                // still compare equal.
                CPUPicture black = reduced;
                Fill(black, QX_FillWithOpaqueBlack);
                EXPECT_EQ(reduced.ScaleFrom(source, fieldType), QX_Result_Success);
                EXPECT_EQ(reduced.mBytes, black.mBytes);
            }
        }
    }
}

TEST(CPURenderer, TenBitSamplesAreFoundInTheirWords)
{
    CPUPicture v210(kPixelFormat_V210_422_10u, 6, 1);
    // The samples rise by 40 in the order Cb, Y, Cr, Y, and going from ten bits to eight divides
    // them by 4. The first chroma sample, 40, ends up as 10 in the second byte of YUYV, and the
    // first luma sample, 80, as 20 in the first.
    v210.Set(Words{V210Word(40, 80, 120), V210Word(160, 200, 240), V210Word(280, 320, 360), V210Word(400, 440, 480)});
    CPUPicture yuyv(kPixelFormat_YUYV_422_8u, 6, 1);
    ASSERT_EQ(yuyv.ScaleFrom(v210), QX_Result_Success);
    EXPECT_EQ(yuyv.mBytes, (Bytes{20, 10, 40, 30, 60, 50, 80, 70, 100, 90, 120, 110}));

    // The source's rows run downwards and the destination's upwards.
    CPUPicture argb(kPixelFormat_ARGB_4444_8u, 1, 2);
    // The first word is red 1023 with green 401, the second blue 1023. Green becomes 401 * 255 /
    // 1023 = 99.96, rounded to 100. The blue pixel comes first in the result because the row order
    // is reversed.
    ASSERT_EQ(argb.ScaleFrom(CPUPicture(kPixelFormat_RGB_444_10u, 1, 2).Set(Words{1023U << 22 | 401 << 12, 1023 << 2})),
              QX_Result_Success);
    EXPECT_EQ(argb.mBytes, (Bytes{255, 0, 0, 255, 255, 255, 100, 0}));
}

TEST(CPURenderer, TransparentColourDoesNotBleed)
{
    CPUPicture source(kPixelFormat_BGRA_4444_8u, 2, 1);
    // Colours are weighted by alpha. Blue is (200 * 254 + 0 * 0) / 254 = 200, and the green of the
    // fully transparent pixel counts for nothing, while alpha is the plain mean of 254 and 0,
    // which is 127.
    source.Set(Bytes{200, 0, 0, 254, 0, 255, 0, 0});
    CPUPicture reduced(kPixelFormat_BGRA_4444_8u, 1, 1);
    ASSERT_EQ(reduced.ScaleFrom(source), QX_Result_Success);
    EXPECT_EQ(reduced.mBytes, (Bytes{200, 0, 0, 127}));
}

TEST(CPURenderer, AnInterlacedPictureIsReducedFromItsFirstField)
{
    // From the bottom row up.
    CPUPicture source(kPixelFormat_BGRX_4444_8u, 1, 4);
    // Read from the top, the rows are 10, 20, 30 and 40. The upper field is 10 and 30, the lower
    // one 20 and 40, and both are stored again with the bottom row first.
    source.Set(Words{40, 30, 20, 10});
    CPUPicture field(kPixelFormat_BGRX_4444_8u, 1, 2);
    ASSERT_EQ(field.ScaleFrom(source, kFieldType_UpperFirst), QX_Result_Success);
    EXPECT_EQ(field.As<uint32_t>(), (Words{30, 10}));
    ASSERT_EQ(field.ScaleFrom(source, kFieldType_LowerFirst, kRenderQuality_Draft), QX_Result_Success);
    EXPECT_EQ(field.As<uint32_t>(), (Words{40, 20}));
}

TEST(CPURenderer, QuarterScale)
{
    // Chroma of 3 by 3 samples: its last column has no partner, and its lower field is a row short.
    CPUPicture source(kPlanar, 6, 6);
    std::iota(source.mBytes.begin(), source.mBytes.end(), 0);
    CPUPicture reduced(kPlanar, 3, 3);

    // These pointers lead into the vectors of source and reduced, which therefore must not be
    // resized before the last call.
    QX_Planes from, to;
    QX_PlaneRowBytes fromRowBytes, toRowBytes;
    ASSERT_EQ(source.mCode, QX_PixelFormat_Planar420_8u);
    ASSERT_EQ(QX_GetPlanarBuffers(source.mBytes.data(), source.mCode, 6, 6, from, fromRowBytes), QX_Result_Success);
    ASSERT_EQ(QX_GetPlanarBuffers(reduced.mBytes.data(), QX_PixelFormat_Planar420_8u, 3, 3, to, toRowBytes),
              QX_Result_Success);
    // Returns a copy of the bytes, since each run overwrites the same destination.
    const auto reduce = [&](FieldType fieldType, RenderQuality quality) {
        EXPECT_EQ(QX_QuarterScalePlanar420_8u(from, fromRowBytes, to, toRowBytes, 6, 6, fieldType, quality),
                  QX_Result_Success);
        return reduced.mBytes;
    };
    // Draft takes every second sample of the upper field without averaging: 0, 2, 4 from row 0,
    // then 12, 14, 16 from row 2.
    EXPECT_EQ(reduce(kFieldType_UpperFirst, kRenderQuality_Draft),
              (Bytes{0, 2, 4, 12, 14, 16, 24, 26, 28, 36, 38, 42, 44, 45, 47, 51, 53}));
    // Low averages pairs within the field and rounds up: 6 and 7 give 7. The lower chroma field
    // has the single row 39, 40, 41, which gives 40 and 41 and is used for both rows of the
    // result.
    EXPECT_EQ(reduce(kFieldType_LowerFirst, kRenderQuality_Low),
              (Bytes{7, 9, 11, 19, 21, 23, 31, 33, 35, 40, 41, 40, 41, 49, 50, 49, 50}));
    // A progressive picture is averaged over 2 by 2 samples: (0 + 1 + 6 + 7) / 4 = 3.5 becomes 4.
    // At the chroma edge 38 and 41 have no partners to their right and give 40.
    EXPECT_EQ(reduce(kFieldType_Progressive, kRenderQuality_Low),
              (Bytes{4, 6, 8, 16, 18, 20, 28, 30, 32, 38, 40, 43, 44, 47, 49, 52, 53}));

    EXPECT_EQ(QX_QuarterScalePlanar420_8u(from, fromRowBytes, to, toRowBytes, 1, 6, kFieldType_Progressive,
                                          kRenderQuality_Low),
              QX_Result_InvalidArgument);
}

TEST(CPURenderer, ARefusalWritesNothing)
{
    CPUPicture picture(kPixelFormat_VUYA_4444_8u, 2, 2);
    const Bytes before = picture.mBytes;
    for (const PixelFormat format :
         {kPixelFormat_BGRA_4444_8u, kPixelFormat_VUYP_4444_8u, kPixelFormat_UYVY_422_8u_709, kHLG10}) {
        EXPECT_EQ(picture.ScaleFrom(CPUPicture(format, 2, 2)), QX_Result_Unsupported);
    }
    EXPECT_EQ(picture.ScaleFrom(CPUPicture(kPlanar, 2, 2), kFieldType_UpperFirst), QX_Result_Unsupported);
    // A width of zero counts as an invalid argument and not as an unsupported conversion.
    EXPECT_EQ(picture.ScaleFrom(CPUPicture(kPlanar, 0, 2)), QX_Result_InvalidArgument);
    EXPECT_EQ(QX_FillWithOpaqueBlack(nullptr, 8, 2, 2, picture.mCode), QX_Result_InvalidArgument);
    EXPECT_EQ(QX_CopyMemory(picture.mBytes.data(), nullptr, 1), QX_Result_InvalidArgument);

    // Two pixels of four bytes need 8 bytes per row, and now the picture claims 7.
    --picture.mRowBytes;
    EXPECT_EQ(Fill(picture, QX_FillWithOpaqueBlack), QX_Result_InvalidArgument);
    // One comparison covers all the refusals above, since each had this picture as its destination
    // or was given no destination at all.
    EXPECT_EQ(picture.mBytes, before);

    // It has the properties of 10-bit RGB, but other codes for black and white.
    CPUPicture hlg(kHLG10, 2, 2);
    EXPECT_EQ(Fill(hlg, QX_FillWithOpaqueWhite), QX_Result_Unsupported);
}

} // namespace
