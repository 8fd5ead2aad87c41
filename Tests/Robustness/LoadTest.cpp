// Eight threads do all that a host may do at once on two devices, and the library is terminated under them. The
// simulators' setting LOAD_SECONDS makes the run longer.

#include "DecodeFixture.h"
#include "FrameFixture.h"

#include <moxcore/DebugMonitor.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>

namespace ZV::Testing {
namespace {

using moxcore::utility::Guid;

constexpr int kThreadCount = 8;
constexpr int kWidth = 24;
constexpr int kHeight = 16;
constexpr int kPictureCount = 16;
constexpr int kRecordCount = 3;
constexpr size_t kFrameBytes = sizeof(Pixel) * kWidth * kHeight;

/// What the threads have of a pool before they meet its limit.
constexpr size_t kRoom = 16 * kFrameBytes;
/// Far more than the threads and the frame cache hold at any time.
constexpr size_t kMostInUse = 512 * kFrameBytes;

struct PoolFigures
{
    explicit PoolFigures(MemoryManager& pool) { pool.GetStatistics(&mBytes, &mPooled, nullptr, &mSoft, &mHard); }

    size_t mBytes = 0;
    size_t mPooled = 0;
    size_t mSoft = 0;
    size_t mHard = 0;
};

/// What the threads share about one device.
struct Target
{
    DevicePtr mDevice;
    // The first counter rises before a full purge and the second after it. DecodePicture notes the
    // second before it starts and compares it with the first at its end: 3 and 3 mean that no full
    // purge touched the decoding, 3 and 4 that one was under way or came in between.
    std::atomic<int> mFullPurgesBegun = 0;
    std::atomic<int> mFullPurgesEnded = 0;
    /// The bytes that only take up room: in the device's pool, and in the host's.
    std::array<size_t, 2> mBallast{};
    // Guarded by Load's mMutex. RunUntilSeen empties it, so that the run at each limit must see
    // the events anew.
    std::map<std::string, int> mEventCounts;
};

std::string Eviction(bool isHost, const std::string& limit)
{
    return (isHost ? "host eviction at the " : "device eviction at the ") + limit + " limit";
}

/// Steps take the device one at a time, so that other threads come between them.
template <typename Step>
auto Holding(const DevicePtr& device, Step step)
{
    const ExclusiveAccess access(*device);
    return step();
}

VideoFrameRef Source(int picture)
{
    return HostNoise(k8Bit, kWidth, kHeight, {}, picture);
}

VideoFrameRef Upload(const DevicePtr& device, int picture)
{
    const VideoFrameRef source = Source(picture);
    return Holding(device, [&] { return UploadFrameImmediate(device, source, kFloat, kHigh); });
}

/// Empty on failure, as are the next two.
Bytes Fetch(const DevicePtr& device, const VideoFrameRef& frame, PixelFormat format)
{
    // Collect runs after the device has been let go. A null frame, from a failed upload, comes
    // through as an empty result too.
    return frame ? Collect(Holding(device, [&] { return ReadBackAs(frame, format); })) : Bytes();
}

/// Uses textures, scratch buffers and several modules.
Bytes Render(const DevicePtr& device, int picture)
{
    const VideoFrameRef upper = Upload(device, picture);
    const VideoFrameRef lower = Upload(device, picture + 1);
    const CRect whole{0, 0, kWidth, kHeight};
    const CRect inset{3, 2, kWidth - 5, kHeight - 3};
    constexpr int kRowBytes = kWidth * sizeof(Pixel);
    const std::function<Result()> steps[] = {
        [&] { return CopyFrameRect(upper, whole, lower, inset, kHigh); },
        [&] { return Composite(upper, lower, lower, 0.5f, QX_BlendMode_Normal); },
        [&] {
            return GaussianBlur(device, BufferOf(lower), kRowBytes, kWidth, kHeight, BufferOf(lower), kRowBytes, kWidth,
                                kHeight, kFloat, 1.0f, 1.0f, true, QX_BlurDirection_Both, false);
        }};
    const auto succeeds = [&](const auto& step) { return !Failed(Holding(device, step)); };
    // Both frames are checked first, since the steps use them unchecked, and all_of stops at the
    // first failure so that no later step runs on a half-made picture.
    return upper && lower && std::ranges::all_of(steps, succeeds) ? Fetch(device, lower, k8Bit) : Bytes();
}

Bytes Decode(const DevicePtr& device, const VideoFrameRef& record, int picture)
{
    const DecoderPtr decoder = Decoder::GetDecoder(device);
    const CRect bounds = record->GetBounds();
    VideoFrameRef frame;
    if (!decoder ||
        Failed(decoder->GetFrame(record, frame, {}, picture, 1, bounds.Width(), bounds.Height(), {}, {}, {})))
        return {};
    return WaitForPicture(frame) ? Fetch(device, frame, frame->GetPixelFormat()) : Bytes();
}

class Load : public LibraryTest
{
protected:
    Load()
    {
        // A profile with a plus gets one device of each framework, others two of the framework
        // they have, which makes the two that the test asserts.
        const int devicesOfEachFramework = Simulation::GetText("PROFILE").find('+') == std::string::npos ? 2 : 1;
        for (const std::string framework : {"CUDA", "OPENCL"}) {
            Simulation::Set(framework + "_DEVICES", devicesOfEachFramework);
            Simulation::Set(framework + "_MEMORY", kMinimumDeviceMemory);
        }
        SetSetting("ZV.HostPoolFactor", "1");
        std::ranges::generate(mKeys, Guid::CreateUnique);
        std::ranges::generate(mRecords, [] { return SmallClip().Source(); });
    }

