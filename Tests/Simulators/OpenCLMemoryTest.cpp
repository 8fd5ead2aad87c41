/*
 * Tests how the simulated OpenCL device treats memory: images over buffers, images with their own
 * storage, memory shared with the host, mapping and the memory budget. Image contents are checked
 * by running a kernel that copies pixels into a buffer as four floats each, which the host then
 * reads back. Settings are made before the objects they affect are created. Handles that a test
 * releases midway are deliberately not passed to `Own`, since the fixture would release them a
 * second time.
 */
#include "OpenCLFixture.h"

#include <numeric>
#include <utility>

namespace {

using Simulation::Set;

// Integer coordinates and nearest filtering fetch one texel unblended. The output is packed by the
// launch width, not by the image's pitch: at width 5, pixel (2, 1) goes to element 7.
constexpr const char* kReadImage = R"(
    kernel void Run(read_only image2d_t image, global float4* out)
    {
        const sampler_t sampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
        const int2 at = (int2)(get_global_id(0), get_global_id(1));
        out[at.y * get_global_size(0) + at.x] = read_imagef(image, sampler, at);
    })";

constexpr size_t kWidth = 5;
constexpr size_t kHeight = 3;
// Wider than a row of 5 pixels, so a reader that ignored the pitch would go wrong from the second
// row on.
constexpr size_t kPitch = 16; // in pixels

class OpenCLMemory : public OpenCLFixture
{
protected:
    // The caller owns the image. `rowBytes` is the row pitch in bytes, and `code` may be null when
    // the error is of no interest.
    cl_mem ImageOver(cl_mem buffer, const cl_image_format& format, size_t rowBytes, cl_int* code = nullptr)
    {
        cl_image_desc shape{CL_MEM_OBJECT_IMAGE2D, kWidth, kHeight, 0, 0, rowBytes, 0, 0, 0, {}};
        shape.buffer = buffer;
        return clCreateImage(mContext, CL_MEM_READ_WRITE, &format, &shape, nullptr, code);
    }

    int* Map(cl_mem buffer)
    {
        cl_event mapped = nullptr;
        void* address = clEnqueueMapBuffer(mQueue, buffer, CL_FALSE, CL_MAP_READ | CL_MAP_WRITE, 0, sizeof(int), 0,
                                           nullptr, &mapped, nullptr);
        Own(mapped, clReleaseEvent);
        // The map does not block, so the address is known at once but what it points to is valid
        // only after this event completes.
        EXPECT_EQ(clWaitForEvents(1, &mapped), CL_SUCCESS);
        return static_cast<int*>(address);
    }

    // Gives four floats per pixel, row by row, whatever the number of channels in the image. The
    // blocking read at the end also waits for the kernel.
    std::vector<float> ReadByKernel(cl_mem image)
    {
        cl_kernel kernel = Kernel(Build(kReadImage));
        cl_mem out = Buffer(kWidth * kHeight * sizeof(cl_float4));
        EXPECT_EQ(SetArguments(kernel, image, out), CL_SUCCESS);
        EXPECT_EQ(Launch(kernel, kWidth, kHeight), CL_SUCCESS);
        return Read<float>(out, kWidth * kHeight * 4);
    }

    /// Lays an image over a sub-buffer, and only then fills the buffer, twice. A channel holds `scale` for 1.0.
    template <typename Channel>
    void ExpectImageFollowsBuffer(const cl_image_format& format, size_t channels, float scale)
    {
        const size_t rowBytes = kPitch * channels * sizeof(Channel);
        // The origin is not zero, so an image that ignored the sub-buffer's offset would show the
        // wrong values. With four float channels a row takes 256 bytes, the region 768 and the
        // buffer 1280.
        const cl_buffer_region region{512, kHeight * rowBytes};
        cl_mem buffer = Buffer(region.origin + region.size);
        cl_mem part = clCreateSubBuffer(buffer, CL_MEM_READ_WRITE, CL_BUFFER_CREATE_TYPE_REGION, &region, nullptr);
        cl_mem image = Own(ImageOver(part, format, rowBytes), clReleaseMemObject);
        // The image holds its own reference to the sub-buffer, so this one can go at once.
        clReleaseMemObject(part);

        // The second round writes different values under the same image, which a copy taken
        // earlier would not show. For bytes the sequence wraps after 255.
        for (const Channel first : {0, 100}) {
            std::vector<Channel> contents((region.origin + region.size) / sizeof(Channel));
            std::iota(contents.begin(), contents.end(), first);
            Write(buffer, contents);
            const Channel* pixels = &contents[region.origin / sizeof(Channel)];

            const std::vector<float> seen = ReadByKernel(image);
            for (size_t i = 0; i < seen.size(); ++i) {
                // Value 25 is channel 1 of pixel 6, which lies at x = 1, y = 1. With two channels
                // it comes from element (16 + 1) * 2 + 1 = 35 of the region.
                const size_t channel = i % 4, x = i / 4 % kWidth, y = i / 4 / kWidth;
                // Channels that the format lacks read as 0, except alpha, which reads as 1.
                const float missing = channel == 3 ? 1 : 0;
                ASSERT_NEAR(seen[i],
                            channel < channels ? pixels[(y * kPitch + x) * channels + channel] / scale : missing, 1e-6)
                    << channels << " channels, value " << i;
            }
        }
    }
};

