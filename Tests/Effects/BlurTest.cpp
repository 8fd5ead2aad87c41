/*
 * Checks GaussianBlur and SingleChannelBlur on a device against a direct convolution computed on
 * the CPU, and pins how they treat edges, transparency, cropping, working in place, bad input and
 * driver failures. Pictures pass through the fixtures' Blur helpers, which also verify that a
 * source separate from the destination is unchanged, and what is read back is compared with
 * Convolved within a tolerance. The reference has to keep one order: centre the source in the
 * destination's size, premultiply, then convolve. Where no reference is used, fixed numbers, the
 * source itself or a second blur serve as the expectation.
 */
#include "PixelCases.h"

#include <moxmediatypes/PixelFormats.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace ZV::Testing {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// As a sigma this means no filtering along that axis, just as zero and negative values do.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

/// How far the recursive filter may be from a true Gaussian.
constexpr float kApproximation = 0.02f;

// Cases fill this by position, so the order of the fields matters.
struct Settings
{
    float mSigmaX = 0;
    float mSigmaY = 0;
    // When false, whatever lies beyond the border counts as zero, and the picture fades toward its
    // edges.
    bool mRepeatEdges = true;
    bool mLinearize = false;
    // Tested as a bit mask: a sigma whose direction is not set is ignored, however large it is.
    QX_BlurDirection mDirection = QX_BlurDirection_Both;
};

/// Hard edges at a different place in each channel, and a border that differs from the pixels next to it.
Picture Shapes(int width, int height)
{
    // The values are multiples of 1/8, which half floats hold exactly, so a source read back in
    // either format can be compared with the original.
    return {width, height, [&](int x, int y) {
                return Pixel{x == 0 || y == height - 1 || 3 * x > 2 * width ? 0.875f : 0.125f,
                             2 * y > height || x == width - 1 ? 1.0f : 0.25f, (x / 9 + y / 7) % 2 ? 0.75f : 0.25f,
                             x + y < (width + height) / 3 ? 0.625f : 1.0f};
            }};
}

Picture Centred(const Picture& source, int width, int height)
{
    // Rounds down for negative offsets too, where integer division would round toward zero. Five
    // rows cropped to four give floor(-0.5) = -1, so the first source row is the one dropped.
    const auto left = static_cast<int>(std::floor((width - source.mWidth) / 2.0));
    const auto top = static_cast<int>(std::floor((height - source.mHeight) / 2.0));
    return {width, height, [&](int x, int y) {
                const bool isCovered = x >= left && x < left + source.mWidth && y >= top && y < top + source.mHeight;
                return isCovered ? source.At(x - left, y - top) : Pixel{};
            }};
}

/// The direct convolution with a Gaussian, in double precision, along (stepX, stepY).
Picture Convolved(const Picture& picture, double sigma, int stepX, int stepY, bool repeatEdges)
{
    // Written as a negation so that NaN, which fails every comparison, also returns the picture
    // unchanged.
    if (!(sigma > 0))
        return picture;
    // Five sigmas out, a weight has dropped to exp(-12.5), about 4e-6 of the centre's, so cutting
    // off there costs far less than the tolerances allow.
    const int radius = static_cast<int>(std::ceil(5 * sigma));
    std::vector<double> weights;
    for (int tap = -radius; tap <= radius; ++tap)
        weights.push_back(std::exp(-0.5 * tap * tap / (sigma * sigma)));
    // The sum covers all taps, including those skipped beyond the border. Dividing by it is what
    // makes a picture fade at its edges when they do not repeat.
    const double total = std::accumulate(weights.begin(), weights.end(), 0.0);

    return {picture.mWidth, picture.mHeight, [&](int x, int y) {
                std::array<double, 4> sum{};
                for (int tap = -radius; tap <= radius; ++tap) {
                    // Clamping implements the repeated edge. A position that clamping has moved
                    // lies outside the picture, which is how the check below recognises taps to
                    // skip.
                    const int column = std::clamp(x + tap * stepX, 0, picture.mWidth - 1);
                    const int row = std::clamp(y + tap * stepY, 0, picture.mHeight - 1);
                    if (!repeatEdges && (column != x + tap * stepX || row != y + tap * stepY))
                        continue;
                    for (size_t channel = 0; channel < sum.size(); ++channel)
                        sum[channel] += weights[tap + radius] * picture.At(column, row)[channel];
                }
                Pixel pixel;
                std::transform(sum.begin(), sum.end(), pixel.begin(),
                               [&](double value) { return static_cast<float>(value / total); });
                return pixel;
            }};
}

