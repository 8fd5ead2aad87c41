/*
 * Turns a RED frame, whose header and settings lie in a host memory block and whose payload is
 * also in a device buffer, into an image through the engine that RedInfo holds. RedDebayer builds
 * a job from the block, lets the kit write straight into the destination where the layout allows,
 * and otherwise converts from a scratch image. It takes no exclusive access itself, so its caller
 * must hold that for RedInfo. RedCapable tells beforehand whether a device can do this, from a
 * probe whose answer is kept per device.
 */
#include "Zuraver/Red.h"

#include "ImageProcessing/Convert/Conversion.h"
#include "ImageProcessing/Red/RedInfo.h"
#include "Support/Settings.h"
#include "Zuraver/Requirements.h"

#include <moxcore/Immortal.h>

#include <climits>
#include <optional>

namespace ZV {
namespace {

/// What the kit writes. A scratch image of it goes to any other destination through the converters of the hub.
constexpr PixelFormat kOutputFormat = kPixelFormat_GPU_BGRA_4444_32f;
constexpr int kOutputPixelBytes = kOutputFormat.BytesPerPixel();

bool HasRedEngine(const Device& device)
{
    return device.GetFramework() == kDeviceFramework_CUDA || device.GetFramework() == kDeviceFramework_OpenCL;
}

/// A job with the members that come from the block. None when that is too short for its header or for the payload.
std::optional<RedDebayerJob> ReadBlock(const RedInfo::Block& block)
{
    // The block has to reach only to the end of mDecodeMode; whatever follows that in the local
    // header stays zero.
    constexpr size_t kHeaderSize = offsetof(RedFrameHeader, mDecodeMode) + sizeof(RedFrameHeader::mDecodeMode);
    if (!block || block->GetSize() < kHeaderSize)
        return std::nullopt;
    const auto* data = static_cast<const std::byte*>(block->GetData());
    RedFrameHeader header{};
    // A copy, since the bytes of the block need not be aligned for the struct.
    std::memcpy(&header, data, kHeaderSize);
    // The offset is tested first so that the subtraction cannot wrap. With a block of 1000 bytes
    // and an offset of 900, a payload of 100 passes and one of 101 does not.
    if (header.mPayloadOffset >= block->GetSize() || header.mPayloadSize > block->GetSize() - header.mPayloadOffset)
        return std::nullopt;

    // The job only points into the block, so the block must outlive it. RedDebayer hands the block
    // to Process for that reason.
    RedDebayerJob job{};
    job.mHostPayload = data + header.mPayloadOffset;
    job.mDecodeMode = header.mDecodeMode;
    job.mSettings = data + offsetof(RedFrameHeader, mSettings);
    return job;
}

/// The kit writes floats, and knows of no pitch.
bool CanWriteInto(const ConversionSide& side, int rowBytes)
{
    return IsHubFormat(side.mFormat) && !IsHalfFloatHubFormat(side.mFormat) && side.mRowBytes == rowBytes;
}

/// The answers of the probes, which outlive the devices. Safe from any thread.
class RedCapableCache
{
public:
    std::optional<bool> Find(const Device& device)
    {
        const std::lock_guard lock(mMutex);
        return Entry(device);
    }

    void Store(const Device& device, bool answer)
    {
        const std::lock_guard lock(mMutex);
        Entry(device) = answer;
    }

private:
    // Callers hold mMutex for as long as they use the reference. An index outside the table
    // throws, as at() does.
    std::optional<bool>& Entry(const Device& device)
    {
        return mAnswers.at(device.GetFramework()).at(device.GetInfo().mFrameworkIndex);
    }

    std::mutex mMutex;
    // An empty entry means not probed yet, which differs from a stored false.
    std::array<std::array<std::optional<bool>, kMaxDevicesPerFramework>, 2> mAnswers;
};

bool Probe(const DevicePtr& device)
{
    // An exception counts as a no, and PassedProbe stores it like any other answer, so the probe
    // is not repeated.
    try {
        const auto info = RedInfo::Get(device);
        return info && info->Probe();
    } catch (...) {
        return false;
    }
}

bool PassedProbe(const DevicePtr& device)
{
    static moxcore::utility::Immortal<RedCapableCache> cache;
    // A known answer is returned without waiting for the device.
    if (const auto answer = cache->Find(*device))
        return *answer;

    // The kit may draw on the pools, and needs the context current.
    const ExclusiveAccess access(*device);
    // Another thread may have stored the answer while this one waited for access. Without a
    // context nothing is stored, so the result is false for now and a later call can still probe.
    if (!cache->Find(*device) && device->HasContext())
        cache->Store(*device, Probe(device));
    return cache->Find(*device).value_or(false);
}

} // namespace

Result RedDebayer(const Conversion& conversion)
{
    const DevicePtr& device = conversion.mDevice;
    const ConversionSide& destination = conversion.mDestination;
    if (!HasRedEngine(*device))
        return kResult_Unsupported;
    std::optional<RedDebayerJob> job = ReadBlock(conversion.mRawHeader);
    // The limit on the width keeps rowBytes below from overflowing an int.
    if (!job || conversion.mWidth > INT_MAX / kOutputPixelBytes)
        return kResult_Failure;
    // Only hub formats are checked here. Any other destination is refused by CanWriteInto and so
    // goes through the scratch image.
    if (const Result refusal =
            IsHubFormat(destination.mFormat) ? CheckHubSide(conversion, destination) : kResult_Success)
        return refusal;

    // Rows without padding: at 16 bytes per pixel, a width of 1920 gives 30720. A destination with
    // any other pitch gets the scratch image.
    const int rowBytes = conversion.mWidth * kOutputPixelBytes;
    job->mDevicePayload = conversion.mSource.mBuffer;
    job->mOutput = const_cast<void*>(destination.mBuffer);
    job->mOutputSize = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(conversion.mHeight);
    boost::shared_ptr<void> scratch;
    if (!CanWriteInto(destination, rowBytes)) {
        scratch = AllocateScratchBuffer(*device, job->mOutputSize);
        if (!scratch)
            return kResult_OutOfMemory;
        job->mOutput = scratch.get();
    }

    const auto info = RedInfo::Get(device);
    const Result result =
        info ? info->Process(*job, conversion.mRawHeader, GetDebugBool("ZV.RedAsync", true)) : kResult_Failure;
    // Without a scratch image the kit was given the destination itself, so nothing is left to
    // convert.
    if (Failed(result) || !scratch)
        return result;
    return PixelFormatConvert(device, scratch.get(), rowBytes, kOutputFormat, const_cast<void*>(destination.mBuffer),
                              destination.mRowBytes, destination.mFormat, conversion.mWidth, conversion.mHeight,
                              conversion.mQuality, false, {});
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the exported signature.
bool RedCapable(DevicePtr device)
{
    // IsUsable comes first because the next checks dereference the device. The setting is read
    // last, so switching it off does not keep the probe from running.
    return IsUsable(device) && HasRedEngine(*device) && PassedProbe(device) && GetDebugBool("ZV.RedGPUDebayer", true);
}

} // namespace ZV
