#include "Bench.h"

#include "Drivers/OpenCL.h"

namespace ZV::Bench {
namespace {

constexpr const char* kCopySource = R"(
__kernel void Copy(const __global float4* source, __global float4* destination, int pitch)
{
    const int index = get_global_id(1) * pitch + get_global_id(0);
    destination[index] = source[index];
})";

template <typename... Arguments>
cl_int LaunchBare(cl_command_queue queue, cl_kernel kernel, size_t width, size_t height, const Arguments&... arguments)
{
    cl_uint index = 0;
    (CL().clSetKernelArg(kernel, index++, sizeof(arguments), &arguments), ...);
    const size_t global[] = {width, height};
    return CL().clEnqueueNDRangeKernel(queue, kernel, 2, nullptr, global, nullptr, 0, nullptr, nullptr);
}

cl_command_queue NativeQueue()
{
    return static_cast<cl_command_queue>(TheDevice()->GetCommandQueue()->GetHandle());
}

cl_context NativeContext()
{
    return static_cast<cl_context>(TheDevice()->GetContextHandle());
}

void BareCopy(benchmark::State& state)
{
    const auto source = MakeFrame();
    const auto destination = MakeFrame();
    const char* text = kCopySource;
    const auto program =
        Own(CL().clCreateProgramWithSource(NativeContext(), 1, &text, nullptr, nullptr), CL().clReleaseProgram);
    CL().clBuildProgram(program.get(), 0, nullptr, "", nullptr, nullptr);
    const auto kernel = Own(CL().clCreateKernel(program.get(), "Copy", nullptr), CL().clReleaseKernel);
    cl_command_queue queue = NativeQueue();
    RunOnDevice(state, [&] {
        return ToResult(LaunchBare(queue, kernel.get(), kWidth, kHeight, source.Get(), destination.Get(), kWidth));
    });
}

void DefinePixelWork()
{
    Time(kBareCopy, BareCopy);
    Show({kBareCopy});

    Time("Fill", [](benchmark::State& state) {
        const auto frame = MakeFrame();
        RunOnDevice(state, [&] {
            return FillWithOpaqueWhite(TheDevice(), frame.Get(), kRowBytes, kFloat, 0, 0, kWidth, kHeight);
        });
    });
    Show({"Fill", 1.3});

    Time("Copy", [](benchmark::State& state) {
        const auto source = MakeFrame();
        const auto destination = MakeFrame();
        RunOnDevice(state, [&] {
            return FastDeviceMemcpy2D(TheDevice(), source.Get(), kRowBytes, destination.Get(), kRowBytes, kFloat,
                                      kWidth, kHeight);
        });
    });
    Show({"Copy", 1.3});
}

const Suite kSuite([] {
    IsOpenCLAvailable();
    DefinePixelWork();
});

} // namespace
} // namespace ZV::Bench
