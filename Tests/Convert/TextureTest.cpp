/*
 * Binds byte planes and float pictures in device buffers as textures, reads them through a small
 * probe kernel and compares the texels with what was put in. Load() makes the texture record,
 * MakePlane() a buffer with known bytes, and Bind() joins the two; Sample() then runs the probe,
 * and ExpectPlane() checks its result. A binding either reads the buffer in place or goes through
 * a copy, and what is expected differs between CUDA and OpenCL. A global loader registers the
 * probe's source under the module name that the lookups use.
 */
#include "Fixtures.h"
#include "ImageProcessing/CachedTexture.h"
#include "ImageProcessing/Dispatch.h"
#include "Picture.h"

#include <moxmediatypes/PixelFormats.h>

#include <numeric>

namespace ZV::Testing {
namespace {

constexpr const char* kModule = "TextureProbe";
constexpr auto kPlane = moxmediatypes::kPixelFormat_YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_601;
constexpr int kRows = 3;

const char* const kProbeText[] = {
#include "TextureProbe.cl.inc"
};

const OpenCLModuleLoader kLoader([](OpenCLModuleSources& sources) {
    sources.AddKernel(kModule);
    for (const char* chunk : kProbeText)
        sources.AddKernelString(chunk);
});

const CachedKernel kProbe(kModule, "ProbeKernel");

/// One plane of bytes, each of which is its own position modulo 256.
struct Layout
{
    // In bytes from the start of the buffer to the first texel.
    int mOffset;
    int mRowBytes;
    int mWidth;
    // How far the buffer goes on after the last texel of the last row. With zero it ends right
    // there, short of a whole row if the pitch is wider.
    int mTrailingBytes = 0;
};

class Textures : public DeviceTest
{
protected:
    Texture Load(int32_t address = kTextureAddress_Clamp, int32_t filter = kTextureFilter_Point) const
    {
        return LoadTexture(mDevice, kModule, "inTexture", address, filter);
    }

    DeviceBuffer MakePlane(const Layout& layout) const
    {
        // The last row counts with its width and not its pitch. For kAligned that is 512 + 2 * 256
        // + 250 + 6 = 1280 bytes, which is three whole rows after the offset.
        std::vector<uint8_t> bytes(layout.mOffset + (kRows - 1) * layout.mRowBytes + layout.mWidth +
                                   layout.mTrailingBytes);
        std::iota(bytes.begin(), bytes.end(), uint8_t{0});
        return {mDevice, bytes};
    }

    Result Bind(Texture& texture, const DeviceBuffer& plane, const Layout& layout) const
    {
        return BindTexture(mDevice, texture, plane.Get(), layout.mOffset, layout.mRowBytes, layout.mWidth, kRows,
                           kPlane, 0);
    }

    // The binding may start before the plane. The texture's mOffset says how many texels to skip,
    // so the kernel gets it together with the shift. The width may be larger than that of the
    // bound view.
    Picture Sample(const Texture& texture, int width, float shift = 0) const
    {
        const DevicePicture result(mDevice, Picture(width, kRows));
        EXPECT_EQ(LaunchKernel(*mDevice, kProbe, Cover(*mDevice, width, kRows), texture, result.Get(),
                               static_cast<float>(texture.mOffset) + shift, width, kRows),
                  kResult_Success);
        return result.Read();
    }

    void ExpectPlane(const Texture& texture, const Layout& layout) const
    {
        const Picture texels = Sample(texture, layout.mWidth);
        for (int y = 0; y < kRows; ++y) {
            // A byte is read as a fraction of 255. With an offset of 549 the first texel holds 549
            // % 256 = 37.
            for (int x = 0; x < layout.mWidth; ++x)
                ASSERT_NEAR(texels.At(x, y)[0] * 255, (layout.mOffset + y * layout.mRowBytes + x) % 256, 1e-3)
                    << x << ", " << y;
        }
    }

    /// Whether something of the pool's is bound.
    bool IsCopied() const { return mDevice->GetDeviceMemoryManager()->FlushPendingFrees() > 0; }

