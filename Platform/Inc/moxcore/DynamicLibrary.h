#pragma once

#include <moxcore/Export.h>

#include <filesystem>
#include <memory>

namespace moxcore::utility {

/// The address of a symbol in the module with this native handle. Null when either is missing.
ZV_PLATFORM_API void* GetFunctionPointerFromModuleImpl(void* module, const char* name);

/// A shared library loaded at run time, and unloaded when this goes. Move-only.
class ZV_PLATFORM_API DynamicLibrary
{
public:
    DynamicLibrary() = default;

    /// A bare file name is looked for along the system's search path. Empty when the library cannot be loaded.
    explicit DynamicLibrary(const std::filesystem::path& nameOrPath);

    explicit operator bool() const { return mModule != nullptr; }

    /// Null when the library is empty or lacks the symbol. `Pointer` is the type of the function's address.
    template <typename Pointer = void*>
    Pointer Find(const char* name) const
    {
        return reinterpret_cast<Pointer>(GetFunctionPointerFromModuleImpl(mModule.get(), name));
    }

    /// Leaves the library loaded until the process ends, as a driver with threads of its own needs.
    void KeepLoaded() { mModule.get_deleter().mKeepLoaded = true; }

private:
    struct ZV_PLATFORM_API Unloader
    {
        void operator()(void* module) const;
        bool mKeepLoaded;
    };

    std::unique_ptr<void, Unloader> mModule{nullptr, Unloader{false}};
};

} // namespace moxcore::utility
