/*
 * Checks the start and stop of the library: how starts are counted, which devices get a context,
 * how settings size the pools, and how a context ends or is replaced while work is queued or other
 * threads are busy. Settings are written before the Start() or ResetDebugFlags() that is to pick
 * them up. Whether a device is usable is judged by a real fill that is read back, and whether it
 * is dead by calls that must all be refused without blocking.
 */
#include "Fixtures.h"
#include "Picture.h"
#include "QueueHold.h"

#include <IB/VideoFrameSupport.h>
#include <KRT/Headless.h>
#include <moxcore/DebugDatabase.h>
#include <moxcore/DebugMonitor.h>
#include <moxcore/SystemInfo.h>

#include <atomic>
#include <future>

namespace ZV::Testing {
namespace {

using StartUp = LibraryTest;
using namespace std::chrono_literals;

// Fills the whole picture and compares every pixel. The picture is declared after the access and
// so is released while the device is still held.
void ExpectFillToWork(const DevicePtr& device)
{
    const ExclusiveAccess access(*device);
    const DevicePicture picture(device, Picture(3, 2));
    EXPECT_EQ(FillWithOpaqueWhite(device, picture.Get(), picture.RowBytes(), kFloat, 0, 0, 3, 2), kResult_Success);
    EXPECT_TRUE(PicturesMatch(picture.Read(), Picture(3, 2, {1, 1, 1, 1})));
}

/// Without a context everything is refused at once, on any thread.
void ExpectNoContext(const DevicePtr& device)
{
    EXPECT_FALSE(device->HasContext());
    EXPECT_EQ(device->GetContextHandle(), nullptr);
    EXPECT_FALSE(device->GetCommandQueue());
    // Runs on a new thread, which has no earlier tie to the device. The get() waits for it, so the
    // captured reference stays valid.
    std::async(std::launch::async, [&] {
        const Reservation reservation(*device, Reservation::kExclusive);
        const ExclusiveAccess access(*device);
        // Four bytes, while one pixel takes 16: the fill must refuse before it touches the buffer.
        int notABuffer = 0;
        EXPECT_EQ(FillWithOpaqueBlack(device, &notABuffer, 16, kFloat, 0, 0, 1, 1), kResult_Failure);
        EXPECT_EQ(device->FindModule("Fills"), nullptr);
        VideoFrameRef frame;
        EXPECT_EQ(CreateGPUVideoFrame(frame, device, kFloat, 1, 1), kResult_OutOfMemory);
        AddEventPoll(device, {}, [] { ADD_FAILURE() << "A callback ran without a context."; });
        // Gives the callback above its chance to run, so that a wrongly kept one would be noticed.
        ServiceEventPoll(device);
    }).get();
}

TEST_F(StartUp, IsCountedAndIgnoresATerminateTooMany)
{
    // Nothing has been started yet. If this call lowered the count, the start that follows would
    // not come up properly.
    Terminate();
    const DevicePtr device = Start();
    ASSERT_TRUE(device);
    // The count goes from 1 to 2 and back, so the device stays in the list and its context is
    // still the first, as the generation shows.
    Initialize(false, false, false, false, nullptr, nullptr);
    Terminate();
    EXPECT_EQ(GetDevice(device->GetInfo().mListIndex), device);
    // The count is one past the last index and gives null.
    EXPECT_FALSE(GetDevice(GetDeviceCount()));
    EXPECT_FALSE(GetPrimaryDevice(kDeviceFramework_Metal));
    EXPECT_EQ(device->GetContextGeneration(), 1u);
    ExpectFillToWork(device);

    Stop();
    EXPECT_EQ(GetDeviceCount(), 0u);
    EXPECT_FALSE(IB::IsInitialized());
    EXPECT_TRUE(device->IsTerminated());
    EXPECT_TRUE(moxcore::debug::ListDebugMonitorPages().empty());

    // The old device has the same place in the list as the new one, and must share nothing with it.
    ExpectFillToWork(Start());
    ExpectNoContext(device);
}

TEST_F(StartUp, StopsEarlyOnlyWhenBothKeysAreExactlyTrue)
{
    SetSetting("ZV.DisableAcceleratedDisplay", "true");
    // The other key stays at "true", so this one decides. Case, a number or a trailing space is
    // enough to let the library start.
    for (const char* text : {"True", "1", "true ", "true"}) {
        SetSetting("ZV.DisableAcceleratedRenderer", text);
        EXPECT_EQ(Start() == nullptr, text == std::string("true")) << text;
        Stop();
    }
}

TEST_F(StartUp, GivesContextsToFourDevicesOfAFramework)
{
    ZV_NEEDS_STEERING();
    Simulation::Set(ByFramework("CUDA_DEVICES", "OPENCL_DEVICES"), 5);
    Start();
    ASSERT_EQ(GetDeviceCount(), 5u);
    for (unsigned index = 0; index < 4; ++index)
        ExpectFillToWork(GetDevice(index));
    // The fifth device is still listed, but gets no context.
    EXPECT_FALSE(MeetsDeviceCount(GetDevice(4)));
    ExpectNoContext(GetDevice(4));
}

TEST_F(StartUp, PassesOverADeviceWhoseContextCannotBeMade)
{
    ZV_NEEDS_STEERING();
    Simulation::Set(ByFramework("CUDA_DEVICES", "OPENCL_DEVICES"), 2);
    // Without a queue to fail on CUDA, it is the context.
    Simulation::FailCall(IsProfile("cuda") ? 1 : 2, Simulation::Failure::kOnce,
                         ByFramework("cuCtxCreate", "clCreateCommandQueue"));
    const DevicePtr primary = Start(true);
    EXPECT_EQ(CountContaining(TakeAssertions(), "Context creation failure: CUDA_ERROR_UNKNOWN\r\n"),
              IsProfile("cuda") ? 1u : 0u);
    EXPECT_FALSE(GetDevice(0)->IsInitialized());
    ExpectNoContext(GetDevice(0));
    // The primary device is the first that has a context, not the first in the list.
    ASSERT_EQ(primary, GetDevice(1));
    ExpectFillToWork(primary);
}

TEST_F(StartUp, SizesThePoolsByTheMemory)
{
    // At most 20 GiB of the machine's memory count. On one with 64 GiB, 25 per cent gives a hard
    // limit of 5 GiB and a soft limit of half that.
    const uint64_t counted = std::min<uint64_t>(moxcore::utility::TotalPhysicalMemory(), 20ull << 30);
    // The number is read despite the space before it and the words after it.
    SetSetting("ZV.HostPoolFactor", " 25 per cent");
    SetSetting("ZV.UseHostFrameCache", "false");
    KRT::SetIsHeadless(true);
    const DevicePtr device = Start();
    // This switch does not belong to the device, so it is put back as soon as the start has read
    // it.
    KRT::SetIsHeadless(false);

    const ExclusiveAccess access(*device);
    const auto total = static_cast<double>(device->GetInfo().mTotalMemory);
    size_t soft = 0;
    size_t hard = 0;
    device->GetDeviceMemoryManager()->GetStatistics(nullptr, nullptr, nullptr, &soft, &hard);
    EXPECT_NEAR(soft / total, 0.4, 1e-6);
    EXPECT_NEAR(hard / total, 0.6, 1e-6);
    EXPECT_NEAR(device->GetDeviceMemoryManager()->GetFrameCache().GetLimit() / total, 0.2, 1e-6);
    device->GetHostMemoryManager()->GetStatistics(nullptr, nullptr, nullptr, &soft, &hard);
    EXPECT_EQ(hard, counted / 4);
    EXPECT_EQ(soft, counted / 8);
    EXPECT_EQ(device->GetHostMemoryManager()->GetFrameCache().GetLimit(), 0u);
}

TEST_F(StartUp, TakesTheDefaultHostPoolFactorForOneThatGivesNoSensibleLimit)
{
    const uint64_t physical = moxcore::utility::TotalPhysicalMemory();
    const uint64_t counted = std::min<uint64_t>(physical, 20ull << 30);
    // The largest share that stays within the machine, and one a little beyond it.
    const uint64_t whole = physical * 100 / counted;
    // With 64 GiB, 20 count and the largest share is 320: 320 per cent of 20 is 64. A share of 322
    // would give 64.4, more than the machine has, so the default of 10 applies. Zero is a valid
    // choice and gives an empty limit, while the last two factors test numbers far beyond any
    // memory, one of them too large for 32 bits.
    const struct
    {
        std::string mFactor;
        uint64_t mHardLimit;
    } cases[] = {{"0", 0},
                 {std::to_string(whole), whole * counted / 100},
                 {"-10", counted / 10},
                 {std::to_string(whole + 2), counted / 10},
                 {"2000000000", counted / 10},
                 {"99999999999", counted / 10}};
    for (const auto& [factor, hardLimit] : cases) {
        SetSetting("ZV.HostPoolFactor", factor);
        const DevicePtr device = Start();
        ASSERT_TRUE(device);
        size_t hard = 0;
        device->GetHostMemoryManager()->GetStatistics(nullptr, nullptr, nullptr, nullptr, &hard);
        EXPECT_EQ(hard, hardLimit) << factor;
        // The trace must appear in just the cases that fall back. The other two limits, 0 and at
        // least nearly all the counted memory, cannot equal a tenth of it.
        EXPECT_EQ(CountContaining(TakeTraces(), "gives no sensible limit, so 10 is used") > 0,
                  hardLimit == counted / 10)
            << factor;
        Stop();
    }
}

TEST_F(StartUp, TerminateWaitsForWorkInFlightWhileTheCallerHoldsTheDevice)
{
    const DevicePtr device = Start(true);
    // Held twice, since Stop() must cope with nested access of its own caller and leave it in
    // place.
    const ExclusiveAccess outer(*device);
    const ExclusiveAccess inner(*device);
    VideoFrameRef frame;
    ASSERT_EQ(CreateGPUVideoFrame(frame, device, kFloat, 8, 8), kResult_Success);
    // Keeps the clear and the marker from completing until Release().
    QueueHold hold(*device);
    EXPECT_EQ(ZUZ::InterfaceRef<RN::IVideoFrameClearable>(frame)->ClearToOpaqueWhite(), kResult_Success);
    const EventPtr marker = device->GetCommandQueue()->EnqueueMarker();
    // The callback's copy keeps the frame alive after the local reference is dropped, so shutdown
    // has to deal with a frame that is still waiting for its event.
    AddEventPoll(device, marker, [frame] {});
    frame.Reset();

    // Another thread must release the queue, as this one is blocked in Stop(). Had Stop() not
    // waited, the marker would still be incomplete afterwards.
    auto releaser = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(50ms);
        hold.Release();
    });
    Stop();
    EXPECT_TRUE(marker->IsComplete());
    EXPECT_TRUE(device->CurrentThreadHasExclusiveAccess());
}

