#include <moxcore/RecycledMemory.h>
#include <moxcore/RefCountedObject.h>

#include <cstdint>
#include <new>

namespace moxcore::utility {

RecycledMemory::RecycledMemory(size_t size) : mSize(size)
{
    // The aligned allocator rounds the size up, and would wrap a huge one to a tiny block.
    if (size > PTRDIFF_MAX)
        throw std::bad_alloc();
    mData = ::operator new(size, std::align_val_t(kAlignment));
}

RecycledMemory::~RecycledMemory()
{
    ::operator delete(mData, std::align_val_t(kAlignment));
}

void RefCountedObject::AddRef() const
{
    ++mReferenceCount;
}

void RefCountedObject::Release() const
{
    if (--mReferenceCount == 0)
        delete this;
}

} // namespace moxcore::utility
