#pragma once

#include "Drivers/OpenCL.h"
#include "ModuleManager/ModuleManager.h"

#include <filesystem>

namespace ZV {

/// The place on disk of one compiled OpenCL program. Any number of threads and processes may use it at once.
///
/// The .ocl file holds the runtime's binary and nothing else. Some runtimes abort on a damaged one, so a .digest file
/// beside it vouches for the bytes, and for the options that they were built with.
class CachedProgram
{
public:
    enum class State
    {
        kMissing,
        kDamaged,
        kIntact,
    };

    CachedProgram(cl_device_id device, const ModuleChunks& chunks, std::string buildOptions);

    /// Whether Write would keep a binary, which can take a runtime seconds to produce.
    bool HasPlace() const { return !mPath.empty(); }

    /// Fills `binary` only when it is intact.
    State Read(std::string& binary) const;

    /// A failure costs only a compilation later, and is not reported.
    void Write(const std::string& binary) const;

private:
    std::string Digest(const std::string& binary) const;
    std::filesystem::path DigestPath() const;

    std::filesystem::path mPath; ///< Empty when the device would not say who it is.
    std::string mBuildOptions;
};

} // namespace ZV
