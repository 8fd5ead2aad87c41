/*
 * Calls the suites' tables as a plug-in would and compares results, pictures and pool counts with
 * what the library itself reports. The Suites fixture starts in host mode and holds the device on
 * the test's thread, so a test that needs another thread to get in must first let go of mAccess or
 * wait in a way that suspends it. ImageSuite adds a source picture and draws each expected picture
 * with the library's own operation. Several tests stop and restart the library while they keep
 * tables, ziros or buffers of the earlier run.
 */
#include "Drivers/CUDA.h"
#include "Drivers/OpenCL.h"
#include "Fixtures.h"
#include "Picture.h"
#include "PluginHost.h"

#include <IB/HostVideoFrame.h>
#include <IB/Ziro.h>
#include <RN/Suites.h>
#include <boost/smart_ptr/make_shared.hpp>

#include <cstring>
#include <future>
#include <thread>

namespace ZV::Testing {
namespace {

// Four 32-bit channels, so a pixel takes 16 bytes, which is the row size given for pictures one
// pixel wide.
constexpr VtPixelFormat kFloat = kDaderoPixelFormat_GPU_BGRA_4444_32f;
// 2^31, one more than the largest int32_t, so it fits the suites' unsigned parameters but not a
// signed size.
constexpr uint32_t kTooLarge = 0x80000000;

using moxmediatypes::RenderQuality;

class Suites : public LibraryTest
{
protected:
    void SetUp() override
    {
        // Checked before the next step, which dereferences it.
        mDevice = Start(true);
        ASSERT_TRUE(mDevice);
        // Held, as by a host that is busy, so that the tests do not wait for kernels to be preloaded.
        mAccess.emplace(*mDevice);
        mOld = static_cast<const DaderoGPUDeviceSuite1*>(RN::FindSuite(kDaderoGPUDeviceSuite, 1));
        mNew = static_cast<const DaderoGPUDeviceSuite2*>(RN::FindSuite(kDaderoGPUDeviceSuite, 2));
        mImages = static_cast<const DaderoGPUImageProcessingSuite1*>(RN::FindSuite(kDaderoGPUImageProcessingSuite, 1));
        ASSERT_TRUE(mOld && mNew && mImages);
    }

    /// Every entry that works on a device, with arguments that are in order.
    std::vector<DaderoResult> CallWorkingEntries(uint32_t index)
    {
        // Any pointer but null will do, as the callers expect every entry to fail before it is
        // used.
        void* buffer = this;
        ZiroHand ziro = nullptr;
        // Elements in braces are evaluated from left to right, so acquire comes before release and
        // allocate before free. There are 15, a number that the callers compare with: a new entry
        // here means changing it there.
        return {mOld->AcquireExclusiveDeviceAccess(index),
                mOld->ReleaseExclusiveDeviceAccess(index),
                mOld->LaunchKernel(index, buffer, 1, 1, 1, 1),
                mOld->CopyHostToDevice(index, buffer, buffer, 1),
                mOld->CopyDeviceToHost(index, buffer, buffer, 1),
                mNew->AllocateDeviceMemory(index, 1, &buffer),
                mNew->FreeDeviceMemory(index, buffer),
                mNew->PurgeDeviceMemory(index, 1, nullptr),
                mNew->AllocateHostMemory(index, 1, &buffer),
                mNew->FreeHostMemory(index, buffer),
                mNew->PurgeHostMemory(index, 1, nullptr),
                mOld->CreateGPUZiro(index, 1, 1, 1, 1, 0, &ziro),
                mImages->PixelFormatConvert(index, buffer, 16, kFloat, buffer, 16, kFloat, 1, 1, 0),
                mImages->Scale(index, buffer, 16, 1, 1, buffer, 16, 1, 1, kFloat, 1, 1, 0),
                mImages->GaussianBlur(index, buffer, 16, 1, 1, buffer, 16, 1, 1, kFloat, 1, 1, 0, 1, 1)};
    }

    /// As a host does when its settings change.
    void ReplaceContext()
    {
        const uint64_t generation = mDevice->GetContextGeneration();
        SetSetting("EnableDogEars", "true");
        // Set to the opposite of what the device does now, so that there is a change on every
        // call.
        SetSetting("ZV.ProfileKernels", mDevice->ProfilesKernels() ? "false" : "true");
        mDevice->ResetDebugFlags();
        // A fatal failure returns from this helper only, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE. Without a new generation their tests would prove nothing.
        ASSERT_GT(mDevice->GetContextGeneration(), generation);
    }

    /// Whether another thread gets the device, once this one has let go of it.
    bool OthersGetTheDevice() const
    {
        // Without this check, the thread below would wait for the device while this one waits for
        // the thread.
        if (mDevice->CurrentThreadHasExclusiveAccess())
            return false;
        return std::async(std::launch::async,
                          [&] {
                              const ExclusiveAccess access(*mDevice);
                              return true;
                          })
            .get();
    }

