// A context and a queue on the first simulated device, reached through the system's loader.
#pragma once

#include "Simulation/Simulation.h"

#include <CL/cl.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

// A test must release what it creates or pass it to `Own`, and must take the violations it
// provokes, because TearDown fails on leftovers of either kind.
class OpenCLFixture : public testing::Test
{
protected:
    static bool On(std::string_view profile) { return Simulation::GetText("PROFILE") == profile; }

    static std::vector<cl_device_id> Devices(cl_device_type type = CL_DEVICE_TYPE_GPU)
    {
        std::vector<cl_device_id> devices(8);
        // Starts at zero, so a call that leaves it unwritten gives an empty vector.
        cl_uint count = 0;
        clGetDeviceIDs(Platform(), type, devices.size(), devices.data(), &count);
        devices.resize(count);
        return devices;
    }

    static cl_platform_id Platform()
    {
        cl_platform_id platform = nullptr;
        EXPECT_EQ(clGetPlatformIDs(1, &platform, nullptr), CL_SUCCESS);
        return platform;
    }

    template <typename T>
    static T Info(cl_device_id device, cl_device_info name)
    {
        T value{};
        EXPECT_EQ(clGetDeviceInfo(device, name, sizeof value, &value, nullptr), CL_SUCCESS);
        return value;
    }

    static std::string Text(cl_device_id device, cl_device_info name)
    {
        // The array is zeroed, so shorter text is terminated, and it lives until the string has
        // been copied from it. Longer text fails the expectation in `Info`.
        return Info<std::array<char, 512>>(device, name).data();
    }

    template <typename... Arguments>
    static cl_int SetArguments(cl_kernel kernel, const Arguments&... arguments)
    {
        // The fold runs from left to right. After the first failure `code` stays set, so later
        // arguments are skipped and that error is returned. Each size comes from the C++ type,
        // which must therefore match the kernel's parameter exactly.
        cl_uint index = 0;
        cl_int code = CL_SUCCESS;
        ((code = code ? code : clSetKernelArg(kernel, index++, sizeof arguments, &arguments)), ...);
        return code;
    }

    /// Expects that the call gave `expected`, and exactly one violation.
    static void ExpectMisuse(cl_int code, cl_int expected)
    {
        EXPECT_EQ(code, expected);
        // Taking the violation here keeps it out of the check in TearDown.
        EXPECT_EQ(Simulation::TakeViolations().size(), 1u) << "with code " << expected;
    }

    void SetUp() override
    {
        ASSERT_EQ(Devices().size(), 1u);
        mDevice = Devices().front();
        UseNewContext(mDevice);
    }

    void TearDown() override
    {
        // Releases run newest first, so a kernel goes before its program and the queue before its
        // context. They must precede the check for live handles, which would otherwise count them.
        for (; !mReleases.empty(); mReleases.pop_back())
            EXPECT_EQ(mReleases.back()(), CL_SUCCESS);
        EXPECT_EQ(Simulation::TakeViolations(), std::vector<std::string>{});
        EXPECT_EQ(Simulation::LiveHandles(), (std::map<std::string, size_t>{}));
        Simulation::Reset();
    }

    /// Releases the handle when the test ends.
    template <typename Handle>
    Handle Own(Handle handle, cl_int (*release)(Handle))
    {
        EXPECT_NE(handle, nullptr);
        // Captures the handle and the function by value, since both parameters are gone when
        // TearDown calls this.
        mReleases.emplace_back([=] { return release(handle); });
        return handle;
    }

    // A second call replaces the current pair, while the earlier context and queue stay on the
    // release list until the test ends.
    void UseNewContext(cl_device_id device)
    {
        mContext = Own(clCreateContext(nullptr, 1, &device, nullptr, nullptr, nullptr), clReleaseContext);
        mQueue = Own(clCreateCommandQueue(mContext, device, 0, nullptr), clReleaseCommandQueue);
    }

    cl_mem Buffer(size_t size, cl_mem_flags flags = CL_MEM_READ_WRITE, void* hostPointer = nullptr)
    {
        return Own(clCreateBuffer(mContext, flags, size, hostPointer, nullptr), clReleaseMemObject);
    }

    cl_program Build(cl_program program)
    {
        constexpr const char* kOptions = "-cl-single-precision-constant -cl-fast-relaxed-math -cl-denorms-are-zero "
                                         "-cl-mad-enable -D ZV_OPENCL_SUPPORTS_16F";
        // `Own` runs before the build, so a program that fails to build is still released. The
        // caller must not release it again.
        EXPECT_EQ(clBuildProgram(Own(program, clReleaseProgram), 0, nullptr, kOptions, nullptr, nullptr), CL_SUCCESS);
        return program;
    }

    cl_program Build(const char* source)
    {
        return Build(clCreateProgramWithSource(mContext, 1, &source, nullptr, nullptr));
    }

    /// The program's kernel `Run`.
    cl_kernel Kernel(cl_program program) { return Own(clCreateKernel(program, "Run", nullptr), clReleaseKernel); }

    cl_int Launch(cl_kernel kernel, size_t width, size_t height = 1)
    {
        const std::array global{width, height};
        // This does not wait for the kernel. A later blocking `Read` on the same in-order queue
        // does.
        return clEnqueueNDRangeKernel(mQueue, kernel, 2, nullptr, global.data(), nullptr, 0, nullptr, nullptr);
    }

    template <typename T>
    void Write(cl_mem buffer, const std::vector<T>& values)
    {
        const size_t size = values.size() * sizeof(T);
        // The write blocks, so `values` need not outlive the call.
        EXPECT_EQ(clEnqueueWriteBuffer(mQueue, buffer, CL_TRUE, 0, size, values.data(), 0, nullptr, nullptr), 0);
    }

    template <typename T>
    std::vector<T> Read(cl_mem buffer, size_t count)
    {
        std::vector<T> values(count);
        const size_t size = count * sizeof(T);
        EXPECT_EQ(clEnqueueReadBuffer(mQueue, buffer, CL_TRUE, 0, size, values.data(), 0, nullptr, nullptr), 0);
        return values;
    }

    cl_device_id mDevice = nullptr;
    cl_context mContext = nullptr;
    cl_command_queue mQueue = nullptr;

private:
    std::vector<std::function<cl_int()>> mReleases;
};