TEST_F(OpenCLMemory, AnImageOverABufferShowsWhatTheBufferHoldsNow)
{
    Set("OPENCL_IMAGE_ALIGNMENT", kPitch);
    ExpectImageFollowsBuffer<float>({CL_RGBA, CL_FLOAT}, 4, 1);
    ExpectImageFollowsBuffer<float>({CL_RG, CL_FLOAT}, 2, 1);
    ExpectImageFollowsBuffer<float>({CL_R, CL_FLOAT}, 1, 1);
    ExpectImageFollowsBuffer<uint8_t>({CL_RGBA, CL_UNORM_INT8}, 4, 255);
    ExpectImageFollowsBuffer<uint8_t>({CL_RG, CL_UNORM_INT8}, 2, 255);
    ExpectImageFollowsBuffer<uint8_t>({CL_R, CL_UNORM_INT8}, 1, 255);
}

TEST_F(OpenCLMemory, AnImageAndItsBufferOutliveTheirReleaseWhileAKernelWaits)
{
    Set("OPENCL_IMAGE_ALIGNMENT", kPitch);
    cl_kernel kernel = Kernel(Build(kReadImage));
    cl_mem out = Buffer(sizeof(cl_float4));
    std::vector<float> contents(kPitch * kHeight * 2, 0.5f);
    cl_mem buffer =
        clCreateBuffer(mContext, CL_MEM_COPY_HOST_PTR, contents.size() * sizeof(float), contents.data(), nullptr);
    cl_mem image = ImageOver(buffer, {CL_RG, CL_FLOAT}, kPitch * sizeof(cl_float2));
    cl_event gate = Own(clCreateUserEvent(mContext, nullptr), clReleaseEvent);

    // Holds back what is queued after it until the gate completes, so the kernel is still waiting
    // when the image is released.
    clEnqueueWaitForEvents(mQueue, 1, &gate);
    // From here on only the image keeps the buffer alive.
    clReleaseMemObject(buffer);
    SetArguments(kernel, image, out);
    Launch(kernel, 1);
    clReleaseMemObject(image);
    // Must come before the blocking read, which would otherwise wait forever for the kernel behind
    // the gate.
    clSetUserEventStatus(gate, CL_COMPLETE);
    EXPECT_EQ(Read<float>(out, 4), (std::vector<float>{0.5, 0.5, 0, 1}));
}

TEST_F(OpenCLMemory, AnImageOverABufferMustSuitTheDeviceAndTheBuffer)
{
    Set("OPENCL_IMAGE_ALIGNMENT", kPitch);
    const auto codeFor = [&](size_t bufferSize, size_t rowBytes) {
        cl_int code = CL_SUCCESS;
        EXPECT_EQ(ImageOver(Buffer(bufferSize), {CL_R, CL_UNORM_INT8}, rowBytes, &code), nullptr);
        return code;
    };
    // A pixel is one byte here, so a row of 17 bytes is no multiple of the 16 pixels required.
    ExpectMisuse(codeFor(1024, kPitch + 1), CL_INVALID_IMAGE_DESCRIPTOR);
    // Three rows of 16 bytes need 48, and the buffer has 47. This is an error but not a violation,
    // or TearDown would find one.
    EXPECT_EQ(codeFor(kHeight * kPitch - 1, kPitch), CL_INVALID_IMAGE_SIZE);

    Set("OPENCL_IMAGES_OVER_BUFFERS", 0);
    EXPECT_EQ(Text(mDevice, CL_DEVICE_EXTENSIONS).find("image2d_from_buffer"), std::string::npos);
    // The size and pitch would do if images over buffers were supported, so the refusal comes from
    // the setting alone.
    ExpectMisuse(codeFor(1024, kPitch), CL_INVALID_OPERATION);
}

