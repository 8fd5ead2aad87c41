/*
 * Checks how the simulated OpenCL devices answer: their settings and parallel use, the lifetime of
 * handles, planned failures, events, and the misuse that must be reported. Tests work on the
 * context, queue and device that OpenCLFixture holds, and UseNewContext replaces the first two.
 * Simulation::Set changes a device's behaviour in the middle of a test, so the order of settings
 * and calls matters. ExpectMisuse pairs a wrong call with the error code it should return.
 */
#include "OpenCLFixture.h"

#include <CL/cl_ext.h>
#include <CL/cl_gl.h>

#include <set>
#include <thread>

namespace {

using OpenCLDevices = OpenCLFixture;
using Simulation::Set;

// Writes without checking bounds, so the caller has to launch no more items than the buffer holds
// integers. The test of Oclgrind's reports breaks this on purpose.
constexpr const char* kCount = "kernel void Run(global int* out, int first) "
                               "{ out[get_global_id(0)] = first + get_global_id(0); }";

// A name ending in _1 or _2 sets one device, and the plain name covers the rest: device 0 gets 8
// compute units and device 1 gets 12. Device 2 becomes a CPU, so two GPUs remain. Device 1,
// without half floats, reports an instruction width of 4 instead of 1.
TEST_F(OpenCLDevices, TakeTheirProfileFromAJoinedNameAndEachItsOwnSettings)
{
    Set("PROFILE", "cuda+amd");
    Set("OPENCL_DEVICES", 3);
    Set("OPENCL_COMPUTE_UNITS", 8);
    Set("OPENCL_COMPUTE_UNITS_1", 12);
    Set("OPENCL_HALF_FLOATS_1", 0);
    Set("OPENCL_TYPE_2", CL_DEVICE_TYPE_CPU);

    const std::vector<cl_device_id> gpus = Devices();
    ASSERT_EQ(gpus.size(), 2u);
    EXPECT_EQ(Devices(CL_DEVICE_TYPE_CPU).size(), 1u);
    EXPECT_EQ(Text(gpus[0], CL_DEVICE_VENDOR), "Advanced Micro Devices, Inc.");
    EXPECT_EQ(Info<cl_uint>(gpus[0], CL_DEVICE_MAX_COMPUTE_UNITS), 8u);
    EXPECT_EQ(Info<cl_uint>(gpus[1], CL_DEVICE_MAX_COMPUTE_UNITS), 12u);
    EXPECT_EQ(Info<cl_uint>(gpus[0], CL_DEVICE_SIMD_INSTRUCTION_WIDTH_AMD), 1u);
    EXPECT_EQ(Info<cl_uint>(gpus[1], CL_DEVICE_SIMD_INSTRUCTION_WIDTH_AMD), 4u);
}

TEST_F(OpenCLDevices, AllSixWorkSideBySide)
{
    Set("OPENCL_DEVICES", 6);
    const std::vector<cl_device_id> devices = Devices();
    ASSERT_EQ(std::set(devices.begin(), devices.end()).size(), 6u);

    std::vector<std::jthread> threads;
    for (cl_device_id device : devices) {
        UseNewContext(device);
        cl_device_id reported = nullptr;
        clGetContextInfo(mContext, CL_CONTEXT_DEVICES, sizeof reported, &reported, nullptr);
        EXPECT_EQ(reported, device);

        // The handles are captured by value because the next round replaces mContext and mQueue
        // while this thread is still running. The kernel is built on the main thread, before the
        // new one starts.
        threads.emplace_back([context = mContext, queue = mQueue, kernel = Kernel(Build(kCount))] {
            for (int first = 0; first < 20; ++first) {
                std::array<int, 4> result{};
                const size_t count = result.size();
                cl_mem out = clCreateBuffer(context, CL_MEM_READ_WRITE, sizeof result, nullptr, nullptr);
                cl_event read = nullptr;
                SetArguments(kernel, out, first);
                clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &count, nullptr, 0, nullptr, nullptr);
                clEnqueueReadBuffer(queue, out, CL_FALSE, 0, sizeof result, result.data(), 0, nullptr, &read);
                // Released while the read may still be under way: queued commands keep the buffer
                // alive. The array is filled by then or later, so it may be compared only after
                // the wait.
                clReleaseMemObject(out);
                clWaitForEvents(1, &read);
                clReleaseEvent(read);
                EXPECT_EQ(result, (std::array{first, first + 1, first + 2, first + 3}));
            }
        });
    }
}

