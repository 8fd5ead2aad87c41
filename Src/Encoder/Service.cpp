/*
 * Brings up the NVIDIA drivers and hands out what encoding needs from them: a context for each
 * usable device, encoders opened on it, and a CUDA kernel that fills NV12 surfaces from float
 * pixels. The start runs library, devices, sessions in that order, since a device is judged by
 * opening a trial encoder through the library, and sessions need the contexts that passed. What is
 * found sits in one record per CUDA ordinal, guarded by one mutex. It has to be recursive, because
 * session set-up calls back into GetCudaContext and OpenEncoder while Initialize still holds it.
 */
#include "Encoder/Service.h"

#include "Encoder/Capabilities.h"
#include "Encoder/NVENCDiagnostics.h"

#include <ZUZ/File.h>
#include <moxcore/Dir.h>
#include <moxcore/Immortal.h>

#include <new>

namespace ZV {
namespace {

using moxcore::threads::ScopedLock;

// A larger file is refused before memory is set aside for its text.
constexpr uint64_t kMaxKernelFileSize = 154'112;
// Pointer-sized, because the JIT compiler takes an option's value in the pointer slot itself and
// not through an address.
constexpr uintptr_t kMaxKernelRegisters = 32;
// Serves both as the divisor in BlockCount and as the block's shape at launch. The two must agree,
// or the grid no longer covers the picture.
constexpr unsigned kBlockSide = 8;

/// The number that Windows gives a missing entry point. Other systems have none of their own.
constexpr uint32_t kErrorProcedureNotFound = 127;

/// A new context that is not current. Empty on failure.
DriverHandle<CUcontext> CreateContext(int ordinal)
{
    // cuCtxCreate leaves the new context current on the calling thread, so it is popped again
    // before the handle is given out. If the pop fails, the handle goes out of scope and destroys
    // the context.
    CUdevice device = 0;
    CUcontext context = nullptr;
    if (CUDA().cuDeviceGet(&device, ordinal) != CUDA_SUCCESS ||
        CUDA().cuCtxCreate(&context, CU_CTX_SCHED_AUTO, device) != CUDA_SUCCESS)
        return nullptr;
    // Destroying the context takes it off the thread as well.
    const DriverHandle<CUcontext> handle = Own(context, CUDA().cuCtxDestroy);
    return CUDA().cuCtxPopCurrent(&context) == CUDA_SUCCESS ? handle : nullptr;
}

Result ReadKernelFile(std::string& text)
{
    const auto folder = moxcore::filesupport::commondirs::ExecutableDir().Child("PTX");
    ZUZ::File file;
    if (Failed(file.Create(folder.FullPath() / "ConvertNV12.ptx", ZUZ::File::Mode::kRead)))
        return kResult_KernelFileNotOpened;
    const uint64_t size = file.SizeOnDisk();
    if (size > kMaxKernelFileSize)
        return kResult_KernelFileTooLarge;
    // The size is fixed before reading, and a short read counts as a failure, so a truncated
    // kernel never reaches the JIT compiler.
    text.resize(size);
    size_t bytesRead = 0;
    return Failed(file.Read(text.data(), size, bytesRead)) || bytesRead != size ? kResult_Failure : kResult_Success;
}

// Blocks along one side of the launch grid, counted in chroma samples, each of which spans two
// pixels. Both divisions round up, so edges are covered: 1080 pixels give 540 samples and 68
// blocks, and 17 pixels give 9 samples and 2 blocks.
unsigned BlockCount(int pixels)
{
    const unsigned chromaSamples = (pixels + 1U) / 2;
    return (chromaSamples + kBlockSide - 1) / kBlockSide;
}

} // namespace

Service& GetEncoderService()
{
    // The language lets only one thread build a local static, so first calls from several threads
    // at once get the same service.
    static moxcore::utility::Immortal<Service> service;
    return *service;
}

Result Service::Initialize()
{
    const ScopedLock lock(mMutex, "Service::Initialize");
    if (mState != State::kNone)
        return IsReady() ? kResult_Success : kResult_ServiceFailedEarlier;

    const Result result = Start();
    // Shutdown sets the state to kNone, so the final state has to be stored after it. The other
    // way round, a failed start would look like none at all and be tried again on the next call.
    if (Failed(result))
        Shutdown();
    mState = Failed(result) ? State::kFailed : State::kReady;
    return result;
}

void Service::Shutdown()
{
    const ScopedLock lock(mMutex, "Service::Shutdown");
    mState = State::kNone;
    // A gate opened with no session in the waiter is how AcquireSession learns that it failed
    // rather than timed out. The map is emptied first, so no later release can serve these
    // waiters.
    for (const auto& entry : std::exchange(mWaiters, {}))
        entry.second->mGate.Open();
    mDevices = std::vector<DeviceRecord>();
    mDriver.reset();
}

Result Service::Start()
{
    if (const Result result = LoadEncoderAPI(); Failed(result))
        return result;
    if (const Result result = ProbeDevices(); Failed(result))
        return result;
    return CreateSessions();
}

Result Service::LoadEncoderAPI()
{
    constexpr const char* kFunction = "ZV::Service::LoadEncoderAPI";
    mDriver.reset(new (std::nothrow) NVENCDriver);
    if (!mDriver) {
        ZV_TRACE(kNVEncoderCategory, 0,
                 "PANIC: Service::LoadEncoderAPI() Failed to allocate function list"
                 " -- will fall back to software GOP encoding");
        return kResult_NoEncoderEntryPoints;
    }
    if (!mDriver->IsInstalled())
        return kResult_NoEncoderLibrary;

    // Empty when the library lacks the entry point, otherwise the status of the call. An empty
    // optional never equals NV_ENC_SUCCESS, so the last line turns both kinds of failure into one
    // result.
    const std::optional<NVENCSTATUS> status = mDriver->CreateInstance();
    if (!status) {
        ZV_REPORT_NVENC(kFunction, "GetProcAddress() Failed! -- will fall back to software GOP encoding",
                        {"error", kErrorProcedureNotFound});
    } else if (*status != NV_ENC_SUCCESS) {
        ZV_REPORT_NVENC(kFunction, "nvEncodeAPICreateInstance() Failed! -- will fall back to software GOP encoding",
                        {"status", *status});
    }
    return status == NV_ENC_SUCCESS ? kResult_Success : kResult_NoEncoderEntryPoints;
}

Result Service::ProbeDevices()
{
    // A driver before version 4.0 loads, but lacks some of the calls that are made here.
    if (LoadCUDADriver(0, kCUDAApiVersion) != CUDA_SUCCESS || !CUDA().cuLaunchKernel)
        return kResult_NoCUDADriver;
    int count = 0;
    if (CUDA().cuDeviceGetCount(&count) != CUDA_SUCCESS)
        return kResult_NoCUDADeviceCount;
    if (count < 1)
        return kResult_NoCUDADevice;

    // Sized once, so references into it hold throughout the loop. A device that fails its probe
    // keeps its record with an empty context, which keeps index and ordinal equal. Even if all of
    // them fail this step succeeds, and CreateSessions then reports the failure.
    mDevices.resize(count);
    for (int ordinal = 0; ordinal < count; ++ordinal) {
        DeviceRecord& record = mDevices[ordinal];
        record.mContext = ProbeDevice(ordinal);
        // Without the kernel a device still encodes the host's pictures.
        if (record.mContext)
            LoadConversionKernel(record);
    }
    return kResult_Success;
}

DriverHandle<CUcontext> Service::ProbeDevice(int ordinal)
{
    const DriverHandle<CUcontext> context = CreateContext(ordinal);
    // The trial encoder is closed on return, so it does not use up one of the few sessions that
    // the driver allows.
    const DriverHandle<void*> encoder = context ? OpenEncoder(context) : nullptr;
    return encoder && ValidateCapabilities(*mDriver, encoder.get()) ? context : nullptr;
}

Result Service::LoadConversionKernel(DeviceRecord& record)
{
    std::string text;
    if (const Result result = ReadKernelFile(text); Failed(result))
        return result;

    // A module is loaded into the current context, so the device's own has to be current here.
    const CUDAContextScope scope(record.mContext.get());
    CUjit_option option = CU_JIT_MAX_REGISTERS;
    void* optionValue = reinterpret_cast<void*>(kMaxKernelRegisters);
    CUmodule module = nullptr;
    if (scope.GetResult() != CUDA_SUCCESS ||
        CUDA().cuModuleLoadDataEx(&module, text.c_str(), 1, &option, &optionValue) != CUDA_SUCCESS)
        return kResult_KernelNotFound;
    // Owned before the function is looked up. If that lookup fails, the module stays with the
    // record and the kernel stays null, which ConvertRGB32fToNV12 checks for.
    record.mConversionModule = OwnInContext(record.mContext, module, CUDA().cuModuleUnload);

    CUfunction kernel = nullptr;
    if (CUDA().cuModuleGetFunction(&kernel, module, "cuda_kernel_ConvertRGB32fToNV12") != CUDA_SUCCESS)
        return kResult_KernelNotFound;
    record.mConversionKernel = kernel;
    return kResult_Success;
}

Service::DeviceRecord* Service::FindRecord(int deviceIndex)
{
    // The signed size keeps the comparison correct for negative indices. kAnyDevice, being -1,
    // therefore finds no record.
    return deviceIndex >= 0 && deviceIndex < std::ssize(mDevices) ? &mDevices[deviceIndex] : nullptr;
}

Result Service::GetCudaContext(DriverHandle<CUcontext>* outContext, int deviceIndex)
{
    constexpr const char* kFunction = "ZV::Service::GetCudaContext";
    const ScopedLock lock(mMutex, kFunction);
    const DeviceRecord* record = FindRecord(deviceIndex);
    if (!outContext || !record) {
        ZV_REPORT_NVENC(kFunction, "Called with illegal parameters", {"deviceID", deviceIndex});
        return kResult_IllegalParameters;
    }
    // Reached in normal use too: CreateSessions tries every record, including those of devices
    // that failed their probe.
    if (!record->mContext) {
        ZV_REPORT_NVENC(kFunction, "The referenced device does not exist", {"deviceID", deviceIndex});
        return kResult_Failure;
    }
    *outContext = record->mContext;
    return kResult_Success;
}

DriverHandle<void*> Service::OpenEncoder(const DriverHandle<CUcontext>& context)
{
    const ScopedLock lock(mMutex, "Service::OpenEncoder");
    auto parameters = MakeVersioned<NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS>();
    parameters.deviceType = NV_ENC_DEVICE_TYPE_CUDA;
    parameters.device = context.get();
    parameters.apiVersion = kNVENCApiVersion;
    void* encoder = nullptr;
    if (mDriver->nvEncOpenEncodeSessionEx(&parameters, &encoder) != NV_ENC_SUCCESS)
        return nullptr;
    // The deleter holds its own share of the driver, so an encoder that outlives a Shutdown can
    // still be closed through the library.
    return OwnInContext(context, encoder, [driver = mDriver](void* handle) { driver->nvEncDestroyEncoder(handle); });
}

Result Service::ConvertRGB32fToNV12(int deviceIndex, CUdeviceptr source, CUdeviceptr destination, int width, int height,
                                    int sourcePitch, int destinationPitch)
{
    constexpr const char* kFunction = "ZV::Service::ConvertRGB32fToNV12";
    const ScopedLock lock(mMutex, kFunction);
    const DeviceRecord* record = FindRecord(deviceIndex);
    if (!record || !record->mConversionKernel) {
        ZV_REPORT_NVENC(kFunction, "Kernel not available", {"deviceID", deviceIndex});
        return kResult_Failure;
    }

    // CUDA wants the address of each argument, in the order of the kernel's parameters, and copies
    // the values during the launch call. Locals are therefore enough, even though the kernel may
    // run after this returns.
    void* arguments[] = {&source, &destination, &width, &height, &sourcePitch, &destinationPitch};
    if (const CUresult result = CUDA().cuLaunchKernel(record->mConversionKernel, BlockCount(width), BlockCount(height),
                                                      1, kBlockSide, kBlockSide, 1, 0, nullptr, arguments, nullptr)) {
        ZV_REPORT_NVENC(kFunction, "Failed to execute kernel", {"result", result});
        return kResult_KernelNotLaunched;
    }
    return kResult_Success;
}

} // namespace ZV
