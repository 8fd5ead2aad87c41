/*
 * Builds synthetic sensor frames from known pictures, has the device turn them back into colour,
 * and compares the outcome with values worked out here. RawFrame samples a Picture through a
 * colour pattern and serialises itself both as the full frame and as a shorter header block;
 * Convert hands the two to PixelFormatConvert. Develop adds a destination prefilled with a
 * background colour, which tells pixels left alone from written ones. Tests adjust a RawFrame's
 * fields after construction, which takes effect because Bytes and Block read them anew on each
 * call.
 */
#include "Fixtures.h"
#include "ImageProcessing/Convert/BayerHeader.h"
#include "ImageProcessing/Dispatch.h"
#include "Picture.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <moxmediatypes/PixelFormats.h>

#include <cmath>
#include <cstring>

namespace ZV::Testing {
namespace {

using namespace moxmediatypes;
using moxcore::utility::RecycledMemory;

constexpr auto kBilinear = kRenderQuality_Medium;
constexpr auto kTwoPass = kRenderQuality_High;
constexpr size_t kHeaderBytes = 131125;
// The first multiple of 4 past the header: 131125 rounds up to 131128, which keeps the floats
// aligned.
constexpr int kSampleOffset = 131128;

struct Pattern
{
    PixelFormat mFormat;
    std::string_view mCell;
};

constexpr Pattern kPatterns[] = {{kPixelFormat_Bayer_RGGB, "RGGB"},
                                 {kPixelFormat_Bayer_BGGR, "BGGR"},
                                 {kPixelFormat_Bayer_GRBG, "GRBG"},
                                 {kPixelFormat_Bayer_GBRG, "GBRG"}};

struct RawFrame
{
    /// What a sensor with that pattern records of the scene. Rows have three floats of padding.
    RawFrame(const Picture& scene, const Pattern& pattern = kPatterns[0])
        : mFormat(pattern.mFormat), mWidth(scene.mWidth), mHeight(scene.mHeight), mRowBytes((mWidth + 3) * 4),
          mSamples((mHeight - 1) * (mWidth + 3) + mWidth, NAN)
    {
        // The cell repeats every two rows and columns, and a letter's place in "BGR" is its index
        // in a Pixel. With RGGB, (0, 0) finds R at 2 and stores red, while (1, 0) finds G at 1 and
        // stores green. The padding stays NaN, so a converter that reads it spoils its result.
        for (int y = 0; y < mHeight; ++y) {
            for (int x = 0; x < mWidth; ++x)
                mSamples[y * (mWidth + 3) + x] =
                    scene.At(x, y)[std::string_view("BGR").find(pattern.mCell[y % 2 * 2 + x % 2])];
        }
    }

    // The stated offset is at byte 0, nine matrix floats start at 4, three clip floats at 40, and
    // the gamma flag is the header's last byte. Header bytes not written here stay zero.
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> bytes(kSampleOffset + mSamples.size() * sizeof(float));
        std::memcpy(bytes.data(), &mStatedOffset, sizeof(mStatedOffset));
        std::memcpy(&bytes[4], mMatrix.data(), sizeof(mMatrix));
        std::memcpy(&bytes[40], mClip.data(), sizeof(mClip));
        bytes[kHeaderBytes - 1] = mGamma;
        // The samples go to kSampleOffset whatever mStatedOffset claims, so a test can falsify the
        // header alone.
        std::memcpy(&bytes[kSampleOffset], mSamples.data(), mSamples.size() * sizeof(float));
        return bytes;
    }

    // Copies the first mBlockBytes of the frame, so that count must not exceed the size of Bytes.
    // Zero gives a null pointer, not an empty block.
    boost::shared_ptr<RecycledMemory> Block() const
    {
        if (mBlockBytes == 0)
            return {};
        auto block = boost::make_shared<RecycledMemory>(mBlockBytes);
        std::memcpy(block->GetData(), Bytes().data(), mBlockBytes);
        return block;
    }

    PixelFormat mFormat;
    int mWidth;
    int mHeight;
    int mRowBytes;
    std::vector<float> mSamples;
    // Row by row, from camera red, green and blue to output red, green and blue.
    std::array<float, 9> mMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
    // In the order red, green, blue. The scenes here reach 7.5 at most, so 9 clips nothing.
    std::array<float, 3> mClip{9, 9, 9};
    bool mGamma = false;
    int32_t mStatedOffset = kSampleOffset;
    size_t mBlockBytes = kHeaderBytes;
};

class Bayer : public DeviceTest
{
protected:
    static constexpr Pixel kBackground{-1, -1, -1, -1};

