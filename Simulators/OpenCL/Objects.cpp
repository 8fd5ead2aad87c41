#include "Objects.h"

#include "Call.h"
#include "Simulation/Simulation.h"

#include <mutex>
#include <unordered_map>

namespace OpenCLSimulator {
namespace {

struct Entry
{
    HandleKind mKind;
    std::shared_ptr<Object> mObject;
    int mReferences = 1;
};

std::mutex entriesMutex;

// Never destroyed: an application may release its handles while the process exits.
auto& entries = *new std::unordered_map<const void*, Entry>;

} // namespace

Charge::Charge(std::atomic<uint64_t>& used, uint64_t bytes, uint64_t budget) : mUsed(used), mBytes(bytes)
{
    uint64_t before = used;
    do {
        if (bytes > budget || before > budget - bytes)
            throw Refusal{CL_MEM_OBJECT_ALLOCATION_FAILURE};
    } while (!used.compare_exchange_weak(before, before + bytes));
}

void Register(const HandleKind& kind, const void* handle, std::shared_ptr<Object> object)
{
    const std::lock_guard lock(entriesMutex);
    entries[handle] = {kind, std::move(object)};
    Simulation::HandleCreated(kind.mName, handle);
}

std::shared_ptr<Object> FindObject(const HandleKind& kind, const void* handle)
{
    const std::lock_guard lock(entriesMutex);
    const auto found = entries.find(handle);
    return found != entries.end() && found->second.mKind.mInvalid == kind.mInvalid ? found->second.mObject : nullptr;
}

void AddReferences(const void* handle, int count)
{
    const std::lock_guard lock(entriesMutex);
    const auto found = entries.find(handle);
    if (found == entries.end())
        throw Misuse{CL_INVALID_VALUE, "another thread has just released the handle"};
    if ((found->second.mReferences += count) == 0) {
        Simulation::HandleDestroyed(found->second.mKind.mName, handle);
        entries.erase(found);
    }
}

} // namespace OpenCLSimulator
