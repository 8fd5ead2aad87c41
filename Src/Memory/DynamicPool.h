#pragma once

#include "Memory/PoolPolicies.h"
#include "Zuraver/CommandQueue.h"
#include "Zuraver/Event.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace ZV {

/// A buffer, and the event after which it is no longer in use.
struct PoolData
{
    void* mData = nullptr;
    EventPtr mEvent;
};

/// The buffers of one kind of memory. A buffer is handed out, then queued by a free, then pooled by a flush, and from
/// there handed out again or evicted. The pool owns it throughout.
///
/// Between the soft and the hard limit a request evicts at most one buffer, and only one larger than anything that the
/// last generation asked for. From the hard limit on it evicts until the pool is back under it.
///
/// QueueFree is safe from any thread. The caller of every other member holds the device's exclusive access.
template <typename Policy>
class DynamicPool
{
public:
    DynamicPool(size_t softLimit, size_t hardLimit) : mSoftLimit(softLimit), mHardLimit(hardLimit) {}

    /// Moves the pool to another context. No buffer of the old one is handed out again.
    void SetContext(PoolContext context)
    {
        mContext = std::move(context);
        for (auto& [data, allocation] : mAllocations)
            allocation.mIsStale = true;
        FlushPendingFrees();
        Evict(SIZE_MAX);
    }

    bool HasContext() const { return mContext.mContext != nullptr; }

    /// A pooled buffer that fits, or a new one. Null when the driver has none.
    void* Acquire(const AllocationKey& key, size_t* allocatedBytes)
    {
        FlushPendingFrees();
        const size_t bytes = key.ByteSize();
        const auto candidate = FindReusable(PoolKey(key), bytes);
        if (candidate == mPooled.end()) {
            Trim(bytes);
            return Create(key, allocatedBytes);
        }
        Allocation& allocation = *candidate->second.mAllocation;
        allocation.mSpareNode = mPooled.extract(candidate);
        allocation.mSpareNode.mapped().mEvent.reset();
        Trim(0);
        return HandOut(allocation, allocatedBytes);
    }

    /// A new buffer. Null when the driver has none.
    void* Create(const AllocationKey& key, size_t* allocatedBytes)
    {
        DriverHandle<void*> buffer = Policy::Create(mContext, key);
        if (!buffer)
            return nullptr;
        Allocation& allocation = mAllocations[buffer.get()];
        allocation.mBuffer = std::move(buffer);
        allocation.mKey = PoolKey(key);
        allocation.mBytes = key.ByteSize();
        mAllocatedBytes += allocation.mBytes;
        return HandOut(allocation, allocatedBytes);
    }

    void QueueFree(PoolData freed)
    {
        const std::lock_guard lock(mMutex);
        mPendingFrees.push_back(std::move(freed));
    }

    void FlushPendingFrees()
    {
        {
            const std::lock_guard lock(mMutex);
            mFlushing.swap(mPendingFrees);
        }
        for (PoolData& freed : mFlushing)
            ReturnToPool(freed);
        mFlushing.clear();
    }

    /// Destroys pooled buffers until they add up to `bytes`, and returns their sum.
    size_t Evict(size_t bytes)
    {
        size_t freed = 0;
        while (freed < bytes && !mPooled.empty())
            freed += EvictOne(false);
        return freed;
    }

    void IncrementGeneration()
    {
        mPreviousPeak = std::exchange(mPeak, 0);
        Trim(0);
    }

    size_t GetAllocatedBytes() const { return mAllocatedBytes; }
    size_t GetOutstandingBytes() const { return mOutstandingBytes; }
    size_t GetPooledCount() const { return mPooled.size(); }
    size_t GetBufferCount() const { return mAllocations.size(); }
    size_t GetSoftLimit() const { return mSoftLimit; }
    size_t GetHardLimit() const { return mHardLimit; }

    /// The size of every live buffer, by its handle.
    std::map<void*, size_t> ListBuffers() const
    {
        std::map<void*, size_t> sizes;
        for (const auto& [data, allocation] : mAllocations)
            sizes.emplace(data, allocation.mBytes);
        return sizes;
    }

private:
    /// How much larger than the request a reused buffer may be.
    static constexpr double kFitFactor = 3.0;
    static constexpr double kFitFactorAboveHardLimit = 1.5;

    struct Allocation;

    struct PooledBuffer
    {
        Allocation* mAllocation;
        EventPtr mEvent;
    };

    /// Among equal keys, the buffer that has been pooled longest comes first.
    using Pooled = std::multimap<AllocationKey, PooledBuffer>;

    struct Allocation
    {
        DriverHandle<void*> mBuffer;
        AllocationKey mKey;
        size_t mBytes = 0;
        bool mIsHandedOut = false;
        bool mIsStale = false;
        /// Its node of mPooled while it is handed out, so that a warm pool never touches the heap.
        typename Pooled::node_type mSpareNode;
    };

