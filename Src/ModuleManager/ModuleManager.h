#pragma once

#include "Zuraver/Device.h"
#include "Zuraver/OpenCLModuleLoader.h"

#include <boost/smart_ptr/weak_ptr.hpp>
#include <moxcore/Threads.h>

#include <array>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace ZV {

/// A module's OpenCL text in pieces, or its CUDA file as a single one.
using ModuleChunks = std::vector<std::string>;

/// Empty for kVendor_Other.
std::string GetVendorName(Vendor vendor);

/// The texts of all kernel modules: those of the live OpenCL loaders, and the CUDA files beside the executable. They
/// are discovered when a device of their kind first asks. Safe from any thread. Whoever holds this lock takes no
/// device's.
class ModuleManager
{
public:
    /// Returns whether OpenCL modules had been discovered, which are now forgotten.
    bool AddLoader(const boost::shared_ptr<OpenCLModuleLoader::Callback>& callback);
    /// Waits for a discovery that may be running the callback.
    void RemoveLoader(boost::shared_ptr<OpenCLModuleLoader::Callback>& callback);

    /// When the number of modules for such a device differs from `count`, updates it and `names`, and returns true.
    bool GetRegisteredModuleNames(const DeviceInfo& device, std::vector<std::string>& names, size_t& count);

    /// The variant for the device's vendor, else the module of that very name. No chunks when there is neither.
    ModuleChunks FindChunks(const DeviceInfo& device, const std::string& name);

private:
    /// The modules of one framework and capability class.
    struct Catalogue
    {
        std::map<std::string, ModuleChunks> mSources;
        /// For each vendor, in the order of discovery. Empty means not yet discovered.
        std::array<std::vector<std::string>, kVendor_Other + 1> mNames;
    };

    Catalogue& DiscoverModules(const DeviceInfo& device);
    void DiscoverOpenCLModules(Vendor vendor);
    static void DiscoverCUDAModules(const DeviceInfo& device, Catalogue& catalogue);

    moxcore::threads::RecursiveMutex mMutex;
    std::list<boost::weak_ptr<OpenCLModuleLoader::Callback>> mLoaders; ///< It may grow while discovery walks it.
    Catalogue mOpenCL;
    std::array<Catalogue, 3> mCUDA; ///< For the compute capabilities 1.x, 2.x, and 3.0 and above.
};

ModuleManager& GetModuleManager();

/// Waits until the devices have been told of every loader registered so far, and ends the thread that tells them. The
/// caller holds no device's exclusive access.
void FinishModuleNotifications();

} // namespace ZV