    DevicePtr mDevice;
    // Optional, so that a test can let go early. Declared after mDevice, so it is destroyed first.
    std::optional<ExclusiveAccess> mAccess;
    const DaderoGPUDeviceSuite1* mOld = nullptr;
    const DaderoGPUDeviceSuite2* mNew = nullptr;
    const DaderoGPUImageProcessingSuite1* mImages = nullptr;
};

TEST_F(Suites, AreOfferedOnlyInHostMode)
{
    // The tables are called after Stop here, so they must stay valid without a running library and
    // report no devices.
    Stop();
    // Starts at 1, so that the 0 must have been written by the call.
    uint32_t count = 1;
    EXPECT_EQ(mOld->GetDeviceCount(&count), kDaderoResult_Success);
    EXPECT_EQ(count, 0u);
    Start(false);
    EXPECT_EQ(RN::FindSuite(kDaderoGPUDeviceSuite, 2), nullptr);
}

TEST_F(Suites, TheExamplePluginDrawsItsBoard)
{
    const VideoFrameRef frame = RenderWithPlugin(*mDevice);
    ASSERT_TRUE(frame);
    Picture picture(32, 32);
    ReadDeviceMemory(*mDevice, ZUZ::InterfaceRef<IGPUVideoFrameMemoryAccess>(frame)->GetPixelData(),
                     picture.mPixels.data(), 32 * 32 * sizeof(Pixel));

    // Blurred in linear light, the two pixels beside a border hold about 0.62 and 0.38 of each colour's light.
    const auto row = [&](int y) {
        // Takes four columns of a row: both outer edges, 0 and 31, and the two pixels on either
        // side of the border in the middle, 15 and 16.
        return Picture(4, 1, [&](int x, int) { return picture.At(std::array{0, 15, 16, 31}[x], y); });
    };
    Picture expected(4, 1);
    // The channels are blue, green, red and alpha, so the row goes from red to blue. Stored values
    // are higher than the light they stand for: 0.38 of the light is about 0.66 here, and 0.62
    // about 0.83. The tolerance of 0.03 covers the rounding.
    expected.mPixels = {{0, 0, 1, 1}, {0.66f, 0, 0.83f, 1}, {0.83f, 0, 0.66f, 1}, {1, 0, 0, 1}};
    EXPECT_TRUE(PicturesMatch(row(0), expected, 0.03f));
    // The bottom row crosses the other two squares of the board, so its colours come in the
    // opposite order.
    std::reverse(expected.mPixels.begin(), expected.mPixels.end());
    EXPECT_TRUE(PicturesMatch(row(31), expected, 0.03f));
}

TEST_F(Suites, LaunchAndCopyOnThePluginsBehalfAndReportFailures)
{
    const DevicePicture source(mDevice, Picture(2, 1));
    const DevicePicture destination(mDevice, Picture(2, 1));
    // 32 bytes hold the two pixels of 16 bytes each.
    void* host = nullptr;
    ASSERT_EQ(mOld->AllocateHostMemory(0, 32, &host), kDaderoResult_Success);

    // Any kernel whose arguments are set will do.
    void* buffer = source.Get();
    // CUDA takes the arguments as one block, so the layout must be the kernel's own: with 8-byte
    // pointers, the buffer is at 0, the six numbers at 8 and the colour at 32, which is a multiple
    // of 16.
    struct alignas(16)
    {
        void* mBuffer;
        int32_t mNumbers[6];
        float4 mColour;
    } block{buffer, {2, 1, 0, 0, 2, 1}, {1, 2, 3, 4}};
    DriverHandle<void*> kernel;
    if (mDevice->GetFramework() == kDeviceFramework_CUDA) {
        CUfunction function = nullptr;
        CUDA().cuModuleGetFunction(&function, static_cast<CUmodule>(mDevice->FindModule("Fills")),
                                   "FillWithColorKernel");
        CUDA().cuParamSetv(function, 0, &block, sizeof(block));
        CUDA().cuParamSetSize(function, sizeof(block));
        // A CUDA function belongs to its module and has nothing to release, hence the empty
        // deleter. An OpenCL kernel is an object of its own and is released.
        kernel = Own(function, [](CUfunction) {});
    } else {
        cl_kernel native =
            CL().clCreateKernel(static_cast<cl_program>(mDevice->FindModule("Fills")), "FillWithColorKernel", nullptr);
        // OpenCL takes the same arguments one by one: the buffer is 0, the numbers are 1 to 6 and
        // the colour is 7.
        CL().clSetKernelArg(native, 0, sizeof(buffer), &buffer);
        for (cl_uint i = 0; i < 6; ++i)
            CL().clSetKernelArg(native, 1 + i, sizeof(int32_t), &block.mNumbers[i]);
        CL().clSetKernelArg(native, 7, sizeof(float4), &block.mColour);
        kernel = Own(native, CL().clReleaseKernel);
    }

    // The steps form a chain, evaluated in this order: the kernel fills the source, which goes to
    // host memory and from there to the destination. So the colour arrives only if all three
    // worked.
    const auto run = [&] {
        return std::vector{mOld->LaunchKernel(0, kernel.get(), 1, 1, 2, 1),
                           mOld->CopyDeviceToHost(0, source.Get(), host, 32),
                           mOld->CopyHostToDevice(0, host, destination.Get(), 32)};
    };
    EXPECT_EQ(run(), std::vector(3, kDaderoResult_Success));
    EXPECT_TRUE(PicturesMatch(destination.Read(), Picture(2, 1, {1, 2, 3, 4})));
    if (CanSteerDriver()) {
        // Every driver call fails from here on, so each of the three entries must report it, and
        // none may pass for a success because of an earlier one. Failing has to stop before the
        // buffer is freed below.
        Simulation::FailCall(1, Simulation::Failure::kFromThenOn);
        EXPECT_EQ(run(), std::vector(3, IsProfile("cuda") ? kDaderoResult_Failure : kDaderoResult_OutOfMemory));
        Simulation::StopFailing();
    }

    size_t purged = 0;
    EXPECT_EQ(mOld->FreeHostMemory(0, host), kDaderoResult_Success);
    EXPECT_EQ(mOld->PurgeHostMemory(0, SIZE_MAX, &purged), kDaderoResult_Success);
    // The freed buffer went back to the pool and not to the driver, so purging without a limit
    // finds exactly its 32 bytes.
    EXPECT_EQ(purged, 32u);
}

TEST_F(Suites, TakeTheDeviceThemselvesAndGuardItsAccess)
{
    auto plugin = std::async(std::launch::async, [&] {
        // This thread never took the device, so there is nothing to give up.
        EXPECT_EQ(mNew->ReleaseExclusiveDeviceAccess(0), kDaderoResult_Failure);
        void* buffer = nullptr;
        // Has to wait here, since the fixture holds the device on the main thread.
        EXPECT_EQ(mNew->AllocateDeviceMemory(0, 100, &buffer), kDaderoResult_Success);
        EXPECT_EQ(mNew->FreeDeviceMemory(0, buffer), kDaderoResult_Success);
        // The suite took the device for the length of each call only.
        EXPECT_FALSE(mDevice->CurrentThreadHasExclusiveAccess());
    });
    // A timeout means that the thread is still waiting, which shows that the suite respects the
    // host's hold.
    EXPECT_EQ(plugin.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Must come before `get`, or both threads would wait for each other.
    mAccess.reset();
    plugin.get();

    // An exception must not leave the suite's table. It becomes a result, and the access that the
    // call took must be released on the way.
    const int thrower = mDevice->GetDeviceMemoryManager()->AddPurgeCallback([](size_t) -> size_t { throw 1; });
    EXPECT_EQ(mNew->PurgeDeviceMemory(0, 1, nullptr), kDaderoResult_Exception);
    EXPECT_FALSE(mDevice->CurrentThreadHasExclusiveAccess());
    // The callback would throw again at the next purge.
    mDevice->GetDeviceMemoryManager()->RemovePurgeCallback(thrower, false);
}

TEST_F(Suites, ZirosAreBackedByFrames)
{
    ZiroHand ziro = nullptr;
    ASSERT_EQ(mNew->CreateGPUZiro(0, kDaderoPixelFormat_GPU_BGRA_4444_16f, 5, 3, 4, 3, kVtFieldType_LowerFirst, &ziro),
              kDaderoResult_Success);
    EXPECT_EQ(IB::GetZiroHandFrameMapping(ziro)->GetPixelAspectRatio(), moxmediatypes::PixelAspectRatio(4, 3));
    EXPECT_EQ(IB::GetZiroHandFrameMapping(ziro)->GetFieldType(), moxmediatypes::kFieldType_LowerFirst);
    size_t bytes = 0;
    // Not 0, so that the index expected below must have been written.
    uint32_t index = 9;
    EXPECT_EQ(mOld->GetGPUZiroSize(ziro, &bytes), kDaderoResult_Success);
    EXPECT_EQ(mOld->GetGPUZiroDeviceIndex(ziro, &index), kDaderoResult_Success);
    // 15 pixels of four 16-bit channels make 120 bytes, without any padding of the rows.
    EXPECT_EQ(bytes, 5u * 3 * 8);
    EXPECT_EQ(index, 0u);
    IB::DisposeZiro(ziro);
    // The handle is stale now, and the suite must say so instead of following it.
    EXPECT_EQ(mOld->GetGPUZiroSize(ziro, &bytes), kDaderoResult_NotAGPUZiro);

    void* data = nullptr;
    // This ziro does have a frame, but one in host memory, which is not enough.
    ziro = IB::NewZiroFromVideoFrame(IB::CreateHostVideoFrame(kPixelFormat_GPU_BGRA_4444_32f, 1, 1));
    EXPECT_EQ(mNew->GetGPUZiroData(ziro, &data), kDaderoResult_NotAGPUZiro);
    IB::DisposeZiro(ziro);
    // A format that the library does not know is reported as a lack of memory, not as a bad
    // argument.
    EXPECT_EQ(mNew->CreateGPUZiro(0, VT_PIXEL_FORMAT('n', 'o', 'n', 'e'), 5, 3, 1, 1, 0, &ziro),
              kDaderoResult_OutOfMemory);
}

/// The image entries on a picture in which every pixel differs from its neighbours, against the operations themselves.
class ImageSuite : public Suites
{
protected:
    // The same format as kFloat, under the library's name for it.
    static constexpr auto kLibraryFloat = kPixelFormat_GPU_BGRA_4444_32f;
    static constexpr int kWidth = 12;
    static constexpr int kHeight = 8;

    /// What `draw` leaves in a new destination, which it is to fill with a reported success.
    template <typename Draw>
    Picture Drawn(Draw draw) const
    {
        // A new destination for each drawing, so that nothing left by an earlier one can make two
        // pictures match.
        const DevicePicture destination(mDevice, Picture(kWidth, kHeight));
        EXPECT_TRUE(draw(destination.Get(), static_cast<uint32_t>(destination.RowBytes())));
        return destination.Read();
    }

    void SetUp() override
    {
        // First, because the source below is made on mDevice.
        Suites::SetUp();
        mSource.emplace(mDevice, Picture::Noise(kWidth, kHeight));
        mRowBytes = static_cast<uint32_t>(mSource->RowBytes());
    }

    // Optional because it needs the device, which exists only from SetUp on.
    std::optional<DevicePicture> mSource;
    uint32_t mRowBytes = 0;
};

// Compares the suite's Scale with the library's at the quality that each request should turn into.
TEST_F(ImageSuite, ScaleAtTheQualityThatThePluginAsks)
{
    // Not a whole number of pixels, so that each way of sampling shows.
    constexpr float kShrink = 0.75f;
    constexpr auto kUnspecified = static_cast<RenderQuality>(-1);
    // The expected picture: the library's operation, called without the suite but with the same
    // source and sizes.
    const auto direct = [&](RenderQuality quality) {
        return Drawn([&](void* destination, uint32_t rowBytes) {
            return Scale(mDevice, mSource->Get(), mSource->RowBytes(), kWidth, kHeight, destination,
                         static_cast<int>(rowBytes), kWidth, kHeight, kLibraryFloat, kShrink, kShrink, quality,
                         /*compositeOver*/ false) == kResult_Success;
        });
    };
    // The nearest pixel, then bilinear sampling, then linear light without what would alias. Nothing tells Draft from
    // no quality, Low from Medium or High from Max.
    const Picture kinds[] = {direct(moxmediatypes::kRenderQuality_Draft), direct(moxmediatypes::kRenderQuality_Low),
                             direct(moxmediatypes::kRenderQuality_High)};
    // The three ways must differ from each other on this source, or a suite that mixed them up
    // would still match below.
    EXPECT_FALSE(PicturesMatch(kinds[0], kinds[1]));
    EXPECT_FALSE(PicturesMatch(kinds[1], kinds[2]));
    EXPECT_FALSE(PicturesMatch(kinds[0], kinds[2]));
    // A plug-in that leaves the quality unspecified gets Draft's sampling on every framework.
    EXPECT_TRUE(PicturesMatch(direct(kUnspecified), kinds[0]));

    // What the plug-in asks for and what the library should get. The last two rows lie just beyond
    // either end of the suite's range and fall back to Draft. The first field is a plain integer
    // so that it can hold them.
    const struct
    {
        int32_t mSuiteQuality;
        RenderQuality mQuality;
    } cases[] = {
        {kVtRenderQuality_Unspecified, kUnspecified},
        {kVtRenderQuality_Draft, moxmediatypes::kRenderQuality_Draft},
        {kVtRenderQuality_Low, moxmediatypes::kRenderQuality_Low},
        {kVtRenderQuality_Medium, moxmediatypes::kRenderQuality_Medium},
        {kVtRenderQuality_High, moxmediatypes::kRenderQuality_High},
        {kVtRenderQuality_Max, moxmediatypes::kRenderQuality_Max},
        {kVtRenderQuality_Max + 1, moxmediatypes::kRenderQuality_Draft},
        {kVtRenderQuality_Unspecified - 1, moxmediatypes::kRenderQuality_Draft},
    };
    for (const auto& test : cases) {
        // Names the request in a failure's message, since all rows share the same check.
        SCOPED_TRACE(test.mSuiteQuality);
        const Picture picture = Drawn([&](void* destination, uint32_t rowBytes) {
            return mImages->Scale(0, mSource->Get(), mRowBytes, kWidth, kHeight, destination, rowBytes, kWidth, kHeight,
                                  kFloat, kShrink, kShrink,
                                  static_cast<VtRenderQuality>(test.mSuiteQuality)) == kDaderoResult_Success;
        });
        EXPECT_TRUE(PicturesMatch(picture, direct(test.mQuality)));
    }
}

// First draws every pair of edge handling and direction with the library, then checks which of
// them each set of the suite's arguments leads to.
TEST_F(ImageSuite, BlurInTheDirectionsAndWithTheEdgesThatThePluginAsks)
{
    constexpr float kSigma = 1.5f;
    // Blurs in linear light, which is what the suite is expected to do, though it has no argument
    // for it.
    const auto direct = [&](bool repeatEdgePixels, int direction) {
        return Drawn([&](void* destination, uint32_t rowBytes) {
            return GaussianBlur(mDevice, mSource->Get(), mSource->RowBytes(), kWidth, kHeight, destination,
                                static_cast<int>(rowBytes), kWidth, kHeight, kLibraryFloat, kSigma, kSigma,
                                repeatEdgePixels, static_cast<QX_BlurDirection>(direction),
                                /*linearize*/ true) == kResult_Success;
        });
    };
    // Counts the directions from 0, which blurs nothing, up to and including both.
    constexpr int kDirections = QX_BlurDirection_Both + 1;
    // By whether edges repeat, and then by direction.
    std::vector<Picture> expected[2];
    // The flag is also the index: expected[0] holds the pictures without repeated edges,
    // expected[1] those with them.
    for (const bool repeats : {false, true}) {
        for (int direction = 0; direction < kDirections; ++direction)
            expected[repeats].push_back(direct(repeats, direction));
    }
    // Each differs from every other, but where nothing is blurred, there are no edges.
    for (int first = 0; first < 2 * kDirections; ++first) {
        // Each number stands for a picture: divided by kDirections it gives the edge handling, and
        // the remainder is the direction. So kDirections + 1 is direction 1 with repeated edges.
        for (int second = first + 1; second < 2 * kDirections; ++second) {
            // Leaves out just the one pair in which both directions are 0, that is 0 and
            // kDirections.
            if (first % kDirections != 0 || second % kDirections != 0) {
                EXPECT_FALSE(PicturesMatch(expected[first / kDirections][first % kDirections],
                                           expected[second / kDirections][second % kDirections]))
                    << first << " " << second;
            }
        }
    }

    // The two direction arguments count as set when they are not zero, so -1 and 2 act like 1.
    // Edges repeat only for kDaderoEdgeMode_Repeat itself, and the other modes, 0, 2 and -1, do
    // not repeat them.
    const struct
    {
        int32_t mEdgeMode, mHorizontal, mVertical;
        bool mRepeats;
        int mDirection;
    } cases[] = {
        {kDaderoEdgeMode_Repeat, 0, 0, true, 0},
        {kDaderoEdgeMode_Repeat, 1, 0, true, QX_BlurDirection_Horizontal},
        {kDaderoEdgeMode_Repeat, 0, 1, true, QX_BlurDirection_Vertical},
        {kDaderoEdgeMode_Repeat, 1, 1, true, QX_BlurDirection_Both},
        {kDaderoEdgeMode_Repeat, -1, 2, true, QX_BlurDirection_Both},
        {0, 1, 0, false, QX_BlurDirection_Horizontal},
        {2, 0, 1, false, QX_BlurDirection_Vertical},
        {-1, 1, 1, false, QX_BlurDirection_Both},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.mEdgeMode) + ", " + std::to_string(test.mHorizontal) + ", " +
                     std::to_string(test.mVertical));
        const Picture picture = Drawn([&](void* destination, uint32_t rowBytes) {
            return mImages->GaussianBlur(0, mSource->Get(), mRowBytes, kWidth, kHeight, destination, rowBytes, kWidth,
                                         kHeight, kFloat, kSigma, kSigma, test.mEdgeMode, test.mHorizontal,
                                         test.mVertical) == kDaderoResult_Success;
        });
        EXPECT_TRUE(PicturesMatch(picture, expected[test.mRepeats][test.mDirection]));
    }
}

// Each call in the list has an argument that is out of order: a null pointer, a zero, or a size
// that is too large. All must be refused alike, and before anything reaches the device.
TEST_F(Suites, RefuseBadArguments)
{
    const DeviceBuffer pixel(mDevice, 16);
    void* buffer = pixel.Get();
    ZiroHand ziro = nullptr;
    const std::vector<DaderoResult> results = {
        mOld->GetDeviceCount(nullptr),
        mNew->GetDeviceInfo(0, 0, nullptr),
        mOld->LaunchKernel(0, nullptr, 1, 1, 1, 1),
        mOld->LaunchKernel(0, buffer, kTooLarge, 1, 1, 1),
        mOld->CopyDeviceToHost(0, buffer, buffer, 0),
        mOld->AllocateDeviceMemory(0, 0, &buffer),
        mOld->AllocateHostMemory(0, SIZE_MAX, &buffer),
        mOld->CreateGPUZiro(0, kTooLarge, 1, 1, 1, 0, &ziro),
        mOld->CreateGPUZiro(0, 0, 1, 1, 1, 0, &ziro),
        mNew->CreateGPUZiro(0, kFloat, 1, 0, 1, 1, 0, &ziro),
        mOld->CreateGPUZiro(0, 1, 1, 1, 0, 0, &ziro),
        mOld->CreateGPUZiro(0, 1, 1, 1, 1, 0, nullptr),
        mOld->GetGPUZiroData(nullptr, &buffer),
        mImages->PixelFormatConvert(0, buffer, kTooLarge, kFloat, buffer, 16, kFloat, 1, 1, 0),
        mImages->PixelFormatConvert(0, buffer, 16, kFloat, buffer, 16, kFloat, 0, 0, 0),
        mImages->PixelFormatConvert(0, buffer, 16, kFloat, buffer, 16, kFloat, 1, 0, 0),
        mImages->Scale(0, buffer, 16, 1, 1, buffer, 0, 1, 1, kFloat, 1, 1, 0),
        mImages->GaussianBlur(0, buffer, 16, 1, 1, buffer, 16, 1, kTooLarge, kFloat, 1, 1, 0, 1, 1),
    };
    EXPECT_EQ(results, std::vector(results.size(), kDaderoResult_BadArgument));
    // The count is the first index past the last device, so the arguments are fine except for the
    // index.
    EXPECT_EQ(CallWorkingEntries(GetDeviceCount()), std::vector(15, kDaderoResult_BadArgument));
    // These arguments are in order, with 4 bytes for one pixel, but there is no such conversion.
    // That is a failure and not a bad argument.
    EXPECT_EQ(mImages->PixelFormatConvert(0, buffer, 4, VT_PIXEL_FORMAT('B', 'G', 'R', 'A'), buffer, 4,
                                          VT_PIXEL_FORMAT('A', 'R', 'G', 'B'), 1, 1, 0),
              kDaderoResult_Failure);
    // The one pixel was source and destination of the calls above, so a refused call that still
    // wrote would show here.
    EXPECT_TRUE(pixel.IsUntouched());
}

// A device may be listed although it has no context. Then the suites describe it, but do no work
// on it.
TEST_F(Suites, OnlyDescribeADeviceWithoutAContext)
{
    ZV_NEEDS_STEERING();
    Stop();
    // Set between Stop and Start, since the device is made anew at the start. With so little
    // memory it gets no context.
    Simulation::Set(ByFramework("CUDA_MEMORY", "OPENCL_MEMORY"), 1 << 20);
    Start(true);

    DaderoGPUDeviceInfo info;
    // Filled with ones, so that a field which the call leaves alone differs from the zeros
    // expected. Only the framework is known without a context.
    std::memset(&info, 0xff, sizeof(info));
    EXPECT_EQ(mNew->GetDeviceInfo(0, 0, &info), kDaderoResult_Success);
    DaderoGPUDeviceInfo expected{};
    expected.mFramework = IsProfile("cuda") ? kDaderoFramework_CUDA : kDaderoFramework_OpenCL;
    EXPECT_EQ(std::memcmp(&info, &expected, sizeof(info)), 0);
    uint32_t meets = 1;
    // The call itself succeeds. That the device is not good enough is its answer.
    EXPECT_EQ(mOld->MeetsRequirements(0, &meets), kDaderoResult_Success);
    EXPECT_EQ(meets, 0u);
    // The index is valid, so the result is a failure and not a bad argument. The new thread holds
    // no access when it begins.
    EXPECT_EQ(std::async(std::launch::async, [&] { return CallWorkingEntries(0); }).get(),
              std::vector(15, kDaderoResult_Failure));
    // Not even where the thread holds the device by itself.
    const ExclusiveAccess hostAccess(*GetDevice(0));
    EXPECT_EQ(mNew->ReleaseExclusiveDeviceAccess(0), kDaderoResult_Failure);
}

TEST_F(Suites, GiveUpOnlyTheAccessThatThePluginTook)
{
    // The host's own hold, which the fixture keeps on this thread, is not the plug-in's to give up.
    EXPECT_EQ(mNew->ReleaseExclusiveDeviceAccess(0), kDaderoResult_Failure);
    // Holds are counted: two acquisitions need two releases, and the third release fails even
    // though the thread still has the device through the fixture.
    EXPECT_EQ(mNew->AcquireExclusiveDeviceAccess(0), kDaderoResult_Success);
    EXPECT_EQ(mNew->AcquireExclusiveDeviceAccess(0), kDaderoResult_Success);
    EXPECT_EQ(mNew->ReleaseExclusiveDeviceAccess(0), kDaderoResult_Success);
    EXPECT_EQ(mNew->ReleaseExclusiveDeviceAccess(0), kDaderoResult_Success);
    EXPECT_EQ(mNew->ReleaseExclusiveDeviceAccess(0), kDaderoResult_Failure);
    EXPECT_TRUE(mDevice->CurrentThreadHasExclusiveAccess());
    mAccess.reset();
    EXPECT_FALSE(mDevice->CurrentThreadHasExclusiveAccess());
}

// The suite keeps count of the plug-in's holds apart from the host's. That count must stay right
// when a wait suspends the access, and when the device gets a new context.
TEST_F(Suites, GiveUpThePluginsAccessAfterItWasSuspendedOrItsContextReplaced)
{
    // The host waits for a frame that another thread is still making, and lets that thread's plug-in take the device
    // meanwhile.
    VideoFrameRef source;
    VideoFrameRef destination;
    ASSERT_EQ(CreateGPUVideoFrame(source, mDevice, kPixelFormat_GPU_BGRA_4444_32f, 4, 2), kResult_Success);
    ASSERT_EQ(CreateGPUVideoFrame(destination, mDevice, kPixelFormat_GPU_BGRA_4444_32f, 4, 2), kResult_Success);
    // An event that can be attached to the frame before the work it stands for is queued.
    const auto made = boost::make_shared<FutureEvent>();
    ZUZ::InterfaceRef<ICompletionEventVideoFrame>(source)->SetCompletionEvent(made);
    ASSERT_EQ(mNew->AcquireExclusiveDeviceAccess(0), kDaderoResult_Success);
    // Has to wait at first, as the main thread holds the device twice, for the fixture and for the
    // plug-in. It gets in only when CopyFrame lets go of both.
    const std::jthread maker([&] {
        EXPECT_EQ(mNew->AcquireExclusiveDeviceAccess(0), kDaderoResult_Success);
        EXPECT_EQ(mNew->ReleaseExclusiveDeviceAccess(0), kDaderoResult_Success);
        const ExclusiveAccess access(*mDevice);
        // Gives the frame's event something real to wait for, which lets CopyFrame go on.
        made->SetQueuedEvent(mDevice->GetCommandQueue()->EnqueueMarker());
    });
    // Returns only if it suspends the access while it waits. Otherwise the maker could never
    // deliver the event.
    EXPECT_EQ(CopyFrame(source, destination, moxmediatypes::kRenderQuality_High), kResult_Success);
    // The maker's plug-in took and released the device meanwhile, and this thread's hold must
    // still count as its own.
    EXPECT_EQ(mNew->ReleaseExclusiveDeviceAccess(0), kDaderoResult_Success);

    ASSERT_EQ(mNew->AcquireExclusiveDeviceAccess(0), kDaderoResult_Success);
    ASSERT_NO_FATAL_FAILURE(ReplaceContext());
    // One hold was taken before the replacement, so one release succeeds and the next one fails.
    EXPECT_EQ(mNew->ReleaseExclusiveDeviceAccess(0), kDaderoResult_Success);
    EXPECT_EQ(mNew->ReleaseExclusiveDeviceAccess(0), kDaderoResult_Failure);

    // What is left is the host's own hold.
    EXPECT_TRUE(mDevice->CurrentThreadHasExclusiveAccess());
    mAccess.reset();
    // Asks from another thread, because a hold that was left over would not show in the suite's
    // results.
    EXPECT_TRUE(OthersGetTheDevice());
}

// A change of context must not make the suite forget which buffers it handed out.
TEST_F(Suites, FreeWhatTheyHandedOutInAnEarlierContext)
{
    const MemoryManagerPtr pools[] = {mDevice->GetDeviceMemoryManager(), mDevice->GetHostMemoryManager()};
    // What each pool still counts as handed out, after finishing the frees that were pending.
    const auto handedOut = [&] { return std::vector{pools[0]->FlushPendingFrees(), pools[1]->FlushPendingFrees()}; };
    // The counts are compared with this start and not with zero, as others may hold memory too.
    const std::vector before = handedOut();
    constexpr size_t kMegabyte = size_t{1} << 20;
    void* device = nullptr;
    void* host = nullptr;
    ASSERT_EQ(mNew->AllocateDeviceMemory(0, kMegabyte, &device), kDaderoResult_Success);
    ASSERT_EQ(mNew->AllocateHostMemory(0, kMegabyte, &host), kDaderoResult_Success);
    ASSERT_NO_FATAL_FAILURE(ReplaceContext());

    EXPECT_EQ(mNew->FreeDeviceMemory(0, device), kDaderoResult_Success);
    EXPECT_EQ(mNew->FreeHostMemory(0, host), kDaderoResult_Success);
    // Both buffers are off the books again, and nothing else was taken off with them.
    EXPECT_EQ(handedOut(), before);
    // The first free ended the suite's claim, so a second one is refused instead of being passed
    // to the pool.
    EXPECT_EQ(mNew->FreeDeviceMemory(0, device), kDaderoResult_BadArgument);
    EXPECT_EQ(mNew->FreeHostMemory(0, host), kDaderoResult_BadArgument);
}

TEST_F(Suites, FreeOnlyWhatTheyHandedOut)
{
    ZiroHand ziro = nullptr;
    void* pixels = nullptr;
    size_t bytes = 0;
    ASSERT_EQ(mOld->CreateGPUZiro(0, 4, 4, 1, 1, 0, &ziro), kDaderoResult_Success);
    ASSERT_EQ(mOld->GetGPUZiroData(ziro, &pixels), kDaderoResult_Success);
    ASSERT_EQ(mOld->GetGPUZiroSize(ziro, &bytes), kDaderoResult_Success);
    void* device = nullptr;
    void* host = nullptr;
    // As large as the frame's pixels, so that a block freed by mistake would fit the request
    // further down.
    ASSERT_EQ(mNew->AllocateDeviceMemory(0, bytes, &device), kDaderoResult_Success);
    ASSERT_EQ(mNew->AllocateHostMemory(0, bytes, &host), kDaderoResult_Success);

    // A frame's pixels, a buffer of the other pool, and nothing at all.
    const std::vector<DaderoResult> refused = {
        mNew->FreeDeviceMemory(0, pixels), mNew->FreeHostMemory(0, pixels),    mNew->FreeDeviceMemory(0, host),
        mNew->FreeHostMemory(0, device),   mNew->FreeDeviceMemory(0, nullptr), mNew->FreeHostMemory(0, nullptr),
    };
    EXPECT_EQ(refused, std::vector(refused.size(), kDaderoResult_BadArgument));

    // So the pools still count them as handed out, and hand them to nobody else.
    void* next = nullptr;
    ASSERT_EQ(mNew->AllocateDeviceMemory(0, bytes, &next), kDaderoResult_Success);
    // Had a refused call given its block back after all, this request of the same size could have
    // received it.
    EXPECT_NE(next, pixels);
    EXPECT_NE(next, device);
    // The frame's pixels go back this way, with the frame, and not through FreeDeviceMemory.
    IB::DisposeZiro(ziro);
    // Each buffer can be freed once, also after the refused attempts on `device` above.
    for (void* freed : {next, device}) {
        EXPECT_EQ(mNew->FreeDeviceMemory(0, freed), kDaderoResult_Success);
        EXPECT_EQ(mNew->FreeDeviceMemory(0, freed), kDaderoResult_BadArgument);
    }
    EXPECT_EQ(mNew->FreeHostMemory(0, host), kDaderoResult_Success);
    EXPECT_EQ(mNew->FreeHostMemory(0, host), kDaderoResult_BadArgument);
}

// A ziro may outlive the run that made it. From then on the suite must refuse it, whether the
// library is stopped or running again.
TEST_F(Suites, ZirosOfAnEarlierStartHaveNoDevice)
{
    ZiroHand ziro = nullptr;
    ASSERT_EQ(mOld->CreateGPUZiro(0, 4, 4, 1, 1, 0, &ziro), kDaderoResult_Success);
    // Asks for all three properties. The starting values 7, `this` and 1 must survive, as a
    // refused call may not touch its results.
    const auto read = [&] {
        uint32_t index = 7;
        void* data = this;
        size_t bytes = 1;
        std::vector results = {mOld->GetGPUZiroDeviceIndex(ziro, &index), mOld->GetGPUZiroData(ziro, &data),
                               mOld->GetGPUZiroSize(ziro, &bytes)};
        EXPECT_EQ(index, 7u);
        EXPECT_EQ(data, this);
        EXPECT_EQ(bytes, 1u);
        return results;
    };
    mAccess.reset();
    Stop();
    EXPECT_EQ(read(), std::vector(3, kDaderoResult_BadArgument));
    // The device at its place in the new list is another.
    ASSERT_TRUE(Start(true));
    // Index 0 exists again, but the ziro's memory belongs to the device of the earlier start, so a
    // matching index is not enough.
    EXPECT_EQ(read(), std::vector(3, kDaderoResult_BadArgument));
    IB::DisposeZiro(ziro);
}

} // namespace
} // namespace ZV::Testing
