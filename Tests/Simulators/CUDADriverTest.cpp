/*
 * Pins down the behaviour of the simulated CUDA driver: what it refuses, when queued work runs and
 * what counts as a leak. The tests run in the context that CUDAFixture creates, and handles given
 * to Keep are released when the test ends. Simulation::Set changes the driver while it is in use,
 * for instance to hold its work back or to slow it down. A misuse is recorded as a violation, and
 * Rejected both checks and removes it; one that a test leaves behind makes the teardown fail.
 * Plain error codes, such as running out of memory, leave no violation.
 */
#include "CUDAFixture.h"

#include <thread>

// C linkage keeps parameters out of the symbol's name, so this bare declaration is enough to link
// and call the function.
extern "C" CUresult cuMemcpyPeer();

namespace {

using Bytes = std::vector<uint8_t>;
using Handles = std::map<std::string, size_t>;

class CUDADriver : public CUDAFixture
{
protected:
    CUstream NewStream()
    {
        CUstream stream = nullptr;
        EXPECT_CUDA(cuStreamCreate(&stream, 0));
        return Keep(stream, cuStreamDestroy);
    }

    // Makes a new event for each call. It completes when the work queued in the stream before it
    // is done; a null stream is the default stream.
    CUevent Record(CUstream stream)
    {
        CUevent event = nullptr;
        EXPECT_CUDA(cuEventCreate(&event, 0));
        EXPECT_CUDA(cuEventRecord(event, stream));
        return Keep(event, cuEventDestroy);
    }
};

TEST_F(CUDADriver, DevicesFollowTheSettings)
{
    Simulation::Set("CUDA_DEVICES", 2);
    Simulation::Set("CUDA_TCC_1", 1);
    int value = 0;
    for (const CUdevice device : {0, 1}) {
        EXPECT_CUDA(cuDeviceGetAttribute(&value, CU_DEVICE_ATTRIBUTE_TCC_DRIVER, device));
        // Device 1 alone is set to TCC, so the attribute equals the device number: 0 for device 0
        // and 1 for device 1.
        EXPECT_EQ(value, device);
    }
    EXPECT_TRUE(Rejected(cuDeviceGet(&value, 2), "no such device"));
    Simulation::Set("CUDA_DEVICES", 0);
    EXPECT_EQ(cuInit(0), CUDA_ERROR_NO_DEVICE);
    EXPECT_TRUE(Rejected(cuMemcpyPeer(), "cuMemcpyPeer: the simulator does not implement"));
}

TEST_F(CUDADriver, MemoryIsDirtyAndLimited)
{
    Simulation::Set("CUDA_MEMORY_BUDGET", 1000);
    CUdeviceptr first = 0;
    CUdeviceptr second = 0;
    EXPECT_CUDA(cuMemAlloc(&first, 600));
    // 600 + 401 = 1001 bytes, one more than the budget. This is an ordinary failure without a
    // violation.
    EXPECT_EQ(cuMemAlloc(&second, 401), CUDA_ERROR_OUT_OF_MEMORY);
    // Fresh memory is filled with 0xcd and not with zeros, so code that reads before it writes
    // gets noticed.
    EXPECT_EQ(Download<uint8_t>(first + 598, 2), (Bytes{0xcd, 0xcd}));

    Bytes host(3);
    // The range would end at 598 + 3 = 601, one byte past the allocation.
    EXPECT_TRUE(Rejected(cuMemcpyDtoH(host.data(), first + 598, 3), "outside"));
    EXPECT_TRUE(Rejected(cuMemcpyHtoD(first, reinterpret_cast<void*>(first), 3), "device address"));
    EXPECT_TRUE(Rejected(cuMemFree(first + 1), "stale"));
    EXPECT_CUDA(cuMemFree(first));
    // Taking the whole budget works only if the free has given all 600 bytes back. The old address
    // stays stale even now that there is a new allocation.
    Allocate(1000);
    EXPECT_TRUE(Rejected(cuMemFree(first), "stale"));
}

TEST_F(CUDADriver, CopiesRectanglesThroughPitchedMemoryAndArrays)
{
    CUdeviceptr pitched = 0;
    size_t pitch = 0;
    EXPECT_CUDA(cuMemAllocPitch(&pitched, &pitch, 3, 2, 4));
    Keep(pitched, cuMemFree);
    CUarray array = nullptr;
    // One float wide and three rows high, so a row of the array has 4 bytes.
    const CUDA_ARRAY3D_DESCRIPTOR shape = {1, 3, 0, CU_AD_FORMAT_FLOAT, 1, 0};
    EXPECT_CUDA(cuArray3DCreate(&array, &shape));
    Keep(array, cuArrayDestroy);

    const Bytes host = {1, 2, 3, 4, 5, 6};
    // Takes columns 1 and 2 of the two host rows, {2, 3} and {5, 6}, to bytes 2 and 3 of array
    // rows 1 and 2.
    CUDA_MEMCPY2D in = {
        1, 0, CU_MEMORYTYPE_HOST, host.data(), 0, nullptr, 3, 2, 1, CU_MEMORYTYPE_ARRAY, nullptr, 0, array, 0, 2, 2};
    // Reads bytes 1 to 3 of the same array rows. Byte 1 was not written, so the second row arrives
    // as {0xcd, 5, 6}.
    const CUDA_MEMCPY2D out = {1, 1, CU_MEMORYTYPE_ARRAY,  nullptr, 0,       array,   0,
                               0, 0, CU_MEMORYTYPE_DEVICE, nullptr, pitched, nullptr, pitch,
                               3, 2};
    EXPECT_CUDA(cuMemcpy2DAsync(&in, nullptr));
    EXPECT_CUDA(cuMemcpy2DAsync(&out, nullptr));
    EXPECT_EQ(Download<uint8_t>(pitched + pitch, 3), (Bytes{0xcd, 5, 6}));
    // Two rows from row 2 on would need a row 3, which the array does not have.
    in.dstY = 2;
    EXPECT_TRUE(Rejected(cuMemcpy2DAsync(&in, nullptr), "outside"));
}

TEST_F(CUDADriver, KernelsReachHostMemoryWhileItIsRegistered)
{
    CUfunction kernel = Load(Text("st.global.u8 [%out], 9;"));
    Bytes host(16);
    // Registers bytes 4 to 11. The two attempts below cover 0 to 4 and 11 to 12, and an overlap of
    // a single byte is enough to be turned down.
    EXPECT_CUDA(cuMemHostRegister(&host[4], 8, 0));
    EXPECT_EQ(cuMemHostRegister(&host[0], 5, 0), CUDA_ERROR_HOST_MEMORY_ALREADY_REGISTERED);
    EXPECT_EQ(cuMemHostRegister(&host[11], 2, 0), CUDA_ERROR_HOST_MEMORY_ALREADY_REGISTERED);
    // The latency keeps the kernel in flight when the memory is unregistered, so the 9 shows that
    // the call waited.
    Simulation::Set("CUDA_LATENCY_US", 5000);
    EXPECT_CUDA(Launch(kernel, reinterpret_cast<CUdeviceptr>(&host[5])));
    EXPECT_CUDA(cuMemHostUnregister(&host[4]));
    EXPECT_EQ(host[5], 9) << "unregistering waits for the kernel";

    // The launch itself succeeds, because the address is checked when the kernel runs; the error
    // comes out of the synchronization.
    EXPECT_CUDA(Launch(kernel, reinterpret_cast<CUdeviceptr>(&host[5])));
    EXPECT_TRUE(Rejected(cuCtxSynchronize(), "outside"));
}

TEST_F(CUDADriver, WorkIsDoneLaterButAPageableSourceIsReadAtOnce)
{
    CUstream stream = NewStream();
    const CUdeviceptr device = Allocate(2);
    void* pinned = nullptr;
    EXPECT_CUDA(cuMemHostAlloc(&pinned, 1, 0));
    Keep(pinned, cuMemFreeHost);
    uint8_t pageable = 1;
    Bytes result(2);

    Simulation::Set("CUDA_HOLD", 1);
    EXPECT_CUDA(cuMemcpyHtoDAsync(device, &pageable, 1, stream));
    EXPECT_CUDA(cuMemcpyHtoDAsync(device + 1, pinned, 1, stream));
    EXPECT_CUDA(cuMemcpyDtoHAsync(result.data(), device, 2, stream));
    CUevent done = Record(stream);
    // Both sources change after the copies were queued. The pageable one was read during the call
    // and gives 1; the pinned one is read when the work runs and gives 2.
    pageable = *static_cast<uint8_t*>(pinned) = 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(cuEventQuery(done), CUDA_ERROR_NOT_READY);
    EXPECT_EQ(result, (Bytes{0, 0}));

    Simulation::Set("CUDA_HOLD", 0);
    // The new thread has no current context, and waiting for an event works there all the same.
    std::thread([&] { EXPECT_CUDA(cuEventSynchronize(done)); }).join();
    EXPECT_EQ(result, (Bytes{1, 2}));
}

TEST_F(CUDADriver, StreamsAreOrderedByEventsAndByTheDefaultStream)
{
    CUstream first = NewStream();
    CUstream second = NewStream();
    const CUdeviceptr device = Allocate(1);
    Simulation::Set("CUDA_LATENCY_US", 2000);
    uint8_t value = 0;
    for (const auto& [writer, reader] : {std::pair{first, second}, {first, nullptr}, {nullptr, second}}) {
        CUevent start = Record(writer);
        // A pageable source is read during the call, so `value` can be counted up between the
        // copies. The reader has to see the last one: 5, 10 and 15 in the three rounds.
        for (int i = 0; i < 5; ++i)
            EXPECT_CUDA(cuMemcpyHtoDAsync(device, &++value, 1, writer));
        CUevent end = Record(writer);
        // Two ordinary streams need the explicit wait. When one side is the default stream, the
        // driver keeps the order by itself.
        EXPECT_CUDA(writer && reader ? cuStreamWaitEvent(reader, end, 0) : CUDA_SUCCESS);
        uint8_t read = 0;
        EXPECT_CUDA(cuMemcpyDtoHAsync(&read, device, 1, reader));
        EXPECT_CUDA(cuStreamSynchronize(reader));
        EXPECT_EQ(read, value);
        float milliseconds = 0;
        EXPECT_CUDA(cuEventElapsedTime(&milliseconds, start, end));
        // Five copies of 2000 microseconds each lie between the two events.
        EXPECT_GE(milliseconds, 10);
    }
}

TEST_F(CUDADriver, FailedWorkShowsInItsEvent)
{
    CUevent before = Record(nullptr);
    // `before` has to be complete before the failures begin; it then keeps its success.
    EXPECT_CUDA(cuCtxSynchronize());
    Simulation::Set("CUDA_WORK_FAILS", 1);
    CUevent after = Record(nullptr);
    EXPECT_EQ(cuEventSynchronize(after), CUDA_ERROR_LAUNCH_FAILED);
    EXPECT_EQ(cuEventQuery(after), CUDA_ERROR_LAUNCH_FAILED);
    EXPECT_CUDA(cuEventQuery(before));
}

TEST_F(CUDADriver, CallsNeedTheRightContextOnTheirOwnThread)
{
    CUstream stream = NewStream();
    CUdeviceptr address = 0;
    std::thread([&] { EXPECT_TRUE(Rejected(cuMemAlloc(&address, 1), "cuMemAlloc: no context is current")); }).join();

    CUcontext other = nullptr;
    // Creating a context also makes it current, so the stream now belongs to another one.
    // Destroying it brings mContext back.
    EXPECT_CUDA(cuCtxCreate(&other, 0, 0));
    EXPECT_TRUE(Rejected(cuStreamSynchronize(stream), "another context"));
    EXPECT_CUDA(cuCtxPushCurrent(mContext));
    EXPECT_CUDA(cuStreamSynchronize(stream));
    EXPECT_CUDA(cuCtxPopCurrent(nullptr));
    EXPECT_CUDA(cuCtxDestroy(other));
    EXPECT_CUDA(cuStreamSynchronize(stream));
    EXPECT_TRUE(Rejected(cuCtxSetCurrent(other), "stale"));
}

TEST_F(CUDADriver, TheParameterBlockMustMatchTheKernel)
{
    CUfunction kernel = Load(".version 3.2\n.target sm_20\n.address_size 64\n"
                             ".entry k(.param .u32 value, .param .u64 out) { .reg .b64 a, b;"
                             "ld.param.u32 a, [value]; ld.param.u64 b, [out]; st.u8 [b], a; }");
    uint32_t value = 42;
    CUdeviceptr out = Allocate(1);
    // The 8-byte `out` is aligned to offset 8, after the 4 bytes of `value` and 4 of padding,
    // which makes the block 16 bytes long.
    EXPECT_TRUE(Rejected(cuParamSetv(kernel, 4, &out, 8), "kernel k: 8 bytes at offset 4 match no parameter"));
    EXPECT_TRUE(Rejected(cuParamSetv(kernel, 8, &value, 4), "match no parameter"));
    EXPECT_CUDA(cuParamSetv(kernel, 8, &out, 8));
    EXPECT_CUDA(cuParamSetSize(kernel, 12));
    EXPECT_TRUE(Rejected(cuLaunchGridAsync(kernel, 1, 1, nullptr), "12 bytes in place of 16"));
    EXPECT_CUDA(cuParamSetSize(kernel, 16));
    EXPECT_TRUE(Rejected(cuLaunchGridAsync(kernel, 1, 1, nullptr), "parameter 0 was never set"));
    EXPECT_CUDA(cuParamSetv(kernel, 0, &value, 4));
    // 64 * 32 = 2048 threads in a block are over the limit.
    EXPECT_CUDA(cuFuncSetBlockShape(kernel, 64, 32, 1));
    EXPECT_TRUE(Rejected(cuLaunchGridAsync(kernel, 1, 1, nullptr), "too many threads"));
    EXPECT_CUDA(cuFuncSetBlockShape(kernel, 1, 1, 1));
    EXPECT_TRUE(Rejected(cuLaunchGridAsync(kernel, 0, 1, nullptr), "grid is empty"));

    Simulation::Set("CUDA_HOLD", 1);
    EXPECT_CUDA(cuLaunchGridAsync(kernel, 1, 1, nullptr));
    // The launch has taken its own copy of the parameters, so the held kernel still stores 42 and
    // not 43.
    EXPECT_CUDA(cuParamSetv(kernel, 0, &++value, 4));
    Simulation::Set("CUDA_HOLD", 0);
    EXPECT_EQ(Download<uint8_t>(out, 1), Bytes{42});
}

TEST_F(CUDADriver, ALeakOutlivesItsContextButARefusedReleaseIsNoLeak)
{
    CUcontext context = nullptr;
    CUevent leaked = nullptr;
    CUdeviceptr refused = 0;
    EXPECT_CUDA(cuCtxCreate(&context, 0, 0));
    EXPECT_CUDA(cuEventCreate(&leaked, 0));
    EXPECT_CUDA(cuMemAlloc(&refused, 1));
    // Calls inside the InternalCalls scope are exempt, so the failure passes over the
    // synchronization and hits cuMemFree.
    Simulation::FailCall(1);
    {
        const Simulation::InternalCalls internal;
        EXPECT_CUDA(cuCtxSynchronize());
    }
    EXPECT_EQ(cuMemFree(refused), CUDA_ERROR_UNKNOWN);
    EXPECT_CUDA(cuCtxDestroy(context));
    // The context counted here is the fixture's own. The memory whose release was refused is not
    // listed, while the event outlives its context and has to be struck off by hand below.
    EXPECT_EQ(Simulation::LiveHandles(), (Handles{{"CUcontext", 1}, {"CUevent", 1}}));
    EXPECT_TRUE(Rejected(cuEventQuery(leaked), "stale"));
    Simulation::HandleDestroyed("CUevent", leaked);
}

} // namespace
