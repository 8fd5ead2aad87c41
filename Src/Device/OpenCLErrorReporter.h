#pragma once

#include <cstddef>

namespace ZV {

struct OpenCLErrorReporter
{
    /// The notification callback of every OpenCL context; `userData` is the device's list index. For each device it
    /// traces the first ten warnings and errors, and asserts on the first three errors. Safe from any thread.
    static void Report(const char* errorText, const void* privateInfo, size_t privateInfoSize, void* userData);
};

} // namespace ZV
