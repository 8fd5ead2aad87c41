// Buffers, and what images have in common with them.
#include "Bodies.h"

#include <cstring>
#include <new>

namespace OpenCLSimulator {
namespace {

// These flags say where the contents live. They are stripped before the runtime sees them when the
// layer supplies other memory, and sub-buffers inherit them.
constexpr cl_mem_flags kHostPointerFlags = CL_MEM_USE_HOST_PTR | CL_MEM_ALLOC_HOST_PTR | CL_MEM_COPY_HOST_PTR;
constexpr std::align_val_t kStorageAlignment{4096};

} // namespace

// The context must be known by now, through an earlier Use of one of its objects, because the
// budgets are kept there.
Memory& NewMemory(Call& call, cl_mem_flags flags, size_t size, void* hostPointer)
{
    // Pointer and flags must come together: CL_MEM_COPY_HOST_PTR with a null pointer is refused,
    // and so is a pointer with neither flag.
    if ((hostPointer != nullptr) != ((flags & (CL_MEM_USE_HOST_PTR | CL_MEM_COPY_HOST_PTR)) != 0))
        throw Misuse{CL_INVALID_HOST_PTR, "the host pointer does not match the flags"};

    Memory& memory = call.NewRecord<Memory>();
    memory.mFlags = flags;
    memory.mSize = size;

    Context& context = *call.mContext;
    const Device& device = *context.mDevice;
    // Memory that the application brings is not charged. CL_MEM_ALLOC_HOST_PTR counts against the
    // host's budget, even when combined with a copy, and everything else against the device's.
    if (flags & CL_MEM_USE_HOST_PTR)
        memory.mHostPointer = static_cast<std::byte*>(hostPointer);
    else if (flags & CL_MEM_ALLOC_HOST_PTR)
        memory.mCharge.emplace(context.mHostBytes, size, device.Number("HOST_MEMORY_BUDGET", device.Memory()));
    else
        memory.mCharge.emplace(context.mDeviceBytes, size, device.Number("MEMORY_BUDGET", device.Memory()));
    return memory;
}

std::shared_ptr<std::byte> AllocateStorage(size_t size)
{
    // Memory from the aligned operator new must go back through the aligned delete with the same
    // alignment, hence the deleter.
    return {static_cast<std::byte*>(::operator new(size, kStorageAlignment)),
            [](std::byte* bytes) { ::operator delete(bytes, kStorageAlignment); }};
}

void KeepWhileAlive(cl_mem memory, std::shared_ptr<void> resource)
{
    using Holder = std::shared_ptr<void>;
    // A C callback carries only a plain pointer, so a shared pointer on the heap holds the
    // resource. Deleting it gives up this share alone, and other owners keep theirs.
    GetRuntime().clSetMemObjectDestructorCallback(
        memory, [](cl_mem, void* holder) { delete static_cast<Holder*>(holder); }, new Holder(std::move(resource)));
}

cl_mem CreateBuffer(Call& call, cl_context context, cl_mem_flags flags, size_t size, void* hostPointer)
{
    if (size == 0)
        throw Refusal{CL_INVALID_BUFFER_SIZE};
    Memory& buffer = NewMemory(call, flags, size, hostPointer);
    // Removed only after NewMemory has recorded the flags, so a query still reports it although
    // the runtime never receives it.
    flags &= ~cl_mem_flags{CL_MEM_FORCE_HOST_MEMORY_INTEL};

    const Runtime& runtime = GetRuntime();
    const bool isUnified = call.mContext->mDevice->HasUnifiedMemory();
    buffer.mHostView = buffer.mHostPointer;
    // With unified memory the buffer works directly on the application's bytes, so no copy has to
    // be kept in step.
    if (buffer.mHostPointer && isUnified) {
        buffer.mStorage = runtime.mIsOclgrind ? nullptr : buffer.mHostPointer;
        return buffer.mHandle = Create(runtime.clCreateBuffer, context, flags, size, hostPointer);
    }

    // A device with memory of its own works on a copy of the host's, which only mapping and unmapping keep in step.
    const cl_mem_flags access = flags & ~kHostPointerFlags;
    // Oclgrind gets no storage from the layer, so mStorage stays null and any initial contents are
    // passed as a copy.
    if (runtime.mIsOclgrind) {
        const cl_mem_flags copy = hostPointer ? CL_MEM_COPY_HOST_PTR : 0;
        return buffer.mHandle = Create(runtime.clCreateBuffer, context, access | copy, size, hostPointer);
    }

    // PoCL works in place on the memory that it is given, so an image can later be laid over the same bytes.
    std::shared_ptr<std::byte> storage = AllocateStorage(size);
    buffer.mStorage = storage.get();
    // The host sees the storage itself if memory is unified or was asked for on the host's side.
    // Otherwise the view stays the application's pointer, or null if it is not to be used in
    // place.
    if (isUnified || (flags & CL_MEM_ALLOC_HOST_PTR))
        buffer.mHostView = buffer.mStorage;
    // Covers both flags that bring a pointer, since the runtime is given the storage instead and
    // never sees the application's bytes.
    if (hostPointer)
        std::memcpy(buffer.mStorage, hostPointer, size);
    buffer.mHandle = Create(runtime.clCreateBuffer, context, access | CL_MEM_USE_HOST_PTR, size, buffer.mStorage);
    // The local pointer would free the storage on return, while the runtime still works in it.
    KeepWhileAlive(buffer.mHandle, std::move(storage));
    return buffer.mHandle;
}

cl_mem CreateSubBuffer(Call& call, cl_mem parentHandle, cl_mem_flags flags, cl_buffer_create_type type,
                       const void* description)
{
    const auto parent = call.Use<Memory>(parentHandle);
    if (parent->mIsImage || type != CL_BUFFER_CREATE_TYPE_REGION || !description)
        throw Misuse{CL_INVALID_VALUE, "a sub-buffer is a region of a buffer"};
    if (parent->mParent)
        throw Refusal{CL_INVALID_MEM_OBJECT};
    const auto& region = *static_cast<const cl_buffer_region*>(description);
    // The origin is checked first so that the subtraction cannot wrap. In a parent of 4096 bytes,
    // origin 4000 leaves 96, so a size of 200 is refused. Adding origin and size instead could
    // overflow.
    if (region.origin > parent->mSize || region.size > parent->mSize - region.origin)
        throw Refusal{CL_INVALID_VALUE};
    if (region.origin % GetProfile().mBufferAlignment != 0)
        throw Misuse{CL_MISALIGNED_SUB_BUFFER_OFFSET, "the origin is not aligned as the device demands"};

    // Made without NewMemory, since the region shares its parent's bytes and must not be charged a
    // second time.
    Memory& buffer = call.NewRecord<Memory>();
    buffer.mFlags = flags | (parent->mFlags & kHostPointerFlags);
    buffer.mSize = region.size;
    buffer.mHostPointer = parent->mHostPointer ? parent->mHostPointer + region.origin : nullptr;
    buffer.mStorage = parent->mStorage ? parent->mStorage + region.origin : nullptr;
    buffer.mHostView = buffer.mHostPointer;
    buffer.mParent = parent;
    return buffer.mHandle = Create(GetRuntime().clCreateSubBuffer, parentHandle, flags, type, description);
}

cl_int GetMemObjectInfo(Call& call, cl_mem handle, cl_mem_info name, size_t room, void* value, size_t* size)
{
    const auto memory = call.Use<Memory>(handle);
    const Answer answer{room, value, size};
    switch (name) {
    // Answered from the record because the runtime may have been given other flags and another
    // pointer than the application passed.
    case CL_MEM_FLAGS:
        return answer.Value<cl_mem_flags>(memory->mFlags);
    case CL_MEM_SIZE:
        return answer.Value<size_t>(memory->mSize);
    case CL_MEM_HOST_PTR:
        return answer.Value<void*>(memory->mHostPointer);
    case CL_MEM_ASSOCIATED_MEMOBJECT:
        return answer.Value<cl_mem>(memory->mParent ? memory->mParent->mHandle : nullptr);
    default:
        return GetRuntime().clGetMemObjectInfo(handle, name, room, value, size);
    }
}

} // namespace OpenCLSimulator
