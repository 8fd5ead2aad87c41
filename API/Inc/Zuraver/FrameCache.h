#pragma once

#include "Zuraver/VideoFrame.h"

#include <moxcore/Guid.h>
#include <moxcore/Threads.h>

#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index_container.hpp>

#include <atomic>
#include <map>

namespace ZV {

/// Finished frames by identifier, kept for reuse. An entry is valid while its frame's own identifier
/// (IGPUVideoFrame::GetGuid) equals its key. Under memory pressure groups go first, the oldest first, and then the
/// other frames, the least recently used first. Safe from any thread.
class ZV_API FrameCache
{
public:
    using Guid = moxcore::utility::Guid;

    /// Without `lazyPurge`, every purge also drops the ungrouped frames unused in this generation and the last.
    explicit FrameCache(bool lazyPurge);

    /// Replaces any entry of that key. An all-zero `group` is no group. Does nothing while the limit is 0, or for a
    /// frame that is not the library's. The limit is enforced only by IncrementGeneration.
    void CacheFrame(Guid key, const VideoFrameRef& frame, Guid group);

    /// Empty on a miss. A hit takes the frame out of its group.
    VideoFrameRef FindFrame(Guid key);

    /// The number of entries, valid or not.
    uint64_t GetCount();

    /// The bytes of the valid entries. Drops the others.
    uint64_t GetSize();

    /// Drops entries until they add up to `bytes`, and returns their sum. kPurgeEverything also resets the statistics.
    uint64_t Purge(uint64_t bytes);

    /// Trims the cache to its limit, and starts the next generation. The owning manager calls it.
    void IncrementGeneration();

    uint64_t GetLimit() const { return mLimit; }
    void SetLimit(uint64_t bytes) { mLimit = bytes; }

    /// The hits, and their moving average age in generations: since the frame was cached, and since it was last used.
    /// None of the pointers is null.
    void GetStats(uint64_t* hits, double* averageInsertAge, double* averageTouchAge);

private:
    struct CacheEntry
    {
        VideoFrameRef mFrame;
        uint64_t mLastAccessGeneration = 0;
        uint64_t mInsertGeneration = 0;
        Guid mGroup{};
    };

    struct GroupRecord
    {
        Guid mGroup{};
        uint64_t mGeneration = 0;
    };

    struct HitStatistics
    {
        void Add(uint64_t age);

        uint64_t mCount = 0;
        double mAverage = 0.0;
    };

    using Entries = std::map<Guid, CacheEntry>;
    using Groups = boost::multi_index_container<
        GroupRecord,
        boost::multi_index::indexed_by<
            boost::multi_index::ordered_non_unique<
                boost::multi_index::member<GroupRecord, uint64_t, &GroupRecord::mGeneration>>,
            boost::multi_index::ordered_unique<boost::multi_index::member<GroupRecord, Guid, &GroupRecord::mGroup>>>>;

    bool ValidateEntry(Entries::iterator entry);
    static uint64_t EntrySize(const CacheEntry& entry);
    void TouchGroup(const Guid& group);
    bool PurgeGroup(const Guid& group, uint64_t& freed, uint64_t bytes);

    moxcore::threads::RecursiveMutex mMutex;
    Entries mEntries;
    Groups mGroups;
    uint64_t mGeneration = 0;
    std::atomic<uint64_t> mLimit = 0;
    HitStatistics mInsertAgeStats;
    HitStatistics mTouchAgeStats;
    const bool mLazyPurge;
};

} // namespace ZV
