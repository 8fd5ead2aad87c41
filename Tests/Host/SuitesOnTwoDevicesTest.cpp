// The suites where a plug-in's device and the one that it calls on differ: two CUDA devices and an OpenCL one.
#include "Drivers/CUDA.h"
#include "Fixtures.h"

#include <IB/Ziro.h>
#include <RN/Suites.h>

#include <future>
#include <thread>

namespace ZV::Testing {
namespace {

// Gives each test a start in host mode and direct access to the CUDA driver, so that it can act as
// the plug-in. StartInHostMode is called by the tests and not by a SetUp, since some change the
// simulator's settings first and some start twice.
class SuitesOnTwoDevices : public LibraryTest
{
protected:
    /// In host mode. The suite's table stays where it is after Terminate.
    void StartInHostMode()
    {
        Start(true);
        mSuite = static_cast<const DaderoGPUDeviceSuite2*>(RN::FindSuite(kDaderoGPUDeviceSuite, 2));
        ASSERT_TRUE(mSuite);
        // The tests make CUDA calls of their own, and Current needs the driver's functions as
        // well.
        ASSERT_EQ(LoadCUDADriver(0, kCUDAApiVersion), CUDA_SUCCESS);
    }

    // CUDA keeps the current context per thread, so this answers for the calling thread only.
    static CUcontext Current()
    {
        CUcontext context = nullptr;
        CUDA().cuCtxGetCurrent(&context);
        return context;
    }