TEST_F(OpenCLDevices, ShareWithOpenGLOnlyWhenSetTo)
{
    const auto query =
        reinterpret_cast<clGetGLContextInfoKHR_fn>(clGetExtensionFunctionAddress("clGetGLContextInfoKHR"));
    ASSERT_NE(query, nullptr);
    const std::array<cl_context_properties, 3> properties{CL_GL_CONTEXT_KHR, 0x1234, 0};

    // The first round runs with sharing off; the setting at the end of the body turns it on for
    // the second. Starting code at 1, which is no OpenCL status, shows that the call really writes
    // it.
    for (const cl_int expected : {CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR, CL_SUCCESS}) {
        cl_device_id sharing = nullptr;
        EXPECT_EQ(query(properties.data(), CL_DEVICES_FOR_GL_CONTEXT_KHR, sizeof sharing, &sharing, nullptr), expected);
        EXPECT_EQ(sharing, expected == CL_SUCCESS ? mDevice : nullptr);
        cl_int code = 1;
        if (cl_context context = clCreateContext(properties.data(), 1, &mDevice, nullptr, nullptr, &code))
            clReleaseContext(context);
        EXPECT_EQ(code, expected);
        Set("OPENCL_GL_SHARING", 1);
    }
}

// The count goes from 1 to 2 and back to 1, where the handle still lives. The next release ends
// it, and one more is misuse.
TEST_F(OpenCLDevices, AHandleLivesWhileTheApplicationHoldsAReference)
{
    cl_mem buffer = clCreateBuffer(mContext, CL_MEM_READ_WRITE, 16, nullptr, nullptr);
    clRetainMemObject(buffer);
    clReleaseMemObject(buffer);
    EXPECT_EQ(Simulation::LiveHandles()["cl_mem"], 1u);
    clReleaseMemObject(buffer);
    EXPECT_EQ(Simulation::LiveHandles()["cl_mem"], 0u);
    ExpectMisuse(clReleaseMemObject(buffer), CL_INVALID_MEM_OBJECT);
}

TEST_F(OpenCLDevices, APlannedFailureDoesNothingAndBlamesNobody)
{
    cl_event event = nullptr;
    // Buffer makes the first call, so the marker is the second and fails, leaving its event
    // untouched.
    Simulation::FailCall(2);
    cl_mem buffer = Buffer(16);
    EXPECT_EQ(clEnqueueMarker(mQueue, &event), CL_OUT_OF_RESOURCES);
    EXPECT_EQ(event, nullptr);
    EXPECT_EQ(Simulation::StopFailing(), "clEnqueueMarker");

    Simulation::FailCall(1, Simulation::Failure::kFromThenOn);
    cl_int code = CL_SUCCESS;
    EXPECT_EQ(clCreateBuffer(mContext, CL_MEM_READ_WRITE, 16, nullptr, &code), nullptr);
    EXPECT_EQ(code, CL_MEM_OBJECT_ALLOCATION_FAILURE);
    // The release reports failure yet still gives up the handle, so a client that ignores the
    // status leaks nothing.
    EXPECT_NE(clReleaseMemObject(buffer), CL_SUCCESS);
    EXPECT_EQ(Simulation::LiveHandles()["cl_mem"], 0u);
    Simulation::StopFailing();
    // Failed calls are counted too: one creation went through and one was refused.
    EXPECT_EQ(Simulation::CallCount("clCreateBuffer"), 2u);
}

