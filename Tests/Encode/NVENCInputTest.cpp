// The conversions into the encoder's input surface.
#include "Fixtures.h"

#include "Encoder/InputSurface.h"
#include "Encoder/NVENCDiagnostics.h"
#include "Encoder/Session.h"

#include <libyuv.h>

#include <algorithm>
#include <random>

namespace ZV::Testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Put into each surface beforehand, so that a byte written past the picture shows.
constexpr uint8_t kUntouched = 0xee;

Bytes Noise(size_t size, uint32_t seed)
{
    Bytes bytes(size);
    // The same seed gives the same bytes on each run, so a failure can be repeated. Only the low
    // eight bits of each number are kept.
    std::generate(bytes.begin(), bytes.end(), std::minstd_rand(seed));
    return bytes;
}

/// With room on all sides but the first, to show what is written beyond the picture.
struct Surface
{
    // 80 by 8 leaves four bytes beside the widest picture, 76, and two rows below the tallest, 6.
    static constexpr int kPitch = 80;
    static constexpr int kRows = 8;

    Result ConvertFrom(InputFormat format, int width, int height, const std::vector<const uint8_t*>& planes,
                       const std::vector<int32_t>& pitches)
    {
        return Convert(format, width, height, planes.data(), pitches.data(), mLuma.data(), mChroma.data(), kPitch);
    }

    Bytes mLuma = Bytes(kPitch * kRows, kUntouched);
    Bytes mChroma = Bytes(kPitch * kRows, kUntouched);
};

// Both conversions read the source from the bottom up: ours gets the last row and a negative
// pitch, libyuv the first row and a negative height. The widths lie on both sides of 16 and some
// heights are odd, so that body, tail and a lone last row or column are all run.
TEST(NVENCInput, PackedPixelsAgreeWithLibyuvButForRounding)
{
    for (const auto& [width, height] : {std::pair(1, 1), {15, 2}, {16, 3}, {33, 5}, {76, 6}}) {
        SCOPED_TRACE(width);
        const int pitch = 4 * width;
        const Bytes source = Noise(pitch * height, width);
        Surface ours;
        ASSERT_EQ(
            ours.ConvertFrom(kInputFormat_Packed444_709, width, height, {&source[pitch * (height - 1)]}, {-pitch}),
            kResult_Success);

        // At an odd width libyuv reads a pixel too many, so it is given the last one twice.
        Bytes widened;
        // Lengthens each row by one pixel: at width 15, 60 bytes become 64, which is why libyuv is
        // given pitch + 4.
        for (auto row = source.begin(); row != source.end(); row += pitch) {
            widened.insert(widened.end(), row, row + pitch);
            widened.insert(widened.end(), row + pitch - 4, row + pitch);
        }
        Surface theirs;
        libyuv::AYUVToNV12(widened.data(), pitch + 4, theirs.mLuma.data(), Surface::kPitch, theirs.mChroma.data(),
                           Surface::kPitch, width, -height);
        // Whole buffers are compared, so the margins must agree too. Luma has to match exactly;
        // chroma may be off by one.
        EXPECT_EQ(ours.mLuma, theirs.mLuma);
        for (size_t i = 0; i < ours.mChroma.size(); ++i)
            ASSERT_NEAR(ours.mChroma[i], theirs.mChroma[i], 1) << i;
    }
}

TEST(NVENCInput, ChromaRoundsUpTwiceInTheBodyAndDownInTheTail)
{
    constexpr int kWidth = 18;
    std::vector<uint32_t> pixels;
    // On a little-endian machine the lowest byte is Cr and the next Cb, so each block has Cb 10,
    // 11 over 12, 14 and Cr 0, 0 over 1, 0.
    for (const auto& [even, odd] : {std::pair(0x0a00, 0x0b00), {0x0c01, 0x0e00}}) {
        for (int x = 0; x < kWidth; ++x)
            pixels.push_back(x % 2 == 0 ? even : odd);
    }
    Surface surface;
    surface.ConvertFrom(kInputFormat_Packed444_601, kWidth, 2, {reinterpret_cast<uint8_t*>(pixels.data())},
                        {4 * kWidth});
    // Bytes 14 and 15 come from the last pair of the body, 16 and 17 from the tail. Rounding up
    // twice turns Cb into 11 and 13, then 12, and Cr into 1. The tail divides each sum once and
    // drops the rest: 47 / 4 = 11 and 1 / 4 = 0. Byte 18 lies beyond the picture.
    EXPECT_EQ(Bytes(&surface.mChroma[14], &surface.mChroma[19]), (Bytes{12, 1, 11, 0, kUntouched}));
}

