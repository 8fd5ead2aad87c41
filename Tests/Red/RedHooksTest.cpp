// The tables that the engines are handed, called as a kit might.
#include "Drivers/CUDA.h"
#include "Drivers/OpenCL.h"
#include "Fixtures.h"
#include "ImageProcessing/Red/RedAllocations.h"
#include "ImageProcessing/Red/RedApi.h"

namespace ZV::Testing {
namespace {

// Holds the checks for both families of function tables. They compare what the recorded
// allocations add up to with what the memory pools still hold, since a release can end a record
// while the memory stays in use.
class RedHooks : public DeviceTest
{
protected:
    // Counts device memory only: the pinned host blocks made in the checks below do not appear in
    // it.
    size_t Usage() const { return RedAllocations::GetUsage(*mDevice); }
    cl_context Context() const { return static_cast<cl_context>(mDevice->GetContextHandle()); }

    // Follows a pinned buffer, a device buffer and a part of the latter from creation to release.
    // The part adds nothing to the usage, because it lies in its parent's 1024 bytes.
    void CheckOpenCLBuffers(const RedOpenCLApi& api)
    {
        cl_int error = CL_SUCCESS;
        // Passes no place for the error, which the table has to accept.
        cl_mem pinned = api.m_clCreateBuffer(Context(), CL_MEM_ALLOC_HOST_PTR, 512, nullptr, nullptr);
        cl_mem buffer = api.m_clCreateBuffer(Context(), 0, 1024, nullptr, &error);
        const cl_buffer_region region = {0, 256};
        cl_mem part = api.m_clCreateSubBuffer(buffer, 0, CL_BUFFER_CREATE_TYPE_REGION, &region, &error);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(Usage(), 1024U);
        // The flush returns the bytes that the pool still holds, here the pinned block.
        EXPECT_EQ(mDevice->GetHostMemoryManager()->FlushPendingFrees(), 512U);

        EXPECT_EQ(api.m_clReleaseMemObject(buffer), 0);
        EXPECT_EQ(mDevice->GetDeviceMemoryManager()->FlushPendingFrees(), 1024U) << "Its sub-buffer is still in use.";
        // The part keeps the memory alive, but the handle of the released buffer is no longer
        // accepted.
        EXPECT_FALSE(api.m_clCreateSubBuffer(buffer, 0, CL_BUFFER_CREATE_TYPE_REGION, &region, &error));
        EXPECT_EQ(error, -30);
        // The first release succeeds and the second finds no record, so a handle cannot be given
        // back twice. The part is released after its parent.
        for (cl_mem memory : {part, pinned}) {
            EXPECT_EQ(api.m_clReleaseMemObject(memory), 0);
            EXPECT_EQ(api.m_clReleaseMemObject(memory), -30);
        }
        EXPECT_EQ(api.m_clReleaseMemObject(nullptr), -30);
    }

