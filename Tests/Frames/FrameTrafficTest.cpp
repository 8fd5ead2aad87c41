// Frames under way: on a device that lags behind its host, among threads, and with a driver that fails.

#include "FrameFixture.h"

#include <thread>

namespace ZV::Testing {
namespace {

// Gives the tests a device that can be made slow, and an upload with the format and quality fixed.
// The slow device matters because an order that is merely lucky on a fast one turns into wrong
// pixels here.
class FrameTraffic : public FrameTest
{
protected:
    /// Lets the simulated CUDA device fall far behind, so that a missing wait shows.
    static void SlowDownDevice() { Simulation::Set("CUDA_LATENCY_US", 5000); }

    // The result may be empty when the upload fails, so a caller that provokes failures has to
    // test it before reading it back.
    VideoFrameRef Upload(const VideoFrameRef& source) const
    {
        return UploadFrameImmediate(mDevice, source, kFloat, kHigh);
    }
};

TEST_F(FrameTraffic, StagingMemoryIsNotRefilledWhileTheDeviceReadsIt)
{
    for (const bool isSecondRound : {false, true}) {
        if (isSecondRound)
            MakeCUDAIntegrated();
        SlowDownDevice();
        std::vector<std::pair<Bytes, VideoFrameRef>> uploads;
        VideoFrameRef staging;
        // Seeds 0 to 3 find `staging` empty and go through `Upload`. Seed 4 allocates the frame
        // that seeds 4 to 7 then refill, so from seed 5 on each copy into it must first wait until
        // the device has read the pixels of the seed before.
        for (uint32_t seed = 0; seed < 8; ++seed) {
            // First with staging frames from the pool, then with one that the host keeps.
            const VideoFrameRef source = HostNoise(k8Bit, 8, 4, {.mRowBytes = 48}, seed);
            if (seed == 4)
                staging = AllocateHostFrameForUpload(mDevice, source, kHigh);
            if (!staging) {
                uploads.emplace_back(PackedRows(source), Upload(source));
                continue;
            }
            ASSERT_EQ(CopyToHostFrame(staging, source, kHigh), kResult_Success);
            uploads.emplace_back(PackedRows(source), NewFrame(kFloat, 8, 4));
            ASSERT_EQ(ConvertFrame(CopyToDevice(mDevice, staging, true), uploads.back().second, kHigh),
                      kResult_Success);
        }
        // Reading back starts only after the eight uploads are queued. A read-back inside the loop
        // would wait for the device and so hide a staging buffer that was refilled too early.
        for (const auto& [rows, frame] : uploads)
            EXPECT_EQ(Collect(ReadBackAs(frame, k8Bit)), rows);
    }
}

TEST_F(FrameTraffic, AFrameMayBeOverwrittenOrUploadedAgainWhileItIsReadBack)
{
    constexpr auto kHostFloat = kPixelFormat_BGRA_4444_32f;
    for (const bool isSecondRound : {false, true}) {
        if (isSecondRound)
            MakeCUDAIntegrated();
        const Picture picture = Picture::Noise(16, 16);
        const VideoFrameRef hub = FrameOf(picture);
        const VideoFrameRef frame = NewFrame(kHostFloat, 16, 16);
        ASSERT_EQ(ConvertFrame(hub, frame, kHigh), kResult_Success);
        // The reference bytes are collected before the device is slowed and before the frame is
        // painted white, so they hold the noise that the eight results are compared with.
        const Bytes expected = BytesOf(frame);

        SlowDownDevice();
        // Copies queue up, so that the last runs long after the main queue has gone on.
        std::vector<VideoFrameRef> results;
        results.reserve(8);
        // These four copies are queued ahead of the fill and must still show the noise, although
        // the fill is issued long before they have run. The next four come from `hub`, which was
        // converted to the same format, so the same bytes are expected of them.
        for (int i = 0; i < 4; ++i)
            results.push_back(ReadBackAs(frame, kHostFloat));
        ASSERT_EQ(FillWithOpaqueWhite(mDevice, BufferOf(frame), 16 * 16, kHostFloat, 0, 0, 16, 16), kResult_Success);
        for (int i = 0; i < 4; ++i)
            results.push_back(ReadBackAs(hub, kHostFloat));
        const VideoFrameRef again = NewFrame(kFloat, 16, 16);
        // The last result goes back to the device without having been collected. Its upload must
        // therefore wait for the read-back that is still writing the host memory; otherwise
        // `again` would hold whatever was there before.
        ASSERT_EQ(ConvertFrame(CopyToDevice(mDevice, results.back(), true), again, kHigh), kResult_Success);

        EXPECT_TRUE(PicturesMatch(PictureOf(again), picture));
        for (const VideoFrameRef& result : results)
            EXPECT_TRUE(Collect(result) == expected);
    }
}

TEST_F(FrameTraffic, AFrameThatIsStillBeingDecodedIsWaitedFor)
{
    const VideoFrameRef frame = FrameOf(Picture(4, 2));
    // The event is attached with no device event behind it as yet. The decoder thread supplies a
    // marker queued after its fill, so whoever waits for this event also waits for the white
    // pixels.
    const auto decoded = boost::shared_ptr<FutureEvent>(new FutureEvent);
    Completion(frame)->SetCompletionEvent(decoded);
    // It gets the device only when the read-back gives way.
    const std::jthread decoder([&] {
        // The test thread holds the device at this point. If the read-back kept it while waiting
        // for `decoded`, this line would block for good and the event would never be set.
        const ExclusiveAccess access(*mDevice);
        FillWithOpaqueWhite(mDevice, BufferOf(frame), 4 * 16, kFloat, 0, 0, 4, 2);
        decoded->SetQueuedEvent(mDevice->GetCommandQueue()->EnqueueMarker());
    });
    // Opaque white is 255 in each of the 4 bytes of the 4 * 2 pixels. Any other value means that
    // the frame was read before the decoder had filled it.
    EXPECT_EQ(Collect(ReadBackAs(frame, k8Bit)), Bytes(4 * 2 * 4, 255));
    EXPECT_TRUE(mDevice->CurrentThreadHasExclusiveAccess());
    // The thread is joined at the end of the scope. Should the read-back not have waited, the
    // decoder may still need the device, and holding on to it here would turn a failed check into
    // a hang.
    mAccess.reset();
}

TEST_F(FrameTraffic, AFailedDecodeCanBeShownButAFailedReadBackIsNotUploaded)
{
    // Reports itself complete from the start, but failed only once somebody has waited for it.
    // That gives two cases: an event known to have failed beforehand, as `failed` is after its
    // `Wait()`, and one that fails during the wait.
    struct FailedEvent final : Event
    {
        bool IsComplete() override { return true; }
        float ElapsedTime(const EventPtr&) override { return 0; }
        void Wait() override { mHasFailed = true; }
        void* GetHandle() override { return nullptr; }
        bool HasFailed() override { return mHasFailed; }

        bool mHasFailed = false;
    };
    const EventPtr failed(new FailedEvent);
    failed->Wait();
    const VideoFrameRef frame = FrameOf(Bytes(32, 7), k8Bit, 4, 2);
    Completion(frame)->SetCompletionEvent(failed);
    const VideoFrameRef hostFrame = ReadBackAs(frame, k8Bit);
    EXPECT_EQ(Collect(hostFrame), Bytes(32, 7));
    // The read-back shows the pixels but leaves the failed event on the frame, so later users can
    // still find out about the failure.
    EXPECT_EQ(Completion(frame)->GetCompletionEvent(), failed);

    Completion(hostFrame)->SetCompletionEvent(failed);
    const VideoFrameRef uploaded = CopyToDevice(mDevice, hostFrame, false);
    // The failure may come to light at either step: no frame from the copy, or an error from the
    // conversion. What must not happen is that both succeed.
    EXPECT_TRUE(!uploaded || Failed(ConvertFrame(uploaded, frame, kHigh)));

    const VideoFrameRef staging = AllocateHostFrameForUpload(mDevice, HostNoise(k8Bit, 4, 2, {.mRowBytes = 32}), kHigh);
    Completion(hostFrame)->SetCompletionEvent(EventPtr(new FailedEvent));
    EXPECT_EQ(CopyToHostFrame(staging, hostFrame, kHigh), kResult_Failure) << "It failed while it was waited for.";
}

TEST_F(FrameTraffic, NoFailingDriverCallGivesAWrongPicture)
{
    ZV_NEEDS_STEERING();
    const VideoFrameRef source = HostNoise(k8Bit, 8, 4, {.mRowBytes = 48});
    // Passes an empty frame on when the upload has failed, so that `Collect` sees an empty result
    // from either half of the trip.
    const auto roundTrip = [&] {
        const VideoFrameRef frame = Upload(source);
        return frame ? ReadBackAs(frame, k8Bit) : frame;
    };
    ASSERT_EQ(Collect(roundTrip()), PackedRows(source));
    // Each round puts the failure one driver call later. The loop ends when `StopFailing` names no
    // call, because the trip then finished in fewer calls than `call` and there is no later one to
    // try.
    for (uint32_t call = 1;; ++call) {
        // New pixels each time, and new buffers, or those of the last round would pass for them.
        DataOf(source)[0] = static_cast<uint8_t>(call);
        mDevice->GetDeviceMemoryManager()->Purge(kPurgeEverything);
        mDevice->GetHostMemoryManager()->Purge(kPurgeEverything);
        Simulation::FailCall(call);
        const VideoFrameRef result = roundTrip();
        const std::string failed = Simulation::StopFailing();
        const Bytes bytes = Collect(result);
        // Two outcomes are accepted: the right pixels, if the failure was coped with, or no pixels
        // together with the name of the failed call. Wrong pixels, or an empty result without a
        // failure, are errors.
        EXPECT_TRUE(bytes == PackedRows(source) || (bytes.empty() && !failed.empty())) << call << ": " << failed;
        if (failed.empty())
            break;
    }
    TakeAssertions();
}

TEST_F(FrameTraffic, AThousandFramesFromFourThreadsDoNotGrowThePools)
{
    constexpr int kThreads = 4;
    // Oclgrind looks for faults in the kernels, which a few frames show as well, and is very slow.
    const int framesEach = IsProfile("oclgrind") ? 5 : 250;
    // What one frame can have in use at once: three in the upload, two results, and two in the read-back.
    constexpr size_t kBuffersEach = 8;
    const VideoFrameRef glass = FrameOf(Picture(8, 4));
    // The workers take the device themselves. If this thread kept it, they would block and the
    // join below would never return.
    mAccess.reset();

    std::vector<std::jthread> threads;
    threads.reserve(kThreads);
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            for (int i = 0; i < framesEach; ++i) {
                const VideoFrameRef source = IB::CreateHostVideoFrame(k8Bit, 8, 4, {.mRowBytes = i % 2 ? 48U : 0U});
                // With `i` below 250 the first byte differs from frame to frame within a thread,
                // and the second (0, 60, 120 or 180) tells the threads apart, so a buffer handed
                // to two users shows in the comparison.
                const uint8_t colour[] = {static_cast<uint8_t>(i), static_cast<uint8_t>(60 * thread), 99, 255};
                for (size_t byte = 0; uint8_t & value : DataOf(source))
                    value = colour[byte++ % 4];

                VideoFrameRef result;
                {
                    const ExclusiveAccess access(*mDevice);
                    const VideoFrameRef frame = Upload(source), halved = NewFrame(kFloat, 4, 2);
                    ASSERT_EQ(Composite(glass, frame, frame, 1, QX_BlendMode_Normal), kResult_Success);
                    ASSERT_EQ(CopyFrame(frame, halved, kRenderQuality_Low), kResult_Success);
                    result = ReadBackAs(halved, k8Bit);
                }
                // Collected after the device has been released, so other threads can work while
                // this one waits. One colour fills the source, hence halving changes no pixel and
                // its first 32 bytes serve as the expected 4 by 2 picture.
                ASSERT_EQ(Collect(result), Bytes(DataOf(source).begin(), DataOf(source).begin() + 4 * 2 * 4));
            }
        });
    }
    // Destroying the threads joins them, so the pools are counted when no worker is running. The
    // limit is 4 * 8 = 32 buffers, whether 20 or 1000 frames have passed.
    threads.clear();
    EXPECT_LE(PoolBufferCount(), kThreads * kBuffersEach);
}

} // namespace
} // namespace ZV::Testing
