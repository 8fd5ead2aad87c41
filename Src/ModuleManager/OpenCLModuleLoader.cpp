#include "Zuraver/OpenCLModuleLoader.h"

#include "ModuleManager/BuiltInKernelSources.h"
#include "ModuleManager/ModuleManager.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <moxcore/Immortal.h>

#include <mutex>

namespace ZV {
namespace {

using moxcore::threads::AsyncExecutorPtr;
using moxcore::utility::Immortal;

struct Notifier
{
    std::mutex mMutex;
    AsyncExecutorPtr mExecutor;
};

Notifier& GetNotifier()
{
    static Immortal<Notifier> notifier;
    return *notifier;
}

/// A device looks for new modules whenever its exclusive access is released.
void NotifyDevicesOfNewModules()
{
    for (unsigned index = 0; const DevicePtr device = GetDevice(index); ++index) {
        if (device->IsInitialized())
            const ExclusiveAccess access(*device);
    }
}

void PostNotification()
{
    Notifier& notifier = GetNotifier();
    const std::lock_guard lock(notifier.mMutex);
    // Without devices no Terminate would come to end the thread.
    if (GetDeviceCount() == 0)
        return;
    if (!notifier.mExecutor)
        notifier.mExecutor = moxcore::threads::CreateSubExecutor(moxcore::threads::CreateIOBoundExecutor());
    notifier.mExecutor->Post(NotifyDevicesOfNewModules);
}

// Never destroyed, since that would take a lock while the library is being unloaded.
const Immortal<OpenCLModuleLoader> gBuiltInLoader(AddBuiltInKernelSources);

} // namespace

void OpenCLModuleSources::AddKernel(const char* name)
{
    mModules.push_back({name ? name : ""});
}

void OpenCLModuleSources::AddKernelString(const char* text)
{
    if (text && !mModules.empty())
        mModules.back().push_back(text);
}

void OpenCLModuleSources::AddKernelStrings(const char* const* texts, int count)
{
    for (int i = 0; texts && i < count; ++i)
        AddKernelString(texts[i]);
}

OpenCLModuleLoader::OpenCLModuleLoader(Callback callback)
{
    if (!callback)
        return;
    mCallback = boost::make_shared<Callback>(std::move(callback));
    if (GetModuleManager().AddLoader(mCallback))
        PostNotification();
}

OpenCLModuleLoader::~OpenCLModuleLoader()
{
    GetModuleManager().RemoveLoader(mCallback);
}

void FinishModuleNotifications()
{
    AsyncExecutorPtr executor;
    {
        Notifier& notifier = GetNotifier();
        const std::lock_guard lock(notifier.mMutex);
        executor.swap(notifier.mExecutor);
    }
    if (executor)
        executor->Flush();
}

} // namespace ZV
