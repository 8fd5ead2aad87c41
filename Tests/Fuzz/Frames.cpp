/*
 * Makes host frames whose memory is just as long as asked for, and checks that an operation which
 * refuses leaves its device frame alone. `MakeHostFrame` fills a block and puts the caller's first
 * bytes over it. `Develop` takes such a frame to the device by one of three routes, and where it
 * converts the result itself, it does so through `ExpectNoWriteOnRefusal`. That function fills the
 * destination with a known pattern beforehand and reads it back only after a refusal.
 */
#include "Frames.h"

#include "DeviceBuffer.h"

#include <ZUZ/Exception.h>
#include <boost/smart_ptr/make_shared.hpp>

namespace ZV::Fuzzing {
namespace {

using moxcore::utility::RecycledMemory;

boost::shared_ptr<RecycledMemory> MakeBlock(std::span<const uint8_t> start, size_t size)
{
    // As floats, these bytes are a little under 0.75.
    constexpr uint8_t kFiller = 0x3f;
    auto block = boost::make_shared<RecycledMemory>(size);
    auto* bytes = static_cast<uint8_t*>(block->GetData());
    std::fill_n(bytes, size, kFiller);
    // Has to follow the fill, which would wipe it. A `start` longer than the block is cut off at
    // `size`.
    std::copy_n(start.begin(), std::min(start.size(), size), bytes);
    return block;
}

} // namespace

VideoFrameRef MakeHostFrame(moxmediatypes::PixelFormat format, int width, int height, std::span<const uint8_t> start,
                            uint64_t size, IB::HostFrameOptions options)
{
    if (size == 0 || size > static_cast<uint64_t>(kMemoryBudget))
        return {};
    options.mMemory = MakeBlock(start, size);
    return IB::CreateHostVideoFrame(format, width, height, options);
}

void ExpectNoWriteOnRefusal(const VideoFrameRef& destination, const std::function<Result()>& operation)
{
    // The destination must not be empty: these lookups stand outside the `try`, so their exception
    // would reach the caller.
    const DevicePtr device = ZUZ::InterfaceRef<ICompletionEventVideoFrame>(destination)->GetDevice();
    const ZUZ::InterfaceRef<IGPUVideoFrameMemoryAccess> memory(destination);
    const std::vector<uint8_t> before(memory->GetPixelDataSize(), Testing::DeviceBuffer::kUntouched);
    Testing::WriteDeviceMemory(*device, memory->GetPixelData(), before.data(), before.size());
    try {
        // A success may have changed any byte, so there is nothing to compare.
        if (!Failed(operation()))
            return;
    } catch (const ZUZ::NullInterfaceException&) {
        // A refusal like any other.
    }
    std::vector<uint8_t> after(before.size());
    Testing::ReadDeviceMemory(*device, memory->GetPixelData(), after.data(), after.size());
    Expect(after == before, "a refused operation wrote to its destination");
}

void Develop(const DevicePtr& device, const VideoFrameRef& raw, uint64_t deviceBytes, Input& input)
{
    const moxmediatypes::PixelFormat format = input.WorkingFormat();
    const moxmediatypes::RenderQuality quality = AnyQuality(input);
    if (input.Flag()) {
        UploadFrameImmediate(device, raw, format, quality);
        return;
    }
    const CRect bounds = raw->GetBounds();
    VideoFrameRef uploaded;
    if (input.Flag()) {
        uploaded = CopyToDevice(device, raw, false);
    } else {
        // The header comes from `raw`, but the amount of device data is drawn apart, so the two
        // may disagree.
        CreateGPUVideoFrame(uploaded, device, raw->GetPixelFormat(), bounds.Width(), bounds.Height(), {}, {}, {}, 0,
                            input.Near(deviceBytes), IB::GetUnderlyingRecycledMemoryPixelDataFromVideoFrame(raw));
    }
    VideoFrameRef picture;
    // `uploaded` is still empty if it could not be made, and then there is nothing to convert.
    if (uploaded && !Failed(CreateGPUVideoFrame(picture, device, format, bounds.Width(), bounds.Height())))
        ExpectNoWriteOnRefusal(picture, [&] { return ConvertFrame(uploaded, picture, quality); });
}

} // namespace ZV::Fuzzing
