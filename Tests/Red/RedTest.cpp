/*
 * Runs the debayering of RED frames on the GPU against a simulated kit, whose calls are counted
 * and can be made to fail. Debayer hands the device copy of a frame's payload, together with its
 * host block, to PixelFormatConvert, and the destination is compared with the expected picture.
 * Other checks concern lifetime: a queued job keeps its block and its counted memory until a
 * completion, a purge or the shutdown gives it up, and it must be retired exactly once. The
 * fixture holds the device through mAccess, so a test decides when completions run.
 */
#include "FrameFixture.h"
#include "QueueHold.h"
#include "RedFrame.h"

#include <Zuraver/RedAdapter.h>
#include <boost/smart_ptr/make_shared.hpp>
#include <boost/smart_ptr/weak_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace ZV::Testing {
namespace {

using moxcore::utility::RecycledMemory;
using Simulation::CallCount;

constexpr int kWidth = 37;
constexpr int kHeight = 11;

class Red : public FrameTest
{
protected:
    void SetUp() override
    {
        ZV_NEEDS_STEERING();
        FrameTest::SetUp();
        mSource.emplace(mDevice, mFrame.Payload());
        mDestination.emplace(mDevice, mSource->Size());
    }

    /// They must not outlive their device.
    void DropBuffers()
    {
        mSource.reset();
        mDestination.reset();
    }

    Result Debayer(void* destination, int rowBytes, PixelFormat format, const boost::shared_ptr<RecycledMemory>& block)
    {
        return PixelFormatConvert(mDevice, mSource->Get(), 0, kPixelFormat_RED_Raw, destination, rowBytes, format,
                                  kWidth, kHeight, kHigh, false, block);
    }

    // Writes tight rows of floats, 37 * 16 = 592 bytes each, which is the layout that HasPicture
    // reads back.
    Result Debayer(const boost::shared_ptr<RecycledMemory>& block)
    {
        return Debayer(mDestination->Get(), kWidth * sizeof(Pixel), kFloat, block);
    }
    Result Debayer() { return Debayer(mFrame.mBlock); }

    bool HasPicture() const { return mDestination->Read<Pixel>() == mFrame.mExpected.mPixels; }
    size_t Usage() const { return mDevice->GetDeviceMemoryManager()->GetExternalUsage(); }
    void Purge() const { mDevice->GetDeviceMemoryManager()->Purge(kPurgeEverything); }

    /// Runs the completions. Until then they cannot, since the test holds the device.
    void Complete()
    {
        // The queue is drained first, since polling passes over a job that is still unfinished.
        Finish();
        ServiceEventPoll(mDevice);
    }

    /// The simulator reports a job that is retired twice or never.
    void ExpectAllGivenUp(uint64_t jobs)
    {
        // The count runs from the start of the test, so a second use in the same test passes the
        // new total. The engine and its memory must be gone before Complete runs; the count is
        // then taken again because a late completion must not retire a job that a purge has
        // already retired.
        EXPECT_EQ(CallCount("RedRetireJob"), jobs);
        EXPECT_FALSE(Simulation::LiveHandles().contains("RED engine"));
        EXPECT_EQ(Usage(), 0U);
        Complete();
        EXPECT_EQ(CallCount("RedRetireJob"), jobs);
    }

