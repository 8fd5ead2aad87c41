// PQ and HLG against SMPTE ST 2084 and ITU-R BT.2100, in double precision.
#include "PackedFixture.h"

#include <cmath>

namespace ZV::Testing {
namespace {

using ConvertHDR = PackedTest;

using Vector = std::array<double, 3>;
/// The chromaticities (x, y, z) of red, green and blue.
using Primaries = std::array<Vector, 3>;

// The three coordinates add up to 1, as they do for each primary below.
constexpr Vector kD65 = {0.3127, 0.3290, 0.3583};
constexpr Primaries kRec709 = {{{0.64, 0.33, 0.03}, {0.30, 0.60, 0.10}, {0.15, 0.06, 0.79}}};
constexpr Primaries kP3 = {{{0.68, 0.32, 0}, {0.265, 0.69, 0.045}, {0.15, 0.06, 0.79}}};
constexpr Primaries kRec2020 = {{{0.708, 0.292, 0}, {0.17, 0.797, 0.033}, {0.131, 0.046, 0.823}}};

double Determinant(const Primaries& m)
{
    // Expands along the first row. Taking the other columns cyclically gives each term its sign,
    // so no alternating minus is needed.
    double sum = 0;
    for (int i = 0; i < 3; ++i)
        sum += m[0][i] * (m[1][(i + 1) % 3] * m[2][(i + 2) % 3] - m[1][(i + 2) % 3] * m[2][(i + 1) % 3]);
    return sum;
}

/// How much of one primary is in a colour, by Cramer's rule.
double Share(const Vector& xyz, const Primaries& primaries, int index)
{
    // The primaries must not lie on one line, or the divisor is zero.
    Primaries replaced = primaries;
    replaced[index] = xyz;
    return Determinant(replaced) / Determinant(primaries);
}

/// Red, green and blue in cd/m².
Vector DisplayLight(const Pixel& pixel, const Primaries& primaries)
{
    // A linear value of 1 stands for 100 cd/m². Weighting each primary by its share of D65 makes
    // equal red, green and blue add up to that white.
    Vector xyz{};
    for (int i = 0; i < 3; ++i) {
        const double light = 100 * ToLinear(pixel[2 - i]);
        for (int axis = 0; axis < 3; ++axis)
            xyz[axis] += light * Share(kD65, kRec709, i) * kRec709[i][axis];
    }
    Vector light;
    // Dividing by the white's own shares keeps white neutral: 100 cd/m² of D65 comes out as 100 in
    // each channel, whatever the primaries. Colours outside the target gamut have negative shares,
    // which are cut to 0 because the curves raise light to fractional powers.
    for (int i = 0; i < 3; ++i)
        light[i] = std::max(Share(xyz, primaries, i) / Share(kD65, primaries, i), 0.0);
    return light;
}

double PQ(const Vector& light, int channel)
{
    // The scale is absolute, with 10000 cd/m² as 1. White at 100 cd/m² gives a signal of about
    // 0.508.
    const double p = std::pow(light[channel] / 10000, 2610.0 / 16384);
    return std::pow((3424.0 / 4096 + 2413.0 / 128 * p) / (1 + 2392.0 / 128 * p), 2523.0 / 32);
}

double HLG(const Vector& light, int channel)
{
    constexpr double kPeak = 1000;
    constexpr double kGamma = 1.2;
    constexpr double kA = 0.17883277;
    // These weights belong to the Rec. 2020 primaries, so light must be expressed in those.
    const double luminance = (0.2627 * light[0] + 0.6780 * light[1] + 0.0593 * light[2]) / kPeak;
    // Undoes the display's gamma to get back to scene light. The exponent is negative, so black
    // needs its own case, or zero times infinity would give NaN.
    const double scene = luminance > 0 ? light[channel] / kPeak * std::pow(luminance, (1 - kGamma) / kGamma) : 0;
    return scene <= 1.0 / 12 ? std::sqrt(3 * scene)
                             : kA * std::log(12 * scene - 1 + 4 * kA) + 0.5 - kA * std::log(4 * kA);
}

/// Noise, whose alpha must not matter; the corners of the colour cube; and greys from below black to beyond the peak.
Picture TestPicture()
{
    Picture picture = Picture::Noise(35, 9);
    // Bits 0, 1 and 2 of the number switch blue, green and red, so corner 5 is magenta.
    for (int corner = 0; corner < 8; ++corner) {
        for (int i = 0; i < 3; ++i)
            picture.At(corner, 0)[i] = static_cast<float>(corner >> i & 1);
    }
    int x = 0;
    for (const float grey : {-1.0f, -0.01f, 1e-30f, 1e-4f, 1e-3f, 0.01f, 2.0f, 6.0f, 7.0f, 1000.0f})
        picture.At(x++, 1) = {grey, grey, grey, 1};
    // Follows the ten greys in the same row, with a blue below zero beside positive green and red.
    picture.At(x, 1) = {-0.9f, 0.5f, 0.25f, 1};
    return picture;
}

TEST_F(ConvertHDR, CodesFollowTheStandards)
{
    const struct
    {
        PixelFormat mFormat;
        Primaries mPrimaries;
        double (*mCurve)(const Vector&, int);
        double mBlack;
        double mPeak;
    } cases[] = {
        {kPixelFormat_RGB_444_12u_PQ_709, kRec709, PQ, 16, 4076},
        {kPixelFormat_RGB_444_12u_PQ_P3, kP3, PQ, 16, 4076},
        {kPixelFormat_RGB_444_12u_PQ_2020, kRec2020, PQ, 16, 4076},
        {kPixelFormat_RGB_444_12u_HLG, kRec2020, HLG, 16, 4079},
        {kPixelFormat_RGB_444_10u_HLG, kRec2020, HLG, 4, 1019},
    };
    const Picture picture = TestPicture();
    for (const auto& test : cases) {
        const bool isTenBit = test.mFormat.BitsPerChannel() == 10;
        Samples expected;
        for (const Pixel& pixel : picture.mPixels) {
            for (int i = 0; i < 3; ++i) {
                // The curves count channels from red. The 10-bit words hold blue in their lowest
                // bits, so there the order is reversed. Light beyond the peak is held at a signal
                // of 1.
                const double signal =
                    std::min(test.mCurve(DisplayLight(pixel, test.mPrimaries), isTenBit ? 2 - i : i), 1.0);
                expected.push_back(static_cast<float>(std::floor(std::lerp(test.mBlack, test.mPeak, signal))));
            }
        }
        Samples codes = FromHub(picture, test.mFormat);
        // The 12-bit codes fill the upper bits of 16-bit words, so dividing by 16 brings them to
        // the scale of the expected ones. Any low bits remain as a fraction.
        for (float& code : codes)
            code /= isTenBit ? 1 : 16;
        EXPECT_TRUE(SamplesMatch(codes, expected, 1)) << NameOf(test.mFormat);
    }
}

TEST_F(ConvertHDR, BlackWhiteAndPeakHaveTheirExactCodes)
{
    // Below black, black, white and far beyond either curve's peak.
    const float greys[] = {-0.01f, 0, 1, 100};
    const Picture picture(4, 1, [&](int x, int) { return Pixel{greys[x], greys[x], greys[x], 1}; });
    // White is 16 + 0.508 * 4060, rounded down to 2078, and the factor of 16 moves it to the top
    // of its word.
    EXPECT_EQ(
        FromHub(picture, kPixelFormat_RGB_444_12u_PQ_709),
        (Samples{256, 256, 256, 256, 256, 256, 2078 * 16, 2078 * 16, 2078 * 16, 4076 * 16, 4076 * 16, 4076 * 16}));
    // White is a tenth of the 1000 cd/m² peak, which the curve takes to about 0.6296, and 4 +
    // 0.6296 * 1015 rounds down to 643.
    EXPECT_EQ(FromHub(picture, kPixelFormat_RGB_444_10u_HLG),
              (Samples{4, 4, 4, 4, 4, 4, 643, 643, 643, 1019, 1019, 1019}));
}

} // namespace
} // namespace ZV::Testing