Picture Convolved(const Picture& picture, const Settings& settings)
{
    // Dropping the sigma of an unset direction also keeps the reference affordable: a sigma of 1e9
    // would otherwise ask for a radius of 5e9 taps, more than an int holds.
    const double sigmaX = settings.mDirection & QX_BlurDirection_Horizontal ? settings.mSigmaX : 0;
    const double sigmaY = settings.mDirection & QX_BlurDirection_Vertical ? settings.mSigmaY : 0;
    return Convolved(Convolved(picture, sigmaY, 0, 1, settings.mRepeatEdges), sigmaX, 1, 0, settings.mRepeatEdges);
}

// Blurs four-channel pictures from one device buffer into another, whose size may differ.
class GaussianBlurs : public DeviceTest
{
protected:
    Picture Blur(const Picture& picture, int width, int height, const Settings& settings,
                 moxmediatypes::PixelFormat format = kFloat)
    {
        const DevicePicture source(mDevice, picture, format, 1);
        // Filled with noise beforehand, so that pixels the blur fails to write do not pass for a
        // result.
        const DevicePicture destination(mDevice, Picture::Noise(width, height, 2), format, 2);
        EXPECT_EQ(GaussianBlur(mDevice, source.Get(), source.RowBytes(), picture.mWidth, picture.mHeight,
                               destination.Get(), destination.RowBytes(), width, height, format, settings.mSigmaX,
                               settings.mSigmaY, settings.mRepeatEdges, settings.mDirection, settings.mLinearize),
                  kResult_Success);
        EXPECT_TRUE(PicturesMatch(source.Read(), picture));
        return destination.Read();
    }
};

TEST_F(GaussianBlurs, AgreeWithDirectConvolution)
{
    // NaN and -1 stand for an axis left alone, and 1e9 for a sigma that the direction must switch
    // off. Where the sizes differ, the source is centred: 20 by 6 in 37 by 11 starts at (8, 2),
    // and 44 by 24 in 37 by 19 starts at (-4, -3).
    const struct
    {
        const char* mWhat;
        int mSourceWidth, mSourceHeight, mWidth, mHeight;
        Settings mSettings;
        moxmediatypes::PixelFormat mFormat = kFloat;
    } cases[] = {
        {"narrow", 37, 19, 37, 19, {1, 1}},
        {"unequal sigmas, whole tiles", 64, 16, 64, 16, {5, 2}},
        {"wide rows", 301, 3, 301, 3, {50, 0}},
        {"wide columns", 3, 130, 3, 130, {kNaN, 20}},
        {"wider than the picture", 37, 19, 37, 19, {50, 50}},
        {"half floats", 37, 19, 37, 19, {3, 2}, kHalf},
        {"linear light", 37, 19, 37, 19, {3, 2, true, true}},
        {"transparent beyond the border", 37, 19, 37, 19, {3, 2, false}},
        {"rows only, with a margin", 20, 6, 37, 11, {3, 1e9f, false, false, QX_BlurDirection_Horizontal}},
        {"columns only, with a margin", 20, 6, 37, 11, {1e9f, 2, false, true, QX_BlurDirection_Vertical}, kHalf},
        {"cropped", 44, 24, 37, 19, {2, 2}},
        {"cropped rows", 44, 12, 37, 9, {2, -1}},
        {"one pixel", 1, 1, 1, 1, {2, 2}},
    };
    for (const auto& test : cases) {
        const Picture source = Shapes(test.mSourceWidth, test.mSourceHeight);
        const Picture blurred = Blur(source, test.mWidth, test.mHeight, test.mSettings, test.mFormat);
        // Premultiplied, because a pixel that is all but transparent may have any colour.
        const bool linearize = test.mSettings.mLinearize;
        // Centring comes before the convolution, so pixels cropped away add nothing to the result,
        // and repeated edges are those of the destination, margin included.
        const Picture input = Premultiplied(Centred(source, test.mWidth, test.mHeight), linearize);
        EXPECT_TRUE(PicturesMatch(Premultiplied(blurred, linearize), Convolved(input, test.mSettings), kApproximation))
            << test.mWhat;
    }
}

