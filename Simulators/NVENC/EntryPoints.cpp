/*
 * Exposes the encoder sessions as the C functions of the NVENC API. A client gets the function
 * table from NvEncodeAPICreateInstance, opens a session and passes its handle to the other
 * functions. Those go through Call, which finds the session, locks it and runs the body, while
 * opening and creating the table use RunCall directly, as they have no session yet. The handle
 * table is shared by all threads.
 */
#include "Session.h"

namespace Simulation::NVENC {
namespace {

// Per device, unless NVENC_MAX_SESSIONS says otherwise.
constexpr int64_t kDefaultMaxSessions = 2;

// Never destroyed: a client may close its sessions while the process exits.
auto& sessions = *new HandleTable<Session>("NVENC session", NV_ENC_ERR_INVALID_ENCODERDEVICE);

/// Runs `body` on the session, under its lock. The call succeeds unless `body` refuses it or returns a status.
template <class Body, class OnPlannedFailure = void (*)(Session&)>
NVENCSTATUS Call(
    const char* entryPoint, void* encoder, Body body, OnPlannedFailure onPlannedFailure = [](Session&) {})
{
    // The shared pointer keeps the session alive even if the action removes it from the table, as
    // nvEncDestroyEncoder does. It is declared before the lock, so the lock is released before the
    // session can go.
    const auto withSession = [&](auto action) {
        const std::shared_ptr<Session> session = sessions.Find(encoder);
        const auto lock = session->Lock();
        // An action that returns nothing has succeeded once it returns. One with a status, such as
        // EncodePicture, has the last word itself.
        if constexpr (std::is_void_v<decltype(action(*session))>) {
            action(*session);
            return NV_ENC_SUCCESS;
        } else {
            return action(*session);
        }
    };
    // A planned failure needs the session too, so it takes the same path through the lookup and
    // the lock. The session notes the failure before the entry point's own handler runs.
    const auto fail = [&](Session& session) {
        session.NotePlannedFailure();
        onPlannedFailure(session);
    };
    return RunCall(
        entryPoint, NV_ENC_ERR_GENERIC, [&] { return withSession(body); }, [&] { withSession(fail); });
}

// The handle is written only after the last check, when the session is in the table.
NVENCSTATUS nvEncOpenEncodeSessionEx(NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS* parameters, void** encoder)
{
    const auto open = [&] {
        void*& result = Argument(encoder);
        Require(Versioned(parameters).apiVersion == kAPIVersion, NV_ENC_ERR_INVALID_VERSION,
                "the API version is not 4.0");
        FailUnless(parameters->deviceType == NV_ENC_DEVICE_TYPE_CUDA, NV_ENC_ERR_UNSUPPORTED_DEVICE);
        const auto session = std::make_shared<Session>(static_cast<CUcontext>(parameters->device));
        const CUdevice device = session->GetDevice();
        // The default of -1 matches no device, so every device has an encoder unless the setting
        // names one without.
        FailUnless(device != GetNumber("NVENC_DEVICE_WITHOUT_ENCODER", -1), NV_ENC_ERR_NO_ENCODE_DEVICE);

        // Counting and adding have to be one step. Otherwise, with one session open and a limit of
        // two, two threads could both count one and both get in.
        static std::mutex admission;
        const std::lock_guard lock(admission);
        // The new session is not in the table yet and does not count itself. With the default
        // limit, the third on a device finds two and is refused, while sessions on other devices
        // do not matter.
        FailUnless(sessions.CountOwed([&](const Session& other) { return other.GetDevice() == device; }) <
                       GetNumber("NVENC_MAX_SESSIONS", kDefaultMaxSessions),
                   NV_ENC_ERR_OUT_OF_MEMORY);
        result = sessions.Add(session);
        return NV_ENC_SUCCESS;
    };
    return RunCall(__func__, NV_ENC_ERR_GENERIC, open, [] {});
}

// The check comes before the removal, so a session that is not ready keeps its handle and can be
// destroyed later.
NVENCSTATUS nvEncDestroyEncoder(void* encoder)
{
    const auto destroy = [&](Session& session) {
        session.CheckReadyToDestroy();
        sessions.Remove(encoder);
    };
    // The handle belongs to the table and not to the session, so the table is told of the planned
    // failure.
    return Call(__func__, encoder, destroy, [&](Session&) { sessions.RefuseRelease(encoder); });
}

NVENCSTATUS nvEncGetEncodeGUIDCount(void* encoder, uint32_t* count)
{
    // Has to agree with nvEncGetEncodeGUIDs, which gives exactly one codec.
    return Call(__func__, encoder, [&](Session&) { Argument(count) = 1; });
}

NVENCSTATUS nvEncGetEncodeGUIDs(void* encoder, GUID* codecs, uint32_t capacity, uint32_t* count)
{
    return Call(__func__, encoder, [&](Session&) {
        Require(capacity > 0, NV_ENC_ERR_INVALID_PARAM, "the array is too short");
        // With H.264 switched off the list is not empty but names HEVC, which CheckCodec refuses.
        // A client that searches the list for H.264 then finds none.
        Argument(codecs) = OffersH264() ? NV_ENC_CODEC_H264_GUID : NV_ENC_CODEC_HEVC_GUID;
        Argument(count) = 1;
    });
}

NVENCSTATUS nvEncGetEncodeCaps(void* encoder, GUID codec, NV_ENC_CAPS_PARAM* parameters, int* value)
{
    return Call(__func__, encoder, [&](Session&) {
        CheckCodec(codec);
        const std::optional<int> capability = GetCapability(Versioned(parameters).capsToQuery);
        // An unknown capability is an error, whereas one that is known but not offered succeeds
        // with a value of 0.
        FailUnless(capability.has_value(), NV_ENC_ERR_UNSUPPORTED_PARAM);
        Argument(value) = *capability;
    });
}

NVENCSTATUS nvEncGetEncodePresetConfig(void* encoder, GUID codec, GUID preset, NV_ENC_PRESET_CONFIG* config)
{
    return Call(__func__, encoder, [&](Session&) {
        CheckCodec(codec);
        // The outer structure and the configuration inside it each have a version, and both are
        // looked at. The assignment replaces the inner one whole, including its version, which
        // GetPreset sets again.
        Versioned(&Versioned(config).presetCfg) = GetPreset(preset);
    });
}

NVENCSTATUS nvEncInitializeEncoder(void* encoder, NV_ENC_INITIALIZE_PARAMS* parameters)
{
    return Call(__func__, encoder, [&](Session& session) { session.Initialize(Versioned(parameters)); });
}

NVENCSTATUS nvEncReconfigureEncoder(void* encoder, NV_ENC_RECONFIGURE_PARAMS* parameters)
{
    return Call(__func__, encoder, [&](Session& session) { session.Reconfigure(Versioned(parameters)); });
}

NVENCSTATUS nvEncRegisterResource(void* encoder, NV_ENC_REGISTER_RESOURCE* parameters)
{
    return Call(__func__, encoder, [&](Session& session) { session.RegisterResource(Versioned(parameters)); });
}

NVENCSTATUS nvEncUnregisterResource(void* encoder, NV_ENC_REGISTERED_PTR resource)
{
    // If the release fails as planned, the session learns which resource the client tried to give
    // back. Unmapping an input and destroying a bitstream buffer work in the same way.
    const auto unregister = [&](Session& session) { session.UnregisterResource(resource); };
    return Call(__func__, encoder, unregister, [&](Session& session) { session.RefuseUnregister(resource); });
}

NVENCSTATUS nvEncMapInputResource(void* encoder, NV_ENC_MAP_INPUT_RESOURCE* parameters)
{
    return Call(__func__, encoder, [&](Session& session) { session.MapInput(Versioned(parameters)); });
}

NVENCSTATUS nvEncUnmapInputResource(void* encoder, NV_ENC_INPUT_PTR input)
{
    const auto unmap = [&](Session& session) { session.UnmapInput(input); };
    return Call(__func__, encoder, unmap, [&](Session& session) { session.RefuseUnmap(input); });
}

NVENCSTATUS nvEncCreateBitstreamBuffer(void* encoder, NV_ENC_CREATE_BITSTREAM_BUFFER* parameters)
{
    return Call(__func__, encoder, [&](Session& session) { session.CreateBitstreamBuffer(Versioned(parameters)); });
}

NVENCSTATUS nvEncDestroyBitstreamBuffer(void* encoder, NV_ENC_OUTPUT_PTR output)
{
    const auto destroy = [&](Session& session) { session.DestroyBitstreamBuffer(output); };
    return Call(__func__, encoder, destroy, [&](Session& session) { session.RefuseDestroy(output); });
}

NVENCSTATUS nvEncEncodePicture(void* encoder, NV_ENC_PIC_PARAMS* parameters)
{
    // The body returns the status of EncodePicture, so a result other than success reaches the
    // client without being a refusal.
    return Call(__func__, encoder, [&](Session& session) { return session.EncodePicture(Versioned(parameters)); });
}

NVENCSTATUS nvEncLockBitstream(void* encoder, NV_ENC_LOCK_BITSTREAM* parameters)
{
    return Call(__func__, encoder, [&](Session& session) { session.LockBitstream(Versioned(parameters)); });
}

NVENCSTATUS nvEncUnlockBitstream(void* encoder, NV_ENC_OUTPUT_PTR output)
{
    // A client has no way to recover from a buffer that stays locked, so a planned failure only changes the result.
    const auto unlock = [&](Session& session) { session.UnlockBitstream(output); };
    return Call(__func__, encoder, unlock, unlock);
}

/// The functions that are not simulated stay null.
void Fill(NV_ENCODE_API_FUNCTION_LIST& list)
{
    // Clears whatever the client left in the table, including the version, which therefore has to
    // be set again.
    list = {};
    list.version = kVersionWord<NV_ENCODE_API_FUNCTION_LIST>;
    list.nvEncOpenEncodeSessionEx = nvEncOpenEncodeSessionEx;
    list.nvEncDestroyEncoder = nvEncDestroyEncoder;
    list.nvEncGetEncodeGUIDCount = nvEncGetEncodeGUIDCount;
    list.nvEncGetEncodeGUIDs = nvEncGetEncodeGUIDs;
    list.nvEncGetEncodeCaps = nvEncGetEncodeCaps;
    list.nvEncGetEncodePresetConfig = nvEncGetEncodePresetConfig;
    list.nvEncInitializeEncoder = nvEncInitializeEncoder;
    list.nvEncReconfigureEncoder = nvEncReconfigureEncoder;
    list.nvEncRegisterResource = nvEncRegisterResource;
    list.nvEncUnregisterResource = nvEncUnregisterResource;
    list.nvEncMapInputResource = nvEncMapInputResource;
    list.nvEncUnmapInputResource = nvEncUnmapInputResource;
    list.nvEncCreateBitstreamBuffer = nvEncCreateBitstreamBuffer;
    list.nvEncDestroyBitstreamBuffer = nvEncDestroyBitstreamBuffer;
    list.nvEncEncodePicture = nvEncEncodePicture;
    list.nvEncLockBitstream = nvEncLockBitstream;
    list.nvEncUnlockBitstream = nvEncUnlockBitstream;
}

} // namespace
} // namespace Simulation::NVENC

// The one function here that is exported by name. Versioned has to look at the client's list
// before Fill, which overwrites the version.
SIMULATION_API NVENCSTATUS NvEncodeAPICreateInstance(NV_ENCODE_API_FUNCTION_LIST* list)
{
    using namespace Simulation::NVENC;
    const auto create = [&] {
        Fill(Versioned(list));
        return NV_ENC_SUCCESS;
    };
    return RunCall(__func__, NV_ENC_ERR_GENERIC, create, [] {});
}