    Result Convert(const RawFrame& raw, RenderQuality quality, void* destination, int rowBytes, PixelFormat format)
    {
        const DeviceBuffer source(mDevice, raw.Bytes());
        const Result result = PixelFormatConvert(mDevice, source.Get(), raw.mRowBytes, raw.mFormat, destination,
                                                 rowBytes, format, raw.mWidth, raw.mHeight, quality, true, raw.Block());
        // Has to come before the return, which destroys the source buffer that the conversion
        // reads.
        Finish();
        return result;
    }

    Picture Develop(const RawFrame& raw, RenderQuality quality, PixelFormat format = kFloat)
    {
        const DevicePicture result(mDevice, Picture(raw.mWidth, raw.mHeight, kBackground), format, 1);
        EXPECT_EQ(Convert(raw, quality, result.Get(), result.RowBytes(), format), kResult_Success);
        return result.Read();
    }
};

Picture Inset(const Picture& picture, int border)
{
    return {picture.mWidth - 2 * border, picture.mHeight - 2 * border,
            [&](int x, int y) { return picture.At(x + border, y + border); }};
}

// In a grey picture all colours are equal, so each RawFrame sample is simply the level at its
// place, whatever the pattern.
Picture Greys(int width, const std::vector<float>& levels)
{
    return {width, static_cast<int>(levels.size()) / width, [&](int x, int y) {
                const float level = levels[y * width + x];
                return Pixel{level, level, level, 1};
            }};
}

TEST_F(Bayer, BringsASmoothSceneBackInItsOwnChannels)
{
    // Wider than a work-group, and not a whole number of them.
    const Picture scene(134, 12, [](int x, int y) {
        return Pixel{0.1f + 0.01f * y, 0.4f + 0.001f * x - 0.004f * y, 0.9f - 0.002f * x, 1};
    });
    const Picture expected(134, 12, [&](int x, int y) {
        const auto [b, g, r, a] = scene.At(x, y);
        return Pixel{0.05f * r - 0.3f * g + 1.7f * b, -0.2f * r + 1.1f * g + 0.4f * b, 1.3f * r - 0.5f * g + 0.1f * b,
                     a};
    });
    for (const Pattern& pattern : kPatterns) {
        RawFrame raw(scene, pattern);
        // At (0, 0) the camera's red, green and blue are 0.9, 0.4 and 0.1, so red becomes 1.3 *
        // 0.9 - 0.5 * 0.4 + 0.1 * 0.1 = 0.98. A transposed matrix would give 1.095 and fail.
        raw.mMatrix = {1.3f, -0.5f, 0.1f, -0.2f, 1.1f, 0.4f, 0.05f, -0.3f, 1.7f};
        for (const auto quality : {kBilinear, kTwoPass}) {
            for (const auto format : kFloatAndHalf) {
                SCOPED_TRACE(std::string(pattern.mCell) + ", quality " + std::to_string(quality));
                const Picture result = Develop(raw, quality, format);
                // Two passes interpolate after the gamma, where the ramps are slightly bent.
                EXPECT_TRUE(PicturesMatch(Inset(result, 4), Inset(expected, 4), format == kFloat ? 1e-3f : 5e-3f));
                EXPECT_TRUE(PicturesMatch(result, expected, 0.03f));
            }
        }
    }
}

TEST_F(Bayer, ClipsEachCameraChannelBeforeTheMatrixAndTheGamma)
{
    // An odd last row and column belong to no cell.
    const Pixel colour{FromLinear(-0.25), FromLinear(0.5), FromLinear(1.5), 1};
    const Picture expected(5, 3, [&](int x, int y) { return x < 4 && y < 2 ? colour : kBackground; });
    for (const Pattern& pattern : kPatterns) {
        RawFrame raw(Picture(5, 3, {1, 1, 1, 1}), pattern);
        // Red is cut from 1 to 0.75 and then doubled to 1.5. Clipping after the matrix would leave
        // it at 0.75.
        raw.mClip = {0.75f, 0.5f, 0.25f};
        raw.mMatrix = {2, 0, 0, 0, 1, 0, 0, 0, -1};
        raw.mGamma = true;
        for (const auto quality : {kBilinear, kTwoPass})
            EXPECT_TRUE(PicturesMatch(Develop(raw, quality), expected, 1e-5f)) << pattern.mCell;
    }
}

TEST_F(Bayer, BilinearRepeatsTheCellsOwnSamplesAtTheEdges)
{
    // A missing colour is the mean of its nearest samples, and one beyond the edge is replaced by
    // the sample of that colour in the pixel's own cell. At (2, 0) blue takes 5 and 7 from below
    // and 7 twice for the absent row above, which gives 6.5. Green takes 1, 3, 6 and 6 again,
    // which gives 4.
    const Picture result =
        Develop(Greys(4, {0, 1, 2, 3, 4, 5, 6, 7, 0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f}), kBilinear);
    EXPECT_EQ(result.At(0, 0), (Pixel{5, 2.5f, 0, 1}));
    EXPECT_EQ(result.At(1, 1), (Pixel{5, 3.125f, 1.25f, 1}));
    EXPECT_EQ(result.At(2, 0), (Pixel{6.5f, 4, 2, 1}));
    EXPECT_EQ(result.At(0, 2), (Pixel{5.375f, 2.875f, 0.5f, 1}));
    EXPECT_EQ(result.At(3, 3), (Pixel{7.5f, 5, 2.5f, 1}));
}

TEST_F(Bayer, TwoPassesLeaveAGreyEdgeSharpAndWithoutFringes)
{
    // An edge at 6 falls between two cells, one at 5 cuts through a cell.
    for (const int edge : {5, 6}) {
        for (const bool isUpright : {true, false}) {
            const Picture scene(12, 12, [&](int x, int y) {
                const float level = (isUpright ? x : y) < edge ? 0.1f : 0.8f;
                return Pixel{level, level, level, 1};
            });
            EXPECT_TRUE(PicturesMatch(Inset(Develop(scene, kTwoPass), 2), Inset(scene, 2), 1e-4f));
            EXPECT_FALSE(PicturesMatch(Inset(Develop(scene, kBilinear), 2), Inset(scene, 2), 0.1f));
        }
    }
    // All the conversions above had one size, so they must have shared this buffer.
    EXPECT_EQ(PoolBufferCount(), 1U);
}

TEST_F(Bayer, RefusesBadInputAndWritesNothing)
{
    // Each case damages one property of a sound frame. The ragged offset, 131126, lies past the
    // header but is no multiple of 4, and a pitch of 12 bytes holds three of a row's four samples.
    const std::pair<const char*, void (*)(RawFrame&)> cases[] = {
        {"no block", [](RawFrame& raw) { raw.mBlockBytes = 0; }},
        {"short block", [](RawFrame& raw) { raw.mBlockBytes = kHeaderBytes - 1; }},
        {"negative offset", [](RawFrame& raw) { raw.mStatedOffset = -4; }},
        {"ragged offset", [](RawFrame& raw) { raw.mStatedOffset = kSampleOffset - 2; }},
        {"short pitch", [](RawFrame& raw) { raw.mRowBytes = 12; }},
        {"one column", [](RawFrame& raw) { raw.mWidth = 1; }},
        {"one row", [](RawFrame& raw) { raw.mHeight = 1; }},
    };
    const DeviceBuffer destination(mDevice, 4 * 64);
    const RawFrame sound(Picture(4, 4));
    for (const auto quality : {kBilinear, kTwoPass}) {
        for (const auto& [what, damage] : cases) {
            RawFrame raw = sound;
            damage(raw);
            EXPECT_EQ(Convert(raw, quality, destination.Get(), 64, kFloat), kResult_Failure) << what;
        }
        // Four pixels of four floats need 64 bytes, so a pitch of 48 is too short.
        EXPECT_EQ(Convert(sound, quality, destination.Get(), 48, kFloat), kResult_Failure);
        for (const auto format : {kPixelFormat_BGRA_4444_32f, kPixelFormat_GPU_UV_32f, kPixelFormat_RGB_444_10u_HLG})
            EXPECT_EQ(Convert(sound, quality, destination.Get(), 64, format), kResult_Unsupported);
    }
    if (CanSteerDriver()) {
        // Failures begin with the second allocation, which lets Convert make its source buffer
        // first.
        Simulation::FailCall(2, Simulation::Failure::kFromThenOn, ByFramework("cuMemAlloc", "clCreateBuffer"));
        EXPECT_EQ(Convert(sound, kTwoPass, destination.Get(), 64, kFloat), kResult_OutOfMemory);
    }
    EXPECT_TRUE(destination.IsUntouched());
}

TEST(BayerHeader, TellsWhetherTheSamplesLieInTheFrame)
{
    RawFrame raw(Picture(4, 4));
    const auto fits = [&](uint64_t bytes) { return BayerSamplesFit(raw.Block().get(), raw.mRowBytes, 4, 4, bytes); };
    const size_t exact = raw.Bytes().size();
    EXPECT_TRUE(fits(exact));
    EXPECT_FALSE(fits(exact - 1));
    // Still a multiple of 4, so only the range can rule it out. The samples span 3 * 28 + 16 = 100
    // bytes, and adding those would overflow a 32-bit int.
    raw.mStatedOffset = INT32_MAX - 3;
    EXPECT_FALSE(fits(exact));
}

} // namespace
} // namespace ZV::Testing