    // Whether an OpenCL image can be laid over a buffer. AMD is ruled out even where it reports
    // the extension.
    bool CanWrap() const
    {
        const DeviceInfo& info = mDevice->GetInfo();
        return info.mVendor != kVendor_AMD && info.HasExtension("cl_khr_image2d_from_buffer");
    }
};

/// Every device that can read a buffer in place can read this one.
constexpr Layout kAligned{512, 256, 250, 6};

TEST_F(Textures, ShowAnyPlaneAndCopyOnlyWhatTheHardwareRefuses)
{
    // CUDA can bind from an aligned address before the plane: 549 becomes 512 with 37 texels to
    // skip. That works while the skipped texels and the width fit in the pitch, as 37 + 200 = 237
    // does in 256. 37 + 256 does not, and is copied.
    const struct
    {
        Layout mLayout;
        bool mFitsOpenCL;
        bool mFitsCUDA;
        int mCUDAOffset;
    } cases[] = {
        {{0, 256, 256}, true, true, 0},
        {kAligned, true, true, 0},
        {{512, 256, 250}, false, true, 0}, // The buffer ends before the last row's padding does.
        {{512 + 37, 256, 200, 56}, false, true, 37},
        {{37, 256, 256}, false, false, 0},
        {{0, 33, 33}, false, false, 0},
        {{1, 1, 1}, false, false, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(&test - cases);
        const DeviceBuffer plane = MakePlane(test.mLayout);
        Texture texture = Load();
        ASSERT_EQ(Bind(texture, plane, test.mLayout), kResult_Success);
        // The OpenCL flag speaks of the layout alone, so the device's own ability is added here.
        EXPECT_EQ(!IsCopied(), IsCUDA() ? test.mFitsCUDA : test.mFitsOpenCL && CanWrap());
        EXPECT_EQ(texture.mOffset, IsCUDA() ? test.mCUDAOffset : 0);
        EXPECT_EQ(!texture.mImage, IsCUDA());
        ExpectPlane(texture, test.mLayout);
    }
}

TEST_F(Textures, ShowFloatAndHalfPixelsAndClampAtTheLeftEdge)
{
    static const CachedTexture kTexture(kModule, "inTexture", kTextureFilter_Point);
    for (const auto format : kFloatAndHalf) {
        for (const int width : {7, 16}) {
            // The view leaves out the first column, and must not reach it from further left.
            const Picture picture = Picture::Noise(width, kRows);
            const DevicePicture source(mDevice, picture, format);
            Texture texture;
            ASSERT_EQ(
                kTexture.Bind(mDevice, texture,
                              {source.Get(), source.RowBytes(), width - 1, kRows, format, format.BytesPerPixel()}),
                kResult_Success);
            // With the shift of -1, x = 0 asks for texel -1 of the view and is clamped to texel 0,
            // which is column 1 of the picture. x = 1 reads that same texel, and from there on the
            // columns agree.
            const Picture expected(width, kRows, [&](int x, int y) { return picture.At(std::max(x, 1), y); });
            EXPECT_TRUE(PicturesMatch(Sample(texture, width, -1), expected));
        }
    }
}

TEST_F(Textures, KeepEachRecordsOwnModes)
{
    const Layout layout{0, 32, 32};
    const DeviceBuffer plane = MakePlane(layout);
    // The sample lies 0.75 beyond the last texel of the row, whose value is 31. Point with clamp
    // stays at 31, linear with border mixes 0.25 * 31 with 0.75 * 0, and point with border is
    // outside and gives 0.
    const std::pair<Texture, float> cases[] = {
        {Load(kTextureAddress_Clamp, kTextureFilter_Point), 31},
        {Load(kTextureAddress_Border, kTextureFilter_Linear), 31 * 0.25f},
        {Load(kTextureAddress_Border, kTextureFilter_Point), 0},
    };
    // Works on a copy of the record, since Bind() needs a texture it can change.
    for (auto [texture, expected] : cases) {
        ASSERT_EQ(Bind(texture, plane, layout), kResult_Success);
        // On OpenCL the kernel's own sampler decides.
        EXPECT_NEAR(Sample(texture, 32, 0.75f).At(31, 0)[0] * 255, IsCUDA() ? expected : 31, 1e-3);
    }
}

TEST_F(Textures, RefuseBadInput)
{
    const DeviceBuffer plane = MakePlane(kAligned);
    Texture texture = Load();
    // In turn a negative offset, a pitch one byte short of the width, a negative pitch and no
    // width.
    for (const Layout layout : {Layout{-512, 256, 250}, {0, 249, 250}, {0, -256, 250}, {0, 256, 0}})
        EXPECT_EQ(Bind(texture, plane, layout), kResult_Failure);
    EXPECT_EQ(BindTexture(mDevice, texture, nullptr, 0, 256, 250, kRows, kPlane, 0), kResult_Failure);
    EXPECT_EQ(BindTexture({}, texture, plane.Get(), 0, 256, 250, kRows, kPlane, 0), kResult_Failure);
    // The format has three planes, so 3 is one past the last index.
    EXPECT_EQ(BindTexture(mDevice, texture, plane.Get(), 0, 256, 50, kRows, kPlane, 3), kResult_Failure);

    // OpenCL needs nothing of the module.
    for (Texture missing :
         {LoadTexture(mDevice, kModule, "noTexture", 1, 0), LoadTexture(mDevice, "NoModule", "inTexture", 1, 0)})
        EXPECT_EQ(Bind(missing, plane, kAligned), IsCUDA() ? kResult_OutOfMemory : kResult_Success);
}

TEST_F(Textures, EitherWorkOrSayWhyWhenADriverCallFails)
{
    ZV_NEEDS_STEERING();
    // Finds the kernel before the failures begin, so that ExpectPlane() cannot lack it because of
    // one of them.
    ASSERT_TRUE(kProbe.Find(*mDevice));
    // The first layout may be read in place; the second, with its pitch of 33, needs a copy.
    for (const Layout layout : {kAligned, Layout{5, 33, 33}}) {
        const DeviceBuffer plane = MakePlane(layout);
        // Fails the first driver call, then the second, and so on. The loop ends when nth goes
        // past the last call and StopFailing() has no name to return.
        for (uint64_t nth = 1;; ++nth) {
            Finish();
            Simulation::FailCall(nth);
            Texture texture = Load();
            const Result result = Bind(texture, plane, layout);
            const std::string failed = Simulation::StopFailing();
            SCOPED_TRACE(failed);
            // There is a way round every failure of a query, or of an image over a buffer.
            if (failed.empty() || failed == "clCreateImage" || failed == "clCreateSubBuffer" ||
                failed == "clGetDeviceInfo" || failed == "cuDeviceGetAttribute") {
                EXPECT_EQ(result, kResult_Success);
            }
            // An error may be reported, but success must come with the right texels.
            if (!Failed(result))
                ExpectPlane(texture, layout);
            if (failed.empty())
                break;
        }
    }
}

TEST_F(Textures, ExplainACopyWhenAsked)
{
    SetSetting("ZV.disable_cl_khr_image2d_from_buffer", "true");
    SetSetting("INTEL.ZV.USE_HOST_PTR_Diagnostics", "true");
    moxcore::debug::SetTraceLevel("Zuraver", 7);
    const DeviceBuffer plane = MakePlane(kAligned);
    Texture texture = Load();
    ASSERT_EQ(Bind(texture, plane, kAligned), kResult_Success);
    // With the extension switched off, OpenCL has to copy even the layout that suits it best.
    EXPECT_EQ(IsCopied(), !IsCUDA());
    ExpectPlane(texture, kAligned);

    const std::vector<std::string> lines = TakeTraces();
    const std::string traces = std::accumulate(lines.begin(), lines.end(), std::string());
    // The texts must appear where CanWrap() is true and be absent elsewhere. The size in the first
    // one is the width of kAligned by kRows.
    for (const char* text : {"NOT attempting image-from-buffer on device-only buffer 250x3, 1 Bpp", ", Aligned=true",
                             "Image-from-buffer attempt FAILED for 1 Bpp buffer "})
        EXPECT_EQ(traces.find(text) != std::string::npos, CanWrap()) << text;
}

TEST_F(Textures, MayOutliveTheirDevice)
{
    std::vector<Texture> textures;
    for (const Layout layout : {kAligned, Layout{5, 33, 33}}) {
        // The buffer goes at the end of the round, while its texture stays bound.
        const DeviceBuffer plane = MakePlane(layout);
        ASSERT_EQ(Bind(textures.emplace_back(Load()), plane, layout), kResult_Success);
        Finish();
    }
    // The order is the point of the test: the device is let go first and the textures after it,
    // and then no driver handle may be left.
    mAccess.reset();
    Stop();
    mDevice.reset();
    textures.clear();
    EXPECT_EQ(Simulation::LiveHandles(), (std::map<std::string, size_t>()));
}

} // namespace
} // namespace ZV::Testing
