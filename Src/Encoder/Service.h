#pragma once

#include "Drivers/CUDA.h"
#include "Drivers/NVENC.h"

#include <moxcore/Threads.h>

#include <atomic>
#include <deque>
#include <map>
#include <vector>

namespace ZV {

class Session;
using SessionPtr = boost::shared_ptr<Session>;

/// Owns what the NVIDIA encoder needs of the drivers: the encoder library, a CUDA context of its own on each device
/// that can encode, and a pool of sessions, which are few and slow to set up. Safe from any thread, and no operation
/// changes the thread's current context.
class Service
{
public:
    enum class State
    {
        kNone,
        kFailed,
        kReady,
    };

    static constexpr int kAnyDevice = -1;

    /// A start that fails leaves no driver object behind, and is not tried again before a Shutdown.
    Result Initialize();

    /// A session that is still lent stays whole until it is let go. Whoever waits for one fails.
    void Shutdown();

    State GetState() const { return mState; }
    bool IsReady() const { return mState == State::kReady; }

    /// Lends a session of that device, or else of the one that has most. Without a free one it waits, and of those who
    /// wait the lowest `waiterKey` is served first.
    Result AcquireSession(uint64_t waiterKey, int32_t timeoutMs, int deviceIndex, SessionPtr& outSession);

    /// Takes a session back. One from before the last Shutdown is closed instead.
    void ReleaseSession(SessionPtr session);

    Result GetCudaContext(DriverHandle<CUcontext>* outContext, int deviceIndex);

    /// Opens an encoder on one of the service's contexts. It keeps that and the library alive. Empty when refused.
    DriverHandle<void*> OpenEncoder(const DriverHandle<CUcontext>& context);

    /// Valid as long as any encoder that the service has opened since its last start.
    const NVENCDriver& GetDriver() const { return *mDriver; }

    /// Enqueues, in the default stream of the device's context, which must be current, the conversion of float BGRA
    /// pixels into an input surface. Pitches are in bytes.
    Result ConvertRGB32fToNV12(int deviceIndex, CUdeviceptr source, CUdeviceptr destination, int width, int height,
                               int sourcePitch, int destinationPitch);

private:
    struct DeviceRecord
    {
        DriverHandle<CUcontext> mContext; ///< Empty when the device cannot encode.
        DriverHandle<CUmodule> mConversionModule;
        CUfunction mConversionKernel = nullptr;
        std::deque<SessionPtr> mFreeSessions;
    };

    struct Waiter
    {
        SessionPtr mSession;
        moxcore::threads::Gate mGate;
    };

    Result Start();
    Result LoadEncoderAPI();
    Result ProbeDevices();
    DriverHandle<CUcontext> ProbeDevice(int ordinal);
    static Result LoadConversionKernel(DeviceRecord& record);
    Result CreateSessions();
    SessionPtr TakeFreeSession(int deviceIndex);

    /// Null for an index beyond the records.
    DeviceRecord* FindRecord(int deviceIndex);

    moxcore::threads::RecursiveMutex mMutex;
    std::atomic<State> mState = State::kNone;
    boost::shared_ptr<NVENCDriver> mDriver;
    std::map<uint64_t, Waiter*> mWaiters;
    std::vector<DeviceRecord> mDevices; ///< By CUDA ordinal.
};

/// The one that the encoders use.
Service& GetEncoderService();

} // namespace ZV
