#pragma once

#include "Zuraver/Device.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <mutex>
#include <unordered_map>

namespace ZV {

/// How long a PerDevice value lives.
enum class PerDeviceLife
{
    kContext, ///< Until the device's context is taken down or replaced.
    kDevice,  ///< Across replacements of the context, until the device's final teardown.
};

/// The values that one device keeps for the PerDevice objects of one life, by their address.
class PerDeviceValues
{
public:
    using Value = boost::shared_ptr<void>;

    static PerDeviceValues& Of(const Device& device, PerDeviceLife life);

    Value Find(const void* key) const;
    /// Returns the value that is stored afterwards: an earlier one stays, and while closed none is taken.
    Value Insert(const void* key, Value value);
    Value Take(const void* key);

    void Open();
    /// Lets go of every value.
    void Close();

private:
    mutable std::mutex mMutex;
    std::unordered_map<const void*, Value> mValues;
    bool mIsOpen = false;
};

/// One T for each device that has a context. The values are kept in the device, and go with its context: under its
/// exclusive access, after its queue has drained, and while its pools and modules still exist. So nothing cached can
/// outlive its context, or be mistaken for another device's.
///
/// With PerDeviceLife::kDevice a value records what outlives a context, such as what the pools, which stay, have handed
/// out. It stays across replacements of the context, and goes at the device's final teardown.
///
/// Declare one as a constant with static storage. Its members are safe from any thread; a T guards itself, or leaves
/// that to the exclusive access.
template <typename T, PerDeviceLife kLife = PerDeviceLife::kContext>
class PerDevice
{
public:
    constexpr PerDevice() = default;
    PerDevice(const PerDevice&) = delete;
    PerDevice& operator=(const PerDevice&) = delete;

    /// The device's value, for which `make` returns a boost::shared_ptr<T> on first use. Empty when the device has no
    /// context, or `make` gave nothing. `make` runs without a lock; of two that race, one's value is dropped.
    template <typename Make>
    boost::shared_ptr<T> Get(const Device& device, Make make) const
    {
        boost::shared_ptr<T> value = Find(device);
        if (value || !device.HasContext() || !(value = make()))
            return value;
        return boost::static_pointer_cast<T>(Values(device).Insert(this, std::move(value)));
    }

    boost::shared_ptr<T> Get(const Device& device) const
    {
        return Get(device, [] { return boost::make_shared<T>(); });
    }

    /// Empty when the device has no value yet.
    boost::shared_ptr<T> Find(const Device& device) const
    {
        return boost::static_pointer_cast<T>(Values(device).Find(this));
    }

    /// Removes the device's value, and returns it.
    boost::shared_ptr<T> Take(const Device& device) const
    {
        return boost::static_pointer_cast<T>(Values(device).Take(this));
    }

private:
    static PerDeviceValues& Values(const Device& device) { return PerDeviceValues::Of(device, kLife); }
};

} // namespace ZV
