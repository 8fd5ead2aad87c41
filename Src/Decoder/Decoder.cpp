// Each device's decoder: making it on first use, ending it on a complete purge, and giving back its idle hardware on
// any other.

#include "Decoder/DecoderCUDA.h"
#include "Decoder/DecoderExit.h"
#include "Device/DeviceContext.h"
#include "Device/PerDevice.h"
#include "Zuraver/FrameCache.h"
#include "Zuraver/MemoryManager.h"

namespace ZV {
namespace {

using DecoderBasePtr = boost::shared_ptr<DecoderBase>;

/// The newest decoder of a device, and the earlier ones that have yet to stop. Holding on to those lets every purge
/// wait for all of them, and means that no worker ever drops the last reference. Safe from any thread.
class DeviceDecoders
{
public:
    explicit DeviceDecoders(bool hasDecoder) : mHasDecoder(hasDecoder) {}

    ~DeviceDecoders()
    {
        // The teardown's purge has seen to this, unless one of the host's callbacks cut it short.
        TerminateAndFlush();
        if (const MemoryManagerPtr memory = mMemory.lock())
            memory->RemovePurgeCallback(mPurgeCallbackID, false);
    }

    /// Takes effect once. One callback serves all the decoders: with one for each, a host that asks for a new decoder
    /// whenever the last has been terminated would keep a purge going for ever. The caller holds the exclusive access.
    void WatchPurges(const MemoryManagerPtr& memory, MemoryManager::PurgeCallback callback)
    {
        if (mMemory.expired()) {
            mPurgeCallbackID = memory->AddPurgeCallback(std::move(callback));
            mMemory = memory;
        }
    }

    /// Empty when there is none that takes requests.
    DecoderBasePtr GetCurrent() const
    {
        const std::lock_guard lock(mMutex);
        return mDecoders.empty() || mDecoders.back()->IsTerminated() ? nullptr : mDecoders.back();
    }

    void Add(DecoderBasePtr decoder)
    {
        const std::lock_guard lock(mMutex);
        std::erase_if(mDecoders, [](const DecoderBasePtr& each) { return each->HasStopped(); });
        mDecoders.push_back(std::move(decoder));
    }

    std::vector<DecoderBasePtr> GetAll() const
    {
        const std::lock_guard lock(mMutex);
        return mDecoders;
    }

    void TerminateAndFlush() const
    {
        for (const DecoderBasePtr& decoder : GetAll())
            decoder->TerminateAndFlush();
    }

    size_t ReleaseIdleResources() const
    {
        size_t bytes = 0;
        for (const DecoderBasePtr& decoder : GetAll())
            bytes += decoder->ReleaseIdleResources();
        return bytes;
    }

    std::atomic<bool> mHasDecoder;

private:
    mutable std::mutex mMutex;
    std::vector<DecoderBasePtr> mDecoders;
    boost::weak_ptr<MemoryManager> mMemory;
    int mPurgeCallbackID = 0;
};

const PerDevice<DeviceDecoders> kDecoders;

/// Empty for a device that has no context or no decoder.
boost::shared_ptr<DeviceDecoders> GetDecoders(const DevicePtr& device)
{
    const auto make = [&] { return boost::make_shared<DeviceDecoders>(DecoderCUDA::IsSupported(device)); };
    const auto decoders = device ? kDecoders.Get(*device, make) : nullptr;
    return decoders && decoders->mHasDecoder ? decoders : nullptr;
}

} // namespace

Decoder::Decoder(const DevicePtr& device) : mDevice(device) {}

Decoder::~Decoder() = default;

bool Decoder::CanDecode(DevicePtr device, CRect rect, moxmediatypes::FrameRate frameDuration, VtPixelFormat format)
{
    return DecoderCUDA::CanDecode(device, rect, frameDuration, format);
}

bool Decoder::HasDecoder(DevicePtr device)
{
    return GetDecoders(device) != nullptr;
}

DecoderPtr Decoder::GetDecoder(DevicePtr device)
{
    auto decoders = GetDecoders(device);
    if (!decoders)
        return {};
    if (DecoderPtr current = decoders->GetCurrent())
        return current;

    // A purge starts under the exclusive access, so it either finds the new decoder or has begun before this looks. The
    // context may have been replaced during the wait.
    const ExclusiveAccess access(*device);
    decoders = IsBeingTornDown(*device) ? nullptr : GetDecoders(device);
    if (!decoders)
        return {};
    if (DecoderPtr current = decoders->GetCurrent())
        return current;

    const auto decoder = boost::make_shared<DecoderCUDA>(device);
    if (Failed(decoder->Initialize())) {
        decoders->mHasDecoder = false;
        return {};
    }
    decoders->WatchPurges(
        device->GetDeviceMemoryManager(),
        [weakDevice = boost::weak_ptr<Device>(device)](size_t bytes) { return OnMemoryPurge(weakDevice, bytes); });
    decoders->Add(decoder);
    return decoder;
}

size_t Decoder::OnMemoryPurge(const boost::weak_ptr<Device>& weakDevice, size_t bytes)
{
    const DevicePtr device = weakDevice.lock();
    const auto decoders = device ? kDecoders.Find(*device) : nullptr;
    if (!decoders)
        return 0;
    // Any other purge leaves the decoders alive, and the hardware decoders that pictures are under way in.
    if (bytes != kPurgeEverything)
        return decoders->ReleaseIdleResources();
    decoders->TerminateAndFlush();

    // The frame cache had its turn before this callback, and the device has been open to other threads since.
    const MemoryManagerPtr memory = device->GetDeviceMemoryManager();
    return memory ? memory->GetFrameCache().Purge(kPurgeEverything) : 0;
}

void SettleDecoderForExit(const Device& device, std::chrono::milliseconds patience)
{
    if (const auto decoders = kDecoders.Find(device)) {
        for (const DecoderBasePtr& decoder : decoders->GetAll())
            decoder->TerminateWithin(patience);
    }
}

} // namespace ZV
