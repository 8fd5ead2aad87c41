#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace moxcore::utility {

/// A T that is never destroyed, for a function's static: other threads and other libraries' static destructors may
/// still use it while the process exits. It lives in the static's own storage, so unloading the library leaks only
/// what the T holds on the heap at that time.
template <typename T>
class Immortal
{
public:
    template <typename... Arguments>
    explicit Immortal(Arguments&&... arguments)
    {
        ::new (mStorage) T(std::forward<Arguments>(arguments)...);
    }

    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T* operator->() { return std::launder(reinterpret_cast<T*>(mStorage)); }
    T& operator*() { return *operator->(); }

private:
    alignas(T) std::byte mStorage[sizeof(T)];
};

} // namespace moxcore::utility
