/*
 * Loads the plug-in's library, calls its entry point with a table of the host's lookup functions,
 * and takes the frame out of the ziro that comes back.
 */
#include "PluginHost.h"

#include "Drivers/LibraryNames.h"
#include "Plugin.h"

#include <IB/Ziro.h>
#include <RN/Suites.h>
#include <moxcore/DynamicLibrary.h>

#include <stdexcept>

namespace ZV::Testing {
namespace {

using moxcore::utility::DynamicLibrary;

/// The library keeps the driver loaded.
auto FindDriverFunction(uint32_t framework, const char* name)
{
    // Any framework but CUDA is looked up in the OpenCL library.
    return DynamicLibrary(framework == kDaderoFramework_CUDA ? kCUDALibraryName : kOpenCLLibraryName)
        .Find<void (*)()>(name);
}

} // namespace

VideoFrameRef RenderWithPlugin(const Device& device)
{
    const DynamicLibrary plugin(PLUGIN_FILE);
    const auto render = plugin.Find<PluginRender*>("RenderChecker");
    if (!render)
        throw std::runtime_error("The plug-in cannot be loaded.");

    const PluginHost host{RN::FindSuite, FindDriverFunction};
    ZiroHand ziro = nullptr;
    const DaderoResult result = render(&host, device.GetInfo().mListIndex, &ziro);
    // The frame is fetched before the ziro is disposed of, and the reference held here is what the
    // caller gets.
    const VideoFrameRef frame = IB::GetZiroHandFrameMapping(ziro);
    IB::DisposeZiro(ziro);
    return result == kDaderoResult_Success ? frame : nullptr;
}

} // namespace ZV::Testing