TEST(NVENCInput, PlanesAreInterleavedAsByLibyuv)
{
    constexpr int kWidth = 70;
    const Bytes y = Noise(kWidth * 5, 1);
    // The pitches 36 and 35 differ, so using one for both planes would show. Height 5 has two
    // chroma rows here, and the buffers hold no third.
    const Bytes cb = Noise(36 * 2, 2);
    const Bytes cr = Noise(35 * 2, 3);
    Surface ours;
    EXPECT_EQ(
        ours.ConvertFrom(kInputFormat_Planar420_601, kWidth, 5, {y.data(), cb.data(), cr.data()}, {kWidth, 36, 35}),
        kResult_Success);

    Surface theirs;
    libyuv::CopyPlane(y.data(), kWidth, theirs.mLuma.data(), Surface::kPitch, kWidth, 5);
    libyuv::MergeUVPlane(cb.data(), 36, cr.data(), 35, theirs.mChroma.data(), Surface::kPitch, 35, 2);
    EXPECT_EQ(ours.mLuma, theirs.mLuma);
    EXPECT_EQ(ours.mChroma, theirs.mChroma);
}

using NVENCKernel = LibraryTest;

TEST_F(NVENCKernel, GivesTheCodesOfTheStandards)
{
    Service service;
    SessionPtr session;
    ASSERT_EQ(service.Initialize(), kResult_Success);
    ASSERT_EQ(service.AcquireSession(0, 0, 0, session), kResult_Success);
    // Makes the context current for the uploads and for their deleters, which run before this
    // scope ends because their owners are declared later.
    const CUDAContextScope scope(session->GetContext().get());
    const auto upload = [&](const auto& values) {
        CUdeviceptr address = 0;
        EXPECT_EQ(CUDA().cuMemAlloc(&address, values.size() * sizeof(values[0])), CUDA_SUCCESS);
        EXPECT_EQ(CUDA().cuMemcpyHtoD(address, values.data(), values.size() * sizeof(values[0])), CUDA_SUCCESS);
        return Own(ToPointer(address), [](void* memory) { CUDA().cuMemFree(ToDeviceAddress(memory)); });
    };

    // Every row is red, red, white, black, and blue in an odd column of its own.
    const std::vector<float4> row = {{0, 0, 1, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {1, 0, 0, 1}};
    // The components are in the order blue, green, red, alpha. One row is enough, as the source
    // pitch of 0 given to FillInputFrame reads it for each line.
    const auto source = upload(row);
    // Width 5 is filled up to 6, so one byte of each row must stay untouched.
    constexpr int kPitch = 7;
    // At 576 rows the codes are those of BT.601, red being 81, and at 577 those of BT.709, with
    // 63. The blue of column 4 is repeated in column 5.
    const struct
    {
        uint32_t mHeight;
        Bytes mLuma;
        Bytes mChroma;
    } cases[] = {
        {576, {81, 81, 235, 16, 41, 41, kUntouched}, {90, 240, 128, 128, 240, 110, kUntouched}},
        {577, {63, 63, 235, 16, 32, 32, kUntouched}, {102, 240, 128, 128, 240, 118, kUntouched}},
    };
    for (const auto& test : cases) {
        Bytes surface(kPitch * kSurfaceRows, kUntouched);
        Session::t_encodeBuffer buffer;
        buffer.mSurface = upload(surface);
        buffer.mPitch = kPitch;
        const auto fill = [&] {
            return session->FillInputFrame(buffer, 5, test.mHeight, ToDeviceAddress(source.get()), 0);
        };
        // mType is not set yet, so the fill is refused. Then one launch fails, and the third try
        // shows that the session still works.
        EXPECT_EQ(fill(), kResult_Failure);
        buffer.mType = NV_ENC_INPUT_RESOURCE_TYPE_CUDADEVICEPTR;
        Simulation::FailCall(1, Simulation::Failure::kOnce, "cuLaunchKernel");
        EXPECT_EQ(fill(), kResult_KernelNotLaunched);
        ASSERT_EQ(fill(), kResult_Success);

        CUDA().cuMemcpyDtoH(surface.data(), ToDeviceAddress(buffer.mSurface.get()), surface.size());
        const auto rowOf = [&](uint32_t y) { return Bytes(&surface[y * kPitch], &surface[(y + 1) * kPitch]); };
        // For 577 rows this is 289, so luma row 577 repeats the last line and row 578 is the first
        // untouched one.
        const uint32_t chromaRows = (test.mHeight + 1) / 2;
        EXPECT_EQ(rowOf(0), test.mLuma);
        EXPECT_EQ(rowOf(2 * chromaRows - 1), test.mLuma);
        EXPECT_EQ(rowOf(2 * chromaRows), Bytes(kPitch, kUntouched));
        EXPECT_EQ(rowOf(kSurfaceHeight + chromaRows - 1), test.mChroma);
    }
}

} // namespace
} // namespace ZV::Testing
