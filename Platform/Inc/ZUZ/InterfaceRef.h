#pragma once

#include <ZUZ/Exception.h>
#include <ZUZ/ZUZUnknown.h>

#include <cstddef>
#include <type_traits>
#include <utility>

namespace ZUZ {

/// One counted reference to the interface T of an object, or none. The counting goes through T's base U.
/// As with a shared pointer, threads may share the object, but not a reference that one of them changes.
template <typename T, typename U = T>
class InterfaceRef
{
public:
    InterfaceRef() = default;
    InterfaceRef(std::nullptr_t) {}

    /// Adds a reference to `object`, which may be null.
    explicit InterfaceRef(T* object) : mObject(object)
    {
        if (mObject)
            static_cast<U*>(mObject)->AddRef();
    }

    /// Takes over a reference that the caller owns, such as the first one of a new object.
    [[nodiscard]] static InterfaceRef Adopt(T* object)
    {
        InterfaceRef reference;
        reference.mObject = object;
        return reference;
    }

    /// Queries the object for T. Empty when `source` is empty or the object refuses. ZUZUnknown yields the identity.
    template <typename OtherT, typename OtherU>
    explicit InterfaceRef(const InterfaceRef<OtherT, OtherU>& source) : InterfaceRef(Query(source.Get()))
    {}

    InterfaceRef(const InterfaceRef& other) : InterfaceRef(other.mObject) {}
    InterfaceRef(InterfaceRef&& other) noexcept : mObject(std::exchange(other.mObject, nullptr)) {}

    InterfaceRef& operator=(InterfaceRef other) noexcept
    {
        std::swap(mObject, other.mObject);
        return *this;
    }

    ~InterfaceRef()
    {
        if (mObject)
            static_cast<U*>(mObject)->Release();
    }

    void Reset() { *this = nullptr; }

    /// Null when empty.
    T* Get() const { return mObject; }
    explicit operator bool() const { return mObject != nullptr; }

    /// Both throw NullInterfaceException when empty.
    T& operator*() const { return *operator->(); }
    T* operator->() const
    {
        if (!mObject)
            throw NullInterfaceException();
        return mObject;
    }

    friend bool operator==(const InterfaceRef&, const InterfaceRef&) = default;

private:
    template <typename Source>
    static T* Query(Source* source)
    {
        if (!source)
            return nullptr;
        if constexpr (std::is_same_v<T, ZUZUnknown>) {
            return source->GetIdentity();
        } else {
            void* found = nullptr;
            return source->QueryInterface(T::kInterfaceID, &found) >= 0 ? static_cast<T*>(found) : nullptr;
        }
    }

    T* mObject = nullptr;
};

/// Whether both lead to one object, through whichever interfaces. Two empty references do.
template <typename LeftT, typename LeftU, typename RightT, typename RightU>
bool IsSameObject(const InterfaceRef<LeftT, LeftU>& left, const InterfaceRef<RightT, RightU>& right)
{
    return (left ? left->GetIdentity() : nullptr) == (right ? right->GetIdentity() : nullptr);
}

} // namespace ZUZ
