// The kernel support headers give the same answers on both frameworks. The drivers are called directly, so that this
// holds apart from the library.
#include "Drivers/CUDATypes.h"

#include <CL/cl.h>
#include <Simulation/Simulation.h>
#include <gtest/gtest.h>
#include <moxcore/DynamicLibrary.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Row = std::array<float, 4>;

// Pairs the four floats of one output row with the label that a failure prints. The index in
// kCases is also the index of the row in the results, so the order here must match the order in
// which the kernel writes.
struct Case
{
    const char* mWhat;
    Row mExpected;
};

// The values can be derived by hand. Full red in BT.601 has luma 0.299, so its chroma is -0.299 /
// 1.772 = -0.168736 and (1 - 0.299) / 1.402 = 0.5. In the half-float rows 65504 is the largest
// finite half, and 1.0009766 is 1 + 1/1024, the next half above 1.
constexpr Case kCases[] = {
    {"powers keep the sign, and zero", {-2.0f, 0.0f, 0.7937005f, 6.699532f}},
    {"tolerant comparisons", {1.0f, 0.0f, 1.0f, 0.0f}},
    {"unpremultiplying", {0.2f, 0.4f, 0.8f, 0.5f}},
    {"unpremultiplying what is all but transparent", {0.0f, 0.0f, 0.0f, 0.0f}},
    {"linear light, with alpha saturated", {-0.1894646f, 0.0f, 0.1894646f, 1.0f}},
    {"to linear light and back", {-0.5f, 0.0f, 2.0f, 0.25f}},
    {"red in BT.601", {0.299f, -0.168736f, 0.5f, 0.5f}},
    {"red from BT.601", {0.0f, 0.0f, 1.0f, 0.5f}},
    {"random numbers, and the last blend mode", {1403.0f, 28866.0f, 23515.0f, 26.0f}},
    {"angles", {0.4636476f, 1.8925469f, -2.3561945f, 0.0f}},
    {"fast functions", {2.0f, 0.5f, 0.6931472f, 1.5574077f}},
    {"saturating conversion", {0.0f, 0.0f, 0.0f, 255.0f}},
    {"a choice for each component", {0.0f, 0.25f, 0.0f, 300.0f}},
    {"half-float pixels round toward zero", {1.0f, -1.0f, 0.0f, 65504.0f}},
    {"single half floats round to nearest", {1.0009766f, 1.0009766f, 1.0009766f, 1.0009766f}},
};

using Results = std::array<Row, std::size(kCases)>;

constexpr const char* kKernelName = "DialectKernel";
// The tolerance is absolute. Near 1 it allows some 80 float steps, but near 28866 neighbouring
// floats are about 0.002 apart, so the large integers must match exactly.
constexpr float kTolerance = 1e-5f;

// The elements stay non-const pointers because clCreateProgramWithSource takes a const char**, to
// which a constexpr array would not convert.
const char* gChunks[] = {
#include "Dialect.cl.inc"
};

// Does not check that the load worked. The callers do, because ASSERT_TRUE needs a function that
// returns void.
moxcore::utility::DynamicLibrary LoadDriver(const char* name)
{
    moxcore::utility::DynamicLibrary driver(name);
    driver.KeepLoaded();
    return driver;
}

// Needs a local variable called driver. The name is used only inside decltype, which takes the
// signature from the header without making the program link to the function.
#define OPENCL(name) driver.Find<decltype(&(name))>(#name)

void RunOnOpenCL(Results& results)
{
    const auto driver = LoadDriver(OPENCL_DRIVER);
    ASSERT_TRUE(driver);
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    ASSERT_EQ(OPENCL(clGetPlatformIDs)(1, &platform, nullptr), CL_SUCCESS);
    ASSERT_EQ(OPENCL(clGetDeviceIDs)(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr), CL_SUCCESS);
    cl_context context = OPENCL(clCreateContext)(nullptr, 1, &device, nullptr, nullptr, nullptr);
    cl_command_queue queue = OPENCL(clCreateCommandQueue)(context, device, 0, nullptr);
    cl_program program = OPENCL(clCreateProgramWithSource)(context, std::size(gChunks), gChunks, nullptr, nullptr);
    // A -D without a value defines the macro as 1, so the #if on ZV_OPENCL_SUPPORTS_16F that is
    // still in the embedded text takes its branch.
    const char* options = "-cl-fast-relaxed-math -cl-denorms-are-zero -D ZV_OPENCL_SUPPORTS_16F";
    ASSERT_EQ(OPENCL(clBuildProgram)(program, 1, &device, options, nullptr, nullptr), CL_SUCCESS);

    cl_kernel kernel = OPENCL(clCreateKernel)(program, kKernelName, nullptr);
    cl_mem out = OPENCL(clCreateBuffer)(context, CL_MEM_READ_WRITE, sizeof(results), nullptr, nullptr);
    const float one = 1.0f;
    // A single work item fills all the rows.
    const size_t items = 1;
    OPENCL(clSetKernelArg)(kernel, 0, sizeof(out), &out);
    OPENCL(clSetKernelArg)(kernel, 1, sizeof(one), &one);
    EXPECT_EQ(OPENCL(clEnqueueNDRangeKernel)(queue, kernel, 1, nullptr, &items, nullptr, 0, nullptr, nullptr),
              CL_SUCCESS);
    // CL_TRUE blocks until the copy is done, and the queue was created in order, so the kernel has
    // finished before results is read.
    OPENCL(clEnqueueReadBuffer)(queue, out, CL_TRUE, 0, sizeof(results), results.data(), 0, nullptr, nullptr);

    OPENCL(clReleaseMemObject)(out);
    OPENCL(clReleaseKernel)(kernel);
    OPENCL(clReleaseProgram)(program);
    OPENCL(clReleaseCommandQueue)(queue);
    OPENCL(clReleaseContext)(context);
}

