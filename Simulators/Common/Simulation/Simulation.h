// What all simulated drivers share, and what a test steers them with. Everything here is safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#if !defined(_WIN32)
#define SIMULATION_API __attribute__((visibility("default")))
#elif defined(ZuraverSimulation_EXPORTS)
#define SIMULATION_API __declspec(dllexport)
#else
#define SIMULATION_API __declspec(dllimport)
#endif

namespace Simulation {

// Settings. A driver reads one each time that it needs it. A setting that was not set in the process is taken from
// the environment variable ZV_SIM_<name>.

SIMULATION_API void Set(std::string_view name, std::string_view value);
SIMULATION_API void Set(std::string_view name, int64_t value);
SIMULATION_API std::string GetText(std::string_view name, std::string_view fallback = {});
SIMULATION_API int64_t GetNumber(std::string_view name, int64_t fallback);

// Calls.

/// Every entry point of a driver begins with this. It counts the call, and answers true when the call has to fail.
/// `entryPoint` is a literal.
[[nodiscard]] SIMULATION_API bool BeginCall(const char* entryPoint);

/// While one is alive, the calls of its thread are neither counted nor failed. For a simulator that calls another
/// driver on its own behalf.
class SIMULATION_API InternalCalls
{
public:
    InternalCalls();
    ~InternalCalls();
    InternalCalls(const InternalCalls&) = delete;
    InternalCalls& operator=(const InternalCalls&) = delete;
};

/// The calls of one entry point since the last Reset, or of all when none is named.
SIMULATION_API uint64_t CallCount(std::string_view entryPoint = {});

/// The calls since the last Reset, by entry point.
SIMULATION_API std::map<std::string, uint64_t> CallCounts();

enum class Failure
{
    kOnce,
    kFromThenOn,
    kAllFromThenOn, ///< Also the later calls of every other entry point.
};

/// Fails the nth call from now (1 is the next), counting only `entryPoint` when one is named. Replaces an earlier plan.
SIMULATION_API void FailCall(uint64_t nth, Failure failure = Failure::kOnce, std::string_view entryPoint = {});

/// Ends the plan, and returns the entry point of the first call that it failed; empty when it failed none.
SIMULATION_API std::string StopFailing();

// Handles. `kind` is a literal, such as "cl_mem".

SIMULATION_API void HandleCreated(const char* kind, const void* handle);
SIMULATION_API void HandleDestroyed(const char* kind, const void* handle);

/// The driver failed a call that would have released `handle`, so nobody is to blame if it stays alive.
SIMULATION_API void HandleReleaseRefused(const char* kind, const void* handle);

/// Live handles by kind, apart from those whose release was refused. Empty when nothing has leaked.
SIMULATION_API std::map<std::string, size_t> LiveHandles();

// Violations: what hardware would let pass, or hang on.

/// Records a misuse of a driver and writes it to standard error. The driver then fails the call.
SIMULATION_API void ReportViolation(std::string_view where, std::string_view what);

/// The violations since the last call, each as "where: what".
SIMULATION_API std::vector<std::string> TakeViolations();

/// Forgets the settings, call counts, planned failure and violations. Handles stay on record.
SIMULATION_API void Reset();

} // namespace Simulation