    const RedFrame mFrame{kWidth, kHeight};
    // Optional, because they are made in SetUp and some tests have to drop them before the device
    // goes.
    std::optional<DeviceBuffer> mSource;
    std::optional<DeviceBuffer> mDestination;
};

TEST_F(Red, AFrameGoesThroughUploadAndConversion)
{
    for (const bool isAsync : {false, true}) {
        SetSetting("ZV.RedAsync", isAsync ? "true" : "false");
        // The second pass gets another picture, so that a result left over from the first cannot
        // pass for its own.
        const RedFrame frame(kWidth, kHeight, 2 + isAsync);
        const VideoFrameRef destination = NewFrame(kFloat, kWidth, kHeight);
        ASSERT_EQ(ConvertFrame(CopyToDevice(mDevice, frame.HostFrame(), false), destination, kHigh), kResult_Success);
        EXPECT_TRUE(PicturesMatch(PictureOf(destination), frame.mExpected));
        EXPECT_TRUE(
            PicturesMatch(PictureOf(UploadFrameImmediate(mDevice, frame.HostFrame(), kFloat, kHigh)), frame.mExpected));
        EXPECT_EQ(CallCount(isAsync ? "RedProcessAsync" : "RedProcessSync"), 2U);
    }
    // The two asynchronous jobs are still pending here, as their completions cannot run while the
    // test holds the device.
    EXPECT_EQ(CallCount("RedRetireJob"), 0U);
    mAccess.reset();
    // Completions now run on their own time, hence the wait. All four jobs are released, but only
    // the two asynchronous ones are retired, and one engine has served both modes.
    EXPECT_TRUE(Eventually([] { return CallCount("RedReleaseDebayerJob") == 4; }));
    EXPECT_EQ(CallCount("RedRetireJob"), 2U);
    EXPECT_EQ(CallCount("RedCreateEngine"), 1U);
}

TEST_F(Red, OnlyTightRowsOfFloatsAreWrittenDirectly)
{
    const struct
    {
        PixelFormat mFormat;
        int mPadding;
        uint64_t mLaunches;
    } cases[] = {
        {kFloat, 0, 0}, {kPixelFormat_GPU_BGRX_4444_32f, 0, 0}, {kFloat, 3, 1}, {kHalf, 0, 1}, {kHalf, kWidth, 1}};
    for (const auto& [format, padding, launches] : cases) {
        const DevicePicture picture(mDevice, Picture(kWidth, kHeight), format, padding);
        const uint64_t before = LaunchCount();
        ASSERT_EQ(Debayer(picture.Get(), picture.RowBytes(), format, mFrame.mBlock), kResult_Success);
        EXPECT_TRUE(PicturesMatch(picture.Read(), mFrame.mExpected)) << padding;
        // A launch is the extra conversion from the kit's tight floats. Padding or half floats
        // cost one; the two tight float layouts cost none.
        EXPECT_EQ(LaunchCount() - before, launches);
    }
}

TEST_F(Red, OtherDestinationsTakeASecondConversion)
{
    const int rowBytes = kWidth * 4 + 8;
    const DeviceBuffer bytes(mDevice, static_cast<size_t>(rowBytes) * kHeight);
    ASSERT_EQ(Debayer(bytes.Get(), rowBytes, kPixelFormat_BGRA_4444_8u, mFrame.mBlock), kResult_Success);
    const std::vector<uint8_t> written = bytes.Read();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int c = 0; c < 4; ++c) {
                // Clamped, and rounded half up.
                const float value = std::clamp(mFrame.mExpected.At(x, y)[c], 0.0f, 1.0f);
                // For example, 0.5 gives floor(127.5 + 0.5) = 128, and 1.2 is clamped to 1 and
                // gives 255.
                ASSERT_EQ(written[y * rowBytes + x * 4 + c], static_cast<uint8_t>(std::floor(value * 255 + 0.5f)))
                    << x << ", " << y << ", channel " << c;
            }
        }
    }
    // The host's floats are laid out as the hub's.
    const DevicePicture floats(mDevice, Picture(kWidth, kHeight), kFloat, 2);
    ASSERT_EQ(Debayer(floats.Get(), floats.RowBytes(), kPixelFormat_BGRA_4444_32f, mFrame.mBlock), kResult_Success);
    EXPECT_TRUE(PicturesMatch(floats.Read(), mFrame.mExpected));
}

