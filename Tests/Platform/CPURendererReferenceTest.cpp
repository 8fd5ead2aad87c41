/*
 * Compares the CPU renderer's scaling from 8-bit YUV to float VUYA with zimg's bilinear filter. A
 * single block of noise feeds both sides: Pack lays it out as a CPUPicture for the renderer, while
 * ScaleWithZimg hands the same planes to zimg. The test then compares the two results sample by
 * sample, with a tolerance of 1e-5.
 */
#include "CPUPicture.h"

#include <gtest/gtest.h>
#include <zimg.h>

#include <memory>
#include <random>

using namespace moxmediatypes;

namespace {

constexpr int kWidth = 48;
constexpr int kHeight = 32;

/// Three planes, aligned as zimg wants them.
template <typename T>
struct alignas(64) Planes
{
    // Rows are 64 samples apart, so each one starts on a 64-byte boundary for bytes and floats
    // alike. Sources use 48 of them and the widest result 61.
    T mSamples[3][kHeight][64];
};

// mWidth and mHeight are the size of the result; the source is kWidth by kHeight in each case.
struct Case
{
    PixelFormat mFormat;
    zimg_chroma_location_e mSiting;
    FieldType mFieldType;
    int mWidth;
    int mHeight;
};

bool Is420(const Case& test)
{
    return test.mFormat.Layout() == kPixelLayout_420;
}

// Leaves out the padding at the end of the rows, since a CPUPicture has none.
CPUPicture Pack(const Case& test, const Planes<uint8_t>& planes)
{
    const auto& [luma, cb, cr] = planes.mSamples;
    std::vector<uint8_t> bytes;
    if (Is420(test)) {
        for (int plane = 0; plane < 3; ++plane) {
            // The comparison gives 1 for chroma, which halves both dimensions: 48 by 32 luma
            // samples, then twice 24 by 16, make 2304 bytes.
            for (int y = 0; y < kHeight >> (plane > 0); ++y) {
                bytes.insert(bytes.end(), planes.mSamples[plane][y],
                             planes.mSamples[plane][y] + (kWidth >> (plane > 0)));
            }
        }
    } else {
        // Two neighbouring luma samples share one chroma pair, so a row of 48 pixels takes 96
        // bytes.
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth / 2; ++x) {
                bytes.insert(bytes.end(), {cb[y][x], luma[y][2 * x], cr[y][x], luma[y][2 * x + 1]});
            }
        }
    }
    // Set returns a reference to the temporary, from which the returned picture is copied before
    // the temporary goes.
    return CPUPicture(test.mFormat, kWidth, kHeight).Set(bytes);
}

