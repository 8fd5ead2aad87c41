// How a host makes its own OpenCL kernels known to the devices.
#pragma once

#include "Zuraver/Types.h"

#include <boost/function.hpp>

#include <vector>

namespace ZV {

/// The modules that one callback provides. No text is copied here: each must stay valid until the callback has
/// returned.
class ZV_API OpenCLModuleSources
{
public:
    /// Starts a module. A name that ends in _Apple, _AMD, _Intel or _NVIDIA is that vendor's variant of the module of
    /// the shorter name. Of two modules with one name, the one registered first counts.
    void AddKernel(const char* name);

    /// Appends to the text of the module started last. Ignored when none has been started.
    void AddKernelString(const char* text);
    void AddKernelStrings(const char* const* texts, int count);

private:
    friend class ModuleManager;
    OpenCLModuleSources() = default;

    /// Each is a name, followed by the chunks of its text.
    std::vector<std::vector<const char*>> mModules;
};

/// Registers a provider of modules for as long as it lives, before or after Initialize and on any thread. The callback
/// runs later, perhaps many times, on whichever thread needs the modules. It must not use a device, or wait for a
/// thread that does. One that throws raises an assertion and provides nothing. When the loader goes, its callback is
/// not running and never runs again, but its modules stay until another loader is registered.
class ZV_API OpenCLModuleLoader
{
public:
    using Callback = boost::function<void(OpenCLModuleSources&)>;

    explicit OpenCLModuleLoader(Callback callback);
    OpenCLModuleLoader(const OpenCLModuleLoader&) = delete;
    OpenCLModuleLoader& operator=(const OpenCLModuleLoader&) = delete;
    ~OpenCLModuleLoader();

private:
    boost::shared_ptr<Callback> mCallback;
};

} // namespace ZV
