/*
 * Checks PixelFormatConvert() for packed 4:4:4 and 4:2:2 formats, to and from the hub, which is a
 * float or half-float BGRA picture. FromHub() turns a picture into stored samples and ToHub()
 * turns samples back into a picture. The results are compared with Stored() and Kept(), which work
 * out the expected values on the host, or with values worked by hand. The three suite names are
 * aliases of one fixture, so they share its set-up. The routing tests also call the converter
 * directly with bad arguments, and then look whether the destination still holds what it held
 * before.
 */
#include "PackedFixture.h"

#include "Drivers/OpenCL.h"
#include "ImageProcessing/Dispatch.h"

#include <cmath>

namespace ZV::Testing {
namespace {

using namespace moxmediatypes;

using Convert444 = PackedTest;
using Convert422 = PackedTest;
using ConvertRouting = PackedTest;

constexpr auto kBytes = kPixelFormat_BGRA_4444_8u;

/// Half a code, and what the matrices' rounded constants add to it.
constexpr float kRounding = 0.51f;

// Row y is taken from row mHeight - 1 - y, so in a picture of 18 rows row 0 comes from row 17.
// This gives the flip tests a reference that is made on the host, without the converter's own
// flip.
Picture UpsideDown(const Picture& picture)
{
    return {picture.mWidth, picture.mHeight, [&](int x, int y) { return picture.At(x, picture.mHeight - 1 - y); }};
}

// The alpha of the result is passed in and not scaled, so a caller can multiply the colours by
// alpha and then either keep that alpha or put 1 in its place.
Pixel Scaled(Pixel pixel, float factor, float alpha)
{
    return {pixel[0] * factor, pixel[1] * factor, pixel[2] * factor, alpha};
}

/// What a 4:4:4 format holds for a straight pixel, unrounded: from its properties, and the equations of BT.601 and
/// BT.709.
Samples Stored(Pixel pixel, PixelFormat format)
{
    // Linear light comes before the multiplication by alpha below; the other order would raise
    // alpha to 2.4 as well. The colours must not be negative, as std::pow() gives NaN for a
    // negative base with this exponent.
    for (int i = 0; i < 3 && format.IsLinear(); ++i)
        pixel[i] = std::pow(pixel[i], 2.4f);
    // This covers premultiplied formats and those without alpha. The latter get 1 in the fourth
    // channel, so at alpha 0.5 a blue of 1 becomes 0.5 beside a fourth value of 1.
    if (format.Alpha() != kAlphaType_Straight)
        pixel = Scaled(pixel, pixel[3], format.HasAlpha() ? pixel[3] : 1);

    const auto [b, g, r, a] = pixel;
    // The divisors bring Cb and Cr to the range from -0.5 to 0.5. Pure blue in BT.601 has y =
    // 0.114 and pb = 0.886 / 1.772 = 0.5, which is stored as a Cb of 128 + 112 = 240. The samples
    // go in the order Cr, Cb, Y, alpha, and float formats keep them without offset or scale.
    if (format.IsYCbCr()) {
        const float kr = format.IsRec709() ? 0.2126f : 0.299f;
        const float kb = format.IsRec709() ? 0.0722f : 0.114f;
        const float y = kr * r + (1 - kr - kb) * g + kb * b;
        const float pb = (b - y) / (2 - 2 * kb);
        const float pr = (r - y) / (2 - 2 * kr);
        return format.IsFloat() ? Samples{pr, pb, y, a}
                                : Samples{128 + 224 * pr, 128 + 224 * pb, 16 + 219 * y, 255 * a};
    }
    // Three channels are taken to mean 10 bits with a full scale of 1023, so this branch is right
    // for that depth alone.
    if (!format.HasFourthChannel())
        return {1023 * b, 1023 * g, 1023 * r};
    // Big-endian formats hold the same channels in reverse. Full scale for the 15-bit depth is
    // 32768 and not 32767, so 0.5 is stored as exactly 16384.
    Samples samples = format.IsBigEndian() ? Samples{a, r, g, b} : Samples{b, g, r, a};
    for (float& sample : samples)
        sample *= format.IsFloat() ? 1.0f : format.Depth() == kChannelBitDepth_8 ? 255.0f : 32768.0f;
    return samples;
}

/// What is left of a straight pixel in that format: without alpha, it is laid over black.
Pixel Kept(Pixel pixel, PixelFormat format)
{
    // A linear format takes the root after alpha has been multiplied in, so a colour c comes back
    // as (c^2.4 * a)^(1/2.4) = c * a^(1/2.4). At alpha 0.5 the factor is 0.749, where a format
    // that is not linear has 0.5.
    return format.HasAlpha() ? pixel : Scaled(pixel, std::pow(pixel[3], format.IsLinear() ? 1 / 2.4f : 1), 1);
}

// The way back starts from the samples that the converter stored, not from the expected ones, so
// the second tolerance has to cover the rounding of the first step too.
TEST_F(Convert444, EveryFormatHoldsWhatItsPropertiesSayAndGivesItBack)
{
    Picture picture = Picture::Noise(19, 3);
    // Lifts an alpha between 0 and 1 to between 0.5 and 1. Premultiplied formats have to divide by
    // it on the way back, which enlarges the rounding error: half an 8-bit code, 0.002, becomes
    // 0.004 at alpha 0.5 and would grow without limit towards 0.
    for (Pixel& pixel : picture.mPixels)
        pixel[3] = 0.5f + pixel[3] / 2;

    for (const PixelFormat format : FormatsOf(kPixelLayout_444)) {
        SCOPED_TRACE(NameOf(format));
        Samples expected;
        for (const Pixel& pixel : picture.mPixels)
            std::ranges::copy(Stored(pixel, format), std::back_inserter(expected));
        const Samples stored = FromHub(picture, format);
        // The tolerance is in stored codes here and in hub units below.
        EXPECT_TRUE(SamplesMatch(stored, expected, format.IsFloat() ? 1e-5f : kRounding));

        // Half a code of 10 bits is 0.5 / 1023 = 0.00049, just under 5e-4. The 8-bit figure is
        // wider because of chroma: half a code of Cb moves blue by 1.772 * 0.5 / 224 = 0.004, and
        // an alpha of 0.5 doubles that.
        const float tolerance = format.Depth() == kChannelBitDepth_8 ? 0.015f : format.IsFloat() ? 1e-5f : 5e-4f;
        const Picture kept(19, 3, [&](int x, int y) { return Kept(picture.At(x, y), format); });
        EXPECT_TRUE(PicturesMatch(ToHub(stored, format, 19, 3), kept, tolerance));
    }
}

// One pixel in both forms. mStored follows the format's own sample order, while mHub is blue,
// green, red, alpha. mTolerance is for the reading test; the storing test does not pass it on.
struct HandWorked
{
    const char* mWhat;
    PixelFormat mFormat;
    Samples mStored;
    Pixel mHub;
    float mTolerance = 0;
};

TEST_F(Convert444, StoresHandWorkedValues)
{
    // Alpha is multiplied in before rounding: in the first case 1 * 0.5 * 255 = 127.5 gives 128,
    // and X becomes 255 although the pixel's alpha is 0.5. Super-white survives, as 16 + 219 *
    // 1.05 = 245.95 gives 246. With alpha 0 the colour vanishes, which leaves luma 16 and neutral
    // chroma.
    const HandWorked cases[] = {
        {"a half rounds up", kPixelFormat_BGRX_4444_8u, {128, 64, 32, 255}, {1, 0.5f, 0.25f, 0.5f}},
        {"8 bits clamp", kPixelFormat_ARGB_4444_8u, {255, 0, 255, 0}, {-0.1f, 1e9f, -1e9f, 1.01f}},
        {"10 bits clamp", kPixelFormat_RGB_444_10u, {1023, 0, 1023}, {1.5f, -1, 1, 1}},
        {"15 bits clamp", kPixelFormat_BGRA_4444_15u, {32768, 0, 16384, 32768}, {3, -1, 0.5f, 1}},
        {"floats do not", kPixelFormat_ARGB_4444_32f, {2, 1e9f, -1, 3}, {3, -1, 1e9f, 2}},
        {"super-white", kPixelFormat_VUYA_4444_8u, {128, 128, 246, 255}, {1.05f, 1.05f, 1.05f, 1}},
        {"transparent is video black", kPixelFormat_VUYP_4444_8u_709, {128, 128, 16, 0}, {1, 0, 1, 0}},
    };
    for (const HandWorked& test : cases)
        EXPECT_TRUE(SamplesMatch(FromHub({1, 1, test.mHub}, test.mFormat), test.mStored)) << test.mWhat;
}

TEST_F(Convert444, ReadsHandWorkedValues)
{
    // An alpha of 0 must give zeros and not the result of a division by it. For premultiplied
    // linear formats the division comes before the root: 0.5 / 0.5 = 1 stays 1, while the root
    // first would give 0.749 / 0.5 = 1.498.
    const HandWorked cases[] = {
        {"8-bit full scale is exactly 1", kBytes, {255, 0, 255, 255}, {1, 0, 1, 1}},
        {"and 10-bit", kPixelFormat_RGB_444_10u, {0, 1023, 1023}, {0, 1, 1, 1}},
        {"no colour without alpha", kPixelFormat_BGRP_4444_8u, {9, 9, 9, 0}, {0, 0, 0, 0}},
        {"X is ignored", kPixelFormat_XRGB_4444_15u, {7, 32768, 16384, 0}, {0, 0.5f, 1, 1}},
        {"gamma keeps the sign",
         kPixelFormat_BGRA_4444_32f_Linear,
         {0.5f, -0.5f, 0, 0.5f},
         {0.749154f, -0.749154f, 0, 0.5f},
         1e-5f},
        {"half-transparent linear white",
         kPixelFormat_BGRP_4444_32f_Linear,
         {0.5f, 0.5f, 0.5f, 0.5f},
         {1, 1, 1, 0.5f},
         1e-5f},
    };
    for (const HandWorked& test : cases)
        EXPECT_TRUE(PicturesMatch(ToHub(test.mStored, test.mFormat, 1, 1), {1, 1, test.mHub}, test.mTolerance))
            << test.mWhat;
}

// The flip on the way out and the one on the way in are checked apart, because a round trip with
// both would look right even if neither did anything.
TEST_F(Convert444, FlipsEitherWayWithFloatsAndHalfFloats)
{
    const Picture picture = Picture::Noise(67, 18);
    for (const PixelFormat hub : kFloatAndHalf) {
        // The reference is made without options, so both hub formats have to agree with the same
        // samples.
        for (const PixelFormat format : {kBytes, kPixelFormat_RGB_444_12u_PQ_709, kPixelFormat_RGB_444_10u_HLG})
            EXPECT_TRUE(SamplesMatch(FromHub(picture, format, {hub, true}), FromHub(UpsideDown(picture), format)));
        const Samples stored = FromHub(picture, kPixelFormat_BGRA_4444_32f, {hub});
        EXPECT_TRUE(PicturesMatch(ToHub(stored, kPixelFormat_BGRA_4444_32f, 67, 18, {hub, true}), UpsideDown(picture)));
    }
}

// The fourth value passes through although the format is called BGRX, and so does -2, which lies
// outside 0 to 1.
TEST_F(Convert444, CarriesAlphaBetweenHubFormats)
{
    const Samples pixel = {0.99999f, -2, 0.25f, 0.5f};
    EXPECT_EQ(FromHub({1, 1, Pixel{0.99999f, -2, 0.25f, 0.5f}}, kPixelFormat_GPU_BGRX_4444_32f), pixel);
    // Half floats just below 1 are 1/2048 apart. The nearest to 0.99999 would be 1, so 2047/2048
    // means that the value is cut off towards zero.
    EXPECT_EQ(ToHub(pixel, kPixelFormat_GPU_BGRX_4444_32f, 1, 1, {kHalf}).At(0, 0),
              (Pixel{2047.0f / 2048, -2, 0.25f, 0.5f}));
}

TEST_F(Convert422, InterpolatesChromaAndLaysAlphaOverBlack)
{
    // Black and white, then two mid greys with a Cb of +112: that is 0.886 of blue, and -0.172 of green.
    const Picture decoded = ToHub({128, 16, 128, 235, 240, 16, 128, 16}, kPixelFormat_UYVY_422_8u, 4, 1);
    // The last two pixels have luma 16, which is 0, so their colour comes from Cb alone: 1.772 *
    // 0.5 = 0.886 for blue. The very last one has no pair to its right and keeps its own chroma.
    Picture expected(4, 1, {0.886f, -0.172f, 0, 1});
    expected.At(0, 0) = {0, 0, 0, 1};
    // The white pixel lies between two chroma samples and gets their mean, (128 + 240) / 2 = 184.
    // That is a Cb of 0.25, so blue is 1 + 1.772 * 0.25 = 1.443 and green is 1 - 0.344 * 0.25 =
    // 0.914.
    expected.At(1, 0) = {1.443f, 0.914f, 1, 1};
    EXPECT_TRUE(PicturesMatch(decoded, expected, 1e-3f));

    // White at alpha 0.25 has a luma of 16 + 219 * 0.25 = 70.75, stored as 71.
    EXPECT_EQ(FromHub({2, 1, Pixel{1, 1, 1, 0.25f}}, kPixelFormat_YUYV_422_8u), (Samples{71, 128, 71, 128}));
}

// A row may end in the middle of a pixel pair or, for V210, of a group of six. The long picture
// repeats the last column where the short one stops, and so shows what the edge must look like.
TEST_F(Convert422, EveryWidthGivesTheStartOfAPictureWhoseLastColumnGoesOn)
{
    // Three whole groups of six, so the long picture has no ragged end of its own.
    constexpr int kLong = 18;
    const Picture noise = OpaqueNoise(kLong, 1);
    for (const PixelFormat format : {kPixelFormat_UYVY_422_8u, kPixelFormat_V210_422_10u}) {
        for (int width = 1; width <= 13; ++width) {
            SCOPED_TRACE(NameOf(format) + " " + std::to_string(width));
            const auto columns = [&](int count) {
                return Picture(count, 1, [&](int x, int) { return noise.At(std::min(x, width - 1), 0); });
            };
            const Samples stored = FromHub(columns(width), format, {kHalf});
            Samples longer = FromHub(columns(kLong), format);
            EXPECT_TRUE(SamplesMatch(stored, {longer.data(), longer.data() + stored.size()}));

            // On reading, the second pixel of the last pair would blend with the pair after it,
            // which the short picture lacks. Writing the last real pair over the rest makes that
            // blend change nothing. A pair is 4 samples: at width 5 the first one overwritten is 6
            // / 2 * 4 = 12, and going upwards carries the pair on to the end.
            for (size_t i = (width + 1) / 2 * 4; i < longer.size(); ++i)
                longer[i] = longer[i - 4];
            const Picture whole = ToHub(longer, format, kLong, 1);
            EXPECT_TRUE(PicturesMatch(ToHub(stored, format, width, 1, {kHalf}),
                                      {width, 1, [&](int x, int) { return whole.At(x, 0); }}, 1e-3f));
        }
    }
}

TEST_F(Convert422, TheModuleHoldsTheKernelsOfItsConversionsAndNoMore)
{
    constexpr const char* kModule = "PixelFormatConvert_422";
    // Every format converts to the hub, and all but the float ones from it.
    const std::pair<const char*, bool> formats[] = {
        {"UYVY_422_8u", true},   {"UYVY_422_8u_709", true},  {"YUYV_422_8u", true},   {"YUYV_422_8u_709", true},
        {"V210_422_10u", true},  {"V210_422_10u_709", true}, {"UYVY_422_32f", false}, {"UYVY_422_32f_709", false},
        {"YUYV_422_32f", false}, {"YUYV_422_32f_709", false}};
    // Six formats with both directions and four with one make 16.
    size_t kernels = 0;
    for (const auto& [format, isDestination] : formats) {
        const std::string toHub = std::string("PixelFormatConvert_") + format + "_To_BGRA_4444_32f_Kernel";
        const std::string fromHub = std::string("PixelFormatConvert_BGRA_4444_32f_To_") + format + "_Kernel";
        EXPECT_TRUE(FindKernel(*mDevice, kModule, toHub.c_str())) << toHub;
        EXPECT_EQ(static_cast<bool>(FindKernel(*mDevice, kModule, fromHub.c_str())), isDestination) << fromHub;
        kernels += isDestination ? 2 : 1;
    }
    // An OpenCL program can be asked how many kernels it has, which catches one that the table
    // does not name.
    if (!IsCUDA()) {
        size_t count = 0;
        ASSERT_EQ(CL().clGetProgramInfo(static_cast<cl_program>(mDevice->FindModule(kModule)), CL_PROGRAM_NUM_KERNELS,
                                        sizeof(count), &count, nullptr),
                  CL_SUCCESS);
        EXPECT_EQ(count, kernels);
    }
}

TEST_F(ConvertRouting, OnlyTwoDifferent444FormatsFlipAndNoneTakesAPoolBuffer)
{
    const Picture picture = Picture::Noise(5, 3);
    const size_t buffers = PoolBufferCount();
    // The flip is asked for and must be ignored, since both sides have the same format; the next
    // line expects the same of 4:2:2. The comparison after that shows that the flag does have an
    // effect between two different 4:4:4 formats.
    EXPECT_TRUE(PicturesMatch(ToHub(FromHub(picture, kFloat, {kFloat, true}), kFloat, 5, 3), picture));
    EXPECT_EQ(FromHub(picture, kPixelFormat_UYVY_422_8u, {kFloat, true}), FromHub(picture, kPixelFormat_UYVY_422_8u));
    EXPECT_NE(FromHub(picture, kBytes, {kFloat, true}), FromHub(picture, kBytes));
    EXPECT_EQ(PoolBufferCount(), buffers);
}

// Requests for no pixels succeed without work. The other cases tell what is refused outright,
// kResult_Failure, from pairs of formats with no conversion between them, kResult_Unsupported.
TEST_F(ConvertRouting, RefusesBadInputAndWritesNothing)
{
    constexpr int kPitch = 192; // Whole elements of every format.
    constexpr auto kPQ = kPixelFormat_RGB_444_12u_PQ_709;
    constexpr auto kUYVY = kPixelFormat_UYVY_422_8u;
    constexpr auto kV210 = kPixelFormat_V210_422_10u;
    constexpr auto kNV12 = kPixelFormat_NV12_FRAME_709;
    // The defaults are good, so a case changes just what it is about. A width of 7 ends inside a
    // pair and inside a V210 group: UYVY needs 4 pairs or 16 bytes, so 12 are too few, and V210
    // needs 2 groups or 32 bytes, so 16 are too few. A float row takes 7 * 16 = 112 bytes, more
    // than 96.
    const struct
    {
        const char* mWhat;
        PixelFormat mFrom;
        PixelFormat mTo;
        Result mExpected;
        int mSourceRowBytes = kPitch;
        int mDestinationRowBytes = kPitch;
        int mWidth = 7;
        int mHeight = 2;
    } cases[] = {
        {"no width", kBytes, kFloat, kResult_Success, kPitch, kPitch, 0},
        {"negative height", kFloat, kV210, kResult_Success, kPitch, kPitch, 7, -1},
        {"compressed source", kPixelFormat_H264, kFloat, kResult_Failure},
        {"any destination", kFloat, kPixelFormat_Any, kResult_Failure},
        {"DV source", kUYVY.With<property::Packing>(kPixelPacking_LastDV), kFloat, kResult_Failure},
        {"raw name on DV", kPixelFormat_RED_Raw.With<property::Packing>(kPixelPacking_FirstDV), kFloat,
         kResult_Failure},
        {"foreign NV12", {MakePixelFormatName("NV12"), kNV12.mProperties}, kFloat, kResult_Failure},
        {"NV12 to itself", kNV12, kNV12, kResult_Failure},
        {"no hub, 4:4:4", kBytes, kPixelFormat_ARGB_4444_8u, kResult_Unsupported},
        {"no hub, 4:2:2", kUYVY, kPixelFormat_YUYV_422_8u, kResult_Unsupported},
        {"a hub's name only", kBytes, kFloat.With<property::Linear>(true), kResult_Unsupported},
        {"to float 4:2:2", kFloat, kPixelFormat_UYVY_422_32f, kResult_Unsupported},
        {"to 4:2:0", kFloat, kPixelFormat_YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_601, kResult_Unsupported},
        {"from PQ", kPQ, kFloat, kResult_Unsupported},
        {"from HLG to PQ", kPixelFormat_RGB_444_10u_HLG, kPQ, kResult_Unsupported},
        {"from PQ to 4:2:2", kPQ, kUYVY, kResult_Unsupported},
        {"bytes to PQ", kBytes, kPQ, kResult_Unsupported},
        {"4:2:2 to PQ", kV210, kPQ, kResult_Unsupported},
        {"from UV", kPixelFormat_GPU_UV_32f, kFloat, kResult_Unsupported},
        {"4:2:2 to UV", kUYVY, kPixelFormat_GPU_UV_32f, kResult_Unsupported},
        {"UV to itself", kPixelFormat_GPU_UV_32f, kPixelFormat_GPU_UV_32f, kResult_Unsupported},
        {"short hub pitch", kBytes, kFloat, kResult_Failure, kPitch, 96},
        {"negative pitch", kBytes, kFloat, kResult_Failure, -kPitch},
        {"no room for the last pair", kUYVY, kFloat, kResult_Failure, 12},
        {"no room for the last group", kFloat, kV210, kResult_Failure, kPitch, 16},
        {"ragged pitch", kFloat, kPQ, kResult_Failure, kPitch, 64},
        {"too many rows", kFloat, kUYVY, kResult_Failure, kPitch, kPitch, 7, 1 << 23},
    };
    const DeviceBuffer source(mDevice, Bytes(2 * kPitch));
    const DeviceBuffer destination(mDevice, 2 * kPitch);
    for (const auto& test : cases) {
        EXPECT_EQ(PixelFormatConvert(mDevice, source.Get(), test.mSourceRowBytes, test.mFrom, destination.Get(),
                                     test.mDestinationRowBytes, test.mTo, test.mWidth, test.mHeight,
                                     kRenderQuality_High, true, {}),
                  test.mExpected)
            << test.mWhat;
    }
    // A good request except for what the caller passes as null, so a refusal has no other cause.
    const auto convert = [&](const DevicePtr& device, const void* from, void* to) {
        return PixelFormatConvert(device, from, kPitch, kBytes, to, kPitch, kFloat, 7, 2, kRenderQuality_High, true,
                                  {});
    };
    EXPECT_EQ(convert({}, source.Get(), destination.Get()), kResult_Failure);
    EXPECT_EQ(convert(mDevice, nullptr, destination.Get()), kResult_Failure);
    EXPECT_EQ(convert(mDevice, source.Get(), nullptr), kResult_Failure);
    EXPECT_TRUE(destination.IsUntouched());
}

TEST_F(ConvertRouting, RefusesHalfFloatsOnADeviceWithoutThem)
{
    if (!IsProfile("amd") || !CanSteerDriver())
        GTEST_SKIP() << "Only a simulated AMD device can lack half floats.";
    Simulation::Set("OPENCL_HALF_FLOATS", "0");
    // The setting has to be in place before the restart, and the buffers are made after it so that
    // they belong to the device under test.
    Restart();
    const DeviceBuffer source(mDevice, Bytes(16));
    const DeviceBuffer destination(mDevice, 16);
    // Half floats are tried as destination and as source. One float pixel takes 16 bytes, so the
    // pitch is enough and cannot be the reason for a refusal.
    for (const auto& [from, to] : {std::pair{kBytes, kHalf}, {kHalf, kFloat}, {kHalf, kPixelFormat_UYVY_422_8u}}) {
        EXPECT_EQ(PixelFormatConvert(mDevice, source.Get(), 16, from, destination.Get(), 16, to, 1, 1,
                                     kRenderQuality_High, false, {}),
                  kResult_Unsupported);
    }
    EXPECT_TRUE(destination.IsUntouched());
}

} // namespace
} // namespace ZV::Testing
