/*
 * Drives the service that lends encoder sessions, against a simulated driver whose limits and
 * failures the tests choose. A typical test sets up the simulation, initializes mService and
 * acquires sessions; Shutdown ends that start, and another Initialize may follow. After failures
 * the live handles and the recorded violations are looked at, and both must be empty. The last two
 * tests turn to a single session: the memory its stream is written to and the reports of a
 * refusal.
 */
#include "Fixtures.h"

#include "Encoder/NVENCDiagnostics.h"
#include "Encoder/Session.h"

#include <moxcore/Logging.h>

#include <future>

namespace ZV::Testing {
namespace {

constexpr int32_t kLongWaitMs = 120'000;

class NVENCService : public LibraryTest
{
protected:
    // Does not wait, the timeout being 0. A null session has to come with kResult_TimedOut, so
    // callers need only look at the pointer.
    SessionPtr Acquire(int deviceIndex = Service::kAnyDevice)
    {
        SessionPtr session;
        const Result result = mService.AcquireSession(0, 0, deviceIndex, session);
        EXPECT_EQ(result, session ? kResult_Success : kResult_TimedOut);
        return session;
    }

    /// Returns once another thread is waiting with that key, which shows in a second waiter's being refused.
    std::future<SessionPtr> Wait(uint64_t key)
    {
        const auto acquire = [this, key](int32_t timeoutMs, SessionPtr& session) {
            return mService.AcquireSession(key, timeoutMs, 0, session);
        };
        // Both threads use one key, and whichever comes second gets kResult_Failure. If the probe
        // below is first, this thread is refused and tries again until the probe's 1 ms has
        // passed. A service that is no longer ready ends the loop. acquire is captured by value,
        // because the thread outlives this call.
        auto waiter = std::async(std::launch::async, [=, this] {
            SessionPtr session;
            while (acquire(kLongWaitMs, session) == kResult_Failure && mService.IsReady()) {
            }
            return session;
        });
        SessionPtr none;
        // A timeout means that the probe itself was the one waiting, so it goes on until it is
        // refused. The sessions must all be lent out by then, or the probe would take one.
        EXPECT_TRUE(Eventually([&] { return acquire(1, none) == kResult_Failure; }));
        EXPECT_NE(TakeAssertions().back().find("result.second"), std::string::npos);
        return waiter;
    }

    Service mService;
};

TEST_F(NVENCService, SaysWhyItCannotStartAndLeavesNothingBehind)
{
    // Each case spoils one setting. A height limit of 1079 is refused by name, whereas 1080 passes
    // that check and ends in kResult_EncoderNotInitialized.
    const struct
    {
        const char* mSetting;
        int mValue;
        Result mExpected;
        const char* mReport;
    } cases[] = {
        {"CUDA_DEVICES", 0, kResult_NoCUDADriver, ""},
        {"CUDA_DRIVER_VERSION", 3020, kResult_NoCUDADriver, ""},
        {"CUDA_HOST_MEMORY_BUDGET", 8'000'000, kResult_SurfaceNotAllocated, ""},
        {"NVENC_H264", 0, kResult_NoH264, ""},
        {"NVENC_MAX_SESSIONS", 0, kResult_Failure, "The referenced device does not exist, deviceID: 0"},
        {"NVENC_MAX_BFRAMES", 1, kResult_Failure, "<NVidiaH264Codec> <4> bFrame capability limited, bFrame: 1"},
        {"NVENC_FIELD_ENCODING", 0, kResult_Failure, "Field encoding not supported, fieldEncoding: 0"},
        {"NVENC_MAX_WIDTH", 1919, kResult_Failure, "Unexpected maxWidth, maxWidth: 1919"},
        {"NVENC_MAX_HEIGHT", 1079, kResult_Failure, "Unexpected maxHeight, maxHeight: 1079"},
        {"NVENC_MAX_HEIGHT", 1080, kResult_EncoderNotInitialized, ""},
        {"NVENC_RESOLUTION_CHANGE", 0, kResult_Failure, "Resolution change not supported, resChange: 0"},
        {"NVENC_BITRATE_CHANGE", 0, kResult_Failure, "Rate change not supported, rateChange: 0"},
        {"NVENC_BITRATE_CHANGE", -1, kResult_Failure, "Capability unsupported, capability: 20"},
    };
    moxcore::debug::SetTraceLevel(kNVCodecCategory, kNVENCReportLevel);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.mSetting);
        Simulation::Set(test.mSetting, test.mValue);
        EXPECT_EQ(mService.Initialize(), test.mExpected);
        const std::vector<std::string> traces = TakeTraces();
        EXPECT_NE((traces.empty() ? "" : traces.front()).find(test.mReport), std::string::npos);
        // Looked at before Shutdown, so the failed Initialize has to clean up by itself.
        EXPECT_EQ(Simulation::LiveHandles(), (std::map<std::string, size_t>()));
        EXPECT_EQ(Simulation::TakeViolations(), std::vector<std::string>());

