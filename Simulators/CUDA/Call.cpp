/*
 * Runs an entry point's body under the driver's lock and turns what it throws into a result code.
 * Call first asks whether a failure is planned for this call and then returns that failure without
 * running the body; otherwise Attempt checks that cuInit has succeeded and runs it.
 */
#include "Call.h"

#include "Simulation/Simulation.h"

namespace Simulation::CUDA {
namespace {

CUresult Attempt(std::string_view name, const std::function<CUresult()>& body)
{
    try {
        Require(Driver::Get().mInitialized || name == "cuInit" || name == "cuDriverGetVersion",
                "cuInit has not succeeded", CUDA_ERROR_NOT_INITIALIZED);
        return body();
    } catch (const Refusal& refusal) {
        if (!refusal.mReason.empty())
            ReportViolation(name, refusal.mReason);
        return refusal.mResult;
    } catch (const std::bad_alloc&) {
        return CUDA_ERROR_OUT_OF_MEMORY;
    }
}

} // namespace

CUresult Call(const char* name, Key released, const std::function<CUresult()>& body)
{
    const bool fails = BeginCall(name);
    const std::lock_guard lock(Driver::Get().mMutex);
    const CUresult result =
        fails ? static_cast<CUresult>(GetNumber("CUDA_FAILURE_RESULT", CUDA_ERROR_UNKNOWN)) : Attempt(name, body);
    if (result != CUDA_SUCCESS) {
        // Key 0 finds nothing, and an object that the body unregistered before failing is not
        // reported.
        if (const auto object = TryFind<Object>(released); object && object->mKind)
            HandleReleaseRefused(object->mKind, ToHandle<const void*>(released));
    }
    return result;
}

} // namespace Simulation::CUDA