TEST_F(GaussianBlurs, FollowAGaussianCloselyAtSmallSigmas)
{
    // Alpha is 1 throughout, so premultiplying changes nothing and the input can go to Convolved
    // as it is.
    const auto opaque = [](const std::function<float(int x, int y)>& valueAt) {
        return Picture(64, 8, [&](int x, int y) {
            const float value = valueAt(x, y);
            return Pixel{value, value, value, 1};
        });
    };
    const Picture step = opaque([](int x, int) { return x < 32 ? 0.0f : 1.0f; });
    // Columns that alternate between 0 and 1 are the finest detail a row can hold, and so a hard
    // case for a small sigma.
    const Picture columns = opaque([](int x, int) { return static_cast<float>(x % 2); });
    const Picture noise = opaque([noise = Picture::Noise(64, 8)](int x, int y) { return noise.At(x, y)[0]; });
    // Below a sigma of 1 each pass is within 0.005 of a Gaussian, whatever the picture. From there on only a step is
    // promised to be within 0.008.
    const struct
    {
        const Picture& mPicture;
        float mSigmaX, mSigmaY;
        // One filtered axis is allowed 0.005 at small sigmas, and two axes twice that, 0.01.
        float mTolerance;
    } cases[] = {
        {step, 0.25f, 0, 0.005f},   {columns, 0.25f, 0, 0.005f}, {columns, 0.5f, 0, 0.005f}, {noise, 0.3f, 0.3f, 0.01f},
        {noise, 0.6f, 0.9f, 0.01f}, {columns, 0.99f, 0, 0.005f}, {step, 1, 0, 0.008f},       {step, 3, 0, 0.008f},
    };
    for (const auto& test : cases) {
        const Settings settings{test.mSigmaX, test.mSigmaY};
        EXPECT_TRUE(
            PicturesMatch(Blur(test.mPicture, 64, 8, settings), Convolved(test.mPicture, settings), test.mTolerance))
            << test.mSigmaX << " by " << test.mSigmaY;
    }
}

TEST_F(GaussianBlurs, KeepAFlatPictureFlatWhenEdgesRepeat)
{
    const Picture translucent(37, 10, {0.5f, 2.0f, -0.25f, 0.5f});
    // 1e-40 is greater than zero, but its square underflows to zero in single precision, so a
    // filter that divides by the squared sigma without care would yield NaN here.
    for (const float sigma : {1e-40f, 0.3f, 3.0f, 50.0f})
        EXPECT_TRUE(PicturesMatch(Blur(translucent, 37, 10, {sigma, sigma}), translucent, 1e-4f)) << sigma;

    const Picture opaque(37, 10, {0.5f, 1.0f, 0.25f, 1.0f});
    EXPECT_TRUE(PicturesMatch(Blur(opaque, 37, 10, {3, 7}, kHalf), opaque));
}

TEST_F(GaussianBlurs, TakeNoColourFromTransparentPixels)
{
    // The transparent pixels are white, so colour leaking out of them would raise all three colour
    // channels of the result.
    const Picture source(70, 1, [](int x, int) { return x < 20 ? Pixel{0.5f, 0, 0.25f, 1} : Pixel{1, 1, 1, 0}; });
    const Picture blurred = Blur(source, 70, 1, {3, 0, false});
    // Only alpha may fall off. Pixels 0 and 20 are the first inside and the first outside the
    // opaque run, so their alphas mirror each other: 0.563 + 0.437 = 1. The colour stays that of
    // the opaque pixels.
    for (const auto& [x, alpha] : {std::pair{0, 0.563f}, {20, 0.437f}})
        EXPECT_TRUE(PicturesMatch({1, 1, blurred.At(x, 0)}, {1, 1, Pixel{0.5f, 0, 0.25f, alpha}}, 2e-3f)) << x;
    // Fifty pixels, or more than 16 sigmas, from the last opaque pixel the result must be exactly
    // zero, in colour as well as alpha.
    EXPECT_EQ(blurred.At(69, 0), Pixel{});
}

