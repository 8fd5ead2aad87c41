/*
 * Does all its work through the host's table of OpenCL functions. Enqueue uploads one half of the
 * payload through a staging buffer, takes the other from the device, and copies the joined picture
 * to the output. The work it returns keeps the buffers and the last command's event, and waits for
 * that event before it releases them.
 */
#include "Codec/Calls.h"
#include "Engine.h"

#include <filesystem>

namespace Simulation::RED {
namespace {

using Codec::Require;
using Memory = std::shared_ptr<_cl_mem>;

struct OpenCLWork
{
    ~OpenCLWork()
    {
        const InternalCalls internal;
        if (mLast) {
            // The commands carry no wait lists, so their order, and the sufficiency of waiting for
            // the last one alone, rest on an in-order queue.
            mApi.m_clWaitForEvents(1, &mLast);
            mApi.m_clReleaseEvent(mLast);
        }
    }

    /// Runs one of the clEnqueue functions, given all but its last three arguments.
    template <class Function, class... Argument>
    void Enqueue(Function function, Argument... arguments)
    {
        cl_event event = nullptr;
        // The three arguments added are an empty wait list and the new event. If this throws,
        // mLast still names the command before, and the destructor waits for that.
        Check(function(arguments..., 0, nullptr, &event));
        const InternalCalls internal;
        // Only the newest event is kept: of a job's four, three are released here and the last in
        // the destructor.
        if (mLast)
            mApi.m_clReleaseEvent(mLast);
        mLast = event;
    }

    // A copy, because the work may outlive the engine.
    RedOpenCLApi mApi{};
    Memory mStaging;
    Memory mPayload;
    Memory mPicture;
    cl_event mLast = nullptr;
};

class OpenCLEngine final : public Engine
{
public:
    explicit OpenCLEngine(const RedOpenCLApi& api) : mApi(api) {}

    // The one-byte buffer is a temporary, and so is given back at the end of the statement.
    void Probe(void* context) override { Buffer(context, 0, 1); }

    Work Enqueue(void* context, void* queueHandle, const RedDebayerJob& job) override
    {
        Require(job.mPixelType == kRedPixelType_BGRA_32f, kResultMisuse, "the job has no pixel type");
        const cl_image_format format = {CL_RGBA, CL_FLOAT};
        if (!mTable)
            mTable = Create(mApi.m_clCreateImage2D, static_cast<cl_context>(context), CL_MEM_READ_WRITE, &format,
                            kTableSide, kTableSide, 0, nullptr);

        // For 4096 bytes of output, the staged 2048 go to offset 2048 of the picture, and the
        // payload's bytes from 2048 on go to offset 0.
        const size_t half = job.mOutputSize / 2;
        const cl_buffer_region whole = {0, job.mOutputSize};
        const auto work = std::make_shared<OpenCLWork>();
        work->mApi = mApi;
        work->mPicture = Buffer(context, 0, job.mOutputSize);
        work->mStaging = Buffer(context, CL_MEM_ALLOC_HOST_PTR, half);
        // Spans the entire payload, though only its second half is read.
        work->mPayload = Create(mApi.m_clCreateSubBuffer, static_cast<cl_mem>(const_cast<void*>(job.mDevicePayload)), 0,
                                CL_BUFFER_CREATE_TYPE_REGION, &whole);

        const auto queue = static_cast<cl_command_queue>(queueHandle);
        cl_mem picture = work->mPicture.get();
        // Does not block, so the host's payload must stay valid until the write has run, which may
        // be after this function returns.
        work->Enqueue(mApi.m_clEnqueueWriteBuffer, queue, work->mStaging.get(), CL_FALSE, 0, half, job.mHostPayload);
        work->Enqueue(mApi.m_clEnqueueCopyBuffer, queue, work->mStaging.get(), picture, 0, half, half);
        work->Enqueue(mApi.m_clEnqueueCopyBuffer, queue, work->mPayload.get(), picture, half, 0, half);
        work->Enqueue(mApi.m_clEnqueueCopyBuffer, queue, picture, static_cast<cl_mem>(job.mOutput), 0, 0,
                      job.mOutputSize);
        return work;
    }

    void Finish(void* queue) override { Check(mApi.m_clFinish(static_cast<cl_command_queue>(queue))); }

private:
    // Fits the creating functions that end in a pointer to the error code. The object gets its
    // owner only after that code has been checked.
    template <class Function, class... Argument>
    Memory Create(Function create, Argument... arguments) const
    {
        cl_int error = CL_SUCCESS;
        cl_mem memory = create(arguments..., &error);
        Check(error);
        return {memory, [release = mApi.m_clReleaseMemObject](cl_mem freed) {
                    if (release(freed) != CL_SUCCESS)
                        ReportViolation("RED", "the table did not take back a memory object of its own");
                }};
    }

    Memory Buffer(void* context, cl_mem_flags flags, size_t size) const
    {
        return Create(mApi.m_clCreateBuffer, static_cast<cl_context>(context), CL_MEM_READ_WRITE | flags, size,
                      nullptr);
    }

    const RedOpenCLApi mApi;
    Memory mTable;
};

} // namespace

std::shared_ptr<Engine> MakeOpenCLEngine(const void* api, const char* kernelCacheFolder)
{
    CheckApiTable(api, kRedOpenCLApiVersion, sizeof(RedOpenCLApi));
    // The null test comes first, as a path cannot be built from a null pointer. A relative folder
    // is refused as well.
    Require(kernelCacheFolder && std::filesystem::path(kernelCacheFolder).is_absolute(), kResultMisuse,
            "there is no folder for kernels");
    return std::make_shared<OpenCLEngine>(*static_cast<const RedOpenCLApi*>(api));
}

} // namespace Simulation::RED
