// The adapter's tables, and the rules for the order of their calls.
#include "Codec/HandleTable.h"
#include "Engine.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace Simulation::RED {
namespace {

using namespace Codec;

constexpr int kResultFailure = 2;
constexpr int kResultBadFrame = 3;
// Written into each new job's mAdapterData, and compared by CheckFrame before the job is run.
constexpr uint64_t kJobMark = 0x626f6a2d646572;
constexpr const char* kJobKind = "RED job";

// The host holds only the address of mFields, which is also the job's key in Kit::mJobs, so a job
// must never move.
struct Job
{
    RedDebayerJob mFields{};
    // Null until the job is first processed. It then stays set until the release, even if the
    // processing failed.
    const void* mEngine = nullptr;
    // Filled by asynchronous processing alone and emptied by RetireJob.
    Work mUnretired;
};

struct Kit
{
    std::atomic<bool> mIsStarted = false;
    HandleTable<Engine> mEngines{"RED engine", kResultMisuse};
    std::mutex mMutex; ///< Guards the map and each job's mEngine.
    std::map<const RedDebayerJob*, std::shared_ptr<Job>> mJobs;
};

// Never destroyed: a host may exit with jobs under way.
Kit& GetKit()
{
    static Kit& kit = *new Kit;
    return kit;
}

template <class Body>
int Run(const char* entryPoint, Body body)
{
    // `body` returns nothing, so the comma supplies the 0 that means success.
    return RunCall(
        entryPoint, kResultFailure, [&] { return body(), 0; }, [] {});
}

/// For a call without a result, which does its work even when it is planned to fail.
template <class Body>
void RunAlways(const char* entryPoint, Body body)
{
    RunCall(
        entryPoint, kResultFailure, [&] { return body(), 0; }, body);
}

// A Status that leaves the body puts its code in `*status`: Check(5) gives a status of 5 and the
// result kResultFailure. In other cases the result is Run's own, and the status is the setting
// RED_STATUS, or 0 without one.
template <class Body>
int RunWithStatus(const char* entryPoint, int* status, Body body)
{
    try {
        const int result = Run(entryPoint, body);
        *status = static_cast<int>(GetNumber("RED_STATUS", 0));
        return result;
    } catch (const Status& error) {
        *status = error.mCode;
        return kResultFailure;
    }
}

// Compares addresses without reading through `fields`, so a released job is refused and not
// touched. The returned reference keeps the job alive if another thread releases it meanwhile. The
// caller must not hold the kit's mutex.
std::shared_ptr<Job> FindJob(const RedDebayerJob* fields)
{
    const std::lock_guard lock(GetKit().mMutex);
    const auto found = GetKit().mJobs.find(fields);
    Require(found != GetKit().mJobs.end(), kResultMisuse, "a job is not alive");
    return found->second;
}

int Initialize(const char* applicationFolder, unsigned options)
{
    // Thrown outside Run, so that the exception itself reaches the host.
    if (GetNumber("RED_INITIALIZE_THROWS", 0) != 0)
        throw std::runtime_error("the kit lets an exception out");
    return Run("RedInitialize", [&] {
        Require(applicationFolder && *applicationFolder && options == kRedOptions_BothEngines, kResultMisuse,
                "the folder or the options are wrong");
        Require(!GetKit().mIsStarted.exchange(true), kResultMisuse, "the kit has been started already");
    });
}

void Finalize()
{
    RunAlways("RedFinalize", [] {
        // Cleared before the check, so the kit counts as stopped even when an engine is left over.
        GetKit().mIsStarted = false;
        Require(!GetKit().mEngines.AnyOwed(), kResultMisuse, "an engine is still alive");
    });
}

template <auto kMake>
void* CreateEngine(const void* api, const char* kernelCacheFolder)
{
    // Stays null when anything in the body fails. That null is all the host learns, since Run's
    // result is dropped.
    void* engine = nullptr;
    Run("RedCreateEngine", [&] {
        FailUnless(GetKit().mIsStarted, kResultFailure);
        engine = GetKit().mEngines.Add(kMake(api, kernelCacheFolder));
    });
    return engine;
}

void DestroyEngine(void* handle)
{
    RunAlways("RedDestroyEngine", [&] {
        const auto engine = GetKit().mEngines.Find(handle);
        GetKit().mEngines.Remove(handle);
        const std::lock_guard lock(GetKit().mMutex);
        // A retired job counts too, because mEngine keeps its handle. Every job an engine has
        // processed must therefore be released before the engine is destroyed.
        for (const auto& [fields, job] : GetKit().mJobs)
            Require(job->mEngine != handle, kResultMisuse, "the engine still has a job");
    });
}

int ProbeDevice(void* engine, void* context, void*, int* status)
{
    return RunWithStatus("RedProbeDevice", status, [&] { GetKit().mEngines.Find(engine)->Probe(context); });
}

RedDebayerJob* CreateDebayerJob()
{
    RedDebayerJob* fields = nullptr;
    Run("RedCreateDebayerJob", [&] {
        const auto job = std::make_shared<Job>();
        job->mFields.mAdapterData = kJobMark;
        const std::lock_guard lock(GetKit().mMutex);
        GetKit().mJobs[&job->mFields] = job;
        fields = &job->mFields;
        HandleCreated(kJobKind, fields);
    });
    return fields;
}

void ReleaseDebayerJob(RedDebayerJob* fields)
{
    RunAlways("RedReleaseDebayerJob", [&] {
        // Declared before the lock and so destroyed after it: if this is the last reference to a
        // job with unretired work, the wait for that work happens with the mutex free.
        const auto job = FindJob(fields);
        const std::lock_guard lock(GetKit().mMutex);
        GetKit().mJobs.erase(fields);
        HandleDestroyed(kJobKind, fields);
        Require(!job->mUnretired, kResultMisuse, "the job was never retired");
    });
}

/// Holds the job against the header that its settings lie in.
void CheckFrame(const RedDebayerJob& job)
{
    // The settings are a member of the header, so going back by their offset gives the start of
    // the frame's block.
    const auto* block = static_cast<const std::byte*>(job.mSettings) - offsetof(RedFrameHeader, mSettings);
    RedFrameHeader header{};
    // Copies no further than mDecodeMode, the last field needed here, and asks no alignment of the
    // block.
    std::memcpy(&header, block, offsetof(RedFrameHeader, mDecodeMode) + sizeof(header.mDecodeMode));
    Require(job.mAdapterData == kJobMark, kResultMisuse, "the adapter's part of the job was overwritten");
    Require(job.mHostPayload == block + header.mPayloadOffset && job.mDecodeMode == header.mDecodeMode, kResultMisuse,
            "the job does not agree with the frame's header");
    FailUnless(header.mPayloadSize == job.mOutputSize, kResultBadFrame);
}

template <bool kIsAsync>
int Process(void* handle, void* context, void* queue, RedDebayerJob* fields, int* status)
{
    return RunWithStatus(kIsAsync ? "RedProcessAsync" : "RedProcessSync", status, [&] {
        const auto engine = GetKit().mEngines.Find(handle);
        const auto job = FindJob(fields);
        {
            const std::lock_guard lock(GetKit().mMutex);
            // The handle is stored before the check and before anything can fail, so of two
            // threads only one gets through, and a job whose frame was refused cannot be tried
            // again.
            Require(!std::exchange(job->mEngine, handle), kResultMisuse, "the job has been processed already");
        }
        CheckFrame(*fields);
        // A synchronous job's work dies with this scope, after Finish has waited for the queue, or
        // while a failure of Finish unwinds.
        Work work = engine->Enqueue(context, queue, *fields);
        if (kIsAsync)
            job->mUnretired = std::move(work);
        else
            engine->Finish(queue);
    });
}

void RetireJob(RedDebayerJob* fields)
{
    RunAlways("RedRetireJob", [&] {
        // Moving the work out makes a second retirement fail the check below. Its memory goes at
        // the end of this body, once the work has been waited for.
        const Work work = std::move(FindJob(fields)->mUnretired);
        Require(work != nullptr, kResultMisuse, "the job has no work to be retired");
    });
}

// Filled by position, so the order must follow RedSdkTable. The tables of the two engines differ
// only in the function that creates the engine.
template <auto kMake>
constexpr RedSdkTable kTable = {CreateEngine<kMake>, DestroyEngine,  ProbeDevice,   CreateDebayerJob,
                                ReleaseDebayerJob,   Process<false>, Process<true>, RetireJob};

constexpr RedAdapter kAdapter = {Initialize, Finalize, &kTable<MakeOpenCLEngine>, &kTable<MakeCUDAEngine>};

} // namespace

// The size is compared before anything past the first two numbers is read. The table is then
// scanned as pointers: with 8-byte pointers, 48 bytes make 6 words, the first of which holds the
// version and the size and is not null, as the size is not zero.
void CheckApiTable(const void* api, uint32_t version, size_t size)
{
    const auto* start = static_cast<const uint32_t*>(api);
    Require(start[0] == version && start[1] == size, kResultMisuse, "the table has another version or size");
    std::vector<void*> words(size / sizeof(void*));
    std::memcpy(words.data(), api, size);
    Require(std::ranges::count(words, nullptr) == 0, kResultMisuse, "the table lacks a function");
}

} // namespace Simulation::RED

extern "C" __attribute__((visibility("default"))) const RedAdapter* ZVGetRedAdapter(uint32_t version)
{
    // Only the exact version is served; an older or newer host gets null.
    return version == kRedAdapterVersion ? &Simulation::RED::kAdapter : nullptr;
}
