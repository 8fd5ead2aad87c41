/*
 * Checks Composite on a device for its blend modes, opacity, alpha handling, linear-light mixing
 * and refusal of bad input. Run uploads two pictures, composites them into a third and reads that
 * back, while Gives does the same for a single pixel and compares it with an expected one. Most
 * expectations are worked out by hand, with channels in the order blue, green, red, alpha. Others
 * come from a reference sum, from the inputs themselves or from a fixed pattern.
 */
#include "PixelCases.h"

#include <Zuraver/KernelSupport/BlendMode.h>

namespace ZV::Testing {
namespace {

// The defaults lay the upper picture over the lower one at full strength.
struct Blend
{
    BlendMode mMode = kBlendMode_Normal;
    float mOpacity = 1;
    bool mLinear = false;
    bool mPreserveAlpha = false;
};

class Compositing : public DeviceTest
{
protected:
    Picture Run(const Picture& upper, const Picture& lower, const Blend& blend, PixelFormat format = kFloat)
    {
        const DevicePicture a(mDevice, upper, format, 1);
        const DevicePicture b(mDevice, lower, format, 2);
        // Filled with 9, which none of the expected results contains, so that pixels left
        // unwritten are noticed.
        const DevicePicture out(mDevice, Picture(upper.mWidth, upper.mHeight, {9, 9, 9, 9}), format, 3);
        EXPECT_EQ(Composite(mDevice, a.Get(), a.RowBytes(), b.Get(), b.RowBytes(), out.Get(), out.RowBytes(), format,
                            upper.mWidth, upper.mHeight, blend.mOpacity, static_cast<QX_BlendMode>(blend.mMode),
                            blend.mLinear, blend.mPreserveAlpha),
                  kResult_Success);
        return out.Read();
    }

