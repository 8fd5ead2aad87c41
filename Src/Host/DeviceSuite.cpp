/*
 * Serves the GPU device suite to plug-ins in two versions, as tables of functions built over the
 * library's devices, pools, queues and frames. An entry passes its argument checks and a lambda to
 * a wrapper, and the lambda does the work and returns a suite result. Two kinds of record are kept
 * with each device: the buffers handed out from each pool, and the levels of exclusive access that
 * each thread took. Both versions share these records, so a buffer or a hold taken through one can
 * be given back through the other.
 */
#include "Device/PerDevice.h"
#include "Host/SuiteEntry.h"
#include "Host/SuiteOffer.h"
#include "Host/Suites.h"
#include "Zuraver/CommandQueue.h"
#include "Zuraver/MemoryManager.h"
#include "Zuraver/Requirements.h"
#include "Zuraver/VideoFrame.h"

#include <IB/Ziro.h>
#include <RN/Suites.h>
#include <moxcore/Threads.h>

#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace ZV {
namespace DaderoGPUDeviceSuite {
namespace {

using PoolGetter = MemoryManagerPtr (Device::*)() const;
constexpr PoolGetter kDevicePool = &Device::GetDeviceMemoryManager;
constexpr PoolGetter kHostPool = &Device::GetHostMemoryManager;

/// The buffers of one pool that the suite has handed out and that are not yet freed: a plug-in may free only those. The
/// pool outlives a replacement of the context, and so does its record.
struct HandedOut
{
    // Needed because Free runs without exclusive access and so can overlap an Allocate.
    std::mutex mMutex;
    std::unordered_set<const void*> mBuffers;
};

// Each pool has a record of its own: a host buffer passed to FreeDeviceMemory is not found there
// and is refused.
template <PoolGetter kPool>
const PerDevice<HandedOut, PerDeviceLife::kDevice> kHandedOut;

/// The levels of a device's exclusive access that each thread took through the suite, which alone its release gives
/// up. Another thread may take and give up levels while one's are suspended, and the context may be replaced under a
/// hold, so the count is each thread's and lives with the device. Guarded by that access: only its holder changes the
/// table.
struct SuiteHolds
{
    /// False, with nothing changed, when the thread holds no level through the suite.
    bool Release(uint32_t thread)
    {
        // An entry stands for at least one level, so the last release erases it: a count of 2 goes
        // to 1, then the entry goes, and a third release returns false.
        const auto own = mCounts.find(thread);
        if (own == mCounts.end())
            return false;
        if (--own->second == 0)
            mCounts.erase(own);
        return true;
    }

