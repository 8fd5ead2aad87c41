// The state that all entry points share: one lock, and the objects by handle.
#pragma once

#include "Drivers/CUDATypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

namespace Simulation::CUDA {

/// Ends a call with an error. One with a reason is a violation.
struct Refusal
{
    CUresult mResult;
    std::string mReason;
};

inline void Require(bool condition, const char* reason, CUresult result = CUDA_ERROR_INVALID_VALUE)
{
    if (!condition)
        throw Refusal{result, reason};
}

/// What a pointer argument points to.
template <class T>
T& Pointee(T* pointer)
{
    Require(pointer != nullptr, "a pointer is null");
    return *pointer;
}

/// The value of a handle, which for memory is its address. Only those of host memory are ever used again, and only
/// those can be dereferenced: the others lie where the processor has no addresses.
using Key = uint64_t;
constexpr Key kFirstDeviceAddress = 0x0d00'0000'0000'0000;
constexpr Key kFirstHandle = 0x0f00'0000'0000'0000;

template <class Handle>
Key ToKey(Handle handle)
{
    if constexpr (std::is_pointer_v<Handle>)
        return reinterpret_cast<uintptr_t>(handle);
    else
        return handle;
}

template <class Handle>
Handle ToHandle(Key key)
{
    return reinterpret_cast<Handle>(static_cast<uintptr_t>(key));
}

std::string ToText(Key key);

struct Object
{
    virtual ~Object() = default;

    const char* mKind = nullptr; ///< Its name among the live handles; null for what belongs to a module.
    Key mKey = 0;
    Key mContext = 0;
};

struct Driver
{
    static Driver& Get();

    std::mutex mMutex;
    bool mInitialized = false;
    std::map<Key, std::shared_ptr<Object>> mObjects; ///< Those below kFirstHandle are allocations.
    Key mNextDeviceAddress = kFirstDeviceAddress;
    Key mNextHandle = kFirstHandle;
};

/// Lets other calls in. Only what is held by a shared pointer is sure to be there afterwards.
class Unlocked
{
public:
    Unlocked() { Driver::Get().mMutex.unlock(); }
    ~Unlocked() { Driver::Get().mMutex.lock(); }
    Unlocked(const Unlocked&) = delete;
    Unlocked& operator=(const Unlocked&) = delete;
};

/// Puts an object on record, under a new handle unless it has a key, and returns the key.
Key Register(const std::shared_ptr<Object>& object, const char* kind, Key context);

void Unregister(Key key);

/// Null unless the key is that of a live T.
template <class T>
std::shared_ptr<T> TryFind(Key key)
{
    const auto& objects = Driver::Get().mObjects;
    const auto found = objects.find(key);
    return found == objects.end() ? nullptr : std::dynamic_pointer_cast<T>(found->second);
}

/// Refuses a handle that is not that of a live T, in whichever context.
template <class T, class Handle>
std::shared_ptr<T> FindAnywhere(Handle handle)
{
    auto object = TryFind<T>(ToKey(handle));
    if (!object)
        throw Refusal{CUDA_ERROR_INVALID_HANDLE, ToText(ToKey(handle)) + " is stale, or no handle of this kind"};
    return object;
}

} // namespace Simulation::CUDA
