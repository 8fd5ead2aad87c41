// Purges, shut-downs and exits in the middle of decoding.

#include "DecodeFixture.h"

#include <list>
#include <thread>

namespace ZV::Testing {
namespace {

class DecoderLifetimeTest : public DecodeTest
{
protected:
    /// Requests that stay under way for as long as the caller holds the device.
    std::vector<VideoFrameRef> QueueRequests() const
    {
        std::vector<VideoFrameRef> frames(4);
        for (VideoFrameRef& frame : frames)
            frame = Request(SmallClip().Source(), 5);
        return frames;
    }

    void PurgeEverything() const
    {
        // Held over both the purge and the count, so that no other thread can put a frame into the
        // cache between them.
        const ExclusiveAccess access(*mDevice);
        mDevice->GetDeviceMemoryManager()->Purge(kPurgeEverything);
        EXPECT_EQ(Cache().GetCount(), 0u);
    }

    Result AskForAFrame() const
    {
        VideoFrameRef frame;
        return mDecoder->GetFrame(SmallClip().Source(), frame, {}, 0, 1, 64, 32, {}, {}, {});
    }

    /// Hosts that ask for a new decoder as soon as theirs has been terminated, until they are destroyed.
    std::vector<std::jthread> StartHosts(std::atomic<int>& served) const
    {
        // The device is captured by value and stays alive with the hosts. The counter is a
        // reference, so it has to outlive the threads.
        const auto host = [&served, device = mDevice](const std::stop_token& stop) {
            while (!stop.stop_requested()) {
                // Asked for anew on each turn, since the decoder of the last turn may have been
                // terminated. None at all counts as terminated too.
                const DecoderPtr decoder = Decoder::GetDecoder(device);
                VideoFrameRef frame;
                const Result result = decoder
                                          ? decoder->GetFrame(SmallClip().Source(), frame, {}, 1, 1, 64, 32, {}, {}, {})
                                          : kResult_Terminated;
                // A frame comes with success and with nothing else; the only other answer allowed
                // is that the decoder was terminated.
                ASSERT_EQ(result, frame ? kResult_Success : kResult_Terminated);
                // Frames that a purge has failed are not counted, so the counter rises only with
                // real pictures.
                if (frame && WaitForPicture(frame))
                    ++served;
                std::this_thread::yield();
            }
        };
        std::vector<std::jthread> hosts(3);
        for (std::jthread& thread : hosts)
            thread = std::jthread(host);
        return hosts;
    }

    static bool IsServedAgain(const std::atomic<int>& served)
    {
        // The count is taken once, when the lambda is made, so this waits for a picture served
        // after the call began.
        return Eventually([&, before = served.load()] { return served > before; });
    }