TEST_F(OpenCLDevices, AFailureReachesTheContextsCallbackWhenSetTo)
{
    std::string heard;
    // A lambda without captures converts to the plain callback OpenCL takes, so the string travels
    // through the user pointer. Appending would reveal a text delivered twice.
    const auto listen = [](const char* text, const void*, size_t, void* to) { *static_cast<std::string*>(to) += text; };
    cl_context context = Own(clCreateContext(nullptr, 1, &mDevice, listen, &heard, nullptr), clReleaseContext);
    for (const char* text : {"", "out of memory"}) {
        Set("OPENCL_NOTIFICATION", text);
        Simulation::FailCall(1);
        clCreateBuffer(context, CL_MEM_READ_WRITE, 16, nullptr, nullptr);
        EXPECT_EQ(heard, text);
    }
}

TEST_F(OpenCLDevices, AnEventReportsFailedWorkOnAnyQueue)
{
    cl_command_queue other = Own(clCreateCommandQueue(mContext, mDevice, 0, nullptr), clReleaseCommandQueue);
    for (const bool fails : {false, true}) {
        Set("OPENCL_WORK_FAILS", fails);
        cl_event marker = nullptr;
        clEnqueueMarker(mQueue, &marker);
        // Switched off at once so that the marker alone fails. The other queue accepts and
        // finishes its wait, and the error shows in the marker's status and in clWaitForEvents.
        Set("OPENCL_WORK_FAILS", false);
        EXPECT_EQ(clEnqueueWaitForEvents(other, 1, &marker), CL_SUCCESS);
        EXPECT_EQ(clFinish(other), CL_SUCCESS);

        cl_int status = CL_QUEUED;
        clGetEventInfo(marker, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof status, &status, nullptr);
        EXPECT_EQ(status, fails ? CL_OUT_OF_RESOURCES : CL_COMPLETE);
        EXPECT_EQ(clWaitForEvents(1, &marker), fails ? CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST : CL_SUCCESS);
        clReleaseEvent(marker);
    }
}

TEST_F(OpenCLDevices, AUserEventHoldsAQueueBackWithoutBlockingOtherThreads)
{
    cl_event gate = Own(clCreateUserEvent(mContext, nullptr), clReleaseEvent);
    cl_event marker = nullptr;
    clEnqueueWaitForEvents(mQueue, 1, &gate);
    clEnqueueMarker(mQueue, &marker);
    Own(marker, clReleaseEvent);
    clFlush(mQueue);

    const std::jthread waiter([&] { EXPECT_EQ(clWaitForEvents(1, &marker), CL_SUCCESS); });
    // Spins until the waiter has entered its call. It can't return while the gate is shut, so the
    // status query below shows that a blocked wait doesn't lock out other threads.
    while (Simulation::CallCount("clWaitForEvents") == 0)
        std::this_thread::yield();
    cl_int status = CL_COMPLETE;
    clGetEventInfo(marker, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof status, &status, nullptr);
    EXPECT_GT(status, CL_COMPLETE);
    // Has to come before the end of the scope, where the jthread joins a waiter that depends on
    // this gate.
    clSetUserEventStatus(gate, CL_COMPLETE);
}

