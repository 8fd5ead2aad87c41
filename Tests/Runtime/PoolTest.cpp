// The rules of pooling, on ordinary memory. MemoryManagerTest has the drivers' side.

#include "Fixtures.h"
#include "ManualEvent.h"
#include "Memory/TemplateMemoryManager.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <set>

namespace ZV::Testing {
namespace {

// Sizes of the buffers that exist, whether pooled or handed out. A multiset, since several may
// have the same size.
std::multiset<size_t> gLiveSizes;
// Bytes that Create() may still give out before it acts like a driver without memory.
size_t gBudget;

// Takes the driver's place under the pool. A buffer is a single integer whatever its nominal size,
// so tests can ask for terabytes at no cost.
template <bool kIsHost>
struct CountingPolicy
{
    static constexpr bool kIsHostMemory = kIsHost;

    static DriverHandle<void*> Create(const PoolContext&, const AllocationKey& key)
    {
        const size_t bytes = key.ByteSize();
        if (bytes > gBudget)
            return {};
        gBudget -= bytes;
        // The buffer holds the flags that it was made with.
        return Own(new uint32_t(key.mFlags), [bytes, entry = gLiveSizes.insert(bytes)](const uint32_t* handle) {
            // Erases by iterator, so one buffer goes and others of equal size stay. Multiset
            // iterators remain valid while other entries come and go.
            gBudget += bytes;
            gLiveSizes.erase(entry);
            delete handle;
        });
    }
};

class Pool : public LibraryTest
{
protected:
    using Sizes = std::multiset<size_t>;

    template <bool kIsHost = false>
    void Make(size_t softLimit = 1 << 20, size_t hardLimit = 1 << 21)
    {
        mPool = boost::make_shared<TemplateMemoryManager<CountingPolicy<kIsHost>>>(PoolLimits{0, softLimit, hardLimit});
        mPool->SetContext({boost::make_shared<int>(), {}});
        // Comes after the new pool is in place: when an earlier pool is destroyed by the
        // assignment, its deleters add to the budget.
        gBudget = SIZE_MAX;
    }

    void* Allocate(size_t bytes) { return mPool->Allocate(bytes, nullptr); }

    // Allocates everything before it frees anything, or a repeated size would get the same buffer
    // back. A buffer that was pooled earlier may still be reused.
    void PutInPool(const Sizes& sizes)
    {
        std::vector<void*> buffers;
        for (const size_t bytes : sizes)
            buffers.push_back(Allocate(bytes));
        for (void* buffer : buffers)
            mPool->Free(buffer, {});
        mPool->FlushPendingFrees();
    }

