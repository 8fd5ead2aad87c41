/*
 * Keeps one record for the whole process of settings, call counts, a planned failure, live handles
 * and violations. Functions reach it through Lock, which returns the State together with its held
 * mutex, so the lock lasts as long as the returned pair. FailCall lays down a plan, BeginCall
 * counts each call and applies the plan to it, and StopFailing ends it. The mutex is not
 * recursive, so a function that holds it must not call another one that locks.
 */
#include "Simulation/Simulation.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

namespace Simulation {
namespace {

struct FailurePlan
{
    bool mActive = false;
    // Matching calls that still go through before one fails.
    uint64_t mCallsToPass = 0;
    Failure mFailure = Failure::kOnce;
    // Empty when the plan applies to every entry point.
    std::string mEntryPoint;
    // Empty until the plan has failed a call.
    std::string mFirstFailed;
};

struct State
{
    std::mutex mMutex;
    std::map<std::string, std::string, std::less<>> mSettings;
    // The keys only view the caller's text, which is why an entry point has to be a literal.
    std::unordered_map<std::string_view, uint64_t> mCalls;
    uint64_t mTotalCalls = 0;
    FailurePlan mPlan;
    std::map<std::string, std::set<const void*>, std::less<>> mHandles;
    std::vector<std::string> mViolations;
};

// Kept by thread, so that internal calls on one thread do not hide the calls of another. A depth,
// not a flag, so that scopes can nest.
thread_local int internalCallDepth = 0;

// Never destroyed: the threads of a driver may still call in while the process exits.
std::pair<State&, std::unique_lock<std::mutex>> Lock()
{
    static State& state = *new State;
    return {state, std::unique_lock(state.mMutex)};
}

} // namespace

void Set(std::string_view name, std::string_view value)
{
    auto [state, lock] = Lock();
    state.mSettings[std::string(name)] = value;
}

void Set(std::string_view name, int64_t value)
{
    Set(name, std::to_string(value));
}

std::string GetText(std::string_view name, std::string_view fallback)
{
    auto [state, lock] = Lock();
    // A setting that was set to an empty text still hides the environment variable.
    if (const auto found = state.mSettings.find(name); found != state.mSettings.end())
        return found->second;
    const char* variable = std::getenv(("ZV_SIM_" + std::string(name)).c_str());
    return variable ? variable : std::string(fallback);
}

int64_t GetNumber(std::string_view name, int64_t fallback)
{
    const std::string text = GetText(name);
    // Base 0 reads "0x10" as 16 and "010" as 8. Text that is no number gives 0, not the fallback.
    return text.empty() ? fallback : std::strtoll(text.c_str(), nullptr, 0);
}

InternalCalls::InternalCalls()
{
    ++internalCallDepth;
}

InternalCalls::~InternalCalls()
{
    --internalCallDepth;
}

bool BeginCall(const char* entryPoint)
{
    if (internalCallDepth > 0)
        return false;

    auto [state, lock] = Lock();
    ++state.mCalls[entryPoint];
    ++state.mTotalCalls;

    FailurePlan& plan = state.mPlan;
    // Calls of other entry points than the planned one are counted in the totals, but do not bring
    // the failure closer.
    if (!plan.mActive || (!plan.mEntryPoint.empty() && plan.mEntryPoint != entryPoint))
        return false;
    // After FailCall(3) this starts at 2: two calls pass and count it down, and the third fails.
    if (plan.mCallsToPass > 0) {
        --plan.mCallsToPass;
        return false;
    }
    if (plan.mFirstFailed.empty())
        plan.mFirstFailed = entryPoint;
    // Without a name the plan matches every entry point from the next call on.
    if (plan.mFailure == Failure::kAllFromThenOn)
        plan.mEntryPoint.clear();
    // A plan that fails once ends here, but keeps mFirstFailed for StopFailing.
    plan.mActive = plan.mFailure != Failure::kOnce;
    return true;
}

uint64_t CallCount(std::string_view entryPoint)
{
    auto [state, lock] = Lock();
    if (entryPoint.empty())
        return state.mTotalCalls;
    const auto found = state.mCalls.find(entryPoint);
    return found == state.mCalls.end() ? 0 : found->second;
}

std::map<std::string, uint64_t> CallCounts()
{
    auto [state, lock] = Lock();
    std::map<std::string, uint64_t> counts;
    for (const auto& [entryPoint, count] : state.mCalls)
        counts.emplace(entryPoint, count);
    return counts;
}

void FailCall(uint64_t nth, Failure failure, std::string_view entryPoint)
{
    auto [state, lock] = Lock();
    // An nth of 0 makes an inactive plan. The subtraction then wraps around, but BeginCall returns
    // before it reads the result.
    state.mPlan = {nth > 0, nth - 1, failure, std::string(entryPoint), {}};
}

std::string StopFailing()
{
    auto [state, lock] = Lock();
    return std::exchange(state.mPlan, {}).mFirstFailed;
}

void HandleCreated(const char* kind, const void* handle)
{
    auto [state, lock] = Lock();
    state.mHandles[kind].insert(handle);
}

void HandleDestroyed(const char* kind, const void* handle)
{
    auto [state, lock] = Lock();
    state.mHandles[kind].erase(handle);
}

void HandleReleaseRefused(const char* kind, const void* handle)
{
    // Taking the handle off the record is enough to keep it out of LiveHandles. If it is destroyed
    // later after all, the second erase finds nothing and does no harm.
    HandleDestroyed(kind, handle);
}

std::map<std::string, size_t> LiveHandles()
{
    auto [state, lock] = Lock();
    std::map<std::string, size_t> counts;
    for (const auto& [kind, handles] : state.mHandles) {
        // A kind whose last handle is gone leaves an empty set behind, which must not look like a
        // leak.
        if (!handles.empty())
            counts[kind] = handles.size();
    }
    return counts;
}

void ReportViolation(std::string_view where, std::string_view what)
{
    auto [state, lock] = Lock();
    state.mViolations.push_back(std::string(where) + ": " + std::string(what));
    std::fprintf(stderr, "simulator: %s\n", state.mViolations.back().c_str());
}

std::vector<std::string> TakeViolations()
{
    auto [state, lock] = Lock();
    return std::exchange(state.mViolations, {});
}

void Reset()
{
    auto [state, lock] = Lock();
    state.mSettings.clear();
    state.mCalls.clear();
    state.mTotalCalls = 0;
    state.mPlan = {};
    state.mViolations.clear();
}

} // namespace Simulation