TEST_F(OpenCLDevices, MisuseIsAViolationAndNeverACrash)
{
    std::array<int, 4> host{};
    const auto hostAddress = reinterpret_cast<cl_mem>(host.data());
    cl_kernel kernel = Kernel(Build(kCount));
    cl_mem buffer = Buffer(16);

    ExpectMisuse(SetArguments(kernel, hostAddress), CL_INVALID_MEM_OBJECT);
    ExpectMisuse(SetArguments(kernel, mQueue), CL_INVALID_MEM_OBJECT);
    // The kernel takes a four-byte int, so eight bytes are refused. The argument thus stays unset,
    // which is why the launch that follows fails.
    ExpectMisuse(SetArguments(kernel, buffer, cl_long{0}), CL_INVALID_ARG_SIZE);
    ExpectMisuse(Launch(kernel, 4), CL_INVALID_KERNEL_ARGS);
    ExpectMisuse(clEnqueueCopyBuffer(mQueue, hostAddress, buffer, 0, 0, 4, 0, nullptr, nullptr), CL_INVALID_MEM_OBJECT);
    ExpectMisuse(clEnqueueCopyBuffer(mQueue, Buffer(32), buffer, 0, 0, 32, 0, nullptr, nullptr), CL_INVALID_VALUE);
    // Bytes 0 to 7 would go to 4 to 11, and 4 to 7 belong to both ranges.
    ExpectMisuse(clEnqueueCopyBuffer(mQueue, buffer, buffer, 0, 4, 8, 0, nullptr, nullptr), CL_MEM_COPY_OVERLAP);
    cl_event noEvent = nullptr;
    ExpectMisuse(clEnqueueWaitForEvents(mQueue, 1, &noEvent), CL_INVALID_EVENT);

    cl_mem released = clCreateBuffer(mContext, CL_MEM_READ_WRITE, 16, nullptr, nullptr);
    // Setting an argument doesn't keep the buffer alive, so the launch after its release is
    // rejected.
    SetArguments(kernel, released, 0);
    clReleaseMemObject(released);
    ExpectMisuse(Launch(kernel, 4), CL_INVALID_KERNEL_ARGS);

    SetArguments(kernel, buffer, 0);
    ExpectMisuse(Launch(kernel, 0), CL_INVALID_GLOBAL_WORK_SIZE);
    // The kernel stays in the old context while the queue and new buffers belong to the new one.
    UseNewContext(mDevice);
    ExpectMisuse(Launch(kernel, 4), CL_INVALID_CONTEXT);
    ExpectMisuse(SetArguments(kernel, Buffer(16)), CL_INVALID_CONTEXT);
}

TEST_F(OpenCLDevices, AProgramFromABinaryRunsAndIsCheckedAlike)
{
    cl_program compiled = Build(kCount);
    size_t size = 0;
    // The size has to be known first, because the second query writes through the pointer it is
    // given into memory the caller provides.
    clGetProgramInfo(compiled, CL_PROGRAM_BINARY_SIZES, sizeof size, &size, nullptr);
    std::vector<unsigned char> binary(size);
    const unsigned char* bytes = binary.data();
    ASSERT_EQ(clGetProgramInfo(compiled, CL_PROGRAM_BINARIES, sizeof bytes, &bytes, nullptr), CL_SUCCESS);

    cl_kernel kernel = Kernel(Build(clCreateProgramWithBinary(mContext, 1, &mDevice, &size, &bytes, nullptr, nullptr)));
    ExpectMisuse(SetArguments(kernel, bytes), CL_INVALID_MEM_OBJECT);
    cl_mem out = Buffer(8);
    SetArguments(kernel, out, 7);
    Launch(kernel, 2);
    // Two integers fill the 8 bytes, counting from 7.
    EXPECT_EQ(Read<int>(out, 2), (std::vector{7, 8}));
}

TEST_F(OpenCLDevices, EveryReportOfOclgrindIsAViolation)
{
    if (!On("oclgrind"))
        GTEST_SKIP() << "PoCL does not watch its kernels";

    const auto expectReport = [&](const char* source, const char* report) {
        cl_kernel kernel = Kernel(Build(source));
        SetArguments(kernel, Buffer(16), 0);
        // The buffer holds four integers, so 1996 of the 2000 items write past it with kCount, yet
        // one violation is expected.
        Launch(kernel, 2000);
        clFinish(mQueue);
        const std::vector<std::string> violations = Simulation::TakeViolations();
        ASSERT_EQ(violations.size(), 1u);
        EXPECT_NE(violations[0].find(report), std::string::npos) << violations[0];
    };
    expectReport(kCount, "Invalid write");
    // With `at` set to 0, all items write to the same element.
    expectReport("kernel void Run(global int* out, int at) { out[at] = get_global_id(0); }", "data race");
    // The same fault has to be reported again in a new context, not dropped as already known.
    UseNewContext(mDevice);
    expectReport(kCount, "Invalid write");
}

} // namespace
