#pragma once

/// Marks what the library exports.
#if !defined(_WIN32)
#define ZV_API __attribute__((visibility("default")))
#elif defined(ZV_BUILDING_LIBRARY)
#define ZV_API __declspec(dllexport)
#else
#define ZV_API __declspec(dllimport)
#endif
