// Every copy is one of a rectangle.
#include "EntryPoints.h"
#include "Memory.h"

#include <cstring>

namespace Simulation::CUDA {
namespace {

// One side of a copy as the caller describes it.
struct Place
{
    // The type decides which of mHost, mDevice and mArray is read; the other two are ignored.
    CUmemorytype mType;
    const void* mHost;
    CUdeviceptr mDevice;
    CUarray mArray;
    size_t mX;
    size_t mY;
    size_t mPitch;
};

// A side of a copy once it is checked: its first byte, the distance between rows, and what keeps
// the memory alive.
struct Rows
{
    std::byte* mData;
    size_t mPitch;
    std::shared_ptr<void> mOwner; ///< Null for pageable memory.
};

// Turns a described side into rows that can be copied, and refuses a rectangle that does not fit
// its memory.
Rows Locate(const Place& place, size_t rowBytes, size_t rows)
{
    const auto array = place.mType == CU_MEMORYTYPE_ARRAY ? FindArray(place.mArray) : nullptr;
    const size_t pitch = array ? array->mRowBytes : place.mPitch;
    const uint64_t extent = Extent(rowBytes, rows, pitch);
    // The distance to the first byte is the extent of mY + 1 rows of which the last has only mX
    // bytes.
    const uint64_t offset = Extent(place.mX, place.mY + 1, pitch);
    // A single row of linear memory needs no pitch, which lets the plain copies below pass 0. In
    // an array even one row must fit, or it would run on into the next.
    Require((rows == 1 && !array) || place.mX + rowBytes <= pitch, "a row is longer than its pitch");
    if (array) {
        Require(array->mRegion.Holds(array->mKey + offset, extent), "the rectangle is outside the array");
        return {array->At(array->mKey + offset), pitch, array};
    }

    const bool onHost = place.mType == CU_MEMORYTYPE_HOST;
    Require(onHost || place.mType == CU_MEMORYTYPE_DEVICE || place.mType == CU_MEMORYTYPE_UNIFIED,
            "unknown memory type");
    const Key base = onHost ? ToKey(place.mHost) : place.mDevice;
    const Key address = base + offset;
    Require(base != 0, "an address is null");
    Require(!onHost || address < kFirstDeviceAddress, "a device address is given as host memory");
    // Host or unified memory outside all allocations is pageable: nothing is known of its size, so
    // it goes unchecked and without an owner. Host memory that belongs to an allocation is checked
    // like device memory.
    if (place.mType != CU_MEMORYTYPE_DEVICE && address < kFirstDeviceAddress && !AllocationAt(address))
        return {ToHandle<std::byte*>(address), pitch, nullptr};
    const auto allocation = FindRange(address, extent);
    return {allocation->At(address), pitch, allocation};
}

void CopyRows(const Rows& from, const Rows& to, size_t rowBytes, size_t rows)
{
    // Only overlap within a row is taken care of; rows are copied from first to last.
    for (size_t row = 0; row < rows; ++row)
        std::memmove(to.mData + row * to.mPitch, from.mData + row * from.mPitch, rowBytes);
}

// As on hardware, a pageable source has been read when the call returns. A pageable destination is written as late as
// any other, although hardware may wait for it.
Completion Enqueue(const CUDA_MEMCPY2D& copy, CUstream stream)
{
    const auto context = Context::Current();
    const size_t rowBytes = copy.WidthInBytes;
    const size_t rows = copy.Height;
    // An empty copy needs a current context, but its addresses are not looked at.
    if (rowBytes == 0 || rows == 0)
        return {};

    Rows from = Locate(
        {copy.srcMemoryType, copy.srcHost, copy.srcDevice, copy.srcArray, copy.srcXInBytes, copy.srcY, copy.srcPitch},
        rowBytes, rows);
    const Rows to = Locate(
        {copy.dstMemoryType, copy.dstHost, copy.dstDevice, copy.dstArray, copy.dstXInBytes, copy.dstY, copy.dstPitch},
        rowBytes, rows);
    if (!from.mOwner) {
        // The copy is packed without gaps: 4 rows of 100 bytes at a pitch of 256 take 400 bytes,
        // and the pitch becomes 100.
        const std::shared_ptr<std::byte[]> staging(new std::byte[rowBytes * rows]);
        const Rows staged = {staging.get(), rowBytes, staging};
        CopyRows(from, staged, rowBytes, rows);
        from = staged;
    }
    // Captured by value, so the owners in both Rows keep allocations, arrays and staging memory
    // until the work is done. Pageable destinations have no owner, and the caller must keep them
    // that long.
    return context->Enqueue(stream, [=] {
        CopyRows(from, to, rowBytes, rows);
        return CUDA_SUCCESS;
    });
}

CUDA_MEMCPY2D HostToDevice(CUdeviceptr to, const void* from, size_t size)
{
    // One row of `size` bytes with both pitches 0, given in the member order of CUDA_MEMCPY2D.
    return {0,    0, CU_MEMORYTYPE_HOST, from, 0, nullptr, 0, 0, 0, CU_MEMORYTYPE_DEVICE, nullptr, to, nullptr, 0,
            size, 1};
}

CUDA_MEMCPY2D DeviceToHost(void* to, CUdeviceptr from, size_t size)
{
    return {0,    0, CU_MEMORYTYPE_DEVICE, nullptr, from, nullptr, 0, 0, 0, CU_MEMORYTYPE_HOST, to, 0, nullptr, 0,
            size, 1};
}

} // namespace

CUresult cuMemcpy2D(const CUDA_MEMCPY2D* copy)
{
    // The null stream makes the copy follow the work of all streams before the call waits for it.
    return Await(Enqueue(Pointee(copy), nullptr));
}

CUresult cuMemcpy2DAsync(const CUDA_MEMCPY2D* copy, CUstream stream)
{
    // The completion is dropped, so the result tells only whether the copy was accepted.
    Enqueue(Pointee(copy), stream);
    return CUDA_SUCCESS;
}

CUresult cuMemcpyHtoD(CUdeviceptr to, const void* from, size_t size)
{
    return Await(Enqueue(HostToDevice(to, from, size), nullptr));
}

CUresult cuMemcpyHtoDAsync(CUdeviceptr to, const void* from, size_t size, CUstream stream)
{
    Enqueue(HostToDevice(to, from, size), stream);
    return CUDA_SUCCESS;
}

CUresult cuMemcpyDtoH(void* to, CUdeviceptr from, size_t size)
{
    return Await(Enqueue(DeviceToHost(to, from, size), nullptr));
}

CUresult cuMemcpyDtoHAsync(void* to, CUdeviceptr from, size_t size, CUstream stream)
{
    Enqueue(DeviceToHost(to, from, size), stream);
    return CUDA_SUCCESS;
}

} // namespace Simulation::CUDA