TEST_F(Red, ABadBlockOrPitchNeverReachesTheKit)
{
    const size_t whole = mFrame.mBlock->GetSize();
    const auto block = [&](size_t size, uint64_t payloadOffset, uint64_t payloadSize) {
        auto made = boost::make_shared<RecycledMemory>(size);
        std::memcpy(made->GetData(), mFrame.mBlock->GetData(), size);
        // The two words overwrite bytes 24 to 39 of the copied header: first the payload's size,
        // then its offset.
        const uint64_t words[] = {payloadSize, payloadOffset};
        std::memcpy(static_cast<uint8_t*>(made->GetData()) + 24, words, sizeof(words));
        return made;
    };
    // In order: no block; a block cut to 363 bytes, though its payload range lies inside; an empty
    // payload at the very end; an offset whose sum with the size wraps round to 1; a payload that
    // ends one byte past the block; and a size whose sum with 512 wraps to 11. The wrapped sums
    // look small, so a check of offset plus size alone would accept them.
    for (const auto& bad :
         {boost::shared_ptr<RecycledMemory>(), block(363, 40, 1), block(whole, whole, 0), block(whole, UINT64_MAX, 2),
          block(whole, 512, whole - 511), block(whole, 512, UINT64_MAX - 500)})
        EXPECT_EQ(Debayer(bad), kResult_Failure);
    // Zero, negative, one pixel short (576 of 592 bytes), and one byte too long to be a whole
    // number of pixels.
    for (const int rowBytes : {0, -kWidth * 16, (kWidth - 1) * 16, kWidth * 16 + 1})
        EXPECT_EQ(Debayer(mDestination->Get(), rowBytes, kFloat, mFrame.mBlock), kResult_Failure);
    EXPECT_EQ(CallCount("RedCreateDebayerJob"), 0U);
    EXPECT_TRUE(mDestination->IsUntouched());
}

TEST_F(Red, AJobDoesNotBlockAndKeepsItsBlock)
{
    // The temporary frame dies at once, which leaves this pointer as the test's only hold on the
    // block.
    boost::shared_ptr<RecycledMemory> block = RedFrame(kWidth, kHeight).mBlock;
    const boost::weak_ptr<RecycledMemory> watched = block;
    // The job cannot finish while this is held, so a call that waited for it would never return.
    QueueHold hold(*mDevice);
    ASSERT_EQ(Debayer(block), kResult_Success);
    block.reset();
    ServiceEventPoll(mDevice);
    EXPECT_FALSE(watched.expired());
    const size_t usage = Usage();

    hold.Release();
    Complete();
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(HasPicture());
    // What completion gives back is exactly the size of one float picture.
    EXPECT_EQ(usage - Usage(), mDestination->Size());
}

TEST_F(Red, APurgeInsideTheKitWaitsForItsReturn)
{
    ASSERT_EQ(Debayer(), kResult_Success);
    // The kit's next allocation fails once. The pool purges, evicts this buffer and tries again.
    const MemoryManagerPtr pool = mDevice->GetDeviceMemoryManager();
    // Leaves a free buffer in the pool, so that the retry has memory to gain by evicting it.
    pool->Free(pool->Allocate(1, nullptr), nullptr);
    Simulation::FailCall(1, Simulation::Failure::kOnce, ByFramework("cuMemAlloc", "clCreateBuffer"));
    ASSERT_EQ(Debayer(), kResult_Success);
    // No purge is asked for here. The one that came while the kit was allocating must have taken
    // effect once the kit returned, for the earlier job as well as the current one.
    ExpectAllGivenUp(2);
    EXPECT_TRUE(HasPicture());

    EXPECT_EQ(Debayer(), kResult_Success);
    EXPECT_EQ(CallCount("RedCreateEngine"), 2U);
    // A purge of host memory gives up the engine too.
    mDevice->GetHostMemoryManager()->Purge(1);
    ExpectAllGivenUp(3);
}

TEST_F(Red, ACompletionInsideTheKitDoesNotEndItsProtection)
{
    // The host answers a want of memory by running the completions, before the engine's holder hears of it.
    const MemoryManagerPtr pool = mDevice->GetDeviceMemoryManager();
    // Completes the first job in the middle of the second call. If that ended the engine's
    // protection, the purge that follows could destroy the engine while the kit is still using it.
    const int callback = pool->AddPurgeCallback([&](size_t) -> size_t {
        Complete();
        return 0;
    });
    ASSERT_EQ(Debayer(), kResult_Success);
    pool->Free(pool->Allocate(1, nullptr), nullptr);
    Simulation::FailCall(1, Simulation::Failure::kOnce, ByFramework("cuMemAlloc", "clCreateBuffer"));
    EXPECT_EQ(Debayer(), kResult_Success);
    pool->RemovePurgeCallback(callback, false);
    ExpectAllGivenUp(2);
    EXPECT_TRUE(HasPicture());
}