TEST_F(StartUp, ResetDebugFlagsReplacesTheContextAndKeepsThePools)
{
    const DevicePtr device = Start();
    const MemoryManagerPtr pool = device->GetDeviceMemoryManager();
    ExpectFillToWork(device);
    VideoFrameRef oldFrame;
    {
        const ExclusiveAccess access(*device);
        ASSERT_EQ(CreateGPUVideoFrame(oldFrame, device, kFloat, 3, 2), kResult_Success);
    }

    SetSetting("ZV.ProfileKernels", "true");
    device->ResetDebugFlags();
    // Asking for profiling changes nothing while "EnableDogEars" is not set. Once both are, the
    // next call makes a second context.
    EXPECT_EQ(device->GetContextGeneration(), 1u);
    SetSetting("EnableDogEars", "true");
    device->ResetDebugFlags();
    EXPECT_EQ(device->GetContextGeneration(), 2u);
    EXPECT_TRUE(device->ProfilesKernels());
    EXPECT_EQ(device->GetDeviceMemoryManager(), pool);

    // The old frame's buffer belongs to the old context, so the pool must not hand it out again.
    const ExclusiveAccess access(*device);
    // Returned to the pool only after the change of context, and of the very size that the next
    // frame asks for, so it would be the natural match.
    oldFrame.Reset();
    VideoFrameRef frame;
    ASSERT_EQ(CreateGPUVideoFrame(frame, device, kFloat, 3, 2), kResult_Success);
    // Marks the start of the work, so that the time up to a later marker covers the clear and the
    // fill in the new context.
    const EventPtr before = device->GetCommandQueue()->EnqueueMarker();
    EXPECT_EQ(ZUZ::InterfaceRef<RN::IVideoFrameClearable>(frame)->ClearToOpaqueWhite(), kResult_Success);
    ExpectFillToWork(device);
    EXPECT_GT(before->ElapsedTime(device->GetCommandQueue()->EnqueueMarker()), 0.0f);
}

