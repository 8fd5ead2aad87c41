#include "Drivers/RedSdk.h"

#include "Drivers/LibraryNames.h"

#include <ZUZ/Paths.h>
#include <moxcore/Dir.h>
#include <moxcore/DynamicLibrary.h>

#include <atomic>

namespace ZV {
namespace {

// The kit and the host's reader know these layouts by their offsets.
static_assert(sizeof(RedOpenCLApi) == 352 && sizeof(RedCudaApi) == 104);
static_assert(offsetof(RedFrameHeader, mPayloadOffset) == 32 && offsetof(RedFrameHeader, mSettings) == 48 &&
              offsetof(RedFrameHeader, mDecodeMode) == 360);
static_assert(offsetof(RedDebayerJob, mDecodeMode) == 40 && offsetof(RedDebayerJob, mPixelType) == 56);

std::atomic<const RedAdapter*> gAdapter;

bool IsComplete(const RedSdkTable& table)
{
    return table.CreateEngine && table.DestroyEngine && table.ProbeDevice && table.CreateDebayerJob &&
           table.ReleaseDebayerJob && table.ProcessSync && table.ProcessAsync && table.RetireJob;
}

} // namespace

void InitializeRedSdk()
{
    moxcore::utility::DynamicLibrary library(kRedAdapterLibraryName);
    const auto getAdapter = library.Find<RedAdapterGetter*>("ZVGetRedAdapter");
    const RedAdapter* adapter = getAdapter ? getAdapter(kRedAdapterVersion) : nullptr;
    if (!adapter || !adapter->Initialize || !adapter->Finalize)
        return;

    library.KeepLoaded();
    adapter->Initialize(ZUZ::MakeStdString(moxcore::filesupport::Dir::AppDir().FullPath()).c_str(),
                        kRedOptions_BothEngines);
    gAdapter = adapter;
}

void FinalizeRedSdk()
{
    if (const RedAdapter* adapter = gAdapter.exchange(nullptr))
        adapter->Finalize();
}

const RedSdkTable* FindRedSdkTable(DeviceFramework framework)
{
    const RedAdapter* adapter = gAdapter;
    if (!adapter)
        return nullptr;
    const RedSdkTable* table = framework == kDeviceFramework_CUDA ? adapter->mCUDA : adapter->mOpenCL;
    return table && IsComplete(*table) ? table : nullptr;
}

} // namespace ZV