        Simulation::Reset();
        // The simulation is back to normal, but the service remembers its failure and makes no
        // driver call. Shutdown clears that, which lets the next case begin anew.
        EXPECT_EQ(mService.Initialize(), kResult_ServiceFailedEarlier);
        EXPECT_EQ(Simulation::CallCount(), 0u);
        mService.Shutdown();
    }
    EXPECT_EQ(mService.Initialize(), kResult_Success);
}

TEST_F(NVENCService, SurvivesTheFailureOfEachCallOfItsStartAndEnd)
{
    Simulation::Set("NVENC_MAX_SESSIONS", 1);
    // Fails the first call, then the second, and so on. StopFailing names the call that failed,
    // and an empty name means that fewer than nth calls were made, which ends the loop.
    for (uint64_t nth = 1;; ++nth) {
        Simulation::FailCall(nth);
        const Result result = mService.Initialize();
        EXPECT_EQ(Acquire() != nullptr, result == kResult_Success);
        // The failure is still armed here, so the calls made by Shutdown get their turn as well.
        mService.Shutdown();
        const std::string call = Simulation::StopFailing();
        ASSERT_EQ(Simulation::LiveHandles(), (std::map<std::string, size_t>())) << nth << ": " << call;
        ASSERT_EQ(Simulation::TakeViolations(), std::vector<std::string>()) << nth << ": " << call;
        if (call.empty())
            break;
    }
}

TEST_F(NVENCService, LendsFromTheDeviceAskedForOrElseTheOneWithMost)
{
    Simulation::Set("CUDA_DEVICES", 3);
    Simulation::Set("NVENC_DEVICE_WITHOUT_ENCODER", 0);
    ASSERT_EQ(mService.Initialize(), kResult_Success);
    std::vector<SessionPtr> sessions;
    // Device 0 has no encoder and 3 does not exist, so those requests and -1 go to the device with
    // most sessions left. With two each on 1 and 2, the tie goes to 1, then 2 has more, then 2 is
    // asked for by number, and the last one left is on 1.
    for (const auto& [asked, expected] : {std::pair(0, 1), {3, 2}, {2, 2}, {-1, 1}}) {
        ASSERT_TRUE(sessions.emplace_back(Acquire(asked)));
        EXPECT_EQ(sessions.back()->GetDeviceIndex(), expected);
    }
    EXPECT_FALSE(Acquire());

    DriverHandle<CUcontext> context;
    // Device 0 exists but has no encoder, which is a failure; an index of 3 or a null pointer is
    // an illegal parameter.
    EXPECT_EQ(mService.GetCudaContext(&context, 0), kResult_Failure);
    EXPECT_EQ(mService.GetCudaContext(&context, 3), kResult_IllegalParameters);
    EXPECT_EQ(mService.GetCudaContext(nullptr, 1), kResult_IllegalParameters);
}

TEST_F(NVENCService, ServesWaitersByKeyAndNeverLendsASessionOfAnEarlierStart)
{
    ASSERT_EQ(mService.Initialize(), kResult_Success);
    const SessionPtr first = Acquire();
    SessionPtr second = Acquire();
    SessionPtr late;
    EXPECT_EQ(mService.AcquireSession(1, 10, 0, late), kResult_TimedOut);

    auto five = Wait(5);
    auto three = Wait(3);
    // Key 3 began to wait after key 5 but is served first: the lower key goes ahead.
    mService.ReleaseSession(first);
    EXPECT_EQ(three.get(), first);
    EXPECT_FALSE(Acquire());
    mService.Shutdown();
    // Shutdown sends the remaining waiter away with nothing, long before its timeout.
    EXPECT_FALSE(five.get());

    mService.ReleaseSession(std::move(second));
    ASSERT_EQ(mService.Initialize(), kResult_Success);
    // Belongs to the earlier start, so giving it back must not make it available. The test still
    // holds it, so no new session can have its address and the comparison below means something.
    mService.ReleaseSession(first);
    const SessionPtr fresh = Acquire();
    EXPECT_TRUE(fresh && fresh != first);
    EXPECT_FALSE(Acquire());
}