void RunOnCUDA(Results& results)
{
    const auto driver = LoadDriver(CUDA_DRIVER);
    ASSERT_TRUE(driver);
    // The arguments must have exactly the types of the parameters.
    const auto call = [&driver](const char* name, auto... arguments) {
        // The function type is deduced from the arguments: 0u gives cuInit an unsigned int
        // parameter, where a plain 0 would give it an int and call through the wrong type. Hence
        // also the casts to void pointers at the calls.
        EXPECT_EQ(driver.Find<CUresult (*)(decltype(arguments)...)>(name)(arguments...), CUDA_SUCCESS) << name;
    };

    std::ifstream file(PTX_FILE);
    const std::string ptx(std::istreambuf_iterator<char>(file), {});
    CUdevice device = 0;
    CUcontext context = nullptr;
    CUmodule module = nullptr;
    CUfunction kernel = nullptr;
    call("cuInit", 0u);
    call("cuDeviceGet", &device, 0);
    call("cuCtxCreate_v2", &context, 0u, device);
    call("cuModuleLoadData", &module, static_cast<const void*>(ptx.c_str()));
    call("cuModuleGetFunction", &kernel, module, kKernelName);

    CUdeviceptr out = 0;
    float one = 1.0f;
    // Holds addresses, not values, so out may still be zero here. The launch reads it after
    // cuMemAlloc_v2 has filled it in.
    void* arguments[] = {&out, &one};
    call("cuMemAlloc_v2", &out, sizeof(results));
    // One block of one thread, with no shared memory, on the default stream.
    call("cuLaunchKernel", kernel, 1u, 1u, 1u, 1u, 1u, 1u, 0u, CUstream{}, arguments, static_cast<void**>(nullptr));
    call("cuMemcpyDtoH_v2", static_cast<void*>(results.data()), out, sizeof(results));

    call("cuMemFree_v2", out);
    call("cuModuleUnload", module);
    call("cuCtxDestroy_v2", context);
}

TEST(Dialect, GivesKnownAnswers)
{
    Results results{};
    const auto run = Simulation::GetText("PROFILE") == "cuda" ? RunOnCUDA : RunOnOpenCL;
    // A fatal failure inside run only returns from run. Without this wrapper the test would go on
    // to compare rows that are still zero.
    ASSERT_NO_FATAL_FAILURE(run(results));
    EXPECT_EQ(Simulation::TakeViolations(), std::vector<std::string>{});

    for (size_t row = 0; row < results.size(); ++row)
        for (size_t i = 0; i < Row{}.size(); ++i)
            EXPECT_NEAR(results[row][i], kCases[row].mExpected[i], kTolerance) << kCases[row].mWhat << ", " << i;
}

TEST(EmbeddedText, IsWholeLinesThatLeaveHalfFloatsToTheDevice)
{
    constexpr int kLinesPerChunk = 21;
    std::string text;
    for (const std::string_view chunk : gChunks) {
        // Checked before the chunk is appended, so only the last chunk may be short. For example,
        // 50 lines must come as 21, 21 and 8; a chunk of 20 lines fails here as soon as another
        // follows it.
        ASSERT_EQ(std::ranges::count(text, '\n') % kLinesPerChunk, 0);
        ASSERT_TRUE(chunk.ends_with('\n'));
        ASSERT_LE(std::ranges::count(chunk, '\n'), kLinesPerChunk);
        text += chunk;
    }
    // The condition must survive embedding unresolved, since the build options for the device
    // decide it.
    EXPECT_NE(text.find("\n#if ZV_OPENCL_SUPPORTS_16F\n"), std::string::npos);
    EXPECT_NE(text.find(" \"Tests/Kernels/Dialect.cl\"\n"), std::string::npos);
    EXPECT_EQ(text.find(" \"/"), std::string::npos) << "a path of the build machine";
}

} // namespace
