#include "Zuraver/Initialize.h"

#include "Decoder/DecoderExit.h"
#include "Device/DeviceContext.h"
#include "Device/DeviceList.h"
#include "Device/DeviceLockSuspension.h"
#include "Device/MemoryMonitor.h"
#include "Drivers/RedSdk.h"
#include "Host/Suites.h"
#include "ImageProcessing/Red/RedInfo.h"
#include "Library/ProcessExit.h"
#include "ModuleManager/ModuleManager.h"
#include "Support/PixelFormats.h"
#include "Support/Settings.h"
#include "Zuraver/Encoder.h"
#include "Zuraver/Requirements.h"

#include <IB/VideoFrameSupport.h>
#include <moxcore/Immortal.h>

#include <exception>
#include <list>
#include <memory>
#include <thread>

namespace ZV {
namespace {

using moxcore::threads::ScopedLock;

struct LibraryState
{
    moxcore::threads::RecursiveMutex mMutex;
    int mCount = 0;
};

LibraryState& GetState()
{
    static moxcore::utility::Immortal<LibraryState> state;
    return *state;
}

bool IsAccelerationDisabled()
{
    return GetDebugBool("ZV.DisableAcceleratedRenderer", false) && GetDebugBool("ZV.DisableAcceleratedDisplay", false);
}

/// Runs `work` on a thread of its own, and waits at most `limit` for it. A thread that takes longer is left to run.
/// Without a thread to be had, `work` runs on this one, unbounded, rather than not at all.
void RunWithin(std::chrono::milliseconds limit, void (*work)())
{
    std::shared_ptr<moxcore::threads::Gate> isDone;
    std::thread thread;
    try {
        isDone = std::make_shared<moxcore::threads::Gate>();
        thread = std::thread([work, isDone] {
            work();
            isDone->Open();
        });
    } catch (const std::exception&) {
        work();
        return;
    }
    // What the thread runs after opening the gate is code of this library, which may be unloaded once this returns.
    if (isDone->PassThrough(limit.count()))
        thread.join();
    else
        thread.detach();
}

/// For a process that exits without Terminate.
void SettleForProcessExit()
{
    // An encoder's stream reaches its file only when it ends, and the NVIDIA encoder's service holds driver objects.
    // A host thread that is stuck in an encoder holds it, and would hold up the exit for ever.
    RunWithin(kExitPatience, EncoderManager::DeleteInstance);
    for (const DevicePtr& device : GetDevices()) {
        SettleDecoderForExit(*device, kExitPatience);
        SettleForExit(*device);
    }
}

void StartUp(bool useCUDA, bool useOpenCL, bool hostMode, void* hostGLContext, void* hostDC)
{
    IB::Initialize();
    if (IsAccelerationDisabled())
        return;
    // Last, since the encoders load drivers of their own; and also when a step below throws, since the devices that
    // are already set up may be at work.
    struct ExitHandler
    {
        ~ExitHandler() { CallAtProcessExit(SettleForProcessExit); }
    } const exitHandler;

    for (const PixelFormat format : kLibraryPixelFormats)
        moxmediatypes::RegisterCustomPixelFormatProperties(format.mName, format.mProperties);

    if (useCUDA)
        ListCUDADevices();
    if (useOpenCL)
        ListOpenCLDevices();
    if (hostMode) {
        RegisterDeviceSuites();
        RegisterImageProcessingSuite();
    }

    for (const DevicePtr& device : GetDevices()) {
        if (MeetsAllRequirements(device, true))
            device->InitializeContext(hostMode, hostGLContext, hostDC);
    }
    if (!EncoderManager::Instance())
        throw ZUZ::NullInterfaceException();
    EncoderManager::Initialize();
    InitializeRedSdk();
}

void ShutDown()
{
    UnregisterDeviceSuites();
    UnregisterImageProcessingSuite();

    // The workers that are waited for below need the devices, which the caller may be holding.
    const std::vector<DevicePtr> devices = GetDevices();
    std::list<DeviceLockSuspension> suspensions;
    for (const DevicePtr& device : devices)
        suspensions.emplace_back(*device);

    ReleaseRedInfos();
    for (const DevicePtr& device : devices)
        device->TerminateContext();
    ClearDeviceList();
    FinishModuleNotifications();

    FinalizeRedSdk();
    EncoderManager::DeleteInstance();
    IB::Shutdown();
}

} // namespace

void Initialize(bool useCUDA, bool useOpenCL, bool, bool hostMode, void* hostGLContext, void* hostDC)
{
    LibraryState& state = GetState();
    const ScopedLock lock(state.mMutex, "Initialize");
    if (++state.mCount == 1)
        StartUp(useCUDA, useOpenCL, hostMode, hostGLContext, hostDC);

    for (const DeviceFramework framework : {kDeviceFramework_CUDA, kDeviceFramework_OpenCL}) {
        if (const DevicePtr device = GetPrimaryDevice(framework); device && device->HasContext())
            RegisterMemoryMonitors(*device);
    }
}

void Terminate()
{
    LibraryState& state = GetState();
    const ScopedLock lock(state.mMutex, "Terminate");
    if (state.mCount == 1)
        ShutDown();
    if (state.mCount > 0)
        --state.mCount;
}

} // namespace ZV