TEST_F(NVENCService, AStreamBeginsWithItsRecordAndStaysWithinItsMemory)
{
    ASSERT_EQ(mService.Initialize(), kResult_Success);
    const SessionPtr session = Acquire();
    StreamParameters stream;
    stream.mWidth = 1280;
    stream.mHeight = 720;
    stream.mColorCode = kInputFormat_Packed444_709;
    stream.mFrameCount = 30;
    const std::vector<uint8_t> row(4 * 1280);
    const auto encode = [&](InputFormat format) {
        const uint8_t* plane = row.data();
        // With a pitch of 0 the one row serves for all 720.
        const int32_t pitch = 0;
        return session->EncodeFrame(1280, 720, &plane, &pitch, NV_ENC_PIC_STRUCT_FRAME, format);
    };

    std::vector<uint8_t> memory(36);
    std::span<const uint8_t> output;
    EXPECT_EQ(session->EncodeStart({memory.data(), 35}, stream), kResult_OutputBufferTooSmall);
    // The record alone takes 36 bytes, so this memory is full at once. The frame is still
    // accepted, and EncodeEnd tells of the lack of room.
    ASSERT_EQ(session->EncodeStart(memory, stream), kResult_Success);
    EXPECT_EQ(memory, (std::vector<uint8_t>{0x48, 0x32, 0x36, 0x34, 1, 0, 3, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0xd0, 2,
                                            0,    0,    0x1e, 0,    1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0,    0}));
    EXPECT_EQ(encode(stream.mColorCode), kResult_Success);
    EXPECT_EQ(session->EncodeEnd(output), kResult_OutputBufferTooSmall);

    // Resizing may move the memory, so the new stream starts after it. The size is below 65536,
    // which lets two bytes hold the length in the last check.
    memory.resize(60'000);
    ASSERT_EQ(session->EncodeStart(memory, stream), kResult_Success);
    // A refused frame does not end the stream; the next one is taken.
    EXPECT_EQ(encode(static_cast<InputFormat>(4)), kResult_Failure);
    EXPECT_EQ(encode(stream.mColorCode), kResult_Success);
    ASSERT_EQ(session->EncodeEnd(output), kResult_Success);
    EXPECT_GT(output.size(), 36u);
    // Bytes 8 and 9 were 0 after EncodeStart. By now they hold the length of what follows the
    // record, low byte first.
    EXPECT_EQ(output[8] + 256u * output[9], output.size() - 36);
}

TEST_F(NVENCService, ReportsToTheLogAndTheTraceAlike)
{
    std::vector<moxcore::logging::LogMessage> records;
    moxcore::logging::SetLogSink([&](const auto& record) { records.push_back(*record); });
    moxcore::debug::SetTraceLevel(kNVCodecCategory, kNVENCReportLevel);
    StreamParameters stream;
    stream.mWidth = 1921;
    stream.mHeight = 1080;
    uint8_t memory[36];
    // The memory has room for the record, so it is the width of 1921 that is refused.
    Session(mService, 0).EncodeStart(memory, stream);
    mService.GetCudaContext(nullptr, -1);
    // The sink refers to the local records, so it is taken away before a failed assertion can
    // leave the test.
    moxcore::logging::SetLogSink({});

    EXPECT_TRUE(TakeTraces().at(0).ends_with(
        "Unsupported resolution, width: 1921, height: 1080, maxWidth: 1920, maxHeight: 1088\r\n"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].mFunction, "ZV::Session::EncodeStart");
    EXPECT_EQ(records[0].mMessage, "Unsupported resolution");
    EXPECT_EQ(records[0].mKeyValues.at(1).first, "height");
    // any_cast wants the exact type: the unsigned height arrives as uint64_t, the signed index
    // below as int64_t.
    EXPECT_EQ(boost::any_cast<uint64_t>(records[0].mKeyValues.at(1).second), 1080u);
    EXPECT_EQ(boost::any_cast<int64_t>(records[1].mKeyValues.at(0).second), -1);
}

} // namespace
} // namespace ZV::Testing
