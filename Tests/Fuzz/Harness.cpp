/*
 * Starts the library once per process, then gives every input to the fuzzer's own Fuzz and checks
 * what it left behind. LLVMFuzzerInitialize runs Start, and each LLVMFuzzerTestOneInput goes from
 * Fuzz to Settle on the same primary device, so inputs share that device and its pools. All checks
 * end in Expect, whose abort libFuzzer reports as a crash together with the input.
 */
#include "Harness.h"

#include <Simulation/Simulation.h>
#include <moxcore/Assert.h>
#include <moxcore/Trace.h>

#include <cstdlib>
#include <iostream>

namespace ZV::Fuzzing {
namespace {

void ExpectNoViolation()
{
    Expect(Simulation::TakeViolations().empty(), "the driver was misused");
}

void Start()
{
    moxcore::debug::SetTraceSink([](std::string_view) {});
    // Expect(false) aborts, so the response is there only to give the handler its return type.
    moxcore::debug::SetAssertHandler([](const moxcore::debug::Assertion& assertion) {
        Expect(false, std::string(assertion.mCondition) + " in " + std::string(assertion.mFunction));
        return moxcore::debug::AssertResponse::kContinue;
    });
    Simulation::Set("CUDA_MEMORY_BUDGET", kMemoryBudget);
    Simulation::Set("CUDA_HOST_MEMORY_BUDGET", kMemoryBudget);
    Initialize(true, false, false, false, nullptr, nullptr);
    Expect(GetPrimaryDevice(kDeviceFramework_CUDA) != nullptr, "there is no device; run this through `simulate cuda`");

    // Live handles can be counted only after Terminate, since the library holds its own until
    // then.
    std::atexit([] {
        Terminate();
        ExpectNoViolation();
        Expect(Simulation::LiveHandles().empty(), "a driver handle was leaked");
    });
}

/// Waits for an input's work, and empties the pools.
void Settle(const DevicePtr& device)
{
    const ExclusiveAccess access(*device);
    device->GetDeviceMemoryManager()->Purge(kPurgeEverything);
    // The marker is queued behind the input's work, so its end is the end of that work too.
    const EventPtr end = device->GetCommandQueue()->EnqueueMarker();
    end->Wait();
    ExpectNoViolation();
    Expect(!end->HasFailed(), "the device has failed");

    // The poll comes before the count, so that frees which waited for the finished work are not
    // taken for leaks.
    ServiceEventPoll(device);
    for (const MemoryManagerPtr& pool : {device->GetDeviceMemoryManager(), device->GetHostMemoryManager()}) {
        Expect(pool->FlushPendingFrees() == 0, "pool memory was not given back");
        pool->Purge(kPurgeEverything);
    }
}

} // namespace

void Expect(bool condition, std::string_view otherwise)
{
    if (condition)
        return;
    std::cerr << "Found: " << otherwise << std::endl;
    std::abort();
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const DevicePtr device = GetPrimaryDevice(kDeviceFramework_CUDA);
    Input input(data, size);
    Fuzz(device, input);
    Settle(device);
    return 0;
}

} // namespace ZV::Fuzzing
