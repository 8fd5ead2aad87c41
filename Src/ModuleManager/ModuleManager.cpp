/*
 * Finds the modules that fit a device and hands out their names and content. OpenCL text comes
 * from loader callbacks, CUDA images from files in folders beside the executable; both go into
 * catalogues that are filled on demand, where an empty name list for the vendor means that
 * discovery is still due. Registering a loader empties the OpenCL catalogue, so the next query
 * asks the loaders again. A callback that registers a loader during discovery locks mMutex a
 * second time, so the mutex must be recursive.
 */
#include "ModuleManager/ModuleManager.h"

#include "Support/Diagnostics.h"
#include "Support/Files.h"

#include <ZUZ/Paths.h>
#include <moxcore/Dir.h>

#include <algorithm>

namespace ZV {
namespace {

using moxcore::filesupport::Dir;
using moxcore::threads::ScopedLock;

std::string VendorSuffix(Vendor vendor)
{
    return "_" + GetVendorName(vendor);
}

bool IsForAnotherVendor(const std::string& name, Vendor vendor)
{
    constexpr Vendor kNamedVendors[] = {kVendor_Apple, kVendor_AMD, kVendor_Intel, kVendor_NVIDIA};
    // For an Intel device, "Blur_AMD" is turned down, while "Blur_Intel" and plain "Blur" pass.
    // The suffix counts anywhere in the name.
    return std::any_of(std::begin(kNamedVendors), std::end(kNamedVendors), [&](Vendor other) {
        return other != vendor && name.find(VendorSuffix(other)) != std::string::npos;
    });
}

std::string StripVendorSuffix(const std::string& name, Vendor vendor)
{
    // Without the suffix, rfind gives npos and substr returns the whole name.
    return name.substr(0, name.rfind(VendorSuffix(vendor)));
}

/// Older devices take binaries made for them, where the host ships any, in the place of PTX.
Dir FindCUDAModuleDir(double computeCapability)
{
    Dir folder = moxcore::filesupport::commondirs::ExecutableDir().Child("PTX");
    for (const int major : {2, 3}) {
        const Dir binaries = folder.Child("cubin" + std::to_string(major * 10));
        // Capability 3.5 passes over cubin20, as 3 is not above it, and takes cubin30 if that
        // exists; 5.0 stays with the PTX folder.
        if (major + 1 > computeCapability && binaries.Exists())
            folder = binaries;
    }
    return folder;
}

} // namespace

std::string GetVendorName(Vendor vendor)
{
    switch (vendor) {
    case kVendor_Apple:
        return "Apple";
    case kVendor_AMD:
        return "AMD";
    case kVendor_Intel:
        return "Intel";
    case kVendor_NVIDIA:
        return "NVIDIA";
    default:
        return {};
    }
}

ModuleManager& GetModuleManager()
{
    static ModuleManager manager;
    return manager;
}

bool ModuleManager::AddLoader(const boost::shared_ptr<OpenCLModuleLoader::Callback>& callback)
{
    const ScopedLock lock(mMutex, "OpenCLModuleLoader::OpenCLModuleLoader");
    mLoaders.remove_if([](const auto& loader) { return loader.expired(); });
    mLoaders.emplace_back(callback);
    // True when modules had already been discovered, whose names and text are dropped here.
    return !std::exchange(mOpenCL, {}).mSources.empty();
}

void ModuleManager::RemoveLoader(boost::shared_ptr<OpenCLModuleLoader::Callback>& callback)
{
    const ScopedLock lock(mMutex, "OpenCLModuleLoader::~OpenCLModuleLoader");
    // Discovery runs under the same lock, so the callback is not released here while another
    // thread is calling it.
    callback.reset();
}

bool ModuleManager::GetRegisteredModuleNames(const DeviceInfo& device, std::vector<std::string>& names, size_t& count)
{
    const ScopedLock lock(mMutex, "GetRegisteredModuleNames");
    const std::vector<std::string>& registered = DiscoverModules(device).mNames[device.mVendor];
    if (registered.size() == count)
        return false;
    names = registered;
    count = registered.size();
    return true;
}

ModuleChunks ModuleManager::FindChunks(const DeviceInfo& device, const std::string& name)
{
    const ScopedLock lock(mMutex, "LoadModule");
    const auto& sources = DiscoverModules(device).mSources;
    // The vendor's own variant wins: "Blur" on Intel looks for "Blur_Intel" and then for "Blur".
    for (const std::string& key : {name + VendorSuffix(device.mVendor), name}) {
        if (const auto found = sources.find(key); found != sources.end())
            return found->second;
    }
    return {};
}

ModuleManager::Catalogue& ModuleManager::DiscoverModules(const DeviceInfo& device)
{
    if (device.mFramework == kDeviceFramework_OpenCL) {
        if (mOpenCL.mNames[device.mVendor].empty())
            DiscoverOpenCLModules(device.mVendor);
        return mOpenCL;
    }
    // Capability 1.1 gives index 0, 2.1 gives 1, and 3.0 or more gives 2.
    Catalogue& catalogue = mCUDA[static_cast<size_t>(std::clamp(device.mComputeCapability, 1.0, 3.0)) - 1];
    if (catalogue.mNames[device.mVendor].empty())
        DiscoverCUDAModules(device, catalogue);
    return catalogue;
}

void ModuleManager::DiscoverOpenCLModules(Vendor vendor)
{
    // Nothing is stored until the end: a callback may register another loader, which empties the catalogue.
    std::vector<std::pair<std::string, ModuleChunks>> found;
    for (const auto& loader : mLoaders) {
        // The strong reference keeps the callback alive during the call. It also stops a nested
        // AddLoader, which removes expired loaders, from erasing the list node that this loop
        // stands on.
        const auto callback = loader.lock();
        if (!callback)
            continue;
        OpenCLModuleSources sources;
        // One plug-in's failure must not hide the modules of those after it.
        ZV_CALL_GUARDED("ZV::ModuleManager::DiscoverModules", [&] {
            (*callback)(sources);
            for (const std::vector<const char*>& module : sources.mModules) {
                if (!IsForAnotherVendor(module.front(), vendor))
                    found.emplace_back(module.front(), ModuleChunks(module.begin() + 1, module.end()));
            }
        });
    }
    for (auto& [name, chunks] : found) {
        // A name that is already stored, perhaps from discovery for another vendor, keeps its
        // first text. The name itself is copied, as the next line still needs it.
        mOpenCL.mSources.try_emplace(name, std::move(chunks));
        mOpenCL.mNames[vendor].push_back(StripVendorSuffix(name, vendor));
    }
}

void ModuleManager::DiscoverCUDAModules(const DeviceInfo& device, Catalogue& catalogue)
{
    for (const std::filesystem::path& file : FindCUDAModuleDir(device.mComputeCapability).Files()) {
        const std::string name = ZUZ::MakeStdString(file.stem());
        ModuleChunks& chunks = catalogue.mSources[name];
        chunks.resize(1);
        // A read that yields nothing leaves earlier content in place, and a name without content
        // is not listed.
        if (std::string content = ReadFileToString(file); !content.empty())
            chunks.front() = std::move(content);
        if (!chunks.front().empty())
            catalogue.mNames[device.mVendor].push_back(name);
    }
}

} // namespace ZV
