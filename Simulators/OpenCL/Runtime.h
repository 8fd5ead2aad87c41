// The real OpenCL runtime under the layer: PoCL or Oclgrind.
#pragma once

#include <CL/cl_icd.h>

#include <functional>
#include <mutex>
#include <string>

namespace OpenCLSimulator {

struct Runtime : cl_icd_dispatch
{
    cl_platform_id mPlatform = nullptr;
    cl_device_id mDevice = nullptr;
    bool mIsOclgrind = false;
};

/// Called by the system's loader once, before any other call.
void ConnectRuntime(const cl_icd_dispatch& entryPoints);

const Runtime& GetRuntime();

/// Spans every call of the application. Oclgrind is not thread-safe and runs its kernels inside these calls, so over
/// Oclgrind the scope admits one thread at a time, and turns what Oclgrind reported meanwhile into a violation.
class RuntimeScope
{
public:
    RuntimeScope();
    ~RuntimeScope();

    /// Over Oclgrind, within a scope: admits other threads until one of their calls has made `condition` true.
    static void Await(const std::function<bool()>& condition);

private:
    std::unique_lock<std::recursive_mutex> mLock;
};

/// Keeps the system's loader in the process. Unloaded, it leaks its tables, and no suppression can name it any more.
void PinLoader();

/// Makes Oclgrind write the reports of the contexts created from now on to a log of this process.
void OpenOclgrindLog();

/// What was written to that log since the last call.
std::string TakeOclgrindLog();

} // namespace OpenCLSimulator
