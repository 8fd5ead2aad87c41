/*
 * Compares LowPassFilter with a plain double-precision convolution. Convolve builds the filter's
 * taps and applies them along one axis, and the fixture runs it along the rows and then the
 * columns of a premultiplied picture in linear light to get the expected result. The tests vary
 * size, scale and format, walk through the kernel radii, and then turn to refused arguments and
 * driver calls that are made to fail. Those must leave the destination as it was.
 */
#include "ImageProcessing/LowPass.h"

#include "Drivers/CUDA.h"

#include "DeviceBuffer.h"
#include "Fixtures.h"
#include "Picture.h"

#include <cmath>
#include <numbers>

namespace ZV::Testing {
namespace {

// The reference has at most 127 taps. A scale of 1e-30 would ask for far more and is cut off here,
// where the weights are still practically 1, so it becomes a plain mean of 127 pixels.
constexpr int kMaxRadius = 63;

double Sinc(double t)
{
    // The centre tap has t = 0, where the quotient would be 0 / 0.
    return t == 0 ? 1 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
}

/// The Lanczos-2 filter along (stepX, stepY), straight from its definition.
Picture Convolve(const Picture& picture, double scale, int stepX, int stepY)
{
    std::vector<std::pair<int, double>> taps;
    for (int i = -kMaxRadius; i <= kMaxRadius; ++i) {
        // Two lobes of the filter. A scale of 0.5 keeps offsets -3 to 3; a scale of 1 keeps -1 to
        // 1, where the outer two weigh practically nothing, so the picture passes through
        // unchanged.
        if (std::abs(i * scale) < 2)
            taps.emplace_back(i, Sinc(i * scale) * Sinc(i * scale / 2));
    }
    return Picture(picture.mWidth, picture.mHeight, [&](int x, int y) {
        Pixel result;
        for (size_t c = 0; c < result.size(); ++c) {
            double sum = 0;
            double gain = 0;
            for (const auto& [i, weight] : taps) {
                // Positions beyond the picture repeat its edge pixel.
                const Pixel& pixel = picture.At(std::clamp(x + i * stepX, 0, picture.mWidth - 1),
                                                std::clamp(y + i * stepY, 0, picture.mHeight - 1));
                sum += weight * static_cast<double>(pixel[c]);
                gain += weight;
            }
            // The sampled weights do not add up to exactly 1. Dividing by their sum keeps a flat
            // picture flat.
            result[c] = static_cast<float>(sum / gain);
        }
        return result;
    });
}

class LowPass : public DeviceTest
{
protected:
    void ExpectConvolution(int width, int height, float scaleX, float scaleY, PixelFormat format)
    {
        Picture noise = Picture::Noise(width, height);
        // One pixel outside the usual range. Its colours, below 0 and above 1, are expected to be
        // filtered as they are, but its alpha of 3 counts as 1.
        noise.At(0, 0) = {-0.5f, 1.25f, 0.5f, 3.0f};
        Picture clamped = noise;
        clamped.At(0, 0)[3] = 1;
        const Picture linear = Premultiplied(clamped, true);
        // Scales above 1 are treated as 1: enlarging needs no low-pass filter. The result stays
        // premultiplied and linear, so the filter must not convert its output back.
        const Picture expected = Convolve(Convolve(linear, std::min(scaleX, 1.0f), 1, 0), std::min(scaleY, 1.0f), 0, 1);

        const DevicePicture source(mDevice, noise, format, 3);
        const DevicePicture destination(mDevice, Picture(width, height), format, 3);
        ASSERT_EQ(LowPassFilter(mDevice, source.Get(), destination.Get(), source.RowBytes(), format, width, height,
                                scaleX, scaleY),
                  kResult_Success);
        EXPECT_TRUE(PicturesMatch(destination.Read(), expected, IsHalfFloatHubFormat(format) ? 1e-3f : 1e-5f))
            << width << "x" << height << " by " << scaleX << ", " << scaleY << " in " << format.BitsPerChannel();
    }
};

TEST_F(LowPass, IsALanczosConvolutionInLinearLight)
{
    const struct
    {
        int mWidth, mHeight;
        float mScaleX, mScaleY;
    } cases[] = {
        {197, 3, 0.5f, 1.5f},  {197, 2, 1e-30f, 1.0f}, {17, 67, 1.5f, 0.6f}, {3, 9, 1.0f, 0.01f},
        {19, 3, 0.25f, 0.75f}, {5, 4, 1.0f, 1.0f},     {1, 1, 0.5f, 0.5f},
    };
    for (const auto format : kFloatAndHalf) {
        for (const auto& test : cases)
            ExpectConvolution(test.mWidth, test.mHeight, test.mScaleX, test.mScaleY, format);
    }
}

TEST_F(LowPass, WorksAtEveryRadius)
{
    // Only CUDA has a kernel for each.
    for (int radius = 3; radius <= kMaxRadius; radius += IsCUDA() ? 1 : kMaxRadius) {
        // Puts the filter's edge half way between two offsets, clear of rounding. Radius 3 gives a
        // scale of 0.8 and offsets below 2.5; radius 63 gives 0.032 and offsets below 62.5.
        const float scale = 2.0f / (static_cast<float>(radius) - 0.5f);
        const auto format = kFloatAndHalf[radius % 2];
        // The pictures are far smaller than the larger radii, so most taps there land on repeated
        // edge pixels. This one filters rows, the next both directions.
        ExpectConvolution(7, 1, scale, 1.0f, format);
        ExpectConvolution(3, 4, scale, scale, format);
    }
}

TEST_F(LowPass, RefusesBadInput)
{
    const DeviceBuffer source(mDevice, 16);
    const DeviceBuffer destination(mDevice, 16);
    const auto filter = [&](const DeviceBuffer& from, float scaleX, float scaleY) {
        return LowPassFilter(mDevice, from.Get(), destination.Get(), 16, kFloatAndHalf[0], 1, 1, scaleX, scaleY);
    };
    EXPECT_EQ(filter(source, 0.0f, 0.5f), kResult_Failure);
    EXPECT_EQ(filter(source, 0.5f, -1.0f), kResult_Failure);
    EXPECT_EQ(filter(source, std::nanf(""), 0.5f), kResult_Failure);
    // Source and destination must be different buffers.
    EXPECT_EQ(filter(destination, 0.5f, 0.5f), kResult_Failure);
    EXPECT_TRUE(destination.IsUntouched());
}

TEST_F(LowPass, ReportsWhatTheDeviceLacksAndWritesNothing)
{
    ZV_NEEDS_STEERING();
    constexpr int kSimulatorsOwnFailure = 999;
    const struct
    {
        const char* mEntryPoint;
        uint64_t mNth;
        float mScaleX, mScaleY;
        Result mExpected;
        // What the simulated CUDA driver returns for the failing call. Running out of memory must
        // come through as such; CUDA_ERROR_INVALID_VALUE becomes a plain failure.
        int mDriverResult = kSimulatorsOwnFailure;
    } cases[] = {
        // The tap tables of the two CUDA modules, and then the kernels of the first pass and of the second.
        {"cuModuleGetGlobal", 1, 0.5f, 0.5f, kResult_OutOfMemory},
        {"cuModuleGetGlobal", 2, 0.5f, 0.5f, kResult_OutOfMemory},
        {"cuModuleGetFunction", 1, 0.5f, 0.5f, kResult_Failure},
        {"cuModuleGetFunction", 2, 0.5f, 0.5f, kResult_Failure},
        {"cuModuleGetFunction", 1, 1.0f, 0.5f, kResult_Failure},
        {"clCreateKernel", 1, 0.5f, 0.5f, kResult_Failure},
        {"clCreateKernel", 2, 0.5f, 0.5f, kResult_Failure},
        {"clCreateKernel", 1, 1.0f, 0.5f, kResult_Failure},
        {"clCreateKernel", 1, 0.5f, 1.0f, kResult_Failure},
        // Shared memory refused for each pass, as too much or otherwise.
        {"cuFuncSetSharedSize", 1, 0.5f, 1.0f, kResult_OutOfMemory, CUDA_ERROR_OUT_OF_MEMORY},
        {"cuFuncSetSharedSize", 1, 1.0f, 0.5f, kResult_OutOfMemory, CUDA_ERROR_OUT_OF_MEMORY},
        {"cuFuncSetSharedSize", 2, 0.5f, 0.5f, kResult_OutOfMemory, CUDA_ERROR_OUT_OF_MEMORY},
        {"cuFuncSetSharedSize", 1, 0.5f, 0.5f, kResult_Failure, CUDA_ERROR_INVALID_VALUE},
    };
    constexpr int kWidth = 5;
    constexpr int kHeight = 3;
    for (const auto& test : cases) {
        // The table serves both frameworks, and a CUDA entry point is told by its prefix.
        if (IsCUDA() != std::string_view(test.mEntryPoint).starts_with("cu"))
            continue;
        SCOPED_TRACE(std::string(test.mEntryPoint) + " " + std::to_string(test.mNth) + " by " +
                     std::to_string(test.mScaleX) + ", " + std::to_string(test.mScaleY));
        // What is looked up is looked up once for each context.
        Restart();
        Simulation::Set("CUDA_FAILURE_RESULT", test.mDriverResult);
        const DevicePicture source(mDevice, Picture::Noise(kWidth, kHeight));
        const DeviceBuffer destination(mDevice, static_cast<size_t>(source.RowBytes()) * kHeight);
        // Armed after both buffers exist, so that their own driver calls are not counted.
        Simulation::FailCall(test.mNth, Simulation::Failure::kOnce, test.mEntryPoint);
        EXPECT_EQ(LowPassFilter(mDevice, source.Get(), destination.Get(), source.RowBytes(), kFloat, kWidth, kHeight,
                                test.mScaleX, test.mScaleY),
                  test.mExpected);
        EXPECT_EQ(Simulation::StopFailing(), test.mEntryPoint);
        EXPECT_TRUE(destination.IsUntouched());
    }
    // The setting outlives the test. The loop uses EXPECT and no ASSERT, so a mismatch cannot skip
    // this line.
    Simulation::Set("CUDA_FAILURE_RESULT", kSimulatorsOwnFailure);
}

} // namespace
} // namespace ZV::Testing