    void ToggleProfiling()
    {
        SetSetting("EnableDogEars", "true");
        // Writes the opposite of the current state, so that each call brings a change.
        SetSetting("ZV.ProfileKernels", mDevice->ProfilesKernels() ? "false" : "true");
        mDevice->ResetDebugFlags();
    }
};

TEST_F(DecoderLifetimeTest, ACompletePurgeEndsTheDecoderWhateverItsCallerHolds)
{
    for (const int depth : {1, 3}) {
        std::optional<Reservation> reservation;
        if (depth > 1)
            reservation.emplace(*mDevice, Reservation::kExclusive);
        // A list builds its elements in place and never moves them, so the accesses need not be
        // movable. They are released before the reservation, which was declared earlier.
        std::list<ExclusiveAccess> levels;
        for (int level = 0; level < depth; ++level)
            levels.emplace_back(*mDevice);
        const std::vector<VideoFrameRef> frames = QueueRequests();

        // One byte less than everything leaves the decoder in place, even with requests pending.
        mDevice->GetDeviceMemoryManager()->Purge(kPurgeEverything - 1);
        EXPECT_EQ(Decoder::GetDecoder(mDevice), mDecoder);

        mDevice->GetDeviceMemoryManager()->Purge(kPurgeEverything);
        EXPECT_EQ(Cache().GetCount(), 0u);
        EXPECT_FALSE(Simulation::LiveHandles().contains("CUvideodecoder"));
        // The device is still held here, so the purge itself must have answered the pending
        // frames.
        for (const VideoFrameRef& frame : frames)
            EXPECT_TRUE(ShowsFailure(frame));
        EXPECT_EQ(AskForAFrame(), kResult_Terminated);
        // The old decoder stays terminated for good. The next round, and the picture after the
        // loop, need a new one.
        mDecoder = Decoder::GetDecoder(mDevice);
    }
    EXPECT_TRUE(Shows(Request(SmallClip().Source(), 5), SmallClip(), 5));
}

TEST_F(DecoderLifetimeTest, TerminateLeavesNothingToADecoderThatIsStillHeld)
{
    // Decoding one picture first makes sure that there are driver objects to be released.
    EXPECT_TRUE(WaitForPicture(Request(SmallClip().Source(), 0)));
    {
        const ExclusiveAccess outer(*mDevice);
        const ExclusiveAccess inner(*mDevice);
        const std::vector<VideoFrameRef> frames = QueueRequests();
        // Stops while this thread holds the device twice over and requests are pending, which must
        // neither hang nor leave a frame unanswered.
        Stop();
        for (const VideoFrameRef& frame : frames)
            EXPECT_FALSE(WaitForPicture(frame));
    }
    EXPECT_EQ(Simulation::LiveHandles(), (std::map<std::string, size_t>()));
    EXPECT_FALSE(Decoder::HasDecoder(mDevice));
    EXPECT_FALSE(Decoder::GetDecoder(mDevice));
    EXPECT_EQ(AskForAFrame(), kResult_Terminated);

    // Keeps the terminated decoder alive past its device, to show that flushing it again does no
    // harm and that it cannot be initialized a second time.
    const DecoderPtr old = mDecoder;
    mDevice.reset();
    SetUp();
    EXPECT_TRUE(Shows(Request(SmallClip().Source(), 5), SmallClip(), 5));
    old->TerminateAndFlush();
    EXPECT_EQ(old->Initialize(), kResult_Failure);
}

TEST_F(DecoderLifetimeTest, PurgesAndNewContextsFinishAmongBusyHosts)
{
    std::atomic<int> served = 0;
    const std::vector<std::jthread> hosts = StartHosts(served);
    for (int round = 0; round < 10; ++round) {
        // Waiting for a new picture makes each round's purges strike hosts that are decoding
        // again.
        ASSERT_TRUE(IsServedAgain(served));
        // Both threads are joined at the end of the round, so the two purges compete with each
        // other and, in odd rounds, with the change of profiling.
        const std::jthread first([this] { PurgeEverything(); });
        const std::jthread second([this] { PurgeEverything(); });
        if (round % 2 == 1)
            ToggleProfiling();
    }
    ASSERT_TRUE(IsServedAgain(served));
    // The fixture's own decoder was ended by the first purge and has not been replaced, while the
    // hosts kept fetching new ones.
    EXPECT_EQ(AskForAFrame(), kResult_Terminated);

    // Terminate also waits for a decoder that another thread is flushing.
    Simulation::Set("NVCUVID_DECODE_DELAY_MS", 20);
    // The decoder is fetched on this thread before the new one starts. Only the flushing runs
    // beside Stop.
    const std::jthread flusher([decoder = Decoder::GetDecoder(mDevice)] { decoder->TerminateAndFlush(); });
    Stop();
    EXPECT_FALSE(Simulation::LiveHandles().contains("CUvideoctxlock"));
}

TEST_F(DecoderLifetimeTest, AWorkerMayPurgeFromAHostsCallback)
{
    // A picture finds no memory, and the host's answer is to purge everything and let go of its decoder.
    std::atomic<bool> hasPurged = false;
    const MemoryManagerPtr memory = mDevice->GetDeviceMemoryManager();
    const int callback = memory->AddPurgeCallback([&](size_t bytes) -> size_t {
        // The purge inside calls this callback again with kPurgeEverything, which the first test
        // turns away. The exchange lets just one of the smaller purges through.
        if (bytes != kPurgeEverything && !hasPurged.exchange(true)) {
            mDecoder.reset();
            memory->Purge(kPurgeEverything);
        }
        return 0;
    });
    // Holding the device keeps the worker from allocating until the failure has been set up.
    mAccess.emplace(*mDevice);
    const VideoFrameRef frame = Request(SmallClip().Source(), 9);
    Simulation::FailCall(1, Simulation::Failure::kOnce, "cuMemAlloc");
    mAccess.reset();

    EXPECT_TRUE(ShowsFailure(frame));
    EXPECT_TRUE(hasPurged);
    // The callback refers to locals of this test, so it has to go before they do.
    memory->RemovePurgeCallback(callback, false);
    mDecoder = Decoder::GetDecoder(mDevice);
    EXPECT_TRUE(Shows(Request(SmallClip().Source(), 5), SmallClip(), 5));
}

using DecoderExitDeathTest = LibraryTest;

TEST_F(DecoderExitDeathTest, AHostMayExitInTheMiddleOfAGOP)
{
    // This style starts the test program afresh for the child, instead of forking a process that
    // may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto exitWhileDecoding = [this](bool holdsDevice) {
        // Runs after the library's handler. Unless the host blocks it, the worker has left the driver by then.
        if (!holdsDevice)
            std::atexit([] { std::_Exit(Simulation::LiveHandles().contains("CUvideoparser") ? 1 : 0); });
        // Exit handlers run in reverse order of registration, so the library has to start after
        // the handler above was registered.
        const DevicePtr device = Start();
        Simulation::Set("NVCUVID_DECODE_DELAY_MS", 50);
        // Never released, so the process exits with the device still held by its main thread.
        if (holdsDevice)
            device->AcquireExclusiveAccess();
        const FFmpeg::Bytes stream = FFmpeg::MakeStream(64, 32, 10);
        // Four GOPs with slowed decoding leave work queued when the exit comes.
        for (int gop = 0; gop < 4; ++gop)
            RequestFrame(*Decoder::GetDecoder(device), MakeGOPFrame(stream, 64, 32), 9);
        // Exits only once the driver has been asked for a picture. If that never happens, the
        // function returns and the death test fails.
        if (Eventually([] { return Simulation::CallCount("cuvidDecodePicture") > 0; }))
            std::exit(0);
    };
    EXPECT_EXIT(exitWhileDecoding(false), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(exitWhileDecoding(true), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace ZV::Testing