    void Work(int thread)
    {
        // Each thread has its own sequence, and another gtest seed gives other sequences. The
        // order in which the threads meet still varies from run to run.
        std::mt19937 random(thread + ::testing::UnitTest::GetInstance()->random_seed());
        // A task listed twice is drawn twice as often: UseFrameCache and FillPool each have 2 of
        // the 10 places.
        constexpr std::array kTasks = {&Load::RenderPicture, &Load::UseFrameCache, &Load::UseFrameCache,
                                       &Load::FillPool,      &Load::FillPool,      &Load::Purge,
                                       &Load::EndGeneration, &Load::PrintMonitors, &Load::RegisterModule,
                                       &Load::DecodePicture};
        while (!mIsOver) {
            Target& target = mTargets[random() % mTargets.size()];
            (this->*kTasks[random() % kTasks.size()])(target, random);
        }
    }

    /// Empty once the device has been terminated.
    static MemoryManagerPtr Pool(const Target& target, bool isHost)
    {
        return isHost ? target.mDevice->GetHostMemoryManager() : target.mDevice->GetDeviceMemoryManager();
    }

    /// The smallest pools that can be had hold hundreds of megabytes. A buffer that is never used takes up the most.
    void LeaveLittleRoomBelow(size_t PoolFigures::*limit)
    {
        for (Target& target : mTargets) {
            const ExclusiveAccess access(*target.mDevice);
            for (const bool isHost : {false, true}) {
                const MemoryManagerPtr pool = Pool(target, isHost);
                // A later call adds just the difference. If the soft limit were 800, the hard one
                // 1000 and kRoom 50, the first call would allocate 750 and the second 950 - 750 =
                // 200. The limits have to rise from call to call and exceed kRoom, or the unsigned
                // subtraction wraps round. Nothing here frees these buffers, so the room stays
                // taken.
                const size_t ballast = PoolFigures(*pool).*limit - kRoom;
                EXPECT_TRUE(pool->Allocate(ballast - std::exchange(target.mBallast[isHost], ballast), nullptr));
            }
        }
    }

    /// Lets the threads work until each device has done everything anew, and both its pools have met that limit.
    void RunUntilSeen(const std::string& limit)
    {
        std::this_thread::sleep_for(std::chrono::seconds(Simulation::GetNumber("LOAD_SECONDS", 1)));
        for (Target& target : mTargets) {
            std::vector<std::string> events = {"render", "cache hit", "full purge", Eviction(false, limit),
                                               Eviction(true, limit)};
            if (Decoder::HasDecoder(target.mDevice))
                events.emplace_back("decode");
            for (const std::string& event : events) {
                // Locks for each look instead of for the whole wait, as the tasks need the mutex
                // to note the event.
                const auto hasHappened = [&] {
                    const std::lock_guard lock(mMutex);
                    return target.mEventCounts.contains(event);
                };
                EXPECT_TRUE(Eventually(hasHappened)) << event;
            }
            const std::lock_guard lock(mMutex);
            std::cout << testing::PrintToString(std::exchange(target.mEventCounts, {})) << std::endl;
        }
    }

