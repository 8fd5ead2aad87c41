// Mapped buffers. Where a real driver would hand the host a copy, so does the layer.
#include "Bodies.h"

#include <algorithm>

namespace OpenCLSimulator {
namespace {

cl_int EnqueueNothing(cl_command_queue queue, cl_bool blocking, cl_uint waitCount, const cl_event* waitList,
                      cl_event* event)
{
    const cl_int code = GetRuntime().clEnqueueMarkerWithWaitList(queue, waitCount, waitList, event);
    return code == CL_SUCCESS && blocking ? GetRuntime().clFinish(queue) : code;
}

auto FindMapping(Memory& buffer, const void* address)
{
    return std::find_if(buffer.mMappings.begin(), buffer.mMappings.end(),
                        [&](const Mapping& mapping) { return buffer.mHostView + mapping.mOffset == address; });
}

} // namespace

void* EnqueueMapBuffer(Call& call, cl_command_queue queue, cl_mem handle, cl_bool blocking, cl_map_flags flags,
                       size_t offset, size_t size, cl_uint waitCount, const cl_event* waitList, cl_event* event)
{
    const auto buffer = call.Use<Memory>(handle);
    if (buffer->mIsImage || size == 0 || offset > buffer->mSize || size > buffer->mSize - offset)
        throw Misuse{CL_INVALID_VALUE, "the range is not within a buffer"};

    std::unique_lock lock(buffer->mMutex);
    if (!buffer->mHostView) {
        std::shared_ptr<std::byte> copy = AllocateStorage(buffer->mSize);
        buffer->mHostView = copy.get();
        KeepWhileAlive(handle, std::move(copy));
    }
    std::byte* const view = buffer->mHostView;
    lock.unlock();

    Check(view == buffer->mStorage ? EnqueueNothing(queue, blocking, waitCount, waitList, event)
                                   : GetRuntime().clEnqueueReadBuffer(queue, handle, blocking, offset, size,
                                                                      view + offset, waitCount, waitList, event));
    lock.lock();
    buffer->mMappings.push_back({offset, size, flags != CL_MAP_READ});
    return view + offset;
}

cl_int EnqueueUnmapMemObject(Call& call, cl_command_queue queue, cl_mem handle, void* address, cl_uint waitCount,
                             const cl_event* waitList, cl_event* event)
{
    const auto buffer = call.Use<Memory>(handle);
    const std::lock_guard lock(buffer->mMutex);
    const auto mapping = FindMapping(*buffer, address);
    if (mapping == buffer->mMappings.end())
        throw Misuse{CL_INVALID_VALUE, "the buffer is not mapped at this address"};

    Check(buffer->mHostView == buffer->mStorage || !mapping->mForWriting
              ? EnqueueNothing(queue, CL_FALSE, waitCount, waitList, event)
              : GetRuntime().clEnqueueWriteBuffer(queue, handle, CL_FALSE, mapping->mOffset, mapping->mSize, address,
                                                  waitCount, waitList, event));
    buffer->mMappings.erase(mapping);
    return CL_SUCCESS;
}

void ExcuseMapping(Memory& buffer, const void* address)
{
    const std::lock_guard lock(buffer.mMutex);
    if (const auto mapping = FindMapping(buffer, address); mapping != buffer.mMappings.end())
        mapping->mUnmapRefused = true;
}

void CheckNotMapped(Memory& memory)
{
    if (memory.mParent)
        CheckNotMapped(*memory.mParent);
    const std::lock_guard lock(memory.mMutex);
    for (const Mapping& mapping : memory.mMappings) {
        if (mapping.mForWriting && !mapping.mUnmapRefused && !memory.mContext->mDevice->HasUnifiedMemory())
            throw Misuse{CL_INVALID_OPERATION, "a device with memory of its own uses a buffer that is still mapped"};
    }
}

} // namespace OpenCLSimulator
