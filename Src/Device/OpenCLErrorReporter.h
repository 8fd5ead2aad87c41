#pragma once

#include <cstddef>

namespace ZV {

struct OpenCLErrorReporter
{
    /// The notification callback of every OpenCL context; `userData` is the device's serial number. For each device it
    /// traces the first ten warnings and errors, and asserts on the first three errors. A context whose device has
    /// left the list counts for no device. Safe from any thread.
    static void Report(const char* errorText, const void* privateInfo, size_t privateInfoSize, void* userData);
};

} // namespace ZV
