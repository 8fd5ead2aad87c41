// The operations of Service that make, lend and take back its sessions.
#include "Encoder/NVENCDiagnostics.h"
#include "Encoder/Service.h"
#include "Encoder/Session.h"

#include <algorithm>
#include <new>

namespace ZV {
namespace {

using moxcore::threads::ScopedLock;

/// As many as a consumer card allows.
constexpr int kSessionsPerDevice = 2;

} // namespace

Result Service::CreateSessions()
{
    // Replaced until one session succeeds, then kept. If device 0 fails twice and device 1 works,
    // the start succeeds; if none works, the last failure is returned. A failed session is
    // destroyed at the end of its turn.
    Result outcome = kResult_OutOfMemory;
    for (int index = 0; index < std::ssize(mDevices); ++index) {
        for (int attempt = 0; attempt < kSessionsPerDevice; ++attempt) {
            const SessionPtr session(new (std::nothrow) Session(*this, index));
            if (!session) {
                ZV_REPORT_NVENC("ZV::Service::CreateSessions", "Failed to allocate session", {"deviceID", index});
                return kResult_OutOfMemory;
            }
            const Result result = session->Initialize();
            if (!Failed(result))
                mDevices[index].mFreeSessions.push_back(session);
            if (Failed(outcome))
                outcome = result;
        }
    }
    return outcome;
}

SessionPtr Service::TakeFreeSession(int deviceIndex)
{
    DeviceRecord* chosen = FindRecord(deviceIndex);
    if (!chosen || chosen->mFreeSessions.empty()) {
        chosen = nullptr;
        for (DeviceRecord& record : mDevices) {
            // The strict comparison skips empty records and settles ties for the lowest ordinal:
            // free counts of 1, 2, 2 choose device 1.
            if (record.mFreeSessions.size() > (chosen ? chosen->mFreeSessions.size() : 0))
                chosen = &record;
        }
    }
    if (!chosen)
        return nullptr;
    SessionPtr session = std::move(chosen->mFreeSessions.front());
    chosen->mFreeSessions.pop_front();
    return session;
}

Result Service::AcquireSession(uint64_t waiterKey, int32_t timeoutMs, int deviceIndex, SessionPtr& outSession)
{
    outSession.reset();
    std::unique_lock lock(mMutex);
    outSession = TakeFreeSession(deviceIndex);
    if (outSession || timeoutMs == 0)
        return outSession ? kResult_Success : kResult_TimedOut;

    Waiter waiter;
    // A key that is already waiting is refused, and the earlier waiter keeps its place.
    const auto result = mWaiters.emplace(waiterKey, &waiter);
    ZV_ASSERT(result.second, "ZV::Service::AcquireSession", "");
    if (!result.second)
        return kResult_Failure;

    // ReleaseSession needs the mutex to serve this waiter. As the mutex is recursive, a caller
    // that already holds it would still block every release.
    lock.unlock();
    const bool isAnswered = waiter.mGate.PassThrough(timeoutMs);
    lock.lock();
    // Once this waiter has been served, its key may be another's.
    std::erase_if(mWaiters, [&](const auto& entry) { return entry.second == &waiter; });

    // Checked before the gate's answer, because a session may arrive between the timeout and the
    // relocking. It would be lost if the timeout decided.
    outSession = std::move(waiter.mSession);
    if (outSession)
        return kResult_Success;
    return isAnswered ? kResult_Failure : kResult_TimedOut;
}

void Service::ReleaseSession(SessionPtr session)
{
    const ScopedLock lock(mMutex, "Service::ReleaseSession");
    DeviceRecord* record = session ? FindRecord(session->GetDeviceIndex()) : nullptr;
    // Every start makes new contexts.
    if (!record || record->mContext != session->GetContext())
        return;

    if (mWaiters.empty()) {
        record->mFreeSessions.push_back(std::move(session));
        return;
    }
    // The map is ordered, so its first entry has the lowest key. Taking it out prevents a second
    // serving. The waiter gets this session whichever device it asked for, and the gate opens only
    // after the session is in place.
    Waiter* waiter = mWaiters.extract(mWaiters.begin()).mapped();
    waiter->mSession = std::move(session);
    waiter->mGate.Open();
}

} // namespace ZV
