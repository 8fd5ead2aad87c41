/*
 * Keeps the process's one EncoderManager and its list of encoders, and hands these out by type and
 * codec. Initialize builds and starts the list, GetEncoder searches a copy of it, and Terminate
 * empties it before ending the encoders. The shared state sits in one ManagerState, whose mutex is
 * held just long enough to copy or swap a member, to count references, or to make or drop the
 * manager.
 */
#include "Encoder/EncoderH264.h"

#include <moxcore/Immortal.h>
#include <moxcore/Threads.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace ZV {
namespace {

using moxcore::threads::ScopedLock;

struct ManagerState
{
    /// No encoder is called or released under it.
    moxcore::threads::RecursiveMutex mMutex;
    std::vector<EncoderPtr> mEncoders;
    std::optional<EncoderManager> mInstance; ///< There while it has references.
    int mReferenceCount = 0;
    // Keeps the manager alive from Instance to Terminate, even while the host holds no reference.
    EncoderManager::Ref mOwnReference;
};

ManagerState& GetState()
{
    static moxcore::utility::Immortal<ManagerState> state;
    return *state;
}

template <typename Value>
Value Read(const Value& member)
{
    const ScopedLock lock(GetState().mMutex, "EncoderManager");
    return member;
}

// The old value goes to the caller and is destroyed there, after the lock is gone. That is how
// encoders dropped from the list are released outside the mutex.
template <typename Value>
Value Exchange(Value& member, Value value)
{
    const ScopedLock lock(GetState().mMutex, "EncoderManager");
    return std::exchange(member, std::move(value));
}

std::vector<EncoderPtr> GetAvailableEncoders(HwAccCodecType codec)
{
    // The copied pointers share ownership, so the encoders outlive a Terminate on another thread
    // while they are being asked.
    std::vector<EncoderPtr> encoders = Read(GetState().mEncoders);
    std::erase_if(encoders,
                  [&](const EncoderPtr& each) { return each->GetCodecType() != codec || !each->IsAvailable(); });
    return encoders;
}

} // namespace

EncodeSettings::~EncodeSettings() = default;
H264EncodeSettings::~H264EncodeSettings() = default;

EncoderManager::EncoderManager() = default;
EncoderManager::~EncoderManager() = default;

EncoderManager::Ref EncoderManager::Instance()
{
    ManagerState& state = GetState();
    const ScopedLock lock(state.mMutex, "EncoderManager::Instance");
    if (!state.mOwnReference)
        state.mOwnReference = Ref(state.mInstance ? &*state.mInstance : &state.mInstance.emplace());
    return state.mOwnReference;
}

void EncoderManager::Initialize()
{
    // The old ones go first, since only so many may be alive.
    Exchange(GetState().mEncoders, {});

    std::vector<EncoderPtr> encoders = {CreateEncoderMsdkH264(), CreateEncoderNVH264()};
    std::erase(encoders, nullptr);
    // The results are not needed: an encoder that failed to start stays in the list, and
    // IsAvailable keeps it from being handed out.
    for (const EncoderPtr& encoder : encoders)
        encoder->Initialize();
    Exchange(GetState().mEncoders, std::move(encoders));
}

EncoderPtr EncoderManager::GetEncoder(HwEncoderType type, HwAccCodecType codec)
{
    for (const EncoderPtr& encoder : GetAvailableEncoders(codec)) {
        if (encoder->GetEncoderType() == type)
            return encoder;
    }
    return nullptr;
}

void EncoderManager::Terminate()
{
    for (const EncoderPtr& encoder : Exchange(GetState().mEncoders, {}))
        encoder->Terminate();
    // The list lacks an NVIDIA encoder when the host was holding all that are allowed.
    TerminateEncodersNVH264();
    // Comes last, since this may be the last reference, and its release then destroys the manager
    // that this call runs on.
    Exchange(GetState().mOwnReference, {});
}

void EncoderManager::DeleteInstance()
{
    if (Read(GetState().mOwnReference))
        Terminate();
}

void EncoderManager::AddRef()
{
    const ScopedLock lock(GetState().mMutex, "EncoderManager::AddRef");
    ++GetState().mReferenceCount;
}

void EncoderManager::Release()
{
    ManagerState& state = GetState();
    const ScopedLock lock(state.mMutex, "EncoderManager::Release");
    // The mutex belongs to the state and not to the manager, so the lock outlives the reset.
    if (--state.mReferenceCount == 0)
        state.mInstance.reset();
}

int32_t EncoderManager::QueryInterface(const moxcore::utility::Guid& interfaceID, void** outInterface)
{
    *outInterface = interfaceID == kInterfaceID ? this : nullptr;
    return *outInterface ? ZUZ::kResult_Success : ZUZ::kResult_NoInterface;
}

ZUZ::ZUZUnknown* EncoderManager::GetIdentity()
{
    return this;
}

ZUZ::InterfaceRef<ZUZ::ZUZUnknown> EncoderManager::GetIdentityRef()
{
    return ZUZ::InterfaceRef<ZUZ::ZUZUnknown>(GetIdentity());
}

} // namespace ZV