    ::testing::AssertionResult Gives(Pixel upper, Pixel lower, const Blend& blend, Pixel expected,
                                     PixelFormat format = kFloat)
    {
        return PicturesMatch(Run({1, 1, upper}, {1, 1, lower}, blend, format), {1, 1, expected}, Tolerance(format))
               << " in mode " << blend.mMode;
    }
};

constexpr Pixel kUpper = {0.25f, 0.6f, 0.9f, 1};
constexpr Pixel kLower = {0.8f, 0.3f, 0.4f, 1};

constexpr Pixel WithAlpha(Pixel pixel, float alpha)
{
    pixel[3] = alpha;
    return pixel;
}

TEST_F(Compositing, GivesTheHandWorkedPixelInEveryMode)
{
    // Color, for example, moves the upper pixel to the lower one's luma: 0.3869 - 0.6498 = -0.2629
    // gives {-0.0129, 0.3371, 0.6371}. Blue is now negative, so all channels are drawn toward the
    // luma by 0.3869 / 0.3998, which gives {0, 0.338707, 0.629027}. Results above 1 or below 0, as
    // in LinearDodgeAdd, Subtract and Divide, are kept.
    const std::pair<BlendMode, Pixel> cases[] = {
        {kBlendMode_Color, {0, 0.338707f, 0.629027f, 1}},
        {kBlendMode_ColorBurn, {0.2f, 0, 0.333333f, 1}},
        {kBlendMode_ColorDodge, {1, 0.75f, 1, 1}},
        {kBlendMode_Darken, {0.25f, 0.3f, 0.4f, 1}},
        {kBlendMode_DarkerColor, kLower},
        {kBlendMode_Difference, {0.55f, 0.3f, 0.5f, 1}},
        {kBlendMode_Dissolve, kUpper},
        {kBlendMode_Exclusion, {0.65f, 0.54f, 0.58f, 1}},
        {kBlendMode_HardLight, {0.4f, 0.44f, 0.88f, 1}},
        {kBlendMode_HardMix, {1, 0, 1, 1}},
        {kBlendMode_Hue, {0.079362f, 0.348592f, 0.579362f, 1}},
        {kBlendMode_Lighten, {0.8f, 0.6f, 0.9f, 1}},
        {kBlendMode_LighterColor, kUpper},
        {kBlendMode_LinearBurn, {0.05f, 0, 0.3f, 1}},
        {kBlendMode_LinearDodgeAdd, {1.05f, 0.9f, 1.3f, 1}},
        {kBlendMode_LinearLight, {0.3f, 0.5f, 1.2f, 1}},
        {kBlendMode_Luminosity, {1, 0.576132f, 0.660905f, 1}},
        {kBlendMode_Multiply, {0.2f, 0.18f, 0.36f, 1}},
        {kBlendMode_Normal, kUpper},
        {kBlendMode_Overlay, {0.7f, 0.36f, 0.72f, 1}},
        {kBlendMode_PinLight, {0.5f, 0.3f, 0.8f, 1}},
        {kBlendMode_Saturation, {0.92393f, 0.27393f, 0.40393f, 1}},
        {kBlendMode_Screen, {0.85f, 0.72f, 0.94f, 1}},
        {kBlendMode_SoftLight, {0.72f, 0.349545f, 0.585964f, 1}},
        {kBlendMode_VividLight, {0.6f, 0.375f, 1, 1}},
        {kBlendMode_Subtract, {0.55f, -0.3f, -0.5f, 1}},
        {kBlendMode_Divide, {3.2f, 0.5f, 0.444444f, 1}},
    };
    for (const auto& [mode, expected] : cases) {
        for (const auto format : kFloatAndHalf)
            EXPECT_TRUE(Gives(kUpper, kLower, {mode}, expected, format));
        // An upper pixel without alpha must leave the lower one as it was, whatever the mode.
        EXPECT_TRUE(Gives(WithAlpha(kUpper, 0), kLower, {mode}, kLower));
    }
}

TEST_F(Compositing, ClampsColoursOutOfRangeOnlyInSomeModes)
{
    // Multiply and Difference take values as they come: -0.5 * 1.5 = -0.75, and -0.5 is 2 away
    // from 1.5. LinearLight clamps what goes in but not what comes out: 1 + 2 * 0 - 1 = 0 in the
    // first channel, yet 0.5 + 2 * 0 - 1 = -0.5 in the third.
    const std::pair<BlendMode, Pixel> cases[] = {
        {kBlendMode_ColorBurn, {1, 0, 0, 1}},       {kBlendMode_ColorDodge, {1, 0, 0.5f, 1}},
        {kBlendMode_Difference, {2, 2, 0.5f, 1}},   {kBlendMode_Exclusion, {1, 1, 0.5f, 1}},
        {kBlendMode_HardLight, {0, 1, 0, 1}},       {kBlendMode_LinearBurn, {0, 0, 0, 1}},
        {kBlendMode_LinearLight, {0, 1, -0.5f, 1}}, {kBlendMode_Multiply, {-0.75f, -0.75f, 0, 1}},
        {kBlendMode_PinLight, {0, 1, 0, 1}},        {kBlendMode_Screen, {1, 1, 0.5f, 1}},
        {kBlendMode_SoftLight, {1, 0, 0.25f, 1}},   {kBlendMode_VividLight, {1, 0, 0, 1}},
    };
    for (const auto& [mode, expected] : cases)
        EXPECT_TRUE(Gives({-0.5f, 1.5f, 0, 1}, {1.5f, -0.5f, 0.5f, 1}, {mode}, expected));
}

TEST_F(Compositing, HandlesAlphaAndTheFlags)
{
    constexpr Pixel kBlue = {1, 0, 0, 0.5f};
    constexpr Pixel kRed = {0, 0, 1, 1};
    constexpr Pixel kGrey = {0.5f, 0.5f, 0.5f, 1};
    // With alpha preserved, the result has the upper pixel's alpha from before the opacity: Screen
    // at 0.5 mixes blue in with a weight of 0.5 * 0.5 = 0.25, yet gives an alpha of 0.5. An
    // opacity of exactly 0 skips even that and copies the lower pixel. In Divide, a divisor of
    // zero acts as 1e-7, so -2e-7 becomes -2.
    const struct
    {
        const char* mWhat;
        Pixel mUpper;
        Pixel mLower;
        Blend mBlend;
        Pixel mExpected;
    } cases[] = {
        {"over", kBlue, kRed, {}, {0.5f, 0, 0.5f, 1}},
        {"alphas are clamped", WithAlpha(kBlue, 3), WithAlpha(kRed, 2), {kBlendMode_Normal, 0.5f}, {0.5f, 0, 0.5f, 1}},
        {"nothing over nothing", WithAlpha(kBlue, 0), WithAlpha(kRed, 0), {}, {}},
        {"nothing times nothing", WithAlpha(kBlue, 0), WithAlpha(kRed, 0), {kBlendMode_Multiply}, {}},
        {"alpha is kept from before the opacity",
         kBlue,
         kRed,
         {kBlendMode_Screen, 0.5f, false, true},
         {0.25f, 0, 1, 0.5f}},
        {"no opacity copies, flags or not", kBlue, kRed, {kBlendMode_Normal, 0, true, true}, kRed},
        {"a little opacity does not", kBlue, kRed, {kBlendMode_Normal, 1e-5f, false, true}, WithAlpha(kRed, 0.5f)},
        {"only normal mixes in linear light", kBlue, kRed, {kBlendMode_Lighten, 1, true}, {0.5f, 0, 1, 1}},
        {"grey has no hue", kGrey, kLower, {kBlendMode_Hue}, {0.3869f, 0.3869f, 0.3869f, 1}},
        {"an unseen colour still lends luma",
         kGrey,
         WithAlpha(kRed, 0),
         {kBlendMode_Color, 0.5f},
         {0.299f, 0.299f, 0.299f, 0.5f}},
        {"the loser shows over nothing", kGrey, {}, {kBlendMode_DarkerColor, 0.5f}, WithAlpha(kGrey, 0.5f)},
        {"the winner is laid over", kBlue, kRed, {kBlendMode_DarkerColor, 0.5f}, {0.25f, 0, 0.75f, 1}},
        {"division by zero", {0, 0, 0, 1}, {1e-7f, 0, -2e-7f, 1}, {kBlendMode_Divide}, {1, 0, -2, 1}},
    };
    for (const auto& test : cases)
        EXPECT_TRUE(Gives(test.mUpper, test.mLower, test.mBlend, test.mExpected)) << test.mWhat;
}

TEST_F(Compositing, MixesInLinearLight)
{
    const Picture upper = WideNoise(1);
    const Picture lower = WideNoise(2);
    for (const float opacity : {1.0f, 0.75f}) {
        const Picture expected(kWidth, kHeight, [&](int x, int y) {
            // The lower picture gets what the upper leaves uncovered: an upper alpha of 0.5 at an
            // opacity of 0.75 leaves 1 - 0.375 = 0.625.
            return LinearSum({{upper.At(x, y), opacity}, {lower.At(x, y), 1 - upper.At(x, y)[3] * opacity}});
        });
        for (const auto format : kFloatAndHalf)
            EXPECT_TRUE(PicturesMatch(Run(upper, lower, {kBlendMode_Normal, opacity, true}, format), expected,
                                      Tolerance(format)));
    }
}

// Half floats are rounded toward zero, so the least error would darken a picture, or open it up, layer by layer.
// Opacities run from 0 to 1, and those beyond count as the nearer end.
TEST_F(Compositing, HoldsTheOpacityBetween0And1)
{
    // Half alpha shows what is clamped. If only the product of alpha and opacity were, an opacity
    // of 2 would give 0.5 * 2 = 1 and the plain upper pixel, instead of the even mix with 0.5 *
    // 0.25 + 0.5 * 0.8 = 0.525 in blue.
    const Pixel half = WithAlpha(kUpper, 0.5f);
    const struct
    {
        BlendMode mMode;
        float mOpacity;
        Pixel mUpper;
        Pixel mExpected;
    } cases[] = {
        {kBlendMode_Normal, 2, half, {0.525f, 0.45f, 0.65f, 1}},
        {kBlendMode_Normal, 1e30f, half, {0.525f, 0.45f, 0.65f, 1}},
        {kBlendMode_Multiply, 2, kUpper, {0.2f, 0.18f, 0.36f, 1}},
        {kBlendMode_Multiply, -1, kUpper, kLower},
        {kBlendMode_Screen, -0.01f, kUpper, kLower},
    };
    for (const auto& test : cases) {
        EXPECT_TRUE(Gives(test.mUpper, kLower, {.mMode = test.mMode, .mOpacity = test.mOpacity}, test.mExpected))
            << "at " << test.mOpacity;
    }
}

TEST_F(Compositing, DoesNotWearDownHalfFloats)
{
    const Picture noise = Picture::Noise(kWidth, kHeight);
    const auto withAlpha = [&](float alpha) {
        // Mirrored, so that its colours differ from those of the noise it is composited with.
        return Picture(kWidth, kHeight, [&](int x, int y) { return WithAlpha(noise.At(kWidth - 1 - x, y), alpha); });
    };
    const Picture translucent = withAlpha(0.375f);
    for (const Blend& blend :
         {Blend{kBlendMode_Normal, 0.7f}, Blend{kBlendMode_Normal, 0.7f, true}, Blend{kBlendMode_Multiply, 0.7f}}) {
        SCOPED_TRACE(blend.mMode);
        // A fully transparent layer must not change the picture beneath it, even after the
        // conversion to linear light and back.
        EXPECT_TRUE(PicturesMatch(Run(withAlpha(0), translucent, blend, kHalf), translucent));
        const Picture result = Run(noise, withAlpha(1), blend, kHalf);
        // Compared exactly: 0.7a + (1 - 0.7a) has to come to 1, because the slightest shortfall
        // would be stored as the next half float down, about 0.9995.
        EXPECT_TRUE(std::all_of(result.mPixels.begin(), result.mPixels.end(), [](Pixel p) { return p[3] == 1; }));
    }
    // The other extreme: an opaque layer at full opacity must come through linear light as itself.
    EXPECT_TRUE(PicturesMatch(Run(withAlpha(1), noise, {kBlendMode_Normal, 1, true}, kHalf), withAlpha(1)));
}

TEST_F(Compositing, DissolvesWholePixelsInAFixedPattern)
{
    constexpr Pixel kTranslucent = WithAlpha(kUpper, 0.5f);
    // Alpha and opacity together give the chance that a pixel shows the upper picture: 0.5 * 0.5 =
    // 0.25. A chosen pixel is taken whole, with its own alpha of 0.5, and not mixed.
    const Picture result = Run({kWidth, kHeight, kTranslucent}, {kWidth, kHeight, kLower}, {kBlendMode_Dissolve, 0.5f});
    const auto count = [&](Pixel pixel) { return std::count(result.mPixels.begin(), result.mPixels.end(), pixel); };
    // The two counts make up the whole picture only if each pixel is exactly one or the other.
    EXPECT_EQ(count(kTranslucent) + count(kLower), kWidth * kHeight);
    EXPECT_NEAR(static_cast<double>(count(kTranslucent)) / (kWidth * kHeight), 0.25, 0.04);

    std::string row;
    for (int x = 0; x < 32; ++x)
        row += result.At(x, 5) == kLower ? '.' : '#';
    // Pins the pattern itself, so a change to how pixels are chosen fails here even if the
    // proportion stays right.
    EXPECT_EQ(row, ".....#........#......#..##.#....");
}

TEST_F(Compositing, TakesTheLumaOfHighDefinitionAbove720Pixels)
{
    // Red has a luma of 0.299 in BT.601, and of 0.2126 in BT.709.
    constexpr Pixel kRed = {0, 0, 1, 1};
    // A luma of 0.25 lies between red's two values, so red is the lighter colour at a width of 720
    // and the darker one at 721.
    constexpr Pixel kGrey = {0.25f, 0.25f, 0.25f, 1};
    for (const int width : {720, 721}) {
        const Picture red(width, 1, kRed);
        const Picture grey(width, 1, kGrey);
        EXPECT_TRUE(PicturesMatch(Run(red, grey, {kBlendMode_DarkerColor}), width == 720 ? grey : red, 1e-6f));
        EXPECT_TRUE(PicturesMatch(Run(red, grey, {kBlendMode_LighterColor}), width == 720 ? red : grey, 1e-6f));
    }
}

TEST_F(Compositing, RefusesBadInputAndWritesNothing)
{
    const DeviceBuffer buffer(mDevice, 4 * 4 * 16);
    const DevicePicture source(mDevice, Picture::Noise(4, 4));
    const auto run = [&](const void* upper, int lowerRowBytes, int width, float opacity, int mode) {
        return Composite(mDevice, upper, 64, source.Get(), lowerRowBytes, buffer.Get(), 64, kFloat, width, 4, opacity,
                         static_cast<QX_BlendMode>(mode), false, false);
    };
    // The first call also has no upper picture and an unsupported mode, so an empty width has to
    // be dealt with before either is checked. A pitch of 48 is short of the 64 bytes that four
    // pixels need. NaN is refused rather than clamped, having no nearer end.
    ExpectResults({
        {"no width", run(nullptr, 64, 0, 1, 27), kResult_Success},
        {"mode 27", run(source.Get(), 64, 4, 1, 27), kResult_Unsupported},
        {"mode -1", run(source.Get(), 64, 4, 1, -1), kResult_Unsupported},
        {"no upper picture", run(nullptr, 64, 4, 1, kBlendMode_Normal), kResult_Failure},
        {"short pitch", run(source.Get(), 48, 4, 1, kBlendMode_Normal), kResult_Failure},
        {"opacity is no number", run(source.Get(), 64, 4, NAN, kBlendMode_Normal), kResult_Failure},
    });
    // All the calls share this destination, so one check at the end covers them.
    EXPECT_TRUE(buffer.IsUntouched());
}

} // namespace
} // namespace ZV::Testing
