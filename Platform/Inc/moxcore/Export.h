#pragma once

/// Marks what the platform library exports.
#if !defined(_WIN32)
#define ZV_PLATFORM_API __attribute__((visibility("default")))
#elif defined(ZuraverPlatform_EXPORTS)
#define ZV_PLATFORM_API __declspec(dllexport)
#else
#define ZV_PLATFORM_API __declspec(dllimport)
#endif
