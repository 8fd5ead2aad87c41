#pragma once

#include <moxcore/Export.h>

#include <atomic>
#include <cstdint>

namespace moxcore::utility {

/// An object that counts its own references, safely from any thread. Hold it through boost::intrusive_ptr.
class ZV_PLATFORM_API RefCountedInterface
{
public:
    virtual void AddRef() const = 0;
    virtual void Release() const = 0;

    friend void intrusive_ptr_add_ref(const RefCountedInterface* object) { object->AddRef(); }
    friend void intrusive_ptr_release(const RefCountedInterface* object) { object->Release(); }

protected:
    virtual ~RefCountedInterface() = default;
};

/// Starts without a reference, and deletes itself when the last one goes.
class ZV_PLATFORM_API RefCountedObject : public virtual RefCountedInterface
{
public:
    void AddRef() const override;
    void Release() const override;

private:
    mutable std::atomic<uint32_t> mReferenceCount = 0;
};

} // namespace moxcore::utility