TEST_F(GaussianBlurs, CentreAndCropExactlyWhenNothingIsFiltered)
{
    const Picture source = Picture::Noise(6, 5);
    for (const auto format : kFloatAndHalf) {
        // These sizes cover an equal size, a margin, a crop, and a margin across with a crop down.
        // The odd differences show the rounding: 6 in 9 starts at 1, and 6 in 3 at -2.
        for (const auto& [width, height] : {std::pair{6, 5}, {9, 8}, {3, 2}, {8, 4}}) {
            // The vertical sigma of 3 is switched off by the direction, and the request for linear
            // light must not alter pixels that are merely copied.
            const Picture copy = Blur(source, width, height, {0, 3, true, true, QX_BlurDirection_Horizontal}, format);
            EXPECT_TRUE(PicturesMatch(copy, Centred(source, width, height))) << width << " by " << height;
        }
    }
}

TEST_F(GaussianBlurs, WorkInPlace)
{
    const Picture source = Shapes(35, 9);
    // Both passes, each pass alone, and none: with a single pass, too, the source must not be
    // overwritten before it has been read.
    for (const Settings& settings : {Settings{2, 3}, Settings{2, 0}, Settings{0, 3}, Settings{0, 0}}) {
        const DevicePicture picture(mDevice, source);
        const uint64_t before = LaunchCount();
        ASSERT_EQ(GaussianBlur(mDevice, picture.Get(), picture.RowBytes(), 35, 9, picture.Get(), picture.RowBytes(), 35,
                               9, kFloat, settings.mSigmaX, settings.mSigmaY, true, QX_BlurDirection_Both, false),
                  kResult_Success);
        // With nothing to filter, the picture is already where it belongs, and no scratch image can be missing.
        if (settings.mSigmaX == 0 && settings.mSigmaY == 0) {
            EXPECT_EQ(LaunchCount(), before);
        }
        // The expectation is the same blur into a separate buffer, so the default tolerance
        // applies rather than the filter's error against a Gaussian.
        EXPECT_TRUE(PicturesMatch(picture.Read(), Blur(source, 35, 9, settings)));
    }
}

class SingleChannelBlurs : public DeviceTest
{
protected:
    /// Blurs the picture's first channel, and returns the result in all four.
    Picture Blur(const Picture& picture, const Settings& settings, moxmediatypes::PixelFormat format, bool inPlace)
    {
        // On the device, four adjacent values pass for one pixel.
        constexpr float kPadding = -2;
        // Dividing and adding one leaves at least one padding value after each row, even when the
        // width is a multiple of 4: 32 values take 9 pixels, of which the last is all padding.
        const Picture packed(picture.mWidth / 4 + 1, picture.mHeight, [&](int x, int y) {
            Pixel values;
            for (int i = 0; i < 4; ++i)
                values[i] = 4 * x + i < picture.mWidth ? picture.At(4 * x + i, y)[0] : kPadding;
            return values;
        });
        const DevicePicture source(mDevice, packed, format);
        // The padding value of -2 lies outside the 0 to 1 of a blurred value, so an element that
        // was not written stands out.
        const DevicePicture other(mDevice, {packed.mWidth, packed.mHeight, Grey(kPadding)}, format);
        EXPECT_EQ(SingleChannelBlur(mDevice, source.Get(), source.RowBytes(), format, picture.mWidth, picture.mHeight,
                                    settings.mSigmaX, settings.mSigmaY, settings.mRepeatEdges,
                                    inPlace ? nullptr : other.Get()),
                  kResult_Success);
        EXPECT_TRUE(inPlace || PicturesMatch(source.Read(), packed));

        const Picture result = (inPlace ? source : other).Read();
        // Undoes the packing: value 5 of a row is channel 1 of pixel 1.
        const auto valueAt = [&](int x, int y) { return result.At(x / 4, y)[x % 4]; };
        // The value just past the end of each row must survive, whether the blur worked in place
        // or not.
        for (int y = 0; y < picture.mHeight; ++y)
            EXPECT_EQ(valueAt(picture.mWidth, y), kPadding);
        return {picture.mWidth, picture.mHeight, [&](int x, int y) { return Grey(valueAt(x, y)); }};
    }

    static Pixel Grey(float value) { return {value, value, value, value}; }
};

