#include "ImageProcessing/Red/RedInfo.h"

#include "Device/DeviceList.h"
#include "Device/PerDevice.h"
#include "Drivers/OpenCL.h"
#include "Drivers/RedSdk.h"
#include "ImageProcessing/Red/RedAllocations.h"
#include "ImageProcessing/Red/RedApi.h"
#include "Zuraver/CommandQueue.h"
#include "Zuraver/EventPoll.h"
#include "Zuraver/MemoryManager.h"

#include <ZUZ/Paths.h>

#include <utility>

namespace ZV {

/// Where the two frameworks differ.
struct RedPolicy
{
    /// Null on failure.
    void* (*mCreateEngine)(const RedSdkTable& sdk);
    /// The last step before a job is processed. The result is held until the kit has returned.
    DriverHandle<const void*> (*mPrepare)(const Device& device, RedDebayerJob& job);
    bool (*mIsOutOfMemory)(int status);
};

namespace {

std::filesystem::path RedCacheFolder()
{
    using namespace ZUZ;
    std::filesystem::path folder = DirectoryRegistry::FindDirectory(DirectoryRegistry::kSharedDocuments);
    folder += PathUtils::AddTrailingSlash("PTX");
    PathUtils::PreparePathForWrite(folder);
    return folder;
}

void* CreateRedOpenCL(const RedSdkTable& sdk)
{
    const RedOpenCLApi api = MakeRedOpenCLApi();
    return sdk.CreateEngine(&api, ZUZ::MakeStdString(RedCacheFolder()).c_str());
}

void* CreateRedCuda(const RedSdkTable& sdk)
{
    const CUDARuntime* runtime = FindCUDARuntime();
    if (!runtime)
        return nullptr;
    const RedCudaApi api = MakeRedCudaApi(*runtime);
    return sdk.CreateEngine(&api, nullptr);
}

DriverHandle<const void*> PrepareOpenCLJob(const Device& device, RedDebayerJob& job)
{
    job.mPixelType = kRedPixelType_BGRA_32f;
    return RegisterRedSourceBuffer(device, job.mDevicePayload);
}

DriverHandle<const void*> PrepareCudaJob(const Device&, RedDebayerJob&)
{
    // The kit would take an error that is still pending in the runtime for one of its own.
    FindCUDARuntime()->cudaGetLastError();
    return {};
}

constexpr RedPolicy kForCl = {CreateRedOpenCL, PrepareOpenCLJob,
                              [](int status) { return ToResult(cl_int{status}) == kResult_OutOfMemory; }};
constexpr RedPolicy kForCuda = {CreateRedCuda, PrepareCudaJob,
                                [](int status) { return status == kCudaErrorMemoryAllocation; }};

const PerDevice<RedInfo> kRedInfos;

} // namespace

/// Surrounds every call into the kit, whose allocations may set off a purge that must not take the engine from under
/// it. Uses nest, since a host's purge callback may run the completions of earlier jobs. The outermost does the purge.
class RedInfo::Use
{
public:
    explicit Use(RedInfo& info) : mInfo(info) { ++mInfo.mUseCount; }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    ~Use()
    {
        // In this order, a purge on another thread either is seen here or finds the engine idle.
        if (--mInfo.mUseCount > 0 || !mInfo.mIsPurgeRequested)
            return;
        ++mInfo.mUseCount;
        mInfo.ReleaseResources();
        mInfo.mIsPurgeRequested = false;
        --mInfo.mUseCount;
    }

private:
    RedInfo& mInfo;
};

boost::shared_ptr<RedInfo> RedInfo::Get(const DevicePtr& device)
{
    return kRedInfos.Get(*device, [&]() -> boost::shared_ptr<RedInfo> {
        const RedSdkTable* sdk = FindRedSdkTable(device->GetFramework());
        if (!sdk)
            return {};
        auto info = boost::make_shared<RedInfo>(device, *sdk);
        info->AddCallbacks();
        return info;
    });
}

RedInfo::RedInfo(DevicePtr device, const RedSdkTable& sdk)
    : mDevice(std::move(device)), mSdk(sdk),
      mPolicy(mDevice->GetFramework() == kDeviceFramework_CUDA ? kForCuda : kForCl),
      mHostPool(mDevice->GetHostMemoryManager()), mDevicePool(mDevice->GetDeviceMemoryManager())
{}

// A context is purged before it goes, so there is no engine left by now.
RedInfo::~RedInfo()
{
    mDevicePool->RemoveUsageCallback(mUsageID);
    mDevicePool->RemovePurgeCallback(mDevicePurgeID, false);
    mHostPool->RemovePurgeCallback(mHostPurgeID, false);
}

void RedInfo::AddCallbacks()
{
    // What the kit frees only comes back to the pool, and so does not count as freed.
    const auto purge = [weakSelf = weak_from_this()](size_t) -> size_t {
        if (const auto self = weakSelf.lock())
            self->Purge();
        return 0;
    };
    mHostPurgeID = mHostPool->AddPurgeCallback(purge);
    mDevicePurgeID = mDevicePool->AddPurgeCallback(purge);
    mUsageID = mDevicePool->AddUsageCallback([device = mDevice] { return RedAllocations::GetUsage(*device); });
}

bool RedInfo::MakeEngine()
{
    if (!mEngine)
        mEngine = Own(mPolicy.mCreateEngine(mSdk), mSdk.DestroyEngine);
    return mEngine != nullptr;
}

bool RedInfo::Probe()
{
    const Use use(*this);
    int status = 0;
    return MakeEngine() &&
           mSdk.ProbeDevice(mEngine.get(), mDevice->GetContextHandle(), mDevice->GetCommandQueue()->GetHandle(),
                            &status) == 0 &&
           status == 0;
}

Result RedInfo::Process(const RedDebayerJob& request, const Block& block, bool isAsync)
{
    const Use use(*this);
    if (!MakeEngine())
        return kResult_Failure;
    const Job job =
        Own(mSdk.CreateDebayerJob(), [release = mSdk.ReleaseDebayerJob, kept = block](RedDebayerJob* ended) mutable {
            release(ended);
            kept.reset(); // A weak pointer keeps this function alive.
        });
    if (!job)
        return kResult_Failure;
    job->mHostPayload = request.mHostPayload;
    job->mDevicePayload = request.mDevicePayload;
    job->mOutputSize = request.mOutputSize;
    job->mOutput = request.mOutput;
    job->mDecodeMode = request.mDecodeMode;
    job->mSettings = request.mSettings;
    const auto prepared = mPolicy.mPrepare(*mDevice, *job);

    int status = 0;
    const auto process = isAsync ? mSdk.ProcessAsync : mSdk.ProcessSync;
    const int result = process(mEngine.get(), mDevice->GetContextHandle(), mDevice->GetCommandQueue()->GetHandle(),
                               job.get(), &status);
    // Work that is in the queue has to be retired, whatever the status says.
    if (isAsync && result == 0)
        AddCompletion(job, block);
    if (mPolicy.mIsOutOfMemory(status))
        return kResult_OutOfMemory;
    return result == 0 ? kResult_Success : kResult_Failure;
}

void RedInfo::AddCompletion(const Job& job, const Block& block)
{
    mPendingJobs.insert(job);
    // The block outlasts the work even where a purge retires the job before that has ended.
    AddEventPoll(mDevice, mDevice->GetCommandQueue()->EnqueueMarker(),
                 [weakSelf = weak_from_this(), weakJob = boost::weak_ptr<RedDebayerJob>(job), block] {
                     if (const auto self = weakSelf.lock())
                         self->OnJobComplete(weakJob);
                 });
}

void RedInfo::OnJobComplete(const boost::weak_ptr<RedDebayerJob>& weakJob)
{
    const Use use(*this);
    if (const Job job = weakJob.lock(); mPendingJobs.erase(job) > 0)
        mSdk.RetireJob(job.get());
}

void RedInfo::Purge()
{
    mIsPurgeRequested = true;
    if (mUseCount > 0)
        return;
    const ExclusiveAccess access(*mDevice);
    const Use use(*this);
}

void RedInfo::ReleaseResources()
{
    for (const Job& job : std::exchange(mPendingJobs, {}))
        mSdk.RetireJob(job.get());
    mEngine.reset();
}

void ReleaseRedInfos()
{
    for (const DevicePtr& device : GetDevices()) {
        if (!kRedInfos.Find(*device))
            continue;
        const ExclusiveAccess access(*device);
        if (const auto info = kRedInfos.Take(*device))
            info->Purge();
    }
}

} // namespace ZV
