#pragma once

#include "Memory/CallbackRegistry.h"
#include "Memory/DynamicPool.h"
#include "Memory/PooledMemoryManager.h"
#include "Support/Diagnostics.h"
#include "Zuraver/FrameCache.h"

namespace ZV {

/// A pool, its frame cache, and the callbacks that free memory when the driver has none left. The buffers that are
/// still handed out go with the manager, so whoever holds one for longer than a call holds the manager too.
template <typename Policy>
class TemplateMemoryManager final : public PooledMemoryManager
{
public:
    explicit TemplateMemoryManager(const PoolLimits& limits)
        : mPool(limits.mSoft, limits.mHard), mFrameCache(limits.mLazyFrameCachePurge)
    {
        mFrameCache.SetLimit(limits.mFrameCache);
        mPurgeCallbacks.Add([this](size_t bytes) { return mFrameCache.Purge(bytes); });
    }

    ~TemplateMemoryManager() override
    {
        ZV_CALL_GUARDED("ZV::TemplateMemoryManager::~TemplateMemoryManager",
                        [this] { PurgeCallbacks(kPurgeEverything); });
    }

    void SetContext(PoolContext context) override { mPool.SetContext(std::move(context)); }

    void IncrementGeneration() override
    {
        mPool.IncrementGeneration();
        mFrameCache.IncrementGeneration();
    }

    void* Allocate(size_t bytes, size_t* allocatedBytes) override
    {
        return Allocate(AllocationKey{bytes}, allocatedBytes);
    }

    void* Allocate(int width, int height, PixelFormat format, size_t* allocatedBytes, uint32_t flags) override
    {
        return Allocate(AllocationKey{0, width, height, 1, format, flags}, allocatedBytes);
    }

    void* Allocate(int width, int height, int depth, PixelFormat format, size_t* allocatedBytes) override
    {
        return Allocate(AllocationKey{0, width, height, depth == 0 ? 1 : depth, format, 0}, allocatedBytes);
    }

    void Free(void* data, const EventPtr& event) override
    {
        if (!data)
            return;
        const auto* future = dynamic_cast<const FutureEvent*>(event.get());
        mPool.QueueFree({data, future ? future->GetQueuedEvent() : event});
    }

    size_t Purge(size_t bytes) override
    {
        const size_t freed = PurgeCallbacks(bytes);
        mPool.FlushPendingFrees();
        return freed + (freed < bytes ? mPool.Evict(bytes - freed) : 0);
    }

    size_t GetExternalUsage() override
    {
        size_t usage = 0;
        for (int id = 0; const auto callback = mUsageCallbacks.Next(id);)
            usage += (*callback)();
        return usage;
    }

    size_t FlushPendingFrees() override
    {
        mPool.FlushPendingFrees();
        return mPool.GetOutstandingBytes();
    }

    void GetStatistics(size_t* allocatedBytes, size_t* pooledCount, size_t* bufferCount, size_t* softLimit,
                       size_t* hardLimit) override
    {
        const auto report = [](size_t* where, size_t value) {
            if (where)
                *where = value;
        };
        report(allocatedBytes, mPool.GetAllocatedBytes());
        report(pooledCount, mPool.GetPooledCount());
        report(bufferCount, mPool.GetBufferCount());
        report(softLimit, mPool.GetSoftLimit());
        report(hardLimit, mPool.GetHardLimit());
    }

    int AddPurgeCallback(PurgeCallback callback) override { return mPurgeCallbacks.Add(std::move(callback)); }

    void RemovePurgeCallback(int id, bool purgeAll) override
    {
        if (const auto callback = purgeAll ? mPurgeCallbacks.Find(id) : std::nullopt)
            (*callback)(kPurgeEverything);
        mPurgeCallbacks.Remove(id);
    }

    int AddUsageCallback(UsageCallback callback) override { return mUsageCallbacks.Add(std::move(callback)); }
    void RemoveUsageCallback(int id) override { mUsageCallbacks.Remove(id); }
    FrameCache& GetFrameCache() override { return mFrameCache; }

    bool MakeRoom(size_t bytes) override
    {
        // What a callback frees only comes back to the pool. The driver has it once it has been evicted too.
        const size_t returned = PurgeCallbacks(std::min(bytes, kPurgeEverything - 1));
        mPool.FlushPendingFrees();
        return mPool.Evict(bytes) > 0 || returned > 0;
    }

private:
    void* Allocate(const AllocationKey& key, size_t* allocatedBytes)
    {
        const size_t bytes = key.ByteSize();
        void* data = nullptr;
        if (bytes > 0 && mPool.HasContext()) {
            data = mPool.Acquire(key, allocatedBytes);
            // What a callback frees outside the pool is worth one more try. Only a pass that has shrunk the pool is
            // worth another pass, so however much the callbacks report, the passes end once the pool has nothing left
            // to give.
            for (bool isShrinking = true; !data && isShrinking;) {
                const size_t heldBytes = mPool.GetAllocatedBytes();
                if (!MakeRoom(bytes))
                    break;
                isShrinking = mPool.GetAllocatedBytes() < heldBytes;
                data = mPool.Create(key, allocatedBytes);
            }
        }
        if (!data)
            ReportFailure(bytes);
        return data;
    }

    size_t PurgeCallbacks(size_t bytes)
    {
        size_t freed = 0;
        for (int id = 0; freed < bytes;) {
            const auto callback = mPurgeCallbacks.Next(id);
            if (!callback)
                break;
            // Callbacks tell a complete purge by its byte count, so that one is not reduced.
            freed += std::min((*callback)(bytes == kPurgeEverything ? bytes : bytes - freed), SIZE_MAX - freed);
        }
        return freed;
    }

    void ReportFailure(size_t bytes) const
    {
        constexpr int kMebibyteShift = 20;
        ZV_TRACE("Zuraver", 0,
                 "Unable to allocate " << (Policy::kIsHostMemory ? "host" : "device")
                                       << " memory of size: " << (bytes >> kMebibyteShift) << "mb, current size: "
                                       << (mPool.GetAllocatedBytes() >> kMebibyteShift) << "mb");
        for (const auto& buffer : mPool.ListBuffers())
            ZV_TRACE("CreatedData", 0, buffer.second);
    }

    DynamicPool<Policy> mPool;
    FrameCache mFrameCache;
    CallbackRegistry<PurgeCallback> mPurgeCallbacks;
    CallbackRegistry<UsageCallback> mUsageCallbacks;
};

} // namespace ZV