    void CheckOpenCLImages(const RedOpenCLApi& api)
    {
        cl_int error = CL_SUCCESS;
        const auto create = [&](cl_image_format format, size_t width = 8, size_t pitch = 0) {
            return api.m_clCreateImage2D(Context(), 0, &format, width, 8, pitch, nullptr, &error);
        };
        // An image is made with exactly the channels asked for, and the pool counts its samples' bytes.
        const struct
        {
            cl_image_format mFormat;
            size_t mBytes;
        } images[] = {{{CL_RGBA, CL_FLOAT}, 7 * 8 * 16},
                      {{CL_R, CL_FLOAT}, 7 * 8 * 4},
                      {{CL_RGBA, CL_UNSIGNED_INT16}, 7 * 8 * 8},
                      {{CL_R, CL_UNSIGNED_INT16}, 7 * 8 * 2}};
        // A width of 7 would reveal rounding: four floats a pixel make 7 * 8 * 16 = 896 bytes.
        for (const auto& [asked, bytes] : images) {
            cl_mem image = create(asked, 7);
            cl_image_format made{};
            ASSERT_EQ(api.m_clGetImageInfo(image, CL_IMAGE_FORMAT, sizeof(made), &made, nullptr), 0);
            EXPECT_EQ(made.image_channel_order, asked.image_channel_order);
            EXPECT_EQ(made.image_channel_data_type, asked.image_channel_data_type);
            EXPECT_EQ(mDevice->GetDeviceMemoryManager()->FlushPendingFrees(), bytes);
            EXPECT_EQ(api.m_clReleaseMemObject(image), 0);
        }
        // What the pool cannot make exactly is refused as the runtime would, and not as a shortage.
        EXPECT_FALSE(create({CL_BGRA, CL_FLOAT}));
        EXPECT_EQ(error, CL_IMAGE_FORMAT_NOT_SUPPORTED);
        EXPECT_FALSE(create({CL_RGBA, CL_HALF_FLOAT}));
        EXPECT_EQ(error, CL_IMAGE_FORMAT_NOT_SUPPORTED);
        // 128 is exactly the length of a row of 8 pixels at 16 bytes, and still a pitch is
        // refused.
        EXPECT_FALSE(create({CL_RGBA, CL_FLOAT}, 8, 128));
        EXPECT_EQ(error, CL_INVALID_IMAGE_SIZE);
        EXPECT_FALSE(api.m_clCreateImage2D(Context(), 0, nullptr, 8, 8, 0, nullptr, &error));
        EXPECT_EQ(error, CL_INVALID_IMAGE_FORMAT_DESCRIPTOR);
        // Cut to 32 bits this width would be 8, which is a valid one, so it must be judged at full
        // size.
        EXPECT_FALSE(create({CL_RGBA, CL_FLOAT}, (size_t{1} << 32) + 8));
        EXPECT_EQ(error, -4);
    }