TEST_F(OpenCLMemory, ATwoChannelImageKeepsWhatAKernelWrote)
{
    const cl_image_format format{CL_RG, CL_FLOAT};
    cl_mem image = Own(clCreateImage2D(mContext, CL_MEM_READ_WRITE, &format, kWidth, kHeight, 0, nullptr, nullptr),
                       clReleaseMemObject);
    cl_kernel kernel = Kernel(Build(R"(
        kernel void Run(write_only image2d_t image)
        {
            const int2 at = (int2)(get_global_id(0), get_global_id(1));
            write_imagef(image, at, (float4)(at.x, at.y, 0, 1));
        })"));
    SetArguments(kernel, image);
    Launch(kernel, kWidth, kHeight);
    const std::vector<float> seen = ReadByKernel(image);
    // The last pixel is (4, 2), and the kernel stored its own coordinates there.
    EXPECT_EQ(std::vector(seen.end() - 4, seen.end()), (std::vector<float>{kWidth - 1, kHeight - 1, 0, 1}));

    // Two by two pixels from (3, 1), with two floats each and rows packed because the pitch is 0:
    // (3, 1), (4, 1), (3, 2), (4, 2).
    const std::array<size_t, 3> origin{3, 1, 0}, region{2, 2, 1};
    std::array<float, 8> read{};
    clEnqueueReadImage(mQueue, image, CL_TRUE, origin.data(), region.data(), 0, 0, read.data(), 0, nullptr, nullptr);
    EXPECT_EQ(read, (std::array<float, 8>{3, 1, 4, 1, 3, 2, 4, 2}));
}

TEST_F(OpenCLMemory, OnlyUnifiedMemoryKeepsHostAndDeviceInStepUnasked)
{
    const bool isUnified = Info<cl_bool>(mDevice, CL_DEVICE_HOST_UNIFIED_MEMORY);
    EXPECT_EQ(isUnified, On("integrated"));
    // Static because the buffer uses this memory until TearDown releases it, after the test's
    // locals are gone.
    static int host;
    host = 1;
    cl_mem buffer = Buffer(sizeof host, CL_MEM_USE_HOST_PTR, &host);
    EXPECT_EQ(Read<int>(buffer, 1)[0], 1);
    Write(buffer, std::vector{2});
    // With separate memory the write reaches only the device's copy, and the host sees the 2 once
    // the buffer is mapped.
    EXPECT_EQ(host, isUnified ? 2 : 1);
    EXPECT_EQ(Map(buffer), &host);
    EXPECT_EQ(host, 2);

    // The buffer is still mapped for writing here. Only the device with unified memory accepts a
    // copy from it in that state.
    const cl_int code =
        clEnqueueCopyBuffer(mQueue, buffer, Buffer(sizeof host), 0, 0, sizeof host, 0, nullptr, nullptr);
    if (isUnified)
        EXPECT_EQ(code, CL_SUCCESS);
    else
        ExpectMisuse(code, CL_INVALID_OPERATION);
    clFinish(mQueue);
}

TEST_F(OpenCLMemory, WhatTheHostWritesArrivesWithTheUnmap)
{
    for (const cl_mem_flags flags : {CL_MEM_READ_WRITE, CL_MEM_ALLOC_HOST_PTR}) {
        cl_mem buffer = Buffer(sizeof(int), flags);
        Write(buffer, std::vector{1});
        int* mapped = Map(buffer);
        // Checks that the mapping shows the 1 written before, and leaves 2 in its place for the
        // unmap to deliver.
        EXPECT_EQ(std::exchange(*mapped, 2), 1);

        // Makes the next call fail. The mapping survives that, so the same pointer can be unmapped
        // again below.
        Simulation::FailCall(1);
        EXPECT_NE(clEnqueueUnmapMemObject(mQueue, buffer, mapped, 0, nullptr, nullptr), CL_SUCCESS);
        Read<int>(buffer, 1); // no violation: the application did try
        EXPECT_EQ(clEnqueueUnmapMemObject(mQueue, buffer, mapped, 0, nullptr, nullptr), CL_SUCCESS);
        EXPECT_EQ(Read<int>(buffer, 1)[0], 2);
        // The mapping ended with the successful unmap, so a further one is misuse.
        ExpectMisuse(clEnqueueUnmapMemObject(mQueue, buffer, mapped, 0, nullptr, nullptr), CL_INVALID_VALUE);
    }
}

TEST_F(OpenCLMemory, CreationFailsBeyondTheBudgetUntilSomethingIsReleased)
{
    Set("OPENCL_MEMORY_BUDGET", 1000);
    cl_mem first = clCreateBuffer(mContext, CL_MEM_READ_WRITE, 600, nullptr, nullptr);
    cl_int code = CL_SUCCESS;
    // 600 + 401 is one byte over the budget of 1000.
    EXPECT_EQ(clCreateBuffer(mContext, CL_MEM_READ_WRITE, 401, nullptr, &code), nullptr);
    EXPECT_EQ(code, CL_MEM_OBJECT_ALLOCATION_FAILURE);
    const cl_image_format format{CL_RGBA, CL_FLOAT};
    // Images count too: 6 * 5 pixels of 16 bytes are 480, and 600 + 480 exceeds 1000.
    EXPECT_EQ(clCreateImage2D(mContext, CL_MEM_READ_WRITE, &format, 6, 5, 0, nullptr, nullptr), nullptr);
    // Twice the budget, yet it succeeds, so memory allocated on the host's side is not charged.
    Buffer(2000, CL_MEM_ALLOC_HOST_PTR);

    clReleaseMemObject(first);
    // Fits exactly, which shows that the release gave back all 600 bytes and that the refused
    // creations left nothing charged.
    Buffer(1000);
}

} // namespace