    std::array<Target, 2> mTargets;
    /// From then on a task may fail, but it may still not give a wrong picture.
    std::atomic<bool> mIsTerminating = false;
    // Set after Stop has returned, whereas mIsTerminating is set before it, so the tasks keep
    // coming while the library goes down.
    std::atomic<bool> mIsOver = false;
    /// By list index and picture.
    std::map<std::pair<unsigned, int>, std::set<Bytes>> mRendered;

private:
    // FillPool and Purge call this while they hold the device, so code that holds mMutex must not
    // wait for a device.
    void Note(Target& target, const std::string& event)
    {
        const std::lock_guard lock(mMutex);
        ++target.mEventCounts[event];
    }

    // Hands success back so that callers can branch on it. The flag is read after the task has
    // failed and is set before Stop, so a failure that Stop causes is excused.
    bool Succeeded(bool success, const char* task) const
    {
        EXPECT_TRUE(success || mIsTerminating) << task << " failed";
        return success;
    }

    void RenderPicture(Target& target, std::mt19937& random)
    {
        const int picture = static_cast<int>(random() % 4);
        Bytes bytes = Render(target.mDevice, picture);
        if (!Succeeded(!bytes.empty(), "rendering"))
            return;
        Note(target, "render");
        // A set keeps equal results once: as long as the pictures are right it holds one entry per
        // key, and a second entry is proof of a wrong one.
        const std::lock_guard lock(mMutex);
        mRendered[{target.mDevice->GetInfo().mListIndex, picture}].insert(std::move(bytes));
    }

    void UseFrameCache(Target& target, std::mt19937& random)
    {
        const DevicePtr& device = target.mDevice;
        const MemoryManagerPtr pool = Pool(target, false);
        if (!pool)
            return;
        FrameCache& cache = pool->GetFrameCache();
        const int picture = static_cast<int>(random() % kPictureCount);
        if (const VideoFrameRef frame = cache.FindFrame(mKeys[picture])) {
            const Bytes bytes = Fetch(device, frame, k8Bit);
            // A failed read is judged by Succeeded and not compared. Bytes that did arrive have to
            // be right, even during termination.
            EXPECT_TRUE(!Succeeded(!bytes.empty(), "reading a cached frame") || bytes == PackedRows(Source(picture)));
            return Note(target, "cache hit");
        }

        const VideoFrameRef frame = Upload(device, picture);
        if (!Succeeded(frame != nullptr, "uploading"))
            return;
        ZUZ::InterfaceRef<IGPUVideoFrame>(frame)->SetGuid(mKeys[picture]);
        cache.CacheFrame(mKeys[picture], frame, random() % 2 ? mKeys.front() : Guid());
    }

    void FillPool(Target& target, std::mt19937& random)
    {
        const bool isHost = random() % 2;
        // Held to the end, so that a task that takes the device cannot change the figures between
        // the two snapshots.
        const ExclusiveAccess access(*target.mDevice);
        const MemoryManagerPtr pool = Pool(target, isHost);
        if (!pool)
            return;
        std::vector<void*> buffers(1 + random() % 4);
        for (void*& buffer : buffers) {
            const PoolFigures before(*pool);
            // Up to half of kRoom each, so four buffers can ask for up to twice the room that the
            // ballast leaves and run into the limit.
            const size_t wanted = 1 + random() % (kRoom / 2);
            buffer = pool->Allocate(wanted, nullptr);
            ASSERT_TRUE(buffer);

            const PoolFigures after(*pool);
            // More than the hard limit is allowed when all of it is in use, which leaves nothing
            // pooled to give back.
            EXPECT_TRUE(after.mBytes <= after.mHard || after.mPooled == 0) << "kept buffers beyond the hard limit";
            EXPECT_LE(after.mBytes, after.mHard + kMostInUse);
            // An unchanged total means that a pooled buffer was reused, and a rise by wanted that
            // a new one was made. Anything else is taken for an eviction: with 1000 before and 50
            // wanted, 1000 and 1050 are normal, 900 is not.
            const size_t grown = before.mBytes + wanted;
            if (after.mBytes != before.mBytes && after.mBytes != grown) {
                EXPECT_GT(grown, after.mSoft) << "evicted below the soft limit";
                Note(target, Eviction(isHost, grown < after.mHard ? "soft" : "hard"));
            }
        }
        const EventPtr marker = target.mDevice->GetCommandQueue()->EnqueueMarker();
        for (void* buffer : buffers)
            pool->Free(buffer, marker);
    }

