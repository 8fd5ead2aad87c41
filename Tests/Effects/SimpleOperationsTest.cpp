// The operations on one picture: alpha gain, unpremultiply, the alpha copies, field reverse and bit depth.
#include "PixelCases.h"

#include <moxmediatypes/PixelFormats.h>

namespace ZV::Testing {
namespace {

using namespace moxmediatypes;
using Depth = boost::optional<ChannelBitDepth>;

// Fill for destination pictures. Every expected result lies well away from 9, so a pixel or row
// that an operation skips shows up in the comparison.
constexpr Pixel kUnwritten = {9, 9, 9, 9};

class SimpleOperations : public DeviceTest
{
protected:
    // Reads the destination back even when the call fails: EXPECT_EQ records the failure and
    // carries on, and the comparison then sees whatever the destination holds.
    template <typename Operation, typename... Parameters>
    Picture Run(Operation operation, const Picture& picture, PixelFormat format, const Parameters&... parameters)
    {
        const DevicePicture in(mDevice, picture, format, 1);
        const DevicePicture out(mDevice, Picture(picture.mWidth, picture.mHeight, kUnwritten), format, 2);
        EXPECT_EQ(operation(mDevice, in.Get(), in.RowBytes(), out.Get(), out.RowBytes(), format, picture.mWidth,
                            picture.mHeight, parameters...),
                  kResult_Success);
        return out.Read();
    }

