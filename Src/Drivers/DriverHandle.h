#pragma once

#include <boost/smart_ptr/shared_ptr.hpp>

#include <type_traits>

namespace ZV {

/// Owns a driver's handle, such as DriverHandle<cl_mem>. Copies share it, and the last one releases it, on whichever
/// thread that is. Every DriverHandle converts to DriverHandle<void*>.
template <typename Handle>
using DriverHandle = boost::shared_ptr<std::remove_pointer_t<Handle>>;

/// Takes over `handle`, to be given to `release` in the end. Empty for a null handle.
template <typename Object, typename Release>
DriverHandle<Object*> Own(Object* handle, Release release)
{
    return handle ? DriverHandle<Object*>(handle, std::move(release)) : DriverHandle<Object*>();
}

} // namespace ZV