    // Takes buffers, pinned memory and arrays through creation, release and refusal. Unlike the
    // OpenCL table, this one accepts the release of a null pointer.
    void CheckCUDA(const RedCudaApi& api)
    {
        void* buffer = nullptr;
        void* pinned = nullptr;
        void* array = nullptr;
        const RedCudaChannelFormat floats = {{32, 32, 32, 32}, 2};
        EXPECT_EQ(api.m_cudaMalloc(&buffer, 1024), 0);
        EXPECT_EQ(api.m_cudaHostAlloc(&pinned, 512, 0), 0);
        EXPECT_EQ(api.m_cudaMallocArray(&array, &floats, 8, 8, kCudaArraySurfaceLoadStore), 0);
        // The array adds 8 * 8 * 16 = 1024 bytes to those of the buffer; the 512 pinned bytes are
        // left out.
        EXPECT_EQ(Usage(), 1024U + 8 * 8 * 16);

        // The wrong kind of free is refused and keeps the record, so the right one in the loop
        // below still succeeds.
        EXPECT_EQ(api.m_cudaFreeHost(buffer), 17);
        for (const auto& [release, memory] :
             {std::pair(api.m_cudaFree, buffer), {api.m_cudaFreeHost, pinned}, {api.m_cudaFreeArray, array}}) {
            EXPECT_EQ(release(memory), 0);
            EXPECT_EQ(release(memory), 17);
            EXPECT_EQ(release(nullptr), 0);
        }

        // As the runtime, a missing argument is refused, and nothing is written or taken.
        void* untouched = &array;
        EXPECT_EQ(api.m_cudaMallocArray(&untouched, nullptr, 8, 8, 0), kCudaErrorInvalidValue);
        // The address of array is a known value that is not null, so any write by the refused call
        // would show.
        EXPECT_EQ(untouched, &array);
        EXPECT_EQ(api.m_cudaMallocArray(nullptr, &floats, 8, 8, 0), kCudaErrorInvalidValue);
        EXPECT_EQ(api.m_cudaMalloc(nullptr, 1024), kCudaErrorInvalidValue);
        EXPECT_EQ(api.m_cudaHostAlloc(nullptr, 512, 0), kCudaErrorInvalidValue);
        EXPECT_EQ(Usage(), 0U);

        // An array is made with exactly the channels asked for, or not at all, and the pool counts its samples' bytes.
        const struct
        {
            RedCudaChannelFormat mChannels;
            size_t mBytes;
        } made[] = {{floats, 7 * 4 * 16},
                    {{{32, 0, 0, 0}, 2}, 7 * 4 * 4},
                    {{{16, 16, 16, 16}, 1}, 7 * 4 * 8},
                    {{{16, 0, 0, 0}, 1}, 7 * 4 * 2}};
        // Seven by four elements of four floats take 448 bytes, with no rounding of the width.
        for (const auto& [channels, bytes] : made) {
            EXPECT_EQ(api.m_cudaMallocArray(&array, &channels, 7, 4, 0), 0);
            EXPECT_EQ(mDevice->GetDeviceMemoryManager()->FlushPendingFrees(), bytes);
            EXPECT_EQ(api.m_cudaFreeArray(array), 0);
        }
        // The accepted descriptors have one or four channels, with a width and kind that belong
        // together. These break one of those rules: {32, 0, 0, 32}, for example, uses two channels
        // with a gap between them.
        const RedCudaChannelFormat refused[] = {
            {{8, 8, 0, 0}, 7},     {{8, 8, 8, 8}, 1},     {{16, 16, 16, 16}, 2}, {{32, 32, 32, 32}, 1},
            {{32, 32, 32, 32}, 0}, {{32, 32, 32, 32}, 3}, {{32, 32, 0, 0}, 2},   {{32, 0, 0, 32}, 2},
        };
        for (const RedCudaChannelFormat& channels : refused) {
            EXPECT_EQ(api.m_cudaMallocArray(&untouched, &channels, 8, 4, 0), kCudaErrorInvalidChannelDescriptor);
            EXPECT_EQ(untouched, &array);
        }
        EXPECT_EQ(Usage(), 0U);
    }
};

TEST_F(RedHooks, DrawOnThePoolsAndFreeOnlyWhatTheyMade)
{
    ZV_NEEDS_STEERING();
    if (IsCUDA()) {
        CheckCUDA(MakeRedCudaApi(*FindCUDARuntime()));
    } else {
        CheckOpenCLBuffers(MakeRedOpenCLApi());
        CheckOpenCLImages(MakeRedOpenCLApi());
    }
    // Both branches release what they made, so anything left here is a record that a release
    // failed to remove.
    EXPECT_EQ(Usage(), 0U);
}

// A kit may try to overcome a shortage by freeing memory, so only a pool that gives nothing is answered as one.
TEST_F(RedHooks, AnswerAShortageOnlyForOne)
{
    ZV_NEEDS_STEERING();
    constexpr int64_t kBudget = 1 << 20;
    constexpr size_t kTooLarge = 512; // The side of a square of four floats that exceeds the budget.

    if (!IsCUDA()) {
        // This context is created directly through the driver, so the library has no device that
        // belongs to it.
        const auto id = static_cast<cl_device_id>(mDevice->GetDeviceHandle());
        cl_int error = CL_SUCCESS;
        const auto unlisted =
            Own(CL().clCreateContext(nullptr, 1, &id, nullptr, nullptr, &error), CL().clReleaseContext);
        ASSERT_EQ(error, CL_SUCCESS);
        Simulation::Set("OPENCL_MEMORY_BUDGET", kBudget);
        const RedOpenCLApi api = MakeRedOpenCLApi();
        const struct
        {
            const char* mWhat;
            cl_context mContext;
            size_t mSide;
            cl_int mAnswer;
        } cases[] = {
            {"no context", nullptr, 8, CL_INVALID_CONTEXT},
            {"a context that the library never made", unlisted.get(), 8, CL_INVALID_CONTEXT},
            {"more than the device has", Context(), kTooLarge, CL_MEM_OBJECT_ALLOCATION_FAILURE},
        };
        const cl_image_format floats = {CL_RGBA, CL_FLOAT};
        for (const auto& tried : cases) {
            SCOPED_TRACE(tried.mWhat);
            // A side of 8 needs 8 * 8 * 16 = 1024 bytes and fits the budget of 1 MiB, so the
            // context is the only reason to fail. A side of 512 needs 4 MiB.
            const size_t side = tried.mSide;
            // Reset before each call, so that the answer to the previous one cannot pass for this
            // one.
            error = CL_SUCCESS;
            EXPECT_FALSE(api.m_clCreateBuffer(tried.mContext, 0, side * side * 16, nullptr, &error));
            EXPECT_EQ(error, tried.mAnswer);
            error = CL_SUCCESS;
            EXPECT_FALSE(api.m_clCreateImage2D(tried.mContext, 0, &floats, side, side, 0, nullptr, &error));
            EXPECT_EQ(error, tried.mAnswer);
        }
        // What follows applies to CUDA only.
        return;
    }

    // A second device that the library leaves out, since it cannot tell its name.
    Simulation::Set("CUDA_DEVICES", 2);
    // The second query for a name fails once, which hits the second device. Both settings must
    // precede the restart, during which the devices are listed.
    Simulation::FailCall(2, Simulation::Failure::kOnce, "cuDeviceGetName");
    Restart();
    EXPECT_EQ(CountContaining(TakeAssertions(), "Unknown device name"), 1U);
    ASSERT_EQ(GetDeviceCount(), 1U);
    const RedCudaApi api = MakeRedCudaApi(*FindCUDARuntime());
    // Tries a buffer and an array of the same size. The pointer first holds its own address, so
    // the null found afterwards shows that a failed allocation clears it, whereas a call with a
    // missing argument leaves it alone.
    const auto expect = [&](int answer, size_t side) {
        const RedCudaChannelFormat floats = {{32, 32, 32, 32}, kCudaChannelFormatKindFloat};
        void* memory = &memory;
        EXPECT_EQ(api.m_cudaMalloc(&memory, side * side * 16), answer);
        EXPECT_FALSE(memory);
        memory = &memory;
        EXPECT_EQ(api.m_cudaMallocArray(&memory, &floats, side, side, 0), answer);
        EXPECT_FALSE(memory);
    };

    {
        SCOPED_TRACE("the runtime cannot tell the current device");
        constexpr int kSimulatedRuntimeFailure = 30;
        void* kept = nullptr;
        // Allocated before the failures begin, so that there is a record to free while the device
        // is unknown.
        ASSERT_EQ(api.m_cudaMalloc(&kept, 1024), kCudaSuccess);
        Simulation::FailCall(1, Simulation::Failure::kFromThenOn, "cudaGetDevice");
        expect(kSimulatedRuntimeFailure, 8);
        // A free fails as the runtime did, and keeps the record, so that the memory is freed once the device is known.
        EXPECT_EQ(api.m_cudaFree(kept), kSimulatedRuntimeFailure);
        Simulation::StopFailing();
        EXPECT_EQ(api.m_cudaFree(kept), kCudaSuccess);
    }
    {
        SCOPED_TRACE("the current context is of a device that the library left out");
        CUcontext unlisted = nullptr;
        // Creating a context makes it current, and 1 is the device that was left out. Destroying
        // it afterwards restores the earlier context for the next block.
        ASSERT_EQ(CUDA().cuCtxCreate(&unlisted, 0, 1), CUDA_SUCCESS);
        expect(kCudaErrorInvalidDevice, 8);
        CUDA().cuCtxDestroy(unlisted);
    }
    {
        SCOPED_TRACE("more than the device has");
        // The budget is set last, so the blocks above cannot fail for lack of memory.
        Simulation::Set("CUDA_MEMORY_BUDGET", kBudget);
        expect(kCudaErrorMemoryAllocation, kTooLarge);
    }
}

TEST_F(RedHooks, WhatTheKitNeverFreesGoesWithTheDevice)
{
    // Records a buffer as a kit's allocation would be, and never releases it. Stopping the library
    // must free it, since the simulated driver would otherwise still list its handle.
    ASSERT_TRUE(RedAllocations::Store(*mDevice, RedFamily::kDevice, AllocateRedBuffer(*mDevice, 1024, false)));
    Stop();
    EXPECT_TRUE(Simulation::LiveHandles().empty());
}

} // namespace
} // namespace ZV::Testing
