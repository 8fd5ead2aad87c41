/*
 * Keeps each piece of memory as an Allocation among the driver's objects, whose map is ordered by
 * key, so that the owner of an address is found by searching that map. Allocate is the common way
 * in: it checks the budget, gets host storage full of garbage, settles the address and registers
 * the result. The entry points that free memory meet in Release, which checks the kind, waits for
 * the context and then drops the record. What is left of a budget is not stored but worked out
 * from the records at each request, so no counter has to be kept in step.
 */
#include "Memory.h"

#include "Devices.h"
#include "EntryPoints.h"
#include "Simulation/Simulation.h"
#include "Storage.h"

#include <algorithm>
#include <new>

namespace Simulation::CUDA {
namespace {

using Type = Allocation::Type;

constexpr size_t kDeviceAlignment = 512;
// Bounds the operands of Extent, so that its result stays below 2^49 and cannot wrap.
constexpr uint64_t kMaxSize = uint64_t{1} << 48;

// Nothing lies this close behind device memory, so that an access beyond it lands in no other allocation.
constexpr uint64_t kGap = uint64_t{1} << 24;

// Every start of the library allocates the encoder's surfaces, which most programs never touch. What is smaller comes
// from the heap, where a sanitizer knows its exact bounds.
constexpr uint64_t kMappedSize = 2 << 20;

const char* KindOf(Type type)
{
    // Indexed by Allocation::Type, so the order must follow the enum. The null belongs to
    // kModuleVariable, which goes with its module.
    constexpr const char* kKinds[] = {"CUdeviceptr", "CUarray", nullptr, "CUDA pinned memory",
                                      "CUDA registered memory"};
    return kKinds[static_cast<size_t>(type)];
}

uint64_t RoundUp(uint64_t value, uint64_t multiple)
{
    // With a multiple of 512, 1000 becomes 1511 / 512 * 512 = 1024, while 512 stays as it is.
    return (value + multiple - 1) / multiple * multiple;
}

template <class Predicate>
std::vector<std::shared_ptr<Allocation>> Allocations(Predicate wanted)
{
    const auto& objects = Driver::Get().mObjects;
    std::vector<std::shared_ptr<Allocation>> allocations;
    // Keys below kFirstHandle belong to allocations, arrays included, and the unchecked casts
    // below rely on that. The walk follows the map, so the result is in order of address.
    for (auto entry = objects.begin(); entry != objects.end() && entry->first < kFirstHandle; ++entry) {
        if (wanted(static_cast<const Allocation&>(*entry->second)))
            allocations.push_back(std::static_pointer_cast<Allocation>(entry->second));
    }
    return allocations;
}

// Each context has a budget of its own, so that what the encoder holds in another does not count against a test's.
uint64_t FreeBytes(bool pinned, const Context& context)
{
    uint64_t bytes = pinned ? GetNumber("CUDA_HOST_MEMORY_BUDGET", int64_t{4} << 30) : MemoryBudget(context.Device());
    const auto counts = [&](const Allocation& allocation) {
        // Registered memory counts against neither budget. Arrays and module variables count as
        // device memory.
        return allocation.mContext == context.mKey &&
               (pinned ? allocation.mType == Type::kPinned : !allocation.IsOnHost());
    };
    for (const auto& allocation : Allocations(counts))
        bytes -= std::min(bytes, allocation->mRegion.mSize);
    return bytes;
}

std::shared_ptr<Allocation> FindWhole(Key address, Type type)
{
    auto allocation = Find<Allocation>(address);
    // Arrays and module variables have keys from the same range as device memory, so the address
    // alone does not tell what may be freed by which call.
    Require(allocation->mType == type, "the memory is of another kind");
    return allocation;
}

// As on hardware, the work that may still use the memory ends first.
CUresult Release(Key address, Type type)
{
    // Comes first, so that a refused call neither waits nor drops anything.
    FindWhole(address, type);
    Context::Current()->Synchronize();
    Unregister(address);
    return CUDA_SUCCESS;
}

} // namespace

// Runs when the last shared pointer goes, which may be later than Unregister. Storage returns the
// way it came: mapped pages by their size, heap memory with the alignment that Allocate asked for.
// Registered memory belongs to the program and is left alone.
Allocation::~Allocation()
{
    if (mIsMapped)
        UnmapGarbage(mRegion.mData, mRegion.mSize);
    else if (mType != Type::kRegistered)
        operator delete (mRegion.mData, std::align_val_t{kPageSize});
}

std::shared_ptr<Allocation> Allocate(Type type, uint64_t size)
{
    const auto context = Context::Current();
    Require(size > 0, "the size is 0");
    if (size > FreeBytes(type == Type::kPinned, *context))
        throw Refusal{CUDA_ERROR_OUT_OF_MEMORY, {}};

    auto allocation = std::make_shared<Allocation>();
    allocation->mType = type;
    // From 2 MiB up the memory is mapped. A null from MapGarbage is no failure, as the heap then
    // serves instead.
    std::byte* data = size >= kMappedSize ? MapGarbage(size) : nullptr;
    allocation->mIsMapped = data != nullptr;
    if (!data) {
        data = static_cast<std::byte*>(operator new (size, std::align_val_t{kPageSize}));
        std::fill_n(data, size, PTX::kGarbage);
    }
    allocation->mKey = ToKey(data);
    // Pinned memory keeps its real address as its key. Other memory gets a number from a counter
    // that only moves forward here, and is reached through Allocation::At, which turns that number
    // into a pointer into the storage.
    if (!allocation->IsOnHost()) {
        allocation->mKey = Driver::Get().mNextDeviceAddress;
        Driver::Get().mNextDeviceAddress += RoundUp(size, kPageSize) + kGap;
    }
    allocation->mRegion = {allocation->mKey, size, data};
    // Goes on record only once its region is complete, since searches by address read the region.
    Register(allocation, KindOf(type), context->mKey);
    return allocation;
}

std::shared_ptr<Allocation> AllocationAt(Key address)
{
    const auto& objects = Driver::Get().mObjects;
    // The first key beyond the address, so the entry before it is the only one that can hold the
    // address. With keys 0x1000 and 0x3000, address 0x1080 leads to 0x1000, and the region's size
    // then decides.
    const auto after = objects.upper_bound(address);
    const auto allocation = after == objects.begin() ? nullptr : TryFind<Allocation>(std::prev(after)->first);
    return allocation && allocation->mRegion.Holds(address, 1) ? allocation : nullptr;
}

std::shared_ptr<Allocation> FindRange(Key address, uint64_t size)
{
    auto allocation = AllocationAt(address);
    // An array is reached through its handle and not by address, so its key is refused here even
    // though it looks like one.
    if (!allocation || allocation->mType == Type::kArray || !allocation->mRegion.Holds(address, size)) {
        throw Refusal{CUDA_ERROR_INVALID_VALUE,
                      std::to_string(size) + " bytes at " + ToText(address) + " are outside every allocation"};
    }
    // Host memory serves all contexts, other memory just its own.
    if (!allocation->IsOnHost())
        RequireCurrent(*allocation);
    return allocation;
}

std::vector<std::shared_ptr<Allocation>> AddressableMemory(const Context& context)
{
    return Allocations([&](const Allocation& allocation) {
        // Must agree with what FindRange accepts.
        return allocation.IsOnHost() || (allocation.mType != Type::kArray && allocation.mContext == context.mKey);
    });
}

std::shared_ptr<Allocation> FindArray(CUarray array)
{
    return FindWhole(ToKey(array), Type::kArray);
}

uint64_t Extent(uint64_t rowBytes, uint64_t rows, uint64_t pitch)
{
    // Dividing the limit by the rows tests rows * pitch without computing a product that could
    // wrap.
    Require(rows > 0 && rowBytes <= kMaxSize && pitch <= kMaxSize / rows, "the rectangle is empty or too large");
    // The last row counts without its padding, so a rectangle may end where its allocation does: 3
    // rows of 100 bytes at a pitch of 512 take 2 * 512 + 100 = 1124.
    return (rows - 1) * pitch + rowBytes;
}

PTX::Channel ToChannel(CUarray_format format, unsigned channelCount)
{
    Require(channelCount == 1 || channelCount == 2 || channelCount == 4, "a texel has 1, 2 or 4 channels");
    switch (format) {
    case CU_AD_FORMAT_UNSIGNED_INT8:
        return PTX::Channel::kUnsigned8;
    case CU_AD_FORMAT_UNSIGNED_INT16:
        return PTX::Channel::kUnsigned16;
    case CU_AD_FORMAT_UNSIGNED_INT32:
        return PTX::Channel::kUnsigned32;
    case CU_AD_FORMAT_HALF:
        return PTX::Channel::kHalf;
    case CU_AD_FORMAT_FLOAT:
        return PTX::Channel::kFloat;
    }
    throw Refusal{CUDA_ERROR_INVALID_VALUE, "unknown texel format"};
}

CUresult cuMemAlloc(CUdeviceptr* address, size_t size)
{
    // Taken before the allocation, so that a refused pointer leaves no memory behind that the
    // caller cannot name.
    CUdeviceptr& result = Pointee(address);
    result = Allocate(Type::kDevice, size)->mKey;
    return CUDA_SUCCESS;
}

CUresult cuMemAllocPitch(CUdeviceptr* address, size_t* pitch, size_t rowBytes, size_t rows, unsigned elementBytes)
{
    Require(elementBytes == 4 || elementBytes == 8 || elementBytes == 16, "an element has 4, 8 or 16 bytes");
    Pointee(pitch) = RoundUp(rowBytes, kDeviceAlignment);
    // Passing the pitch as the row's bytes pads the last row too: 3 rows of 1000 bytes get a pitch
    // of 1024 and 3072 bytes. Extent refuses 0 rows, and Allocate refuses the size 0 that empty
    // rows lead to.
    return cuMemAlloc(address, Extent(*pitch, rows, *pitch));
}

CUresult cuMemFree(CUdeviceptr address)
{
    return Release(address, Type::kDevice);
}

CUresult cuMemGetInfo(size_t* free, size_t* total)
{
    const auto context = Context::Current();
    Pointee(free) = FreeBytes(false, *context);
    return cuDeviceTotalMem(total, context->Device());
}

CUresult cuMemGetAddressRange(CUdeviceptr* base, size_t* size, CUdeviceptr address)
{
    // One byte is enough, so an address in the middle of an allocation also finds its start and
    // size.
    const auto allocation = FindRange(address, 1);
    if (base)
        *base = allocation->mKey;
    if (size)
        *size = allocation->mRegion.mSize;
    return CUDA_SUCCESS;
}

// With unified addressing the flags change nothing: all pinned memory is portable and mapped.
CUresult cuMemHostAlloc(void** memory, size_t size, unsigned)
{
    void*& result = Pointee(memory);
    result = Allocate(Type::kPinned, size)->mRegion.mData;
    return CUDA_SUCCESS;
}

CUresult cuMemAllocHost(void** memory, size_t size)
{
    return cuMemHostAlloc(memory, size, 0);
}

CUresult cuMemFreeHost(void* memory)
{
    return Release(ToKey(memory), Type::kPinned);
}

CUresult cuMemHostRegister(void* memory, size_t size, unsigned)
{
    const auto context = Context::Current();
    const Key address = ToKey(memory);
    Require(memory != nullptr && address < kFirstDeviceAddress && size > 0 && size <= kMaxSize,
            "this is no range of host memory");
    const auto& objects = Driver::Get().mObjects;
    // The first test finds an allocation around the start of the range, the second one that begins
    // inside it. For 0x2000 bytes at 0x4000, a record at 0x5000 makes the two bounds differ, while
    // one at 0x6000 merely touches the range and does not.
    if (AllocationAt(address) || objects.lower_bound(address) != objects.lower_bound(address + size))
        return CUDA_ERROR_HOST_MEMORY_ALREADY_REGISTERED;

    const auto allocation = std::make_shared<Allocation>();
    allocation->mType = Type::kRegistered;
    allocation->mKey = address;
    allocation->mRegion = {address, size, static_cast<std::byte*>(memory)};
    Register(allocation, KindOf(Type::kRegistered), context->mKey);
    return CUDA_SUCCESS;
}

CUresult cuMemHostUnregister(void* memory)
{
    // Tested ahead of Release to give this case its own error code. Pinned memory passes here and
    // is refused there for its kind.
    Require(TryFind<Allocation>(ToKey(memory)) != nullptr, "the memory is not registered",
            CUDA_ERROR_HOST_MEMORY_NOT_REGISTERED);
    return Release(ToKey(memory), Type::kRegistered);
}

CUresult cuMemHostGetDevicePointer(CUdeviceptr* address, void* memory, unsigned flags)
{
    Context::Current();
    Require(flags == 0 && FindRange(ToKey(memory), 1)->IsOnHost(), "this is no host memory, or the flags are not 0");
    Pointee(address) = ToKey(memory);
    return CUDA_SUCCESS;
}

CUresult cuArray3DCreate(CUarray* array, const CUDA_ARRAY3D_DESCRIPTOR* descriptor)
{
    constexpr size_t kMaxSide = 65536;
    CUarray& result = Pointee(array);
    const CUDA_ARRAY3D_DESCRIPTOR& shape = Pointee(descriptor);
    Require(std::max({shape.Width, shape.Height, shape.Depth}) <= kMaxSide, "the array is too large");
    // With sides of at most 2^16 and texels of at most 16 bytes, the whole product stays within
    // 2^52. A width of 0 gives a size of 0, which Allocate refuses, whereas a height or depth of 0
    // counts as 1.
    const size_t rowBytes = shape.Width * shape.NumChannels * ChannelBytes(ToChannel(shape.Format, shape.NumChannels));
    const auto allocation =
        Allocate(Type::kArray, rowBytes * std::max<size_t>(shape.Height, 1) * std::max<size_t>(shape.Depth, 1));
    allocation->mRowBytes = rowBytes;
    result = ToHandle<CUarray>(allocation->mKey);
    return CUDA_SUCCESS;
}

CUresult cuArrayDestroy(CUarray array)
{
    return Release(ToKey(array), Type::kArray);
}

} // namespace Simulation::CUDA
