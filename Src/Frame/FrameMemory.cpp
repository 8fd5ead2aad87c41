#include "Frame/FrameMemory.h"

#include "Drivers/CUDA.h"
#include "Frame/GPUVideoFrame.h"
#include "Frame/HostPointerRegistry.h"
#include "Zuraver/EventPoll.h"
#include "Zuraver/MemoryManager.h"

#include <boost/smart_ptr/make_shared.hpp>

namespace ZV {
namespace {

void* DeviceAddressOfPinnedMemory(void* memory)
{
    CUdeviceptr address = 0;
    return CUDA().cuMemHostGetDevicePointer(&address, memory, 0) == CUDA_SUCCESS ? ToPointer(address) : nullptr;
}

} // namespace

FrameMemory FrameMemory::Allocate(MemoryManagerPtr pool, size_t bytes)
{
    FrameMemory memory;
    memory.mPool = std::move(pool);
    if (memory.mPool)
        memory.mData = memory.mPool->Allocate(bytes, &memory.mAllocatedSize);
    return memory;
}

FrameMemory FrameMemory::Borrow(const Device& device, const VideoFrameRef& source, void* sourceBuffer, size_t offset,
                                size_t bytes)
{
    const ZUZ::InterfaceRef<IB::IVideoFrameMemoryAccess> access(source);
    FrameMemory memory;
    memory.mAllocatedSize = access->GetAllocatedSize();
    memory.mSource = source;
    if (!sourceBuffer) {
        const std::span block(static_cast<std::byte*>(access->GetPixelData()), memory.mAllocatedSize);
        memory.mWrapping = WrapHostMemory(device, block, offset, bytes);
        memory.mData = memory.mWrapping.get();
    } else if (bytes <= memory.mAllocatedSize &&
               ZUZ::InterfaceRef<ICompletionEventVideoFrame>(source)->GetDevice().get() == &device) {
        // A CUDA device with unified memory offers its device frames as host frames too, but has no pinned memory
        // there to lend.
        if (device.GetFramework() != kDeviceFramework_CUDA)
            memory.mData = sourceBuffer;
        else if (IsInHostMemory(source))
            memory.mData = DeviceAddressOfPinnedMemory(sourceBuffer);
    }
    return memory;
}

void FrameMemory::ReleaseAfter(const DevicePtr& device, const EventPtr& event)
{
    if (mPool) {
        mPool->Free(mData, event);
        return;
    }

    // The callback lets go under the exclusive access, so that nobody wraps the range anew while it is half released.
    // One that is dropped lets go with its last copy.
    const auto releaseBorrowedMemory = [borrowed = boost::make_shared<FrameMemory>(std::move(*this))] {
        const FrameMemory released = std::move(*borrowed);
    };
    // Pooled memory is protected by the order of the queue, but this goes back to the host; so the wait also covers
    // work that set no event.
    if (event)
        AddEventPoll(device, event,
                     [device, releaseBorrowedMemory] { AddEventPoll(device, {}, releaseBorrowedMemory); });
    else
        AddEventPoll(device, {}, releaseBorrowedMemory);
}

} // namespace ZV
