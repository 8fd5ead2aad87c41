// Shared by kernels and host code.
#pragma once

#ifdef __cplusplus
namespace ZV {
#endif

/// How a buffer stores its four-component pixels. As a kernel argument it takes four bytes.
enum DevicePixelFormat
{
    kDevicePixelFormat_BGRA_4444_16f = 0,
    kDevicePixelFormat_BGRA_4444_32f = 1
};

#ifdef __cplusplus
} // namespace ZV
#else
typedef enum DevicePixelFormat DevicePixelFormat;
#endif
