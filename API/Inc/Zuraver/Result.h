#pragma once

#include <cstdint>

namespace ZV {

/// What an operation returns: 0 for success, a negative code for a failure.
using Result = int32_t;

inline constexpr Result kResult_Success = 0;
/// Bad arguments, a device without a context, a missing kernel, or a driver's error.
inline constexpr Result kResult_Failure = static_cast<Result>(0xa00f0001);
inline constexpr Result kResult_OutOfMemory = static_cast<Result>(0xa00f0006);
/// The decoder that was asked has been shut down.
inline constexpr Result kResult_Terminated = static_cast<Result>(0xa00f0007);
/// No encoder session became free in time.
inline constexpr Result kResult_TimedOut = static_cast<Result>(0xa00f000b);
/// The operation does not exist for this pixel format or on this device.
inline constexpr Result kResult_Unsupported = static_cast<Result>(0xa00f000c);

constexpr bool Failed(Result result)
{
    return result < 0;
}

} // namespace ZV
