/*
 * Turns each exported cuvid call into a lookup in one of three process-wide handle tables and a
 * call on the object found there. Every body runs through `Call`, which passes it to `RunCall`
 * with the error to fall back on and a handler for planned failures. A lookup yields a
 * `shared_ptr`, so an object outlives the call that uses it even if its handle is removed
 * meanwhile. Parser and decoder meet in `cuvidDecodePicture`, which works only on the thread and
 * during the time of the parser's decode callback.
 */
#include "EntryPoints.h"

#include "Decoder.h"
#include "Parser.h"

#include "Codec/HandleTable.h"

using namespace Simulation;
using namespace Simulation::NVCUVID;

namespace {

// Never destroyed: a client may release its objects while the process exits.
auto& parsers = *new HandleTable<Parser>("CUvideoparser", CUDA_ERROR_INVALID_HANDLE);
auto& decoders = *new HandleTable<Decoder>("CUvideodecoder", CUDA_ERROR_INVALID_HANDLE);
auto& locks = *new HandleTable<ContextLock>("CUvideoctxlock", CUDA_ERROR_INVALID_HANDLE);

template <class Body, class OnPlannedFailure = void (*)()>
CUresult Call(
    const char* entryPoint, Body body, OnPlannedFailure onPlannedFailure = [] {})
{
    // Bodies return nothing and report failure by throwing, so getting past `body()` means
    // success.
    const auto run = [&] {
        body();
        return CUDA_SUCCESS;
    };
    return RunCall(entryPoint, CUDA_ERROR_OUT_OF_MEMORY, run, onPlannedFailure);
}

template <class T>
T& Argument(T* pointer)
{
    Require(pointer != nullptr, CUDA_ERROR_INVALID_VALUE, "an argument is null");
    return *pointer;
}

} // namespace

CUresult cuvidCreateVideoParser(CUvideoparser* parser, CUVIDPARSERPARAMS* parameters)
{
    return Call(__func__, [&] {
        // Bound in its own statement, because an assignment evaluates its right side first: a null
        // `parser` must fail before an object is added whose handle nobody would receive.
        CUvideoparser& result = Argument(parser);
        result = parsers.Add(std::make_shared<Parser>(Argument(parameters)));
    });
}

CUresult cuvidParseVideoData(CUvideoparser parser, CUVIDSOURCEDATAPACKET* packet)
{
    return Call(__func__, [&] { parsers.Find(parser)->Parse(Argument(packet)); });
}

CUresult cuvidDestroyVideoParser(CUvideoparser parser)
{
    const auto destroy = [&] {
        // `IsParsing` holds for the whole of `Parse`, so a callback that tries to destroy its own
        // parser ends here too.
        Require(!parsers.Find(parser)->IsParsing(), CUDA_ERROR_INVALID_VALUE, "the parser is in use");
        parsers.Remove(parser);
    };
    return Call(__func__, destroy, [&] { parsers.RefuseRelease(parser); });
}

CUresult cuvidCreateDecoder(CUvideodecoder* decoder, CUVIDDECODECREATEINFO* info)
{
    return Call(__func__, [&] {
        CUvideodecoder& result = Argument(decoder);
        // `Argument(info)` is the null check for the later uses of `info` as well. A zero
        // `vidLock` gives the decoder no lock.
        std::shared_ptr<ContextLock> lock = Argument(info).vidLock ? locks.Find(info->vidLock) : nullptr;
        const int64_t live = decoders.CountOwed([](const Decoder&) { return true; });
        // Checked before the decoder is built. With a limit of 2 and two decoders counted, the
        // third creation fails.
        FailUnless(live < GetNumber("NVCUVID_MAX_DECODERS", INT64_MAX), CUDA_ERROR_OUT_OF_MEMORY);
        result = decoders.Add(std::make_shared<Decoder>(*info, std::move(lock)));
    });
}

CUresult cuvidDestroyDecoder(CUvideodecoder decoder)
{
    const auto destroy = [&] {
        // Freed explicitly, since another thread's `shared_ptr` may keep the object alive after
        // its handle is gone.
        decoders.Find(decoder)->ReleaseDeviceMemory();
        decoders.Remove(decoder);
    };
    // The device memory goes either way, or the CUDA driver would blame the client for it.
    return Call(__func__, destroy, [&] { decoders.RefuseRelease(decoder)->ReleaseDeviceMemory(); });
}

CUresult cuvidDecodePicture(CUvideodecoder decoder, CUVIDPICPARAMS* parameters)
{
    return Call(__func__, [&] {
        const std::shared_ptr<Decoder> object = decoders.Find(decoder);
        // The pointer is kept per thread, so a call from another thread or after the callback
        // finds null. The client may copy the parameters, as long as the bitstream pointer is
        // still the picture's own.
        const Picture* picture = Parser::OfferedPicture();
        Require(picture && Argument(parameters).pBitstreamData == picture->mBitstream, CUDA_ERROR_INVALID_VALUE,
                "the picture's data is valid only during its decode callback");
        object->Decode(*parameters, *picture);
    });
}

CUresult cuvidMapVideoFrame64(CUvideodecoder decoder, int index, unsigned long long* address, unsigned int* pitch,
                              CUVIDPROCPARAMS* parameters)
{
    return Call(__func__, [&] {
        // Both results are checked before `Map` runs. A null found later would leave a surface
        // mapped at an address the client never learned.
        unsigned long long& addressResult = Argument(address);
        unsigned int& pitchResult = Argument(pitch);
        const std::shared_ptr<Decoder> object = decoders.Find(decoder);
        addressResult = object->Map(index, Argument(parameters).output_stream);
        pitchResult = object->GetPitch();
    });
}

CUresult cuvidUnmapVideoFrame64(CUvideodecoder decoder, unsigned long long address)
{
    const auto unmap = [&] { decoders.Find(decoder)->Unmap(address); };
    return Call(__func__, unmap, [&] { decoders.Find(decoder)->RefuseUnmap(address); });
}

CUresult cuvidCtxLockCreate(CUvideoctxlock* lock, CUcontext context)
{
    return Call(__func__, [&] {
        CUvideoctxlock& result = Argument(lock);
        result = static_cast<CUvideoctxlock>(locks.Add(std::make_shared<ContextLock>(context)));
    });
}

CUresult cuvidCtxLockDestroy(CUvideoctxlock lock)
{
    const auto destroy = [&] {
        const std::shared_ptr<ContextLock> object = locks.Find(lock);
        Require(!object->IsHeld(), CUDA_ERROR_INVALID_VALUE, "the lock is held");
        // Compares object addresses, so a decoder made without a lock never counts here.
        Require(decoders.CountOwed([&](const Decoder& decoder) { return decoder.Uses(*object); }) == 0,
                CUDA_ERROR_INVALID_VALUE, "a decoder still uses the lock");
        locks.Remove(lock);
    };
    return Call(__func__, destroy, [&] { locks.RefuseRelease(lock); });
}

CUresult cuvidCtxLock(CUvideoctxlock lock, unsigned int)
{
    return Call(__func__, [&] { locks.Find(lock)->Lock(); });
}

CUresult cuvidCtxUnlock(CUvideoctxlock lock, unsigned int)
{
    // A client has no way to recover from a lock that stays held, so a planned failure only changes the result.
    const auto unlock = [&] { locks.Find(lock)->Unlock(); };
    return Call(__func__, unlock, unlock);
}