TEST_F(Red, PurgesFromAnotherThreadRaceWithCompletions)
{
    constexpr uint64_t kJobs = 40;
    // Both threads take the device in turns below, which they could not do while the fixture held
    // it.
    mAccess.reset();
    std::atomic<bool> isDone = false;
    std::thread purger([&] {
        for (; !isDone; std::this_thread::sleep_for(std::chrono::microseconds(700))) {
            // Read without holding the device, so that it also races with the jobs.
            Usage();
            const ExclusiveAccess access(*mDevice);
            Purge();
        }
    });
    for (uint64_t job = 0; job < kJobs; ++job) {
        // Pauses of 0, 400, 800 and 1200 microseconds against the purger's 700 keep shifting where
        // a purge falls between jobs.
        std::this_thread::sleep_for(std::chrono::microseconds(job % 4 * 400));
        const ExclusiveAccess access(*mDevice);
        EXPECT_EQ(Debayer(), kResult_Success);
    }
    // Must come before the join, or the purger would never leave its loop.
    isDone = true;
    purger.join();
    mAccess.emplace(*mDevice);
    Purge();
    ExpectAllGivenUp(kJobs);
    EXPECT_TRUE(HasPicture());
}

TEST_F(Red, TerminateRetiresWhatIsPendingBeforeTheKitEnds)
{
    ASSERT_EQ(Debayer(), kResult_Success);
    // Nothing has completed the job, so its retirement has to come from the shutdown itself.
    TerminateEventPoll(mDevice);
    DropBuffers();
    Stop();
    EXPECT_EQ(CallCount("RedRetireJob"), 1U);
    EXPECT_EQ(CallCount("RedFinalize"), 1U);
    EXPECT_FALSE(RedCapable(mDevice));
}

TEST_F(Red, FailuresAreReportedAndLeaveNothingBehind)
{
    const struct
    {
        const char* mCall;
        Result mResult;
    } cases[] = {{"RedCreateEngine", kResult_Failure},
                 {"RedCreateDebayerJob", kResult_Failure},
                 {"RedProcessAsync", kResult_Failure},
                 {ByFramework("cuMemAlloc", "clCreateBuffer"), kResult_OutOfMemory}};
    for (const auto& [call, result] : cases) {
        Simulation::FailCall(1, Simulation::Failure::kFromThenOn, call);
        EXPECT_EQ(Debayer(), result) << call;
        // Naming the call shows that the planned failure was really reached, and ends it before
        // the next case.
        EXPECT_EQ(Simulation::StopFailing(), call);
        EXPECT_TRUE(mDestination->IsUntouched());
    }
    // Nothing was queued, so nothing is retired, and the engine must be gone without a purge being
    // asked for here.
    ExpectAllGivenUp(0);

    // The status holds over the result, but the job is in the queue all the same.
    Simulation::Set("RED_STATUS", IsCUDA() ? 2 : CL_OUT_OF_RESOURCES);
    EXPECT_EQ(Debayer(), kResult_OutOfMemory);
    // A failed result does not mean that nothing was queued: this job still has to be retired.
    Purge();
    ExpectAllGivenUp(1);
}

// The only test that probes, since the answers last as long as the process.
TEST_F(Red, EachDeviceIsProbedOnce)
{
    DropBuffers();
    Simulation::Set(ByFramework("CUDA_DEVICES", "OPENCL_DEVICES"), 2);
    Restart();
    EXPECT_FALSE(RedCapable(nullptr));
    SetSetting("ZV.RedGPUDebayer", "no");
    // The setting hides the answer but does not change it: the device is probed all the same, and
    // is found capable once the setting is back on.
    EXPECT_FALSE(RedCapable(mDevice));
    Simulation::Set("RED_STATUS", 1);
    EXPECT_FALSE(RedCapable(GetDevice(1)));
    EXPECT_EQ(CallCount("RedProbeDevice"), 2U);

    Simulation::Set("RED_STATUS", 0);
    SetSetting("ZV.RedGPUDebayer", "true");
    Restart();
    EXPECT_TRUE(RedCapable(mDevice));
    // The status is good again and the setting is on, so only the remembered answer of the first
    // probe can make this false. The unchanged count confirms that a restart does not probe again.
    EXPECT_FALSE(RedCapable(GetDevice(1)));
    EXPECT_EQ(CallCount("RedProbeDevice"), 2U);
}

} // namespace
} // namespace ZV::Testing