// Every start registers the monitor's pages again, while another thread may be replacing the context. A page that
// outlives its device calls into freed memory at the next print.
TEST_F(StartUp, LeavesNoMonitorPageBehindAContextReplacedDuringAStart)
{
    constexpr int kReplacements = 100;
    const DevicePtr device = Start();
    SetSetting("EnableDogEars", "true");
    SetSetting("ZV.ProfileKernels", "false");
    std::atomic<bool> isDone = false;
    // A print holds the monitor, and so widens the gap between a page's registration and its record in the device.
    auto printer = std::async(std::launch::async, [&] {
        while (!isDone) {
            for (const std::string& page : moxcore::debug::ListDebugMonitorPages())
                moxcore::debug::PrintDebugMonitorPage(page);
        }
    });
    // It gives way after each start, or the replacements might wait long for a turn at the registration.
    auto starter = std::async(std::launch::async, [&] {
        while (!isDone) {
            // Start() above holds one count, so this pair never brings the library down.
            Initialize(true, true, false, false, nullptr, nullptr);
            Terminate();
            std::this_thread::yield();
        }
    });
    for (int replaced = 0; replaced < kReplacements; ++replaced) {
        // The setting begins as "false" and the first round writes "true", so each round changes
        // it. With a new context every time, the generation ends at 101.
        moxcore::debug::DebugDatabase::Instance().SetEntry("ZV.ProfileKernels", replaced % 2 == 0 ? "true" : "false");
        device->ResetDebugFlags();
    }
    isDone = true;
    // Both threads must have ended before Stop(), and get() passes on an exception from either.
    starter.get();
    printer.get();
    EXPECT_EQ(device->GetContextGeneration(), kReplacements + 1u);

    Stop();
    EXPECT_EQ(moxcore::debug::ListDebugMonitorPages(), std::vector<std::string>());
}

} // namespace
} // namespace ZV::Testing