    std::unordered_map<uint32_t, uint32_t> mCounts;
};

const PerDevice<SuiteHolds, PerDeviceLife::kDevice> kSuiteHolds;

// The type comes from the pointer alone: type_identity_t keeps the value out of deduction, so a
// value of another type converts to that of the target instead of failing to compile.
template <typename T>
DaderoResult Store(T* where, std::type_identity_t<T> value)
{
    *where = value;
    return kDaderoResult_Success;
}

DaderoResult GetDeviceCount(uint32_t* count)
{
    // The qualifier is needed: the bare name would find this function itself.
    return Entry(count, [&] { return Store(count, ZV::GetDeviceCount()); });
}

DaderoResult GetDeviceInfo1(uint32_t index, uint32_t* framework)
{
    return EntryForListedDevice(index, framework,
                                [&](const DevicePtr& device) { return Store(framework, device->GetFramework()); });
}

// The first argument is ignored. The structure is cleared before it is filled, and the handles are
// set only when the device has a queue, so a caller can get cleared handles together with
// kDaderoResult_Success.
DaderoResult GetDeviceInfo2(uint64_t, uint32_t index, DaderoGPUDeviceInfo* info)
{
    return EntryForListedDevice(index, info, [&](const DevicePtr& device) {
        *info = {};
        info->mFramework = device->GetFramework();
        info->mMeetsRequirements = MeetsAllRequirements(device, true);
        if (const CommandQueuePtr queue = device->GetCommandQueue()) {
            info->mPlatform = device->GetPlatformHandle();
            info->mDevice = device->GetDeviceHandle();
            info->mContext = device->GetContextHandle();
            info->mCommandQueue = queue->GetHandle();
            info->mOpenGLContext = device->GetOffscreenOpenGLContextHandle();
            info->mOpenGLDeviceContext = device->GetOffscreenOpenGLDeviceHandle();
        }
        return kDaderoResult_Success;
    });
}

DaderoResult MeetsRequirements(uint32_t index, uint32_t* meets)
{
    return EntryForListedDevice(
        index, meets, [&](const DevicePtr& device) { return Store(meets, MeetsAllRequirements(device, true)); });
}

DaderoResult AcquireExclusiveDeviceAccess(uint32_t index)
{
    return EntryOnDevice(index, true, [](const DevicePtr& device) {
        // Fetched before the access is taken, so a failure here has nothing to undo.
        const auto holds = kSuiteHolds.Get(*device);
        if (!holds)
            return kDaderoResult_Failure;
        device->AcquireExclusiveAccess();
        try {
            // Counted only once the access is held, because the access guards the table.
            ++holds->mCounts[moxcore::threads::GetCurrentThreadID()];
        } catch (...) {
            // Adding the entry can run out of memory. The level just taken must then go back,
            // because without a count the suite's release would refuse to give it up.
            device->ReleaseExclusiveAccess();
            throw;
        }
        return kDaderoResult_Success;
    });
}

/// A host's own hold stays, and so does one that the library takes for a plug-in's call.
DaderoResult ReleaseExclusiveDeviceAccess(uint32_t index)
{
    return EntryForListedDevice(index, true, [](const DevicePtr& device) {
        // Asked first because the access guards the table: a thread without it must not read the
        // counts.
        if (!device->CurrentThreadHasExclusiveAccess())
            return kDaderoResult_Failure;
        const auto holds = kSuiteHolds.Find(*device);
        // The count goes down while the access is still held. A thread whose levels were all taken
        // outside the suite has no entry here and gets a failure.
        if (!holds || !holds->Release(moxcore::threads::GetCurrentThreadID()))
            return kDaderoResult_Failure;
        device->ReleaseExclusiveAccess();
        return kDaderoResult_Success;
    });
}

DaderoResult LaunchKernel(uint32_t index, void* kernel, uint32_t gridX, uint32_t gridY, uint32_t blockX,
                          uint32_t blockY)
{
    return EntryOnDevice(index, kernel && AreInSignedRange(gridX, gridY, blockX, blockY), [&](const DevicePtr& device) {
        return ToSuiteResult(device->GetCommandQueue()->LaunchKernel2D(kernel, gridX, gridY, blockX, blockY, nullptr));
    });
}

template <auto kCopy>
DaderoResult Copy(uint32_t index, const void* source, void* destination, size_t bytes)
{
    return EntryOnDevice(
        index, source && destination && bytes > 0 && AreInSignedRange(bytes), [&](const DevicePtr& device) {
            // The caller gets no completion event. For a copy to the host, the final true keeps
            // the copy in the main queue, in order with other work on the buffer.
            return ToSuiteResult((*device->GetCommandQueue().*kCopy)(source, destination, bytes, nullptr, true));
        });
}

// A buffer is recorded before its address is stored, so whatever a caller receives it can also
// free.
template <PoolGetter kPool>
DaderoResult Allocate(uint32_t index, size_t bytes, void** buffer)
{
    return EntryOnDevice(index, buffer && bytes > 0 && AreInSignedRange(bytes), [&](const DevicePtr& device) {
        const MemoryManagerPtr pool = (*device.*kPool)();
        const auto handedOut = kHandedOut<kPool>.Get(*device);
        void* allocated = handedOut ? pool->Allocate(bytes, nullptr) : nullptr;
        if (!allocated)
            return kDaderoResult_OutOfMemory;
        try {
            const std::lock_guard lock(handedOut->mMutex);
            handedOut->mBuffers.insert(allocated);
        } catch (...) {
            // An unrecorded buffer could not be freed through the suite, so it returns to the pool
            // before the exception goes on.
            pool->Free(allocated, nullptr);
            throw;
        }
        return Store(buffer, allocated);
    });
}

/// Freeing needs no access, so a plug-in's clean-up never waits for the device. What the pool lends to frames, or
/// hands out later, is not the plug-in's to free.
template <PoolGetter kPool>
DaderoResult Free(uint32_t index, void* buffer)
{
    return EntryForListedDevice(index, true, [&](const DevicePtr& device) {
        const MemoryManagerPtr pool = (*device.*kPool)();
        if (!pool)
            return kDaderoResult_Failure;
        const auto handedOut = kHandedOut<kPool>.Find(*device);
        if (!handedOut)
            return kDaderoResult_BadArgument;
        {
            const std::lock_guard lock(handedOut->mMutex);
            // Erasing comes before freeing. In the other order, the pool could hand the same
            // address to another thread in between, and this erase would then remove that thread's
            // record. A second free in a row, or a null pointer, finds no record and is a bad
            // argument.
            if (handedOut->mBuffers.erase(buffer) == 0)
                return kDaderoResult_BadArgument;
        }
        pool->Free(buffer, nullptr);
        return kDaderoResult_Success;
    });
}

// A null purged is allowed and means that the caller does not want to know how much was freed.
template <PoolGetter kPool>
DaderoResult Purge(uint32_t index, size_t bytes, size_t* purged)
{
    return EntryOnDevice(index, true, [&](const DevicePtr& device) {
        const size_t freed = (*device.*kPool)()->Purge(bytes);
        return purged ? Store(purged, freed) : kDaderoResult_Success;
    });
}

// Zero sizes and zero aspect terms are refused before a frame is made. A frame that cannot be
// created is reported as out of memory, whatever the cause.
DaderoResult CreateGPUZiro2(uint32_t index, VtPixelFormat format, uint32_t width, uint32_t height,
                            uint32_t aspectNumerator, uint32_t aspectDenominator, VtFieldType fieldType, ZiroHand* ziro)
{
    const bool isValid = ziro && width > 0 && height > 0 && aspectNumerator > 0 && aspectDenominator > 0 &&
                         AreInSignedRange(width, height);
    return EntryOnDevice(index, isValid, [&](const DevicePtr& device) {
        VideoFrameRef frame;
        if (Failed(CreateGPUVideoFrame(frame, device, RN::SDKToBEPixelFormat(format), width, height,
                                       {aspectNumerator, aspectDenominator}, RN::SDKToBEFieldType(fieldType), {0, 0})))
            return kDaderoResult_OutOfMemory;
        ZiroHand created = IB::NewZiroFromVideoFrame(frame);
        return created ? Store(ziro, created) : kDaderoResult_Failure;
    });
}

// Version 1 has no format argument, so its frames all get kDaderoPixelFormat_GPU_BGRA_4444_32f.
DaderoResult CreateGPUZiro1(uint32_t index, uint32_t width, uint32_t height, uint32_t aspectNumerator,
                            uint32_t aspectDenominator, VtFieldType fieldType, ZiroHand* ziro)
{
    return CreateGPUZiro2(index, kDaderoPixelFormat_GPU_BGRA_4444_32f, width, height, aspectNumerator,
                          aspectDenominator, fieldType, ziro);
}

/// Stores what `read` makes of the Ziro's frame, seen as `Interface`. A frame whose device has left the list, as at
/// Terminate, is refused: its index would name another device, and its memory belongs to no context of the list.
template <typename Interface, typename T, typename Read>
DaderoResult ReadZiro(ZiroHand ziro, T* where, Read read)
{
    return Entry(ziro && where, [&] {
        const VideoFrameRef mapped = IB::GetZiroHandFrameMapping(ziro);
        // Both interfaces are required, one to read from and the other to learn the device. A Ziro
        // whose frame lacks either is reported as not a GPU Ziro.
        const ZUZ::InterfaceRef<Interface> frame(mapped);
        const ZUZ::InterfaceRef<ICompletionEventVideoFrame> placed(mapped);
        if (!frame || !placed)
            return kDaderoResult_NotAGPUZiro;
        const DevicePtr device = placed->GetDevice();
        // A device that was listed at index 1 passes only while the list still has that very
        // device at 1.
        if (!device || GetDevice(device->GetInfo().mListIndex) != device)
            return kDaderoResult_BadArgument;
        return Store(where, read(*frame));
    });
}

DaderoResult GetGPUZiroData(ZiroHand ziro, void** data)
{
    return ReadZiro<IGPUVideoFrameMemoryAccess>(ziro, data, [](auto& frame) { return frame.GetPixelData(); });
}

DaderoResult GetGPUZiroDeviceIndex(ZiroHand ziro, uint32_t* index)
{
    return ReadZiro<ICompletionEventVideoFrame>(ziro, index,
                                                [](auto& frame) { return frame.GetDevice()->GetInfo().mListIndex; });
}

DaderoResult GetGPUZiroSize(ZiroHand ziro, size_t* bytes)
{
    return ReadZiro<IGPUVideoFrameMemoryAccess>(ziro, bytes, [](auto& frame) { return frame.GetPixelDataSize(); });
}

constexpr DaderoGPUDeviceSuite1 kVersion1 = {
    .GetDeviceCount = GetDeviceCount,
    .GetDeviceInfo = GetDeviceInfo1,
    .MeetsRequirements = MeetsRequirements,
    .AcquireExclusiveDeviceAccess = AcquireExclusiveDeviceAccess,
    .ReleaseExclusiveDeviceAccess = ReleaseExclusiveDeviceAccess,
    .LaunchKernel = LaunchKernel,
    .CopyHostToDevice = Copy<&CommandQueue::CopyHostToDevice>,
    .CopyDeviceToHost = Copy<&CommandQueue::CopyDeviceToHost>,
    .AllocateDeviceMemory = Allocate<kDevicePool>,
    .FreeDeviceMemory = Free<kDevicePool>,
    .PurgeDeviceMemory = Purge<kDevicePool>,
    .AllocateHostMemory = Allocate<kHostPool>,
    .FreeHostMemory = Free<kHostPool>,
    .PurgeHostMemory = Purge<kHostPool>,
    .CreateGPUZiro = CreateGPUZiro1,
    .GetGPUZiroData = GetGPUZiroData,
    .GetGPUZiroDeviceIndex = GetGPUZiroDeviceIndex,
    .GetGPUZiroSize = GetGPUZiroSize,
};

// Has no entries for requirements, kernels or copies; GetDeviceInfo2 reports mMeetsRequirements
// and hands out the queue's own handle.
constexpr DaderoGPUDeviceSuite2 kVersion2 = {
    .GetDeviceCount = GetDeviceCount,
    .GetDeviceInfo = GetDeviceInfo2,
    .AcquireExclusiveDeviceAccess = AcquireExclusiveDeviceAccess,
    .ReleaseExclusiveDeviceAccess = ReleaseExclusiveDeviceAccess,
    .AllocateDeviceMemory = Allocate<kDevicePool>,
    .FreeDeviceMemory = Free<kDevicePool>,
    .PurgeDeviceMemory = Purge<kDevicePool>,
    .AllocateHostMemory = Allocate<kHostPool>,
    .FreeHostMemory = Free<kHostPool>,
    .PurgeHostMemory = Purge<kHostPool>,
    .CreateGPUZiro = CreateGPUZiro2,
    .GetGPUZiroData = GetGPUZiroData,
    .GetGPUZiroDeviceIndex = GetGPUZiroDeviceIndex,
    .GetGPUZiroSize = GetGPUZiroSize,
};

// Both offers carry the same suite name and differ in version number and table.
SuiteOffer gVersion1Offer(kDaderoGPUDeviceSuite, 1, &kVersion1);
SuiteOffer gVersion2Offer(kDaderoGPUDeviceSuite, 2, &kVersion2);

} // namespace
} // namespace DaderoGPUDeviceSuite

void RegisterDeviceSuites()
{
    DaderoGPUDeviceSuite::gVersion1Offer.Offer();
    DaderoGPUDeviceSuite::gVersion2Offer.Offer();
}

void UnregisterDeviceSuites()
{
    DaderoGPUDeviceSuite::gVersion1Offer.Withdraw();
    DaderoGPUDeviceSuite::gVersion2Offer.Withdraw();
}

} // namespace ZV
