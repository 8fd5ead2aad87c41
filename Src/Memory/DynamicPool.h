#pragma once

#include "Memory/PoolPolicies.h"
#include "Zuraver/CommandQueue.h"
#include "Zuraver/Event.h"

#include <algorithm>
#include <list>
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
        for (auto& [data, buffer] : mAllocations)
            buffer->mIsStale = true;
        FlushPendingFrees();
        Evict(SIZE_MAX);
    }

    bool HasContext() const { return mContext.mContext != nullptr; }

    /// A pooled buffer that fits, or a new one. Null when the driver has none.
    void* Acquire(const AllocationKey& key, size_t* allocatedBytes)
    {
        FlushPendingFrees();
        const size_t bytes = key.ByteSize();
        Buffer* reused = FindReusable(PoolKey(key), bytes);
        // After a failed event a copy may still be under way, and no queue keeps the CPU behind it.
        if (Policy::kIsHostMemory && reused && reused->mEvent && reused->mEvent->HasFailed())
            Destroy(*std::exchange(reused, nullptr));
        if (!reused) {
            Trim(bytes);
            return Create(key, allocatedBytes);
        }
        Move(*reused, false);
        reused->mEvent.reset();
        Trim(0);
        return HandOut(*reused, allocatedBytes);
    }

    /// A new buffer. Null when the driver has none.
    void* Create(const AllocationKey& key, size_t* allocatedBytes)
    {
        DriverHandle<void*> handle = Policy::Create(mContext, key);
        if (!handle)
            return nullptr;
        const auto shelf = mShelves.try_emplace(PoolKey(key)).first;
        Buffers& handedOut = shelf->second.mHandedOut;
        const auto buffer = handedOut.insert(handedOut.end(), Buffer{std::move(handle), key.ByteSize(), shelf});
        buffer->mSelf = mAllocations[buffer->mHandle.get()] = buffer;
        mAllocatedBytes += buffer->mBytes;
        return HandOut(*buffer, allocatedBytes);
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
        while (freed < bytes && mPooledCount > 0)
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
    size_t GetPooledCount() const { return mPooledCount; }
    size_t GetBufferCount() const { return mAllocations.size(); }
    size_t GetSoftLimit() const { return mSoftLimit; }
    size_t GetHardLimit() const { return mHardLimit; }

    /// The size of every live buffer, by its handle.
    std::map<void*, size_t> ListBuffers() const
    {
        std::map<void*, size_t> sizes;
        for (const auto& [data, buffer] : mAllocations)
            sizes.emplace(data, buffer->mBytes);
        return sizes;
    }

private:
    /// How much larger than the request a reused buffer may be.
    static constexpr double kFitFactor = 3.0;
    static constexpr double kFitFactorAboveHardLimit = 1.5;

    struct Buffer;
    using Buffers = std::list<Buffer>;

    /// The buffers of one key. They move between its two lists, so a warm pool never touches the heap, and its speed
    /// does not depend on how many there are.
    struct Shelf
    {
        Buffers mPooled; ///< The one that has been pooled longest comes first.
        Buffers mHandedOut;
    };
    using Shelves = std::map<AllocationKey, Shelf>;

    struct Buffer
    {
        DriverHandle<void*> mHandle;
        size_t mBytes = 0;
        typename Shelves::iterator mShelf;
        typename Buffers::iterator mSelf{};
        EventPtr mEvent{};
        bool mIsPooled = false;
        bool mIsStale = false;
    };

    static AllocationKey PoolKey(const AllocationKey& key)
    {
        return Policy::kIsHostMemory ? AllocationKey{key.ByteSize()} : key;
    }

    void Move(Buffer& buffer, bool intoPool)
    {
        Shelf& shelf = buffer.mShelf->second;
        Buffers& to = intoPool ? shelf.mPooled : shelf.mHandedOut;
        to.splice(to.end(), intoPool ? shelf.mHandedOut : shelf.mPooled, buffer.mSelf);
        buffer.mIsPooled = intoPool;
        mPooledCount = intoPool ? mPooledCount + 1 : mPooledCount - 1;
    }

    void* HandOut(const Buffer& buffer, size_t* allocatedBytes)
    {
        mOutstandingBytes += buffer.mBytes;
        mPeak = std::max(mPeak, buffer.mBytes);
        if (allocatedBytes)
            *allocatedBytes = buffer.mBytes;
        return buffer.mHandle.get();
    }

    /// The first pooled buffer from `shelf` on, in the order of the keys, that `isWanted` accepts.
    template <typename Predicate>
    Buffer* FindPooled(typename Shelves::iterator shelf, Predicate isWanted)
    {
        for (; shelf != mShelves.end(); ++shelf) {
            for (Buffer& buffer : shelf->second.mPooled) {
                if (isWanted(buffer))
                    return &buffer;
            }
        }
        return nullptr;
    }

    /// Prefers a buffer whose last use has ended. Only above the soft limit does it settle for one that is still in
    /// use.
    Buffer* FindReusable(const AllocationKey& key, size_t bytes)
    {
        const double factor = mAllocatedBytes > mHardLimit ? kFitFactorAboveHardLimit : kFitFactor;
        const auto hasOtherShape = [&](const Buffer& buffer) {
            return !key.IsLinear() && buffer.mShelf->first.Shape() != key.Shape();
        };
        const auto fits = [&](const Buffer& buffer) {
            return !hasOtherShape(buffer) && static_cast<double>(buffer.mBytes) <= static_cast<double>(bytes) * factor;
        };

        Buffer* first = nullptr;
        Buffer* found = FindPooled(mShelves.lower_bound(key), [&](Buffer& buffer) {
            first = first ? first : &buffer;
            return hasOtherShape(buffer) || !buffer.mEvent || buffer.mEvent->IsComplete();
        });
        if (found)
            return fits(*found) ? found : nullptr;
        if (!first || !Exceeds(bytes, mSoftLimit) || !fits(*first))
            return nullptr;
        WaitFor(first->mEvent);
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
        if (found == mAllocations.end() || found->second->mIsPooled)
            return;
        Buffer& buffer = *found->second;
        mOutstandingBytes -= buffer.mBytes;
        buffer.mEvent = std::move(freed.mEvent);
        Move(buffer, true);
        if (buffer.mIsStale)
            Destroy(buffer);
    }

    bool Exceeds(size_t comingBytes, size_t limit) const
    {
        return comingBytes > limit || mAllocatedBytes > limit - comingBytes;
    }

    /// Makes room for `comingBytes` as far as the limits ask for it.
    void Trim(size_t comingBytes)
    {
        if (!Exceeds(comingBytes, mSoftLimit) || mPooledCount == 0)
            return;
        const bool isBelowHardLimit = mHardLimit > 0 && !Exceeds(comingBytes, mHardLimit - 1);
        EvictOne(isBelowHardLimit);
        while (Exceeds(comingBytes, mHardLimit) && mPooledCount > 0)
            EvictOne(false);
    }

    /// Takes the second buffer above the last generation's peak, which leaves one for the next large request. Failing
    /// that, and unless `onlyAbovePeak`, it takes the smallest. Returns the bytes freed.
    size_t EvictOne(bool onlyAbovePeak)
    {
        int seen = 0;
        Buffer* victim =
            FindPooled(mShelves.upper_bound(AllocationKey{mPreviousPeak}), [&](const Buffer&) { return ++seen == 2; });
        if (!victim && !onlyAbovePeak)
            victim = FindPooled(mShelves.begin(), [](const Buffer&) { return true; });
        return victim ? Destroy(*victim) : 0;
    }

    /// Takes a pooled buffer, and returns its bytes. Both drivers let the work that still uses it end before they free
    /// it.
    size_t Destroy(const Buffer& buffer)
    {
        const size_t bytes = buffer.mBytes;
        const auto shelf = buffer.mShelf;
        mAllocatedBytes -= bytes;
        --mPooledCount;
        mAllocations.erase(buffer.mHandle.get());
        shelf->second.mPooled.erase(buffer.mSelf);
        if (shelf->second.mPooled.empty() && shelf->second.mHandedOut.empty())
            mShelves.erase(shelf);
        return bytes;
    }

    const size_t mSoftLimit;
    const size_t mHardLimit;
    PoolContext mContext;
    Shelves mShelves;
    std::unordered_map<void*, typename Buffers::iterator> mAllocations;
    size_t mPooledCount = 0;
    size_t mAllocatedBytes = 0;
    size_t mOutstandingBytes = 0; ///< Handed out, or freed and not yet flushed.
    size_t mPeak = 0;             ///< The largest buffer handed out in this generation.
    size_t mPreviousPeak = 0;
    std::vector<PoolData> mFlushing;

    std::mutex mMutex; ///< Guards mPendingFrees only.
    std::vector<PoolData> mPendingFrees;
};

} // namespace ZV