TEST_F(SingleChannelBlurs, AgreeWithDirectConvolutionOfTheClampedValues)
{
    // The filter is off by up to 0.0073 beside a step from 0 to 1, and a small patch has one on each side.
    constexpr float kFourEdges = 0.03f;
    // Below a sigma of 1 each pass is within 0.005 of a Gaussian.
    constexpr float kSmallSigmas = 0.01f;
    // The first case is allowed 0.03 because four edges at 0.0073 each come to 0.0292. The one
    // with NaN and 0 filters nothing and has a tolerance of 0, so the values must then still be
    // clamped, and exactly.
    const struct
    {
        int mWidth, mHeight;
        float mSigmaX, mSigmaY;
        float mTolerance = kApproximation;
    } cases[] = {{70, 37, 4, 2, kFourEdges}, {32, 32, 0, 3}, {37, 5, 3, -1},
                 {5, 3, kNaN, 0, 0},         {1, 1, 2, 2},   {70, 37, 0.5f, 0.25f, kSmallSigmas}};
    for (const auto& test : cases) {
        const auto matte = [&](float low, float high) {
            return Picture(test.mWidth, test.mHeight, [&](int x, int y) {
                return Grey(x % 23 == 3 ? 0.375f : (x / 19 + y / 13) % 2 || y == 1 ? low : high);
            });
        };
        // Edges do not repeat here, so the values beyond the border count as 0.
        const Settings settings{test.mSigmaX, test.mSigmaY, false};
        const Picture expected = Convolved(matte(0, 1), settings);
        for (const auto format : kFloatAndHalf) {
            // The input runs from -1 to 3 and the reference from 0 to 1, so they agree only if
            // values are clamped before they are filtered. Half floats also exercise working in
            // place, and floats a separate destination.
            const Picture blurred = Blur(matte(-1, 3), settings, format, format == kHalf);
            EXPECT_TRUE(PicturesMatch(blurred, expected, test.mTolerance)) << test.mWidth << " by " << test.mHeight;
            // Checked apart from the tolerance, which would let a slight overshoot below 0 or
            // above 1 pass.
            for (const Pixel& pixel : blurred.mPixels)
                ASSERT_TRUE(pixel[0] >= 0 && pixel[0] <= 1) << pixel[0];
        }
    }
}

TEST_F(SingleChannelBlurs, HoldRowsAndColumnsAlikeAtTheirEnds)
{
    const Picture column = Blur({1, 45, Grey(0.5f)}, {0, 3}, kFloat, true);
    const Picture row = Blur({45, 1, Grey(0.5f)}, {3, 0}, kFloat, false);
    // These numbers pin the filter's own response at its ends, not a Gaussian's, which would leave
    // a flat 0.5 with repeated edges unchanged. The first value comes out 0.027 lower, the last
    // 0.027 higher and the middle one exact, and both axes must agree.
    for (const auto& [position, value] : {std::pair{0, 0.473f}, {22, 0.5f}, {44, 0.527f}}) {
        EXPECT_NEAR(column.At(0, position)[0], value, 1e-3) << position;
        EXPECT_NEAR(row.At(position, 0)[0], value, 1e-3) << position;
    }
}