    PooledMemoryManagerPtr mPool;
};

TEST_F(Pool, ReusesABufferOfUpToThreeTimesTheSize)
{
    // For a request of 100, a pooled 99 is too small, 300 is just accepted and 301 is too
    // wasteful. With a hard limit of 149 the pooled buffer alone exceeds the limit, and the cut
    // falls at 150, one and a half times the request.
    const struct
    {
        size_t mPooled, mHardLimit, mGiven;
    } cases[] = {{99, 1000, 100}, {300, 1000, 300}, {301, 1000, 100}, {150, 149, 150}, {151, 149, 100}};
    for (const auto& test : cases) {
        Make(test.mHardLimit, test.mHardLimit);
        PutInPool({test.mPooled});
        size_t given = 0;
        mPool->Allocate(100, &given);
        EXPECT_EQ(given, test.mGiven) << test.mPooled;
    }
}

TEST_F(Pool, MatchesShapesExactlyOnTheDeviceAndBySizeOnTheHost)
{
    constexpr PixelFormat kFloat = kPixelFormat_GPU_BGRA_4444_32f;
    Make();
    void* image = mPool->Allocate(4, 2, kFloat, nullptr, 0);
    mPool->Free(image, {});
    // The same number of pixels in another shape is no match, nor is a plain size. A depth of 1 is
    // the same shape as no depth at all.
    EXPECT_NE(mPool->Allocate(2, 4, kFloat, nullptr, 0), image);
    EXPECT_NE(Allocate(128), image);
    EXPECT_EQ(mPool->Allocate(4, 2, 1, kFloat, nullptr), image);

    size_t bytes = 0;
    mPool->Allocate(9, 3, kPixelFormat_GPU_UV_32f, &bytes, 0);
    // Nine pixels of two floats take 72 bytes, which are padded to a row of 128. A depth of 0
    // counts as 1, so it gives 384 bytes, and a depth of 5 gives 1920.
    EXPECT_EQ(bytes, 3u * 128);
    for (const int depth : {0, 5}) {
        EXPECT_NE(mPool->Allocate(9, 3, depth, kPixelFormat_GPU_UV_32f, &bytes), nullptr);
        EXPECT_EQ(bytes, std::max(depth, 1) * 3u * 128);
    }
    mPool->Allocate(1 << 10, 1 << 16, 1 << 14, kFloat, &bytes);
    // A row of 2^10 pixels has 2^14 bytes; times 2^16 rows and 2^14 layers that is 2^44, which
    // would not survive 32-bit arithmetic. The next request exceeds even 64 bits and must give
    // null, not a wrapped size.
    EXPECT_EQ(bytes, size_t{1} << 44);
    EXPECT_EQ(mPool->Allocate(INT32_MAX, INT32_MAX, INT32_MAX, kFloat, nullptr), nullptr);
    EXPECT_EQ(Allocate(0), nullptr);

    Make<true>();
    image = mPool->Allocate(4, 2, kFloat, nullptr, 0);
    mPool->Free(image, {});
    // Host memory has no shape, so a plain request takes the image's buffer.
    EXPECT_EQ(Allocate(100), image);
}

TEST_F(Pool, HandsOutOnlyBuffersMadeWithTheFlagsAsked)
{
    constexpr PixelFormat kFloat = kPixelFormat_GPU_BGRA_4444_32f;
    const struct
    {
        uint32_t mPooled, mAsked;
    } cases[] = {
        {0, kAllocationFlag_Surface}, {kAllocationFlag_Surface, 0}, {kAllocationFlag_Surface, kAllocationFlag_Surface}};
    for (const auto& test : cases) {
        Make();
        void* pooled = mPool->Allocate(4, 2, kFloat, nullptr, test.mPooled);
        mPool->Free(pooled, {});
        void* given = mPool->Allocate(4, 2, kFloat, nullptr, test.mAsked);
        ASSERT_NE(given, nullptr);
        // Reads back the flags that Create() stored in the buffer. A mismatch in either direction
        // must lead to a new buffer.
        EXPECT_EQ(*static_cast<uint32_t*>(given), test.mAsked) << "pooled with " << test.mPooled;
        EXPECT_EQ(given == pooled, test.mPooled == test.mAsked) << "pooled with " << test.mPooled;
    }
}

TEST_F(Pool, PassesOverABusyBufferUntilTheSoftLimit)
{
    Make<true>(300);
    void* busy = Allocate(100);
    void* idle = Allocate(100);
    const auto event = boost::make_shared<ManualEvent>();
    const auto future = boost::make_shared<FutureEvent>();
    future->SetQueuedEvent(event);
    mPool->Free(busy, future);
    mPool->Free(idle, {});

    // The idle buffer is chosen although the busy one was freed first.
    EXPECT_EQ(Allocate(100), idle);
    // Nothing idle is left, and a third buffer brings the total to 300, just within the soft
    // limit. A fourth would make 400, so the next request gets the busy buffer, after its event
    // has completed.
    EXPECT_NE(Allocate(100), busy);
    EXPECT_FALSE(event->mIsComplete);
    EXPECT_EQ(Allocate(100), busy);
    EXPECT_TRUE(event->mIsComplete);
}

TEST_F(Pool, IgnoresASecondFreeAndAStranger)
{
    Make();
    void* buffer = Allocate(100);
    Allocate(7);
    int stranger = 0;
    for (void* freed : {buffer, buffer, static_cast<void*>(&stranger), static_cast<void*>(nullptr)})
        mPool->Free(freed, {});
    // Of 107 bytes, 100 came back, counted once despite the second free. The 7 are still handed
    // out.
    EXPECT_EQ(mPool->FlushPendingFrees(), 7u);
    // Freed again while already in the pool. Were it entered twice, both of the following requests
    // would get it.
    mPool->Free(buffer, {});
    EXPECT_EQ(Allocate(100), buffer);
    EXPECT_NE(Allocate(100), buffer);
}

TEST_F(Pool, TrimsByItsLimitsAtEachGeneration)
{
    Make(1000, 2000);
    PutInPool({100, 200, 300, 400});
    mPool->IncrementGeneration();
    EXPECT_EQ(gLiveSizes, (Sizes{100, 200, 300, 400})) << "at the soft limit";

    // No pooled buffer is large enough, so a new one raises the total to 1450, above the soft
    // limit.
    PutInPool({450});
    mPool->IncrementGeneration();
    EXPECT_EQ(gLiveSizes, (Sizes{100, 200, 300, 400, 450})) << "nothing is above the peak";

    // Reuses the pooled 200. With that as the peak, 300, 400 and 450 lie above it, and the second
    // of them goes, leaving 1050.
    PutInPool({200});
    mPool->IncrementGeneration();
    EXPECT_EQ(gLiveSizes, (Sizes{100, 200, 300, 450})) << "the second above the peak";

    // 1050 and 1650 exceed 2000, so pooled buffers go until 300 and 1650 remain, 1950 in all. For
    // 5000 the last pooled one goes too, but the 1650 is in use and stays.
    EXPECT_NE(Allocate(1650), nullptr);
    EXPECT_EQ(gLiveSizes, (Sizes{300, 1650})) << "down to the hard limit";
    EXPECT_NE(Allocate(5000), nullptr);
    EXPECT_EQ(gLiveSizes, (Sizes{1650, 5000})) << "a limit refuses nothing";
}

TEST_F(Pool, AsksItsCallbacksInOrderForWhatIsStillWanted)
{
    Make();
    PutInPool({50});
    std::vector<size_t> asked;
    const auto freeing = [&](size_t bytes) {
        return [&asked, bytes](size_t wanted) {
            asked.push_back(wanted);
            return bytes;
        };
    };
    const int first = mPool->AddPurgeCallback(freeing(30));
    const int second = mPool->AddPurgeCallback(freeing(100));
    EXPECT_EQ(first, 2);

    EXPECT_EQ(mPool->Purge(0), 0u);
    EXPECT_EQ(mPool->Purge(30), 30u);
    // The first callback is asked for 40 and frees 30, so the second is asked for the 10 left and
    // frees 100. The pool's own 50 bytes are not needed, as the live count shows.
    EXPECT_EQ(mPool->Purge(40), 130u);
    EXPECT_EQ(std::exchange(asked, {}), (std::vector<size_t>{30, 40, 10}));
    EXPECT_EQ(gLiveSizes.size(), 1u);

    // Whatever the first frees, the second still learns that the purge is complete.
    EXPECT_EQ(mPool->Purge(kPurgeEverything), 180u);
    mPool->RemovePurgeCallback(first, true);
    // The first removal with true calls the callback once more; the repeated one finds nothing,
    // and false removes without a call. With the two calls of the full purge that makes three.
    mPool->RemovePurgeCallback(first, true);
    mPool->RemovePurgeCallback(second, false);
    EXPECT_EQ(std::exchange(asked, {}), std::vector<size_t>(3, kPurgeEverything));

    const int replaced = mPool->AddPurgeCallback([&](size_t) {
        // The callback removes itself and adds another while the purge is walking the list. The
        // newcomer is still asked in the same purge, hence 5.
        mPool->RemovePurgeCallback(second + 1, false);
        mPool->AddPurgeCallback([](size_t) { return size_t{5}; });
        return size_t{0};
    });
    EXPECT_EQ(replaced, second + 1);
    EXPECT_EQ(mPool->Purge(1), 5u);
}

TEST_F(Pool, MakesRoomWhenTheDriverHasNoneAndOtherwiseSaysSo)
{
    Make();
    // Exactly enough for the three buffers, so the request for 2 MB fails until the callback has
    // given back two of them, one at each call.
    gBudget = 3 << 20;
    std::vector<void*> held = {Allocate(1 << 20), Allocate(1 << 20), Allocate(1 << 20)};
    const int id = mPool->AddPurgeCallback([&](size_t) {
        mPool->Free(held.back(), {});
        held.pop_back();
        return size_t{1} << 20;
    });
    EXPECT_NE(Allocate(2 << 20), nullptr);
    EXPECT_EQ(held.size(), 1u);

    mPool->RemovePurgeCallback(id, false);
    EXPECT_EQ(Allocate(12 << 20), nullptr);
    const std::vector<std::string> traces = TakeTraces();
    EXPECT_EQ(CountContaining(traces, "Unable to allocate device memory of size: 12mb, current size: 3mb\r\n"), 1u);
    EXPECT_EQ(CountContaining(traces, "<CreatedData> <0> "), 2u);

    // What a callback frees outside the pool is worth a try too.
    mPool->AddPurgeCallback([](size_t bytes) {
        // Raises the budget without touching the pool, so the request succeeds only if the pool
        // tries the driver again after the callback.
        gBudget += bytes;
        return bytes;
    });
    EXPECT_NE(Allocate(12 << 20), nullptr);
}

} // namespace
} // namespace ZV::Testing