    const DaderoGPUDeviceSuite2* mSuite = nullptr;
};

// Follows the current context through calls on device 1 while the plug-in holds device 0. After
// each such call the plug-in's own work on its stream must succeed without its setting the context
// again.
TEST_F(SuitesOnTwoDevices, LeaveThePluginsContextCurrent)
{
    Simulation::Set("CUDA_DEVICES", 2);
    ASSERT_NO_FATAL_FAILURE(StartInHostMode());
    ASSERT_EQ(GetDeviceCount(), 3u);
    const auto context = [](unsigned index) { return static_cast<CUcontext>(GetDevice(index)->GetContextHandle()); };
    DaderoGPUDeviceInfo info{};
    ASSERT_EQ(mSuite->GetDeviceInfo(0, 0, &info), kDaderoResult_Success);
    const auto stream = static_cast<CUstream>(info.mCommandQueue);

    // Begins with no context at all, which matters for the last release below.
    ASSERT_EQ(CUDA().cuCtxSetCurrent(nullptr), CUDA_SUCCESS);
    ASSERT_EQ(mSuite->AcquireExclusiveDeviceAccess(0), kDaderoResult_Success);
    EXPECT_EQ(Current(), context(0));

    // The plug-in works on device 0 with its own calls, between calls of the suite on device 1.
    void* buffer = nullptr;
    ZiroHand ziro = nullptr;
    EXPECT_EQ(mSuite->AllocateDeviceMemory(1, 64, &buffer), kDaderoResult_Success);
    EXPECT_EQ(CUDA().cuStreamSynchronize(stream), CUDA_SUCCESS);
    EXPECT_EQ(mSuite->FreeDeviceMemory(1, buffer), kDaderoResult_Success);
    // Taking device 1 inside the hold on device 0 makes its context current until the matching
    // release, which brings back that of device 0.
    EXPECT_EQ(mSuite->AcquireExclusiveDeviceAccess(1), kDaderoResult_Success);
    EXPECT_EQ(Current(), context(1));
    EXPECT_EQ(mSuite->CreateGPUZiro(1, kDaderoPixelFormat_GPU_BGRA_4444_32f, 4, 4, 1, 1, 0, &ziro),
              kDaderoResult_Success);
    EXPECT_EQ(mSuite->ReleaseExclusiveDeviceAccess(1), kDaderoResult_Success);
    EXPECT_EQ(CUDA().cuStreamSynchronize(stream), CUDA_SUCCESS);
    // The library takes device 1 itself, as the frame gives its memory back.
    IB::DisposeZiro(ziro);
    EXPECT_EQ(Current(), context(0));
    EXPECT_EQ(CUDA().cuStreamSynchronize(stream), CUDA_SUCCESS);

    // Where none was current before, the device's stays.
    EXPECT_EQ(mSuite->ReleaseExclusiveDeviceAccess(0), kDaderoResult_Success);
    EXPECT_EQ(Current(), context(0));

    // A context of the plug-in's own is given back too.
    CUcontext own = nullptr;
    // cuCtxCreate also makes the new context current. No access is held by now, so each suite call
    // switches to device 1 and back by itself.
    ASSERT_EQ(CUDA().cuCtxCreate(&own, 0, 0), CUDA_SUCCESS);
    EXPECT_EQ(mSuite->AllocateDeviceMemory(1, 64, &buffer), kDaderoResult_Success);
    EXPECT_EQ(Current(), own);
    EXPECT_EQ(mSuite->FreeDeviceMemory(1, buffer), kDaderoResult_Success);
    EXPECT_EQ(Current(), own);
    EXPECT_EQ(CUDA().cuCtxDestroy(own), CUDA_SUCCESS);
}

// A context cannot be told by its address alone: a new one of the plug-in's may get the address of
// one that the library destroyed, and must still be given back.
TEST_F(SuitesOnTwoDevices, GiveBackThePluginsContextAtTheAddressOfOneThatTheLibraryDestroyed)
{
    ASSERT_NO_FATAL_FAILURE(StartInHostMode());
    // Kept only as a number to compare with, since Stop destroys the context.
    const auto destroyed = static_cast<CUcontext>(GetDevice(0)->GetContextHandle());
    Stop();
    Simulation::Set("CUDA_REUSE_CONTEXT_HANDLE", reinterpret_cast<uintptr_t>(destroyed));
    CUcontext own = nullptr;
    ASSERT_EQ(CUDA().cuCtxCreate(&own, 0, 0), CUDA_SUCCESS);
    ASSERT_EQ(own, destroyed);
    // Cleared before the next start, so that the library's own new context does not ask for the
    // same address.
    Simulation::Set("CUDA_REUSE_CONTEXT_HANDLE", 0);

    ASSERT_NO_FATAL_FAILURE(StartInHostMode());
    ASSERT_EQ(CUDA().cuCtxSetCurrent(own), CUDA_SUCCESS);
    void* buffer = nullptr;
    EXPECT_EQ(mSuite->AllocateDeviceMemory(0, 64, &buffer), kDaderoResult_Success);
    EXPECT_EQ(Current(), own);
    EXPECT_EQ(mSuite->FreeDeviceMemory(0, buffer), kDaderoResult_Success);
    EXPECT_EQ(CUDA().cuCtxDestroy(own), CUDA_SUCCESS);
}

// The reverse case: here the address does belong to a destroyed context, so the suite must leave
// the device's new context current in its place.
TEST_F(SuitesOnTwoDevices, DoNotGiveBackAContextThatTheLibraryDestroyed)
{
    ASSERT_NO_FATAL_FAILURE(StartInHostMode());
    const auto old = static_cast<CUcontext>(GetDevice(0)->GetContextHandle());
    // The two promises fix the order: the thread makes the old context current, the library
    // restarts, and only then does the thread call the suite.
    std::promise<void> isCurrent;
    std::promise<void> restarted;
    // A plug-in's thread keeps the device's context current across a restart, which destroys it.
    std::thread plugin([&, started = restarted.get_future()] {
        EXPECT_EQ(CUDA().cuCtxSetCurrent(old), CUDA_SUCCESS);
        isCurrent.set_value();
        started.wait();
        void* buffer = nullptr;
        EXPECT_EQ(mSuite->AllocateDeviceMemory(0, 64, &buffer), kDaderoResult_Success);
        EXPECT_EQ(Current(), GetDevice(0)->GetContextHandle());
        EXPECT_EQ(mSuite->FreeDeviceMemory(0, buffer), kDaderoResult_Success);
    });
    isCurrent.get_future().wait();
    Stop();
    // Called without an assertion that would leave the test, because the thread waits for
    // `restarted`, and destroying a std::thread that was not joined ends the process.
    StartInHostMode();
    restarted.set_value();
    plugin.join();
}

TEST_F(SuitesOnTwoDevices, AZiroOfAnEarlierStartLeadsToNoOtherDevice)
{
    ASSERT_NO_FATAL_FAILURE(StartInHostMode());
    ZiroHand ziro = nullptr;
    ASSERT_EQ(GetDevice(0)->GetFramework(), kDeviceFramework_CUDA);
    ASSERT_EQ(mSuite->CreateGPUZiro(0, kDaderoPixelFormat_GPU_BGRA_4444_32f, 4, 4, 1, 1, 0, &ziro),
              kDaderoResult_Success);
    Stop();

    // Now index 0 is an OpenCL device. A ziro that was matched by index alone would lead to it.
    Initialize(/*useCUDA*/ false, /*useOpenCL*/ true, false, /*hostMode*/ true, nullptr, nullptr);
    ASSERT_EQ(GetDevice(0)->GetFramework(), kDeviceFramework_OpenCL);
    // A value that no device here has, so that a refused call which still writes its result shows.
    uint32_t index = 7;
    void* data = nullptr;
    EXPECT_EQ(mSuite->GetGPUZiroDeviceIndex(ziro, &index), kDaderoResult_BadArgument);
    EXPECT_EQ(mSuite->GetGPUZiroData(ziro, &data), kDaderoResult_BadArgument);
    EXPECT_EQ(index, 7u);
    EXPECT_EQ(data, nullptr);
    Terminate();
    // Disposed of only after Terminate, so a ziro may outlive the library's run.
    IB::DisposeZiro(ziro);
}

} // namespace
} // namespace ZV::Testing