    static AllocationKey PoolKey(const AllocationKey& key)
    {
        return Policy::kIsHostMemory ? AllocationKey{key.ByteSize()} : key;
    }

    void* HandOut(Allocation& allocation, size_t* allocatedBytes)
    {
        allocation.mIsHandedOut = true;
        mOutstandingBytes += allocation.mBytes;
        mPeak = std::max(mPeak, allocation.mBytes);
        if (allocatedBytes)
            *allocatedBytes = allocation.mBytes;
        return allocation.mBuffer.get();
    }

    /// Prefers a buffer whose last use has ended. Only above the soft limit does it settle for one that is still in
    /// use.
    typename Pooled::iterator FindReusable(const AllocationKey& key, size_t bytes)
    {
        const double factor = mAllocatedBytes > mHardLimit ? kFitFactorAboveHardLimit : kFitFactor;
        const auto fits = [&](auto entry) {
            return static_cast<double>(entry->second.mAllocation->mBytes) <= static_cast<double>(bytes) * factor;
        };

        const auto first = mPooled.lower_bound(key);
        for (auto entry = first; entry != mPooled.end(); ++entry) {
            if (!key.IsLinear() && entry->first.Shape() != key.Shape())
                return mPooled.end();
            if (!entry->second.mEvent || entry->second.mEvent->IsComplete())
                return fits(entry) ? entry : mPooled.end();
        }
        if (first == mPooled.end() || !Exceeds(bytes, mSoftLimit) || !fits(first))
            return mPooled.end();
        WaitFor(first->second.mEvent);
        return first;
    }

    void WaitFor(const EventPtr& event) const
    {
        const CommandQueuePtr queue = Policy::kIsHostMemory ? nullptr : mContext.mQueue.lock();
        if (queue)
            queue->WaitForEvent(event);
        else
            event->Wait();
    }

    void ReturnToPool(PoolData& freed)
    {
        const auto found = mAllocations.find(freed.mData);
        if (found == mAllocations.end() || !found->second.mIsHandedOut)
            return;
        Allocation& allocation = found->second;
        allocation.mIsHandedOut = false;
        mOutstandingBytes -= allocation.mBytes;
        if (allocation.mIsStale) {
            Destroy(allocation);
        } else if (allocation.mSpareNode) {
            allocation.mSpareNode.mapped().mEvent = std::move(freed.mEvent);
            mPooled.insert(std::move(allocation.mSpareNode));
        } else {
            mPooled.emplace(allocation.mKey, PooledBuffer{&allocation, std::move(freed.mEvent)});
        }
    }

    bool Exceeds(size_t comingBytes, size_t limit) const
    {
        return comingBytes > limit || mAllocatedBytes > limit - comingBytes;
    }

    /// Makes room for `comingBytes` as far as the limits ask for it.
    void Trim(size_t comingBytes)
    {
        if (!Exceeds(comingBytes, mSoftLimit) || mPooled.empty())
            return;
        const bool isBelowHardLimit = mHardLimit > 0 && !Exceeds(comingBytes, mHardLimit - 1);
        EvictOne(isBelowHardLimit);
        while (Exceeds(comingBytes, mHardLimit) && !mPooled.empty())
            EvictOne(false);
    }

    /// Takes the second buffer above the last generation's peak, which leaves one for the next large request. Failing
    /// that, and unless `onlyAbovePeak`, it takes the smallest. Returns the bytes freed.
    size_t EvictOne(bool onlyAbovePeak)
    {
        auto victim = mPooled.upper_bound(AllocationKey{mPreviousPeak});
        if (victim != mPooled.end())
            ++victim;
        if (victim == mPooled.end()) {
            if (onlyAbovePeak)
                return 0;
            victim = mPooled.begin();
        }
        Allocation& allocation = *victim->second.mAllocation;
        mPooled.erase(victim);
        return Destroy(allocation);
    }

    /// Both drivers let the work that still uses a buffer end before they free it.
    size_t Destroy(Allocation& allocation)
    {
        const size_t bytes = allocation.mBytes;
        mAllocatedBytes -= bytes;
        mAllocations.erase(allocation.mBuffer.get());
        return bytes;
    }

    const size_t mSoftLimit;
    const size_t mHardLimit;
    PoolContext mContext;
    std::unordered_map<void*, Allocation> mAllocations;
    Pooled mPooled;
    size_t mAllocatedBytes = 0;
    size_t mOutstandingBytes = 0; ///< Handed out, or freed and not yet flushed.
    size_t mPeak = 0;             ///< The largest buffer handed out in this generation.
    size_t mPreviousPeak = 0;
    std::vector<PoolData> mFlushing;

    std::mutex mMutex; ///< Guards mPendingFrees only.
    std::vector<PoolData> mPendingFrees;
};

} // namespace ZV
