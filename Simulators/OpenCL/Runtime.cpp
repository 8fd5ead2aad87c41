/*
 * Keeps one global copy of the real runtime's entry points, with its first platform and device,
 * for the layer to call through. Over Oclgrind, a scope holds one process-wide mutex for as long
 * as it lives. As it ends, it wakes the threads in Await and turns the log's new text into a
 * violation.
 */
#include "Runtime.h"

#include "Simulation/Simulation.h"

#include <array>
#include <condition_variable>
#include <string_view>

namespace OpenCLSimulator {
namespace {

// A faulty kernel is reported once for each work-item; the first few say it all.
constexpr size_t kMaxReportLength = 2000;

Runtime runtime;
std::recursive_mutex oclgrindMutex;
auto& callEnded = *new std::condition_variable_any; // never destroyed: a thread may be waiting at exit

} // namespace

void ConnectRuntime(const cl_icd_dispatch& entryPoints)
{
    PinLoader();
    runtime = {entryPoints};
    if (runtime.clGetPlatformIDs(1, &runtime.mPlatform, nullptr) != CL_SUCCESS)
        return;
    runtime.clGetDeviceIDs(runtime.mPlatform, CL_DEVICE_TYPE_ALL, 1, &runtime.mDevice, nullptr);

    std::array<char, 256> name{};
    runtime.clGetPlatformInfo(runtime.mPlatform, CL_PLATFORM_NAME, name.size(), name.data(), nullptr);
    runtime.mIsOclgrind = std::string_view(name.data()) == "Oclgrind";
    if (runtime.mIsOclgrind)
        OpenOclgrindLog();
}

const Runtime& GetRuntime()
{
    return runtime;
}

RuntimeScope::RuntimeScope()
{
    if (runtime.mIsOclgrind)
        mLock = std::unique_lock(oclgrindMutex);
}

void RuntimeScope::Await(const std::function<bool()>& condition)
{
    // The wait unlocks the recursive mutex only once, so within nested scopes it would still keep
    // every other thread out.
    callEnded.wait(oclgrindMutex, condition);
}

RuntimeScope::~RuntimeScope()
{
    if (!mLock)
        return;
    // mLock is released only after this body, so woken threads go on once the log has been taken.
    callEnded.notify_all();
    if (const std::string reports = TakeOclgrindLog(); !reports.empty())
        Simulation::ReportViolation("Oclgrind", reports.substr(0, kMaxReportLength));
}

} // namespace OpenCLSimulator
