/*
 * Allocates memory through the host's table of CUDA runtime functions, but issues copies and
 * events straight to the driver. Enqueue puts the two halves together in a picture of its own,
 * copies that to the output and records an event behind it all. The work it returns owns the
 * temporary memory and waits for the event before letting go of it. Finish waits for the whole
 * stream instead.
 */
#include "Drivers/CUDATypes.h"
#include "Engine.h"
#include "Simulation/Simulation.h"

#include <cstring>

namespace Simulation::RED {
namespace {

using Memory = std::shared_ptr<void>;

constexpr int kChannelFormatKindFloat = 2;

/// Calls the driver on the kit's own behalf. The arguments have exactly the types of the parameters.
template <class... Argument>
CUresult Driver(const char* name, Argument... arguments)
{
    const InternalCalls internal;
    // The function's type is made from the arguments as passed, and nothing compares it with the
    // real one. Hence `0U` for unsigned flags: a plain 0 would compile and call through the wrong
    // type.
    return reinterpret_cast<CUresult (*)(Argument...)>(FindInCUDADriver(name))(arguments...);
}

/// Runs `body` with the context current, even where a planned failure has kept the library from making it so.
template <class Body>
void InContext(CUcontext context, Body body)
{
    // Also covers the calls that `body` makes by itself, such as a release through the host's
    // table.
    const InternalCalls internal;
    Driver("cuCtxPushCurrent", context);
    body();
    Driver("cuCtxPopCurrent", &context);
}

// Describes a run of `size` bytes as a single row. The source address is stored both as device and
// as host address, and fromType decides which one the driver reads.
void Copy(const void* from, size_t fromOffset, CUmemorytype fromType, void* to, size_t toOffset, size_t size,
          CUstream stream)
{
    CUDA_MEMCPY2D copy{};
    copy.srcMemoryType = fromType;
    copy.srcDevice = reinterpret_cast<CUdeviceptr>(from) + fromOffset;
    copy.srcHost = reinterpret_cast<const void*>(copy.srcDevice);
    copy.dstMemoryType = CU_MEMORYTYPE_DEVICE;
    copy.dstDevice = reinterpret_cast<CUdeviceptr>(to) + toOffset;
    copy.srcPitch = copy.dstPitch = copy.WidthInBytes = size;
    copy.Height = 1;
    Check(Driver<const CUDA_MEMCPY2D*>("cuMemcpy2DAsync", &copy, stream));
}

// The destructor's body runs before the members go, so the event is waited for while both buffers
// still exist. mEnd is null if creating the event failed.
struct CUDAWork
{
    ~CUDAWork()
    {
        if (mEnd) {
            Driver("cuEventSynchronize", mEnd);
            Driver("cuEventDestroy", mEnd);
        }
    }

    Memory mStaging;
    Memory mPicture;
    CUevent mEnd = nullptr;
};

class CUDAEngine final : public Engine
{
public:
    explicit CUDAEngine(const RedCudaApi& api) : mApi(api) {}

    void Probe(void* context) override { Create(context, mApi.m_cudaFree, mApi.m_cudaMalloc, 1); }

    Work Enqueue(void* context, void* queue, const RedDebayerJob& job) override
    {
        const RedCudaChannelFormat format = {{32, 32, 32, 32}, kChannelFormatKindFloat};
        // Made by the first job and kept until the engine goes.
        if (!mTable)
            mTable = Create(context, mApi.m_cudaFreeArray, mApi.m_cudaMallocArray, &format, kTableSide, kTableSide, 0);

        // With an output of 4096 bytes, half is 2048: the host's first 2048 bytes land at 2048 in
        // the picture, and the device's bytes from 2048 on land at 0.
        const size_t half = job.mOutputSize / 2;
        const auto work = std::make_shared<CUDAWork>();
        work->mPicture = Create(context, mApi.m_cudaFree, mApi.m_cudaMalloc, job.mOutputSize);
        work->mStaging = Create(context, mApi.m_cudaFreeHost, mApi.m_cudaHostAlloc, half, 0);
        // Copied at once, so the host's payload is not needed after this call.
        std::memcpy(work->mStaging.get(), job.mHostPayload, half);

        const auto stream = static_cast<CUstream>(queue);
        void* picture = work->mPicture.get();
        // Created ahead of the copies, so that a failure here leaves nothing under way.
        Check(Driver("cuEventCreate", &work->mEnd, 0U));
        Copy(work->mStaging.get(), 0, CU_MEMORYTYPE_HOST, picture, half, half, stream);
        Copy(job.mDevicePayload, half, CU_MEMORYTYPE_DEVICE, picture, 0, half, stream);
        Copy(picture, 0, CU_MEMORYTYPE_DEVICE, job.mOutput, 0, job.mOutputSize, stream);
        Check(Driver("cuEventRecord", work->mEnd, stream));
        return work;
    }

    void Finish(void* queue) override { Check(Driver("cuStreamSynchronize", static_cast<CUstream>(queue))); }

private:
    template <class Function, class... Argument>
    static Memory Create(void* context, int (*release)(void*), Function create, Argument... arguments)
    {
        void* memory = nullptr;
        Check(create(&memory, arguments...));
        // The deleter holds the context and the release function by value, not the engine, so a
        // job's memory may outlive the engine that made it.
        return {memory, [=](void* freed) {
                    InContext(static_cast<CUcontext>(context), [&] {
                        if (release(freed) != 0)
                            ReportViolation("RED", "the table did not take back memory of its own");
                    });
                }};
    }

    const RedCudaApi mApi;
    Memory mTable;
};

} // namespace

std::shared_ptr<Engine> MakeCUDAEngine(const void* api, const char*)
{
    CheckApiTable(api, kRedCudaApiVersion, sizeof(RedCudaApi));
    // The engine copies the table, so the host's own need not outlive this call.
    return std::make_shared<CUDAEngine>(*static_cast<const RedCudaApi*>(api));
}

} // namespace Simulation::RED
