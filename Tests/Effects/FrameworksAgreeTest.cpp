// Every operation must give the same picture on CUDA as on OpenCL. A new operation is one more row.
#include "Fixtures.h"
#include "Picture.h"

#include <Zuraver/KernelSupport/BlendMode.h>

#include <cmath>

namespace ZV::Testing {
namespace {

constexpr int kWidth = 67;
constexpr int kHeight = 35;
// 67 pixels of 16 bytes make 1072. The operations take the pitch from here and not from RowBytes,
// so the buffers that RunOn makes must have rows of exactly this size.
constexpr int kRowBytes = kWidth * sizeof(float4);
constexpr float kTolerance = 1e-3f;

/// Two sources and the destination, each of that size and full of noise.
struct Buffers
{
    DevicePtr mDevice;
    // These are borrowed from the pictures that RunOn holds, and are good only until it returns.
    void* mA;
    // Move overwrites this source with its blurred picture, so an operation cannot count on
    // finding the noise here after another has run on the same buffers.
    void* mB;
    // Holds noise on entry, which an operation may read: Deinterlace works on it in place, and
    // Move composites over it.
    void* mOut;
};

struct Operation
{
    std::string mName;
    // Run once for each framework, with fresh buffers of the same contents, so it must not carry
    // state from one run to the next.
    std::function<Result(const Buffers&)> mRun;
};

Operation Blend(const std::string& name, int mode, bool linear = false)
{
    // Captured by value, since the parameters of this function are gone by the time the operation
    // runs.
    return {name, [=](const Buffers& b) {
                return Composite(b.mDevice, b.mA, kRowBytes, b.mB, kRowBytes, b.mOut, kRowBytes, kFloat, kWidth,
                                 kHeight, 0.8f, static_cast<QX_BlendMode>(mode), linear, false);
            }};
}

Operation Dissolve(const std::string& name, bool linear)
{
    return {name, [=](const Buffers& b) {
                return CrossDissolve(b.mDevice, b.mA, b.mB, b.mOut, kRowBytes, kRowBytes, kRowBytes, kFloat, kWidth,
                                     kHeight, 0.3f, linear);
            }};
}

// Packing and unpacking share one signature, so the function itself is the parameter.
Operation CopyAlpha(const std::string& name, decltype(&CopyPackedAlpha) copy)
{
    return {name, [=](const Buffers& b) {
                // The source is declared as 65 by 33 in a destination of 67 by 35, so the
                // frameworks must also agree on what happens to the pixels beyond it.
                return copy(b.mDevice, b.mA, kRowBytes, kFloat, kWidth - 2, kHeight - 2, b.mOut, kRowBytes, kFloat,
                            kWidth, kHeight);
            }};
}

/// The noise is smoothed first, since CUDA's texture unit interpolates in steps of 1/256.
Operation Move(const std::string& name, moxmediatypes::RenderQuality quality, float scaleX, float scaleY, float degrees)
{
    return {name, [=](const Buffers& b) {
                // A result other than success converts to true, and is passed on so that RunOn
                // reports it.
                if (const Result failure =
                        GaussianBlur(b.mDevice, b.mA, kRowBytes, kWidth, kHeight, b.mB, kRowBytes, kWidth, kHeight,
                                     kFloat, 1.5f, 1.5f, true, QX_BlurDirection_Both, false))
                    return failure;
                // The position 0.47 against the anchor 0.5 shifts the picture left by 0.03 of 67,
                // about 2.01 pixels. It is drawn over the destination's noise at an opacity of
                // 0.9.
                return Motion(b.mDevice, b.mB, kRowBytes, 0, 0, kWidth, kHeight, 1, 1, b.mOut, kRowBytes, 0, 0, kWidth,
                              kHeight, 1, 1, kFloat, 0.47f, 0.5f, 0.5f, 0.5f, scaleX, scaleY, degrees, 0.9f,
                              QX_BlendMode_Normal, true, false, quality);
            }};
}

Operation Gaussian(const std::string& name, float sigma, bool repeatEdges, bool linear)
{
    return {name, [=](const Buffers& b) {
                return GaussianBlur(b.mDevice, b.mA, kRowBytes, kWidth, kHeight, b.mOut, kRowBytes, kWidth, kHeight,
                                    kFloat, sigma, sigma, repeatEdges, QX_BlurDirection_Both, linear);
            }};
}

// The identifier of the mode doubles as the name of its row, so a mode added to the shared list is
// tested without an edit here.
#define BLEND_ROW(mode) Blend(#mode, mode),

const Operation kOperations[] = {
    ZV_FOR_EACH_BLEND_MODE(BLEND_ROW) //
    Blend("Normal in linear light", kBlendMode_Normal, true),
    Dissolve("Cross dissolve", false),
    Dissolve("Cross dissolve in linear light", true),
    CopyAlpha("Packed alpha", CopyPackedAlpha),
    CopyAlpha("Unpacked alpha", CopyUnpackedAlpha),
    Move("Motion, nearest", moxmediatypes::kRenderQuality_Draft, 0.9f, 1.3f, 20),
    Move("Motion, bilinear", moxmediatypes::kRenderQuality_Low, 0.9f, 1.3f, 20),
    Move("Motion, rows enlarged", moxmediatypes::kRenderQuality_High, 1.4f, 1, 0),
    Move("Motion, rows shrunk", moxmediatypes::kRenderQuality_High, 0.6f, 1, 0),
    Move("Motion, turned", moxmediatypes::kRenderQuality_High, 1.1f, 1, 20),
    Move("Motion, columns shrunk", moxmediatypes::kRenderQuality_High, 1, 0.6f, 0),
    Move("Motion, turned and shrunk", moxmediatypes::kRenderQuality_High, 0.4f, 0.7f, 110),
    Gaussian("Wide Gaussian", 50, true, false),
    Gaussian("Gaussian in linear light", 2, false, true),
    {"Single-channel blur",
     [](const Buffers& b) {
         // The width counts single channels, 4 times 67 or 268 to a row, while the pitch stays
         // that of the pixels.
         return SingleChannelBlur(b.mDevice, b.mA, kRowBytes, kFloat, 4 * kWidth, kHeight, 5, 2, true, b.mOut);
     }},
    {"Deinterlace",
     [](const Buffers& b) {
         return Deinterlace(b.mDevice, b.mOut, kRowBytes, kFloat, kWidth, kHeight, QX_DeinterlaceField_Lower);
     }},
    {"Accumulate",
     [](const Buffers& b) {
         // The weights add up to 1.3, so the result is a true sum and not a mean.
         const void* sources[] = {b.mA, b.mB};
         const float weights[] = {0.7f, 0.6f};
         return Accumulate(b.mDevice, sources, weights, 2, b.mOut, kRowBytes, 0, kFloat, kWidth, kHeight);
     }},
    {"Alpha gain",
     [](const Buffers& b) {
         return AlphaGain(b.mDevice, b.mA, kRowBytes, b.mOut, kRowBytes, kFloat, kWidth, kHeight, 0.3f);
     }},
    {"Unpremultiply",
     [](const Buffers& b) {
         return Unpremultiply(b.mDevice, b.mA, kRowBytes, b.mOut, kRowBytes, kFloat, kWidth, kHeight,
                              {0.1f, 0.5f, 0.9f, 0});
     }},
    {"Field reverse",
     [](const Buffers& b) {
         return FieldReverse(b.mDevice, b.mA, kRowBytes, b.mOut, kRowBytes, kFloat, kWidth, kHeight);
     }},
    {"Bit depth",
     [](const Buffers& b) {
         return ReduceBitDepth(b.mDevice, b.mA, kRowBytes, b.mOut, kRowBytes, kFloat, kWidth, kHeight, true,
                               moxmediatypes::kChannelBitDepth_8);
     }},
};

/// Makes the tolerance a relative one above 1: a division by black gives millions.
Picture Compressed(Picture picture)
{
    for (Pixel& pixel : picture.mPixels) {
        for (float& value : pixel)
            value = value > 1 ? 1 + std::log(value) : value;
    }
    return picture;
}

Picture RunOn(const DevicePtr& device, const Operation& operation)
{
    // Declared first and so released last, after the buffers below are gone.
    const ExclusiveAccess access(*device);
    // Fixed seeds give both frameworks identical pictures, and different ones keep the three
    // pictures apart.
    const DevicePicture a(device, Picture::Noise(kWidth, kHeight, 1));
    const DevicePicture b(device, Picture::Noise(kWidth, kHeight, 2));
    const Picture background = Picture::Noise(kWidth, kHeight, 3);
    const DevicePicture out(device, background);
    EXPECT_EQ(operation.mRun({device, a.Get(), b.Get(), out.Get()}), kResult_Success);
    const Picture result = out.Read();
    // Without this, an operation that succeeded without writing would leave the same noise on both
    // frameworks and pass as agreement. It is checked before the values are compressed.
    EXPECT_FALSE(PicturesMatch(result, background, kTolerance)) << "The operation did nothing.";
    return Compressed(result);
}

using Frameworks = LibraryTest;

TEST_F(Frameworks, AgreeOnEveryOperation)
{
    Start();
    const DevicePtr cuda = GetPrimaryDevice(kDeviceFramework_CUDA);
    const DevicePtr openCL = GetPrimaryDevice(kDeviceFramework_OpenCL);
    // A machine without both frameworks fails here and does not skip, as there would be nothing to
    // compare.
    ASSERT_TRUE(cuda && openCL) << "This needs a device of each framework.";
    for (const Operation& operation : kOperations) {
        SCOPED_TRACE(operation.mName);
        // The two runs share no buffers, so it does not matter which argument the compiler
        // evaluates first.
        EXPECT_TRUE(PicturesMatch(RunOn(cuda, operation), RunOn(openCL, operation), kTolerance));
    }
}

} // namespace
} // namespace ZV::Testing
