/*
 * Keeps video frames by identifier and gives up their memory by age and group. Entries record the
 * generation of their insertion and of their last hit; IncrementGeneration first purges down to
 * the limit and then moves the generation on. Unless it is lazy, Purge starts with stale ungrouped
 * frames; then it takes grouped frames, and last the remaining ungrouped ones, oldest access
 * first. IncrementGeneration holds mMutex while it calls GetSize and Purge, which lock it again,
 * so the mutex must be recursive.
 */
#include "Zuraver/FrameCache.h"

#include "Zuraver/MemoryManager.h"

#include <algorithm>
#include <vector>

namespace ZV {

using moxcore::threads::ScopedLock;

void FrameCache::HitStatistics::Add(uint64_t age)
{
    constexpr double kSmoothing = 0.15;
    const auto sample = static_cast<double>(age);
    // The first sample becomes the average itself, so that the initial value does not drag it
    // down. Ages of 10 and then 20 give 10, then 0.85 * 10 + 0.15 * 20 = 11.5.
    mAverage = mCount++ == 0 ? sample : (1.0 - kSmoothing) * mAverage + kSmoothing * sample;
}

FrameCache::FrameCache(bool lazyPurge) : mLazyPurge(lazyPurge) {}

void FrameCache::CacheFrame(Guid key, const VideoFrameRef& frame, Guid group)
{
    // The limit is read under the lock, so that nothing slips in behind the purge that follows a limit of 0. A frame
    // holds its pool, and with it this cache: one that is left here is never freed.
    const ScopedLock lock(mMutex, "FrameCache::CacheFrame");
    if (mLimit == 0 || !ZUZ::InterfaceRef<ICompletionEventVideoFrame>(frame))
        return;
    mEntries[key] = {frame, mGeneration, mGeneration, group};
    TouchGroup(group);
}

VideoFrameRef FrameCache::FindFrame(Guid key)
{
    const ScopedLock lock(mMutex, "FrameCache::FindFrame");
    const auto found = mEntries.find(key);
    if (found == mEntries.end() || !ValidateEntry(found))
        return {};

    CacheEntry& entry = found->second;
    mInsertAgeStats.Add(mGeneration - entry.mInsertGeneration);
    mTouchAgeStats.Add(mGeneration - entry.mLastAccessGeneration);
    entry.mLastAccessGeneration = mGeneration;
    // A hit takes the frame out of its group. From here on it is purged by last access, like other
    // ungrouped frames.
    entry.mGroup = {};
    return entry.mFrame;
}

uint64_t FrameCache::GetCount()
{
    const ScopedLock lock(mMutex, "FrameCache::GetCount");
    return mEntries.size();
}

uint64_t FrameCache::GetSize()
{
    const ScopedLock lock(mMutex, "FrameCache::GetSize");
    uint64_t size = 0;
    for (auto next = mEntries.begin(); next != mEntries.end();) {
        // ValidateEntry may erase the entry, so the iterator has to move on first.
        const auto entry = next++;
        if (ValidateEntry(entry))
            size += EntrySize(entry->second);
    }
    return size;
}

uint64_t FrameCache::Purge(uint64_t bytes)
{
    const ScopedLock lock(mMutex, "FrameCache::Purge");
    uint64_t freed = 0;
    for (auto next = mEntries.begin(); next != mEntries.end();) {
        const auto entry = next++;
        // Ungrouped frames that were not used in this generation or the one before go, whatever
        // `bytes` asks for. At generation 10, a last access in 8 is dropped and one in 9 is kept.
        if (ValidateEntry(entry) && !mLazyPurge && entry->second.mGroup.IsNull() &&
            entry->second.mLastAccessGeneration + 1 < mGeneration) {
            freed += EntrySize(entry->second);
            mEntries.erase(entry);
        }
    }

    // True means that the group ran out with bytes still owed, so its record goes and the next
    // group follows.
    while (!mGroups.empty() && PurgeGroup(mGroups.begin()->mGroup, freed, bytes))
        mGroups.erase(mGroups.begin());
    PurgeGroup({}, freed, bytes);

    if (bytes == kPurgeEverything)
        mInsertAgeStats = mTouchAgeStats = {};
    return freed;
}

void FrameCache::IncrementGeneration()
{
    const ScopedLock lock(mMutex, "FrameCache::IncrementGeneration");
    const uint64_t size = GetSize();
    // One copy serves both the test and the subtraction, so the difference cannot wrap around.
    const uint64_t limit = mLimit;
    if (size > limit)
        Purge(size - limit);
    ++mGeneration;
}

void FrameCache::GetStats(uint64_t* hits, double* averageInsertAge, double* averageTouchAge)
{
    const ScopedLock lock(mMutex, "FrameCache::GetStats");
    *hits = mInsertAgeStats.mCount;
    *averageInsertAge = mInsertAgeStats.mAverage;
    *averageTouchAge = mTouchAgeStats.mAverage;
}

/// Erases the entry, and answers false, when its frame has been given another identifier.
bool FrameCache::ValidateEntry(Entries::iterator entry)
{
    const ZUZ::InterfaceRef<IGPUVideoFrame> frame(entry->second.mFrame);
    if (!frame || frame->GetGuid() == entry->first)
        return true;
    mEntries.erase(entry);
    return false;
}

uint64_t FrameCache::EntrySize(const CacheEntry& entry)
{
    if (const ZUZ::InterfaceRef<IGPUVideoFrameMemoryAccess> memory{entry.mFrame})
        return memory->GetAllocatedSize();
    const ZUZ::InterfaceRef<IB::IVideoFrameMemoryAccess> memory(entry.mFrame);
    return memory ? memory->GetAllocatedSize() : 0;
}

void FrameCache::TouchGroup(const Guid& group)
{
    if (group.IsNull())
        return;
    mGroups.get<1>().erase(group);
    mGroups.insert({group, mGeneration});
}

/// Drops frames of one group until `freed` reaches `bytes`. Whether the group ran out before that.
bool FrameCache::PurgeGroup(const Guid& group, uint64_t& freed, uint64_t bytes)
{
    if (freed >= bytes)
        return false;

    std::vector<Entries::iterator> members;
    for (auto entry = mEntries.begin(); entry != mEntries.end(); ++entry) {
        if (entry->second.mGroup == group)
            members.push_back(entry);
    }
    if (group.IsNull()) {
        std::stable_sort(members.begin(), members.end(), [](auto left, auto right) {
            return left->second.mLastAccessGeneration < right->second.mLastAccessGeneration;
        });
    }

    // Erasing while walking the collected iterators relies on a container whose other iterators
    // survive an erase.
    for (const auto entry : members) {
        freed += EntrySize(entry->second);
        mEntries.erase(entry);
        if (freed >= bytes)
            return false;
    }
    return true;
}

} // namespace ZV