/// Into float Y'PbPr 4:4:4. Of an interlaced picture zimg is shown the first field.
void ScaleWithZimg(const Case& test, const Planes<uint8_t>& source, Planes<float>& result)
{
    const int fields = IsInterlaced(test.mFieldType) ? 2 : 1;
    // The first field begins in row 1 if the lower one comes first, otherwise in row 0.
    const int firstRow = test.mFieldType == kFieldType_LowerFirst;

    zimg_image_format from;
    zimg_image_format_default(&from, ZIMG_API_VERSION);
    from.color_family = ZIMG_COLOR_YUV;
    from.field_parity = fields == 1 ? ZIMG_FIELD_PROGRESSIVE : firstRow ? ZIMG_FIELD_BOTTOM : ZIMG_FIELD_TOP;

    // Copied before the subsampling is set below, so the result keeps the default of full chroma
    // but shares the colour family and field parity.
    zimg_image_format to = from;
    to.width = test.mWidth;
    to.height = test.mHeight;
    to.pixel_type = ZIMG_PIXEL_FLOAT;

    from.width = kWidth;
    from.height = kHeight / fields;
    from.pixel_type = ZIMG_PIXEL_BYTE;
    from.pixel_range = test.mFormat.IsVideoRange() ? ZIMG_RANGE_LIMITED : ZIMG_RANGE_FULL;
    from.subsample_w = 1;
    // Subsampling is a power of two: 1 halves the chroma height for 4:2:0, and 0 keeps it for
    // 4:2:2.
    from.subsample_h = Is420(test);
    from.chroma_location = test.mSiting;

    zimg_graph_builder_params parameters;
    zimg_graph_builder_params_default(&parameters, ZIMG_API_VERSION);
    parameters.resample_filter = parameters.resample_filter_uv = ZIMG_RESIZE_BILINEAR;
    const std::unique_ptr<zimg_filter_graph, void (*)(zimg_filter_graph*)> graph(
        zimg_filter_graph_build(&from, &to, &parameters), zimg_filter_graph_free);
    // A fatal assertion merely returns from this function, so the caller has to check for it with
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(graph);

    zimg_image_buffer_const input{ZIMG_API_VERSION, {}};
    zimg_image_buffer output{ZIMG_API_VERSION, {}};
    for (int plane = 0; plane < 3; ++plane) {
        // For an interlaced source the stride is 2 * 64 = 128 bytes, which skips the other field
        // and shows zimg 16 of the 32 rows.
        input.plane[plane] = {source.mSamples[plane][firstRow], fields * std::ssize(source.mSamples[0][0]),
                              ZIMG_BUFFER_MAX};
        output.plane[plane] = {result.mSamples[plane], sizeof(result.mSamples[0][0]), ZIMG_BUFFER_MAX};
    }
    size_t scratchSize = 0;
    ASSERT_EQ(zimg_filter_graph_get_tmp_size(graph.get(), &scratchSize), ZIMG_ERROR_SUCCESS);
    // Planes<float> is the element type for the sake of its 64-byte alignment. The division rounds
    // down, so one more element covers the remainder.
    std::vector<Planes<float>> scratch(scratchSize / sizeof(Planes<float>) + 1);
    ASSERT_EQ(
        zimg_filter_graph_process(graph.get(), &input, &output, scratch.data(), nullptr, nullptr, nullptr, nullptr),
        ZIMG_ERROR_SUCCESS);
}

TEST(CPURendererReference, ResamplingNoiseAgreesWithZimg)
{
    Planes<uint8_t> noise;
    // A generator with its default seed gives the same noise in each run, so a failure can be
    // repeated.
    std::generate_n(reinterpret_cast<uint8_t*>(&noise), sizeof(noise), std::minstd_rand());

    const Case cases[] = {
        {kPixelFormat_YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_601, ZIMG_CHROMA_LEFT, kFieldType_Progressive, 24, 16},
        {kPixelFormat_YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_601, ZIMG_CHROMA_LEFT, kFieldType_Progressive, 48, 16},
        {kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_601_FullRange, ZIMG_CHROMA_CENTER, kFieldType_Progressive,
         6, 4},
        {kPixelFormat_YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601, ZIMG_CHROMA_LEFT, kFieldType_UpperFirst, 24, 16},
        {kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_601, ZIMG_CHROMA_CENTER, kFieldType_LowerFirst, 48, 16},
        {kPixelFormat_UYVY_422_8u, ZIMG_CHROMA_LEFT, kFieldType_Progressive, 12, 8},
        {kPixelFormat_UYVY_422_8u, ZIMG_CHROMA_LEFT, kFieldType_Progressive, 61, 19},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(&test - cases);
        Planes<float> expected;
        ASSERT_NO_FATAL_FAILURE(ScaleWithZimg(test, noise, expected));
        CPUPicture scaled(kPixelFormat_VUYA_4444_32f, test.mWidth, test.mHeight);
        ASSERT_EQ(scaled.ScaleFrom(Pack(test, noise), test.mFieldType), QX_Result_Success);

        const auto pixels = scaled.As<std::array<float, 4>>();
        for (int y = 0; y < test.mHeight; ++y) {
            for (int x = 0; x < test.mWidth; ++x) {
                // The VUYA picture has its bottom row first, while zimg's planes start at the top:
                // at a height of 16, y = 0 is found in row 15.
                const auto& vuya = pixels[(test.mHeight - 1 - y) * test.mWidth + x];
                ASSERT_EQ(vuya[3], 1);
                for (int plane = 0; plane < 3; ++plane) {
                    // Luma, Cb and Cr are planes 0, 1 and 2 but lie at 2, 1 and 0 within a VUYA
                    // pixel.
                    ASSERT_NEAR(vuya[2 - plane], expected.mSamples[plane][y][x], 1e-5)
                        << x << ", " << y << ", " << plane;
                }
            }
        }
    }
}

} // namespace
