/*
 * Keeps type-erased values by the address of the object that owns the key, in one of two stores
 * per device. A store starts closed and takes values only between Open and Close.
 */
#include "Device/PerDevice.h"

#include "Device/DeviceImpl.h"

namespace ZV {

PerDeviceValues& PerDeviceValues::Of(const Device& device, PerDeviceLife life)
{
    DeviceImpl& impl = device.GetImpl();
    return life == PerDeviceLife::kDevice ? impl.mLifelongValues : impl.mPerDeviceValues;
}

PerDeviceValues::Value PerDeviceValues::Find(const void* key) const
{
    const std::lock_guard lock(mMutex);
    const auto found = mValues.find(key);
    return found == mValues.end() ? nullptr : found->second;
}

// A null result tells the caller that the store is closed, so a late value cannot slip in after
// Close.
PerDeviceValues::Value PerDeviceValues::Insert(const void* key, Value value)
{
    const std::lock_guard lock(mMutex);
    return mIsOpen ? mValues.try_emplace(key, value).first->second : nullptr;
}

PerDeviceValues::Value PerDeviceValues::Take(const void* key)
{
    const std::lock_guard lock(mMutex);
    auto node = mValues.extract(key);
    return node ? std::move(node.mapped()) : nullptr;
}

void PerDeviceValues::Open()
{
    const std::lock_guard lock(mMutex);
    mIsOpen = true;
}

void PerDeviceValues::Close()
{
    // A value's destructor may then use this store again without a deadlock.
    decltype(mValues) values; // Destroyed after the lock has gone.
    const std::lock_guard lock(mMutex);
    mIsOpen = false;
    values.swap(mValues);
}

} // namespace ZV
