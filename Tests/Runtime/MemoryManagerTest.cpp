/*
 * Checks the pools of device and host memory, the monitor page that reports on them, and the cache
 * of video frames that gives memory back when the device is full. A freed buffer stays in its pool
 * for reuse until a purge. The cache counts time in generations that the caller advances, and uses
 * them with a frame's group to choose what goes first. The FrameCaching tests use caches of their
 * own, with 64-byte frames.
 */
#include "Fixtures.h"

#include <moxcore/DebugMonitor.h>

namespace ZV::Testing {
namespace {

constexpr auto kFloat = kPixelFormat_GPU_BGRA_4444_32f;
using Memory = DeviceTest;

TEST_F(Memory, EveryFormOfRequestIsMadeAndReused)
{
    for (const MemoryManagerPtr& pool : {mDevice->GetDeviceMemoryManager(), mDevice->GetHostMemoryManager()}) {
        const auto allocateAll = [&] {
            return std::vector{pool->Allocate(10, nullptr),
                               pool->Allocate(5, 3, kFloat, nullptr, kAllocationFlag_Surface),
                               pool->Allocate(5, 3, 4, kFloat, nullptr)};
        };
        const std::vector<void*> buffers = allocateAll();
        // The first round requests the same again and must get the same pointers; the second
        // leaves everything in the pool for the purge.
        for (int round = 0; round < 2; ++round) {
            for (void* buffer : buffers) {
                ASSERT_NE(buffer, nullptr);
                pool->Free(buffer, {});
            }
            if (round == 0) {
                EXPECT_EQ(allocateAll(), buffers);
            }
        }
        // At 16 bytes a pixel, 5 * 3 gives 240 bytes and 5 * 3 * 4 gives 960; the plain request
        // adds its 10.
        EXPECT_EQ(pool->Purge(kPurgeEverything), 10u + 240 + 960);
    }
}

TEST_F(Memory, CachedFramesMakeWayWhenTheDeviceIsFull)
{
    ZV_NEEDS_STEERING();
    // 7 << 19 is 3.5 MiB, and a frame of 256 * 256 * 16 bytes is 1 MiB, so three fit. The last
    // request, for 4 MiB, would not fit even an empty device.
    Simulation::Set(ByFramework("CUDA_MEMORY_BUDGET", "OPENCL_MEMORY_BUDGET"), 7 << 19);
    FrameCache& cache = mDevice->GetDeviceMemoryManager()->GetFrameCache();
    for (uint32_t number = 1; number <= 8; ++number) {
        VideoFrameRef frame;
        ASSERT_EQ(CreateGPUVideoFrame(frame, mDevice, kFloat, 256, 256), kResult_Success);
        ZUZ::InterfaceRef<IGPUVideoFrame>(frame)->SetGuid({number});
        cache.CacheFrame({number}, frame, {});
    }
    EXPECT_EQ(cache.GetCount(), 3u);
    VideoFrameRef tooLarge;
    EXPECT_EQ(CreateGPUVideoFrame(tooLarge, mDevice, kFloat, 512, 512), kResult_OutOfMemory);
}

TEST_F(Memory, ARefusedRequestFailsOncePurgingHasNothingLeftToGiveWhateverTheCallbacksReport)
{
    ZV_NEEDS_STEERING();
    // Enough for a loop that believes them to show, and few enough for it to end.
    constexpr size_t kReports = 10'000;
    const struct
    {
        MemoryManagerPtr mPool;
        const char* mEntryPoint;
    } cases[] = {{mDevice->GetDeviceMemoryManager(), ByFramework("cuMemAlloc", "clCreateBuffer")},
                 {mDevice->GetHostMemoryManager(), ByFramework("cuMemHostAlloc", "clCreateBuffer")}};
    for (const auto& [pool, entryPoint] : cases) {
        pool->Free(pool->Allocate(1000, nullptr), {});
        size_t reports = 0;
        // Claims to have freed a byte while freeing nothing; a loop that went on for as long as
        // callbacks report progress would go round 10,000 times.
        const int id = pool->AddPurgeCallback([&](size_t) { return ++reports <= kReports ? size_t{1} : 0; });
        const uint64_t callsBefore = Simulation::CallCount(entryPoint);
        Simulation::FailCall(1, Simulation::Failure::kFromThenOn, entryPoint);
        EXPECT_EQ(pool->Allocate(1 << 20, nullptr), nullptr);
        Simulation::StopFailing();
        // The first try, one after the pass that evicted the pooled buffer, and one after the callback's word alone.
        EXPECT_LE(Simulation::CallCount(entryPoint) - callsBefore, 3u) << entryPoint;
        EXPECT_EQ(CountContaining(TakeTraces(), "Unable to allocate"), 1u) << entryPoint;
        pool->RemovePurgeCallback(id, false);
    }
    EXPECT_EQ(PoolBufferCount(), 0u);
}

TEST_F(Memory, TheMonitorShowsTheFiguresOfTheLastRelease)
{
    const std::string name = IsCUDA() ? "ZV.CUDA.DeviceMemory" : "ZV.OpenCL.DeviceMemory";
    const auto print = [&] { return moxcore::utility::UTF16to8(moxcore::debug::PrintDebugMonitorPage(name).value()); };
    const MemoryManagerPtr pool = mDevice->GetDeviceMemoryManager();
    pool->GetFrameCache().SetLimit(1'234'000'000);
    const int usage = pool->AddUsageCallback([] { return size_t{12'500'000'000}; });
    void* held = pool->Allocate(2'000'000, nullptr);
    pool->Free(pool->Allocate(1'000'000, nullptr), {});

    const std::string before = print();
    EXPECT_EQ(print(), before);
    // The page takes its figures when the access is released: 2,000,000 bytes held and 1,000,000
    // pooled make 0.003 GB allocated in 2 buffers, of which 0.002 GB is outstanding and 1 buffer
    // is pooled.
    mAccess.reset();
    const std::string page = print();
    EXPECT_EQ(
        page.substr(0, page.find("Pool.Limits")),
        "Memory.Allocated/External/Outstanding (GB):  0.003/12.500/ 0.002\nBuffers.Count/Pooled (#):    2/   1\n");
    EXPECT_EQ(page.substr(page.find("FrameCache.Current")),
              "FrameCache.Current/Limit/Count (GB/GB/#):  0.000/ 1.234/0\n"
              "FrameCache.Hits.AverageInsertAge/AverageTouchAge/Count (Generations/Gen/#)  0.00/  0.00/0");
    pool->RemoveUsageCallback(usage);
    pool->Free(held, {});
}

class FrameCaching : public DeviceTest
{
protected:
    static constexpr uint64_t kFrameBytes = 64;

    // The frame's own GUID must equal the key, as a lookup drops an entry whose frame has taken
    // another identity.
    VideoFrameRef Put(FrameCache& cache, uint32_t key, uint32_t group = 0)
    {
        VideoFrameRef frame;
        EXPECT_EQ(CreateGPUVideoFrame(frame, mDevice, kFloat, 2, 2), kResult_Success);
        ZUZ::InterfaceRef<IGPUVideoFrame>(frame)->SetGuid({key});
        cache.CacheFrame({key}, frame, {group});
        return frame;
    }
};

TEST_F(FrameCaching, FindsAFrameWhileItKeepsItsIdentity)
{
    FrameCache cache(true);
    Put(cache, 1);
    EXPECT_EQ(cache.GetCount(), 0u) << "no limit, no cache";

    cache.SetLimit(1000);
    Put(cache, 1);
    const VideoFrameRef frame = Put(cache, 1);
    for (int generation = 0; generation < 3; ++generation)
        cache.IncrementGeneration();
    EXPECT_EQ(cache.FindFrame({1}), frame);
    cache.IncrementGeneration();
    EXPECT_EQ(cache.FindFrame({1}), frame);
    EXPECT_FALSE(cache.FindFrame({2}));

    uint64_t hits = 0;
    double insertAge = 0;
    double touchAge = 0;
    cache.GetStats(&hits, &insertAge, &touchAge);
    EXPECT_EQ(hits, 2u);
    // The averages start at the first hit and give the next one a weight of 0.15. Insert ages 3
    // and 4 give 0.85 * 3 + 0.15 * 4 = 3.15, and touch ages 3 and 1 give 0.85 * 3 + 0.15 * 1 =
    // 2.7.
    EXPECT_NEAR(insertAge, 3.15, 1e-9);
    EXPECT_NEAR(touchAge, 2.7, 1e-9);

    ZUZ::InterfaceRef<IGPUVideoFrame>(frame)->SetGuid({9});
    EXPECT_EQ(cache.GetCount(), 1u);
    EXPECT_FALSE(cache.FindFrame({1}));
    EXPECT_EQ(cache.GetCount(), 0u);
}

TEST_F(FrameCaching, PurgesOldGroupsFirstAndThenTheLeastRecentlyUsed)
{
    // Group 10 goes first, then 20, then 0, and within a group the frame last used in the earlier
    // generation. 7 was put with group 10, but the lookup in the present generation moves it to
    // the end.
    const std::vector<uint32_t> order = {5, 6, 3, 4, 2, 1, 7};
    for (size_t purged = 1; purged < order.size(); ++purged) {
        FrameCache cache(true);
        cache.SetLimit(1000);
        Put(cache, 2);
        Put(cache, 3, 20);
        Put(cache, 6, 10);
        Put(cache, 5, 10);
        Put(cache, 7, 10);
        cache.IncrementGeneration();
        Put(cache, 1);
        Put(cache, 4, 20);
        cache.FindFrame({7});

        // Whole frames go until the request is met: for purged = 2, a request of 127 bytes frees
        // 128.
        EXPECT_EQ(cache.Purge(purged * kFrameBytes - 1), purged * kFrameBytes);
        for (size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(!cache.FindFrame({order[i]}), i < purged) << "frame " << order[i] << " after " << purged;
    }
}

TEST_F(FrameCaching, AgesFramesOutUnlessLazyAndKeepsToItsLimit)
{
    for (const bool lazy : {false, true}) {
        FrameCache cache(lazy);
        cache.SetLimit(2 * kFrameBytes);
        Put(cache, 1);
        Put(cache, 2, 10);
        cache.IncrementGeneration();
        EXPECT_EQ(cache.Purge(0), 0u);
        cache.IncrementGeneration();
        // After two generations without use, the cache that is not lazy lets one of its two frames
        // go, even when asked for 0 bytes; the lazy one keeps both.
        EXPECT_EQ(cache.Purge(0), lazy ? 0 : kFrameBytes);

        Put(cache, 3);
        Put(cache, 4);
        cache.IncrementGeneration();
        EXPECT_EQ(cache.GetSize(), 2 * kFrameBytes);
    }
}

} // namespace
} // namespace ZV::Testing