    void Purge(Target& target, std::mt19937& random)
    {
        const bool isFull = random() % 8 == 0;
        const ExclusiveAccess access(*target.mDevice);
        target.mFullPurgesBegun += isFull;
        if (const MemoryManagerPtr pool = Pool(target, random() % 2))
            pool->Purge(isFull ? kPurgeEverything : random() % kRoom);
        target.mFullPurgesEnded += isFull;
        if (isFull)
            Note(target, "full purge");
    }

    void EndGeneration(Target& target, std::mt19937&)
    {
        const ExclusiveAccess access(*target.mDevice);
        for (const bool isHost : {false, true}) {
            if (const MemoryManagerPtr pool = Pool(target, isHost))
                pool->IncrementGeneration();
        }
    }

    // Takes no device, so the pages are printed in the midst of what the other threads do. A page
    // that cannot be printed after it was listed fails the test unless termination has begun.
    void PrintMonitors(Target&, std::mt19937&)
    {
        const std::vector<std::string> pages = moxcore::debug::ListDebugMonitorPages();
        Succeeded(!pages.empty(), "listing the pages");
        for (const std::string& page : pages)
            Succeeded(moxcore::debug::PrintDebugMonitorPage(page).has_value(), "printing");
    }

    void RegisterModule(Target& target, std::mt19937& random)
    {
        // Sixteen names for eight threads, so the same module may be registered and looked up by
        // several at once, or again after its loader has gone.
        const std::string name = "Late" + std::to_string(random() % 16);
        const OpenCLModuleLoader loader([name](OpenCLModuleSources& sources) {
            sources.AddKernel(name.c_str());
            sources.AddKernelString("__kernel void Late() {}");
        });
        if (target.mDevice->GetFramework() == kDeviceFramework_OpenCL)
            Succeeded(Holding(target.mDevice, [&] { return target.mDevice->FindModule(name); }), "finding a module");
    }

    void DecodePicture(Target& target, std::mt19937& random)
    {
        if (target.mDevice->GetFramework() != kDeviceFramework_CUDA)
            return;
        const int picture = static_cast<int>(random() % SmallClip().Length());
        // Read before decoding starts. Read later, it would take in a purge that had already
        // failed the frame, and the failure would look unexplained.
        const int purgesBefore = target.mFullPurgesEnded;
        const Bytes bytes = Decode(target.mDevice, mRecords[random() % kRecordCount], picture);
        // A full purge fails the frames that are under way.
        Succeeded(!bytes.empty() || target.mFullPurgesBegun != purgesBefore, "decoding");
        if (bytes.empty())
            return;
        // Compared even if a purge came in between: a frame may be lost to it, but not be wrong.
        EXPECT_TRUE(bytes == SmallClip().mVideo.mFrames[picture]) << "picture " << picture << " differs from ffmpeg's";
        Note(target, "decode");
    }

    std::array<Guid, kPictureCount> mKeys;
    std::array<VideoFrameRef, kRecordCount> mRecords;
    std::mutex mMutex; ///< Guards mRendered and the counts of events.
};

TEST_F(Load, GivesTheRightPicturesInBoundedMemoryUntilTerminated)
{
    Start(/*hostMode*/ true);
    ASSERT_EQ(GetDeviceCount(), mTargets.size());
    for (unsigned index = 0; index < mTargets.size(); ++index) {
        mTargets[index].mDevice = GetDevice(index);
        Pool(mTargets[index], false)->GetFrameCache().SetLimit(kPictureCount / 2 * kFrameBytes);
    }
    LeaveLittleRoomBelow(&PoolFigures::mSoft);

    std::vector<std::jthread> threads(kThreadCount);
    for (int thread = 0; thread < kThreadCount; ++thread)
        threads[thread] = std::jthread([this, thread] { Work(thread); });
    RunUntilSeen("soft");
    LeaveLittleRoomBelow(&PoolFigures::mHard);
    RunUntilSeen("hard");

    // The order matters: setting mIsTerminating later would report failures that Stop brings
    // about, and setting mIsOver earlier would let the threads finish before there is anything to
    // disturb them.
    mIsTerminating = true;
    Stop();
    mIsOver = true;
    // Joins the threads, after which mRendered can be read without the mutex.
    threads.clear();

    Start();
    // The set must equal a set of one, so both a wrong picture and two versions of a picture fail.
    for (const auto& [key, versions] : mRendered)
        EXPECT_TRUE(versions == std::set{Render(GetDevice(key.first), key.second)}) << "differs from an idle device's";
}

} // namespace
} // namespace ZV::Testing
