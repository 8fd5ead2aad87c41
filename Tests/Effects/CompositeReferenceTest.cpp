/*
 * Compares Composite with Pixman, mode by mode, on noise pictures in floats and half floats.
 * Pixman works on premultiplied pixels and Composite on straight ones, so the reference is
 * premultiplied going in and divided by its alpha coming out.
 */
#include "PixelCases.h"
#include "Pixman.h"

namespace ZV::Testing {
namespace {

using CompositeReference = DeviceTest;

// Puts the opacity into the alpha before premultiplying, because PixmanComposite is given no
// opacity.
Picture Faded(Picture picture, float opacity)
{
    for (Pixel& p : picture.mPixels)
        p[3] *= opacity;
    return picture;
}

Picture Straight(Picture picture)
{
    // Without alpha there is no colour to recover, and dividing would give NaN, so such pixels
    // become zero.
    for (Pixel& p : picture.mPixels)
        p = p[3] > 0 ? Pixel{p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]} : Pixel{};
    return picture;
}

TEST_F(CompositeReference, MatchesPixmanWithVaryingAlpha)
{
    constexpr float kOpacity = 0.9f;
    const Picture upper = Picture::Noise(kWidth, kHeight, 1);
    const Picture lower = Picture::Noise(kWidth, kHeight, 2);
    for (const PixmanMode& mode : kPixmanModes) {
        Picture expected = Premultiplied(lower);
        PixmanComposite(mode.mOperator, Premultiplied(Faded(upper, kOpacity)), expected);
        for (const auto format : kFloatAndHalf) {
            const DevicePicture a(mDevice, upper, format, 1);
            const DevicePicture b(mDevice, lower, format, 2);
            // The lower picture is also the destination, so this covers compositing in place.
            ASSERT_EQ(Composite(mDevice, a.Get(), a.RowBytes(), b.Get(), b.RowBytes(), b.Get(), b.RowBytes(), format,
                                kWidth, kHeight, kOpacity, mode.mMode, false, false),
                      kResult_Success);
            EXPECT_TRUE(PicturesMatch(b.Read(), Straight(expected), Tolerance(format))) << mode.mName;
        }
    }
}

} // namespace
} // namespace ZV::Testing