    template <typename Operation, typename... Parameters>
    void ExpectPixel(Operation operation, Pixel pixel, Pixel expected, const Parameters&... parameters)
    {
        for (const auto format : kFloatAndHalf) {
            // The float tolerance is tighter than Tolerance() gives, because one 16-bit code is
            // only about 1.5e-5. At half precision 3e-3 spans several 10-bit codes, so only the
            // float run can tell neighbouring codes apart at that depth and above.
            EXPECT_TRUE(PicturesMatch(Run(operation, {1, 1, pixel}, format, parameters...), {1, 1, expected},
                                      format == kHalf ? Tolerance(format) : 1e-6f));
        }
    }
};

TEST_F(SimpleOperations, AlphaGainLowersAlphaAlone)
{
    const Picture picture = WideNoise(1);
    Picture halved = picture;
    for (Pixel& pixel : halved.mPixels)
        pixel[3] /= 2;
    const Picture transparent(kWidth, kHeight);
    // Gains outside 0 to 1 act like the nearest end: -1 matches the same picture as 8e-6, and 2.5
    // leaves alpha as it was.
    const std::pair<float, const Picture*> cases[] = {
        {-1, &transparent}, {8e-6f, &transparent}, {0.5f, &halved}, {0.999995f, &picture}, {2.5f, &picture}};
    for (const auto format : kFloatAndHalf) {
        for (const auto& [gain, expected] : cases)
            EXPECT_TRUE(PicturesMatch(Run(AlphaGain, picture, format, gain), *expected)) << gain;
    }
}

TEST_F(SimpleOperations, UnpremultiplyTakesOutTheMatte)
{
    constexpr float4 kBlack = {0, 0, 0, 1};
    ExpectPixel(Unpremultiply, {0.2f, 0.1f, 0.4f, 0.5f}, {0.4f, 0.2f, 0.8f, 0.5f}, kBlack);
    // Alpha this small counts as zero and clears the whole pixel; dividing by it would turn 0.2
    // into 40000.
    ExpectPixel(Unpremultiply, {0.2f, 0.1f, 0.4f, 0.000005f}, {}, kBlack);
    // Alpha is limited to 1 before the matte is taken out, so red stays 0.2; with alpha 2 it would
    // be (0.2 + 1) / 2 = 0.6. The colours are limited to 0 to 1 as well.
    ExpectPixel(Unpremultiply, {0.2f, -1, 3, 2}, {0.2f, 0, 1, 1}, float4{1, 1, 1, 1});
    // Each channel uses its own matte colour: red is (0.7 - 0.5 * 1) / 0.5 = 0.4 and green (0.45 -
    // 0.5 * 0.5) / 0.5 = 0.4. The matte's alpha of 0.3 plays no part.
    ExpectPixel(Unpremultiply, {0.7f, 0.45f, 0.1f, 0.5f}, {0.4f, 0.4f, 0.2f, 0.5f}, float4{1, 0.5f, 0, 0.3f});

    Picture opaque = Picture::Noise(kWidth, kHeight);
    for (Pixel& pixel : opaque.mPixels)
        pixel[3] = 1;
    EXPECT_TRUE(PicturesMatch(Run(Unpremultiply, opaque, kHalf, kBlack), opaque));
}

TEST_F(SimpleOperations, AlphaCopiesStayWithinBothPictures)
{
    const Picture mask = Picture::Noise(17, 5);
    // Source width and height, then destination width and height. Seventeen packed pixels hold 68
    // alphas, so a width of 66 ends inside the last one and 70 runs two past it. An empty source
    // still succeeds.
    const std::array<int, 4> sizes[] = {{17, 5, 66, 3}, {17, 5, 70, 7}, {17, 5, 1, 1}, {1, 1, 3, 2}, {0, 5, 3, 2}};
    for (const auto format : kFloatAndHalf) {
        const DevicePicture in(mDevice, mask, format, 1);
        for (const auto& size : sizes) {
            SCOPED_TRACE(::testing::PrintToString(size));
            const auto run = [&](decltype(&CopyPackedAlpha) copy) {
                const DevicePicture out(mDevice, Picture(size[2], size[3], kUnwritten), format, 2);
                EXPECT_EQ(copy(mDevice, in.Get(), in.RowBytes(), format, size[0], size[1], out.Get(), out.RowBytes(),
                               format, size[2], size[3]),
                          kResult_Success);
                return out.Read();
            };
            // The bounds test comes first, so the mask is never read outside its own size.
            const auto sample = [&](int x, int y, int component, Pixel outside) {
                return x < size[0] && y < size[1] ? Pixel{0, 0, 0, mask.At(x, y)[component]} : outside;
            };
            // Each source pixel holds four alphas side by side: destination x = 5 takes component
            // 1 of source pixel 1. Past the source this copy leaves the destination alone, whereas
            // the unpacked one clears it.
            const Picture packed(size[2], size[3], [&](int x, int y) { return sample(x / 4, y, x % 4, kUnwritten); });
            const Picture unpacked(size[2], size[3], [&](int x, int y) { return sample(x, y, 3, {}); });
            EXPECT_TRUE(PicturesMatch(run(CopyPackedAlpha), packed));
            EXPECT_TRUE(PicturesMatch(run(CopyUnpackedAlpha), unpacked));
        }
    }
}

TEST_F(SimpleOperations, FieldReverseMovesThePictureDownOneRow)
{
    const Picture picture = WideNoise(1);
    // Row 0 appears twice, in rows 0 and 1, and the last source row drops out.
    const Picture expected(kWidth, kHeight, [&](int x, int y) { return picture.At(x, y == 0 ? 0 : y - 1); });
    for (const auto format : kFloatAndHalf)
        EXPECT_TRUE(PicturesMatch(Run(FieldReverse, picture, format), expected));
    ExpectPixel(FieldReverse, {-1, 2, 0, 0.5f}, {-1, 2, 0, 0.5f});
}

TEST_F(SimpleOperations, ReduceBitDepthRoundsToTheNearestCode)
{
    constexpr Pixel kPixel = {0.5f, 1.2f, -0.001f, 0.3f};
    const auto codes = [](float white, Pixel p) {
        return Pixel{p[0] / white, p[1] / white, p[2] / white, p[3] / white};
    };
    // The flag limits values to 0 to 1 before rounding: 1.2 becomes code 255 and -0.1 becomes 0,
    // while 0.5 * 255 = 127.5 rounds up to 128.
    ExpectPixel(ReduceBitDepth, {0.5f, 1.2f, -0.1f, 0.31f}, codes(255, {128, 255, 0, 79}), true,
                Depth(kChannelBitDepth_8));
    // Without the flag, codes beyond the range survive: 1.2 * 1023 = 1227.6 gives 1228, and -1.023
    // gives -1.
    ExpectPixel(ReduceBitDepth, kPixel, codes(1023, {512, 1228, -1, 307}), false, Depth(kChannelBitDepth_10));
    // White is 32768 at this depth, not 32767, so 0.5 falls exactly on 16384.
    ExpectPixel(ReduceBitDepth, kPixel, codes(32768, {16384, 39322, -33, 9830}), false, Depth(kChannelBitDepth_15));
    // Alpha is 0.25 here because 0.3 * 65535 = 19660.5 would lie on the edge between two codes.
    ExpectPixel(ReduceBitDepth, {0.5f, 1.2f, -0.001f, 0.25f}, codes(65535, {32768, 78642, -66, 16384}), false,
                Depth(kChannelBitDepth_16));
    // At 32 bits nothing is rounded, but the flag still limits the range.
    ExpectPixel(ReduceBitDepth, kPixel, {0.5f, 1, 0, 0.3f}, true, Depth(kChannelBitDepth_32));

    const Picture picture = WideNoise(1);
    EXPECT_TRUE(PicturesMatch(Run(ReduceBitDepth, picture, kFloat, false, Depth()), picture));
    const Picture white(1, 1, {1, 1, 1, 1});
    for (const Depth depth : {kChannelBitDepth_8, kChannelBitDepth_10, kChannelBitDepth_16})
        EXPECT_TRUE(PicturesMatch(Run(ReduceBitDepth, white, kFloat, false, depth), white));
}

TEST_F(SimpleOperations, RefuseBadInputAndWriteNothing)
{
    // Four rows of four float pixels at 16 bytes each, which makes 64 the smallest valid pitch
    // below and 48 too short.
    const DeviceBuffer buffer(mDevice, 4 * 4 * 16);
    const DevicePicture source(mDevice, Picture::Noise(4, 4));
    void* in = source.Get();
    void* out = buffer.Get();
    ExpectResults({
        {"no width", AlphaGain(mDevice, in, 64, out, 64, kFloat, 0, 4, 0), kResult_Success},
        {"gain is no number", AlphaGain(mDevice, in, 64, out, 64, kFloat, 4, 4, NAN), kResult_Failure},
        {"a copy of 8-bit pixels", AlphaGain(mDevice, in, 64, out, 64, kPixelFormat_BGRA_4444_8u, 4, 4, 1),
         kResult_Unsupported},
        {"no source", Unpremultiply(mDevice, nullptr, 64, out, 64, kFloat, 4, 4, {}), kResult_Failure},
        {"short pitch", ReduceBitDepth(mDevice, in, 64, out, 48, kFloat, 4, 4, true, {}), kResult_Failure},
        {"fields in place", FieldReverse(mDevice, out, 64, out, 64, kFloat, 4, 4), kResult_Failure},
        {"unpacking in place", CopyPackedAlpha(mDevice, out, 64, kFloat, 1, 4, out, 64, kFloat, 4, 4), kResult_Failure},
        {"short mask pitch", CopyPackedAlpha(mDevice, in, 48, kFloat, 4, 4, out, 64, kFloat, 4, 4), kResult_Failure},
        {"mixed depths", CopyUnpackedAlpha(mDevice, in, 32, kHalf, 4, 4, out, 64, kFloat, 4, 4), kResult_Unsupported},
    });
    // All the calls above share this buffer, so one check covers them, including the zero-width
    // call that reports success.
    EXPECT_TRUE(buffer.IsUntouched());
}

} // namespace
} // namespace ZV::Testing
