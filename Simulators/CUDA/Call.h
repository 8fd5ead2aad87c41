// What happens round every entry point.
#pragma once

#include "Driver.h"
#include "EntryPoints.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace Simulation {

// Where Simulation::CUDA declares no entry point of a name, look-up goes on to find this one.
#define SIMULATION_UNSUPPORTED(name, ...)                                                                              \
    inline CUresult name()                                                                                             \
    {                                                                                                                  \
        throw CUDA::Refusal{CUDA_ERROR_NOT_SUPPORTED, "the simulator does not implement this entry point"};            \
    }
ZV_CUDA_ENTRY_POINTS(SIMULATION_UNSUPPORTED, SIMULATION_UNSUPPORTED)
#undef SIMULATION_UNSUPPORTED

namespace CUDA {

/// Counts the call, fails it if that is planned, and else runs the body under the lock. `released` is the key of what
/// the call would release, or 0.
CUresult Call(const char* name, Key released, const std::function<CUresult()>& body);

template <size_t kSize>
struct Name
{
    constexpr Name(const char (&text)[kSize]) { std::copy_n(text, kSize, mText); }

    [[nodiscard]] constexpr bool Releases() const
    {
        const std::string_view text = mText;
        return text.ends_with("Destroy") || text.ends_with("Free") || text.ends_with("FreeHost") ||
               text.ends_with("Unload") || text.ends_with("Unregister");
    }

    char mText[kSize]{};
};

template <Name kName, auto kFunction, class Signature = decltype(kFunction)>
struct Entry;

template <Name kName, auto kFunction, class... Argument>
struct Entry<kName, kFunction, CUresult (*)(Argument...)>
{
    static CUresult Run(Argument... arguments)
    {
        Key released = 0;
        if constexpr (kName.Releases() && sizeof...(Argument) == 1)
            released = ToKey(arguments...);
        return Call(kName.mText, released, [&] { return kFunction(arguments...); });
    }
};

} // namespace CUDA
} // namespace Simulation

/// Expands SIMULATION_EXPORT(symbol, name) for every symbol of the driver. All versions of a name are one function.
#define SIMULATION_EXPORT_ALL                                                                                          \
    SIMULATION_EXPORT(cuInit, cuInit)                                                                                  \
    SIMULATION_EXPORT(cuDriverGetVersion, cuDriverGetVersion)                                                          \
    ZV_CUDA_ENTRY_POINTS(SIMULATION_EXPORT_VERSIONS, SIMULATION_EXPORT_VERSIONS)

#define SIMULATION_EXPORT_VERSIONS(name, gate, ...) SIMULATION_EXPORT_NAMING(name, __VA_ARGS__, )
#define SIMULATION_EXPORT_NAMING(name, naming, ...) SIMULATION_EXPORT_##naming(name)
#define SIMULATION_EXPORT_kPlain(name) SIMULATION_EXPORT(name, name)
#define SIMULATION_EXPORT_kV2From3020(name) SIMULATION_EXPORT(name, name) SIMULATION_EXPORT(name##_v2, name)
#define SIMULATION_EXPORT_kV2From4000(name) SIMULATION_EXPORT_kV2From3020(name)
#define SIMULATION_EXPORT_kV3From4010(name) SIMULATION_EXPORT_kV2From3020(name) SIMULATION_EXPORT(name##_v3, name)