TEST_F(SingleChannelBlurs, ReportWhatTheDeviceLacksAndWriteNothing)
{
    ZV_NEEDS_STEERING();
    using Simulation::Failure;
    const char* lookup = IsCUDA() ? "cuModuleGetFunction" : "clCreateKernel";
    const char* launch = IsCUDA() ? "cuLaunchGridAsync" : "clEnqueueNDRangeKernel";
    const struct
    {
        const char* mEntryPoint;
        // Counted from the call to FailCall, so the allocations of the test's own buffers do not
        // use it up.
        uint64_t mNth;
        Failure mFailure;
        uint64_t mLaunches;                ///< Tried, of the two passes.
        std::optional<Result> mExpected{}; ///< Unset where it is whatever the driver's refusal comes to.
    } cases[] = {
        // The scratch buffer between the passes, then the vertical pass and the horizontal one.
        {IsCUDA() ? "cuMemAlloc" : "clCreateBuffer", 1, Failure::kFromThenOn, 0, kResult_OutOfMemory},
        {lookup, 1, Failure::kOnce, 0, kResult_Failure},
        {lookup, 2, Failure::kOnce, 1, kResult_Failure},
        {launch, 1, Failure::kOnce, 1},
        {launch, 2, Failure::kOnce, 2},
    };
    // This is also 4 rows of 16 single floats at a pitch of 64 bytes, the shape passed to the blur
    // below.
    constexpr size_t kBytes = 4 * 4 * sizeof(Pixel);
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.mEntryPoint) + " " + std::to_string(test.mNth));
        // What is looked up is looked up once for each context.
        Restart();
        const DeviceBuffer source(mDevice, kBytes);
        const DeviceBuffer destination(mDevice, kBytes);
        const uint64_t launches = LaunchCount();
        Simulation::FailCall(test.mNth, test.mFailure, test.mEntryPoint);
        const Result result =
            SingleChannelBlur(mDevice, source.Get(), 64, kFloat, 16, 4, 2, 2, true, destination.Get());
        // Expects the name of the call that was failed, so a case cannot pass without having met
        // its failure.
        EXPECT_EQ(Simulation::StopFailing(), test.mEntryPoint);
        EXPECT_TRUE(Failed(result));
        // With no expected result this compares the result with itself, leaving the check above to
        // require a failure of some kind.
        EXPECT_EQ(result, test.mExpected.value_or(result));
        EXPECT_EQ(LaunchCount() - launches, test.mLaunches);
        EXPECT_TRUE(source.IsUntouched());
        // Holds even when the vertical pass has already run, since that pass writes to the scratch
        // buffer and only the horizontal one to the destination.
        EXPECT_TRUE(destination.IsUntouched());
    }
}

using Blurs = DeviceTest;

TEST_F(Blurs, RefuseBadInputAndWriteNothing)
{
    const DeviceBuffer source(mDevice, 4 * 4 * sizeof(Pixel));
    const DeviceBuffer destination(mDevice, 4 * 4 * sizeof(Pixel));
    // The pitch and width vary for GaussianBlur's destination but for SingleChannelBlur's source.
    // A pitch of 12 is too short for both: four pixels need 64 bytes, and four single floats 16.
    // Unlike NaN or a negative sigma, an infinite one is an error, and no width is a success that
    // does nothing.
    const struct
    {
        const char* mWhat;
        Result mExpected;
        float mSigmaX = 2, mSigmaY = 2;
        int mRowBytes = 64, mWidth = 4;
        moxmediatypes::PixelFormat mFormat = kFloat;
    } cases[] = {
        {"infinite gain", kResult_Failure, 4329},
        {"vast sigma", kResult_Failure, 2, 1e20f},
        {"infinite sigma", kResult_Failure, kInfinity},
        {"short pitch", kResult_Failure, 2, 2, 12},
        {"no width", kResult_Success, 2, 2, 64, 0},
        {"8-bit pixels", kResult_Unsupported, 2, 2, 64, 4, moxmediatypes::kPixelFormat_BGRA_4444_8u},
        {"no pixel size", kResult_Unsupported, 2, 2, 64, 4, kPixelFormat_GPU_UV_32f},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(GaussianBlur(mDevice, source.Get(), 64, 4, 4, destination.Get(), test.mRowBytes, test.mWidth, 4,
                               test.mFormat, test.mSigmaX, test.mSigmaY, true, QX_BlurDirection_Both, false),
                  test.mExpected)
            << test.mWhat;
        EXPECT_EQ(SingleChannelBlur(mDevice, source.Get(), test.mRowBytes, test.mFormat, test.mWidth, 4, test.mSigmaX,
                                    test.mSigmaY, true, destination.Get()),
                  test.mExpected)
            << test.mWhat;
    }
    // The source has a pitch of its own to check: 48 bytes hold three of the four pixels.
    EXPECT_EQ(GaussianBlur(mDevice, source.Get(), 48, 4, 4, destination.Get(), 64, 4, 4, kFloat, 2, 2, true,
                           QX_BlurDirection_Both, false),
              kResult_Failure);
    EXPECT_EQ(SingleChannelBlur({}, source.Get(), 64, kFloat, 4, 4, 2, 2, true), kResult_Failure);
    // Checked once at the end, which covers all the calls above that were given this buffer.
    EXPECT_TRUE(destination.IsUntouched());
}

} // namespace
} // namespace ZV::Testing
