// What the simulated kit does on a device. A payload is the picture's floats with its two halves swapped. An engine
// takes the first half from the host and the second from the device, so that a picture shows whether it was given both.
#pragma once

#include "Zuraver/RedAdapter.h"

#include <memory>

namespace Simulation::RED {

/// Thrown for an error of the driver or of a table's function.
struct Status
{
    int mCode;
};

inline void Check(int code)
{
    if (code != 0)
        throw Status{code};
}

/// The side of the image that an engine keeps from its first job on, as a real one keeps its tables.
inline constexpr size_t kTableSide = 16;

/// A job's memory. Destroying it waits for the job's work first.
using Work = std::shared_ptr<void>;

class Engine
{
public:
    virtual ~Engine() = default;

    /// Takes a little memory from the device, and gives it back.
    virtual void Probe(void* context) = 0;
    virtual Work Enqueue(void* context, void* queue, const RedDebayerJob& job) = 0;
    virtual void Finish(void* queue) = 0;
};

std::shared_ptr<Engine> MakeOpenCLEngine(const void* api, const char* kernelCacheFolder);
std::shared_ptr<Engine> MakeCUDAEngine(const void* api, const char* kernelCacheFolder);

/// A function of the CUDA driver that the process has loaded.
void* FindInCUDADriver(const char* name);

/// For a refusal that only a fault of the library explains.
inline constexpr int kResultMisuse = 1;

/// Refuses a table of another version or size, or with a gap.
void CheckApiTable(const void* api, uint32_t version, size_t size);

} // namespace Simulation::RED
