/*
 * Times the overhead of the library's runtime against bare OpenCL: simple fills and copies, the
 * launch of a kernel, pooled memory and the loading of modules. It also registers the bare copy,
 * the baseline of every row that names no other. The bare side uses the device's own context and
 * queue through native handles, so both sides share one driver and one queue.
 */
#include "Bench.h"

#include "Drivers/OpenCL.h"
#include "QueueHold.h"

#include <optional>

namespace ZV::Bench {
namespace {

constexpr size_t kPoolBufferBytes = 4096;

const char* const kModuleText[] = {
#include "BenchModule.cl.inc"
};

// The pitch counts pixels, not bytes: with a pitch of 1920, pixel 5 of row 2 has index 2 * 1920 +
// 5 = 3845.
constexpr const char* kCopySource = R"(
__kernel void Copy(const __global float4* source, __global float4* destination, int pitch)
{
    const int index = get_global_id(1) * pitch + get_global_id(0);
    destination[index] = source[index];
})";

template <typename... Arguments>
cl_int LaunchBare(cl_command_queue queue, cl_kernel kernel, size_t width, size_t height, const Arguments&... arguments)
{
    // The fold sets the arguments from left to right, from index 0. Each one's size comes from its
    // C++ type, so the types must match the kernel's parameters: an int for an int, a handle for a
    // buffer. OpenCL copies the values during the call, so temporaries will do.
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
    const auto& source = SourceFrame();
    const auto& destination = DestinationFrame();
    const char* text = kCopySource;
    const auto program =
        Own(CL().clCreateProgramWithSource(NativeContext(), 1, &text, nullptr, nullptr), CL().clReleaseProgram);
    CL().clBuildProgram(program.get(), 0, nullptr, "", nullptr, nullptr);
    // The kernel is declared after the program and so is released before it. Both are made outside
    // the timed loop.
    const auto kernel = Own(CL().clCreateKernel(program.get(), "Copy", nullptr), CL().clReleaseKernel);
    cl_command_queue queue = NativeQueue();
    RunOnDevice(state, [&] {
        return ToResult(LaunchBare(queue, kernel.get(), kWidth, kHeight, source.Get(), destination.Get(), kWidth));
    });
}

void DefinePixelWork()
{
    Time(kBareCopy, BareCopy);
    // The baseline over itself, so this row shows 1.
    Show({kBareCopy});

    Time("Fill", [](benchmark::State& state) {
        const auto& frame = DestinationFrame();
        RunOnDevice(state, [&] {
            return FillWithOpaqueWhite(TheDevice(), frame.Get(), kRowBytes, kFloat, 0, 0, kWidth, kHeight);
        });
    });
    Show({"Fill", 1.3});

    Time("Copy", [](benchmark::State& state) {
        const auto& source = SourceFrame();
        const auto& destination = DestinationFrame();
        RunOnDevice(state, [&] {
            return FastDeviceMemcpy2D(TheDevice(), source.Get(), kRowBytes, destination.Get(), kRowBytes, kFloat,
                                      kWidth, kHeight);
        });
    });
    Show({"Copy", 1.3});
}

/// Times `enqueue` alone. The queue is held back, so that no kernel competes with it, and is drained between batches.
void TimeEnqueueing(benchmark::State& state, const std::function<void()>& enqueue)
{
    constexpr int kBatch = 256;
    std::optional<Testing::QueueHold> hold;
    const auto drain = [&] {
        // The hold has to go before clFinish, which would otherwise wait for kernels that cannot
        // start.
        hold.reset();
        CL().clFinish(NativeQueue());
    };
    // One launch ahead of the clock takes the cost of anything done only the first time.
    enqueue();
    // Each pass counts as 256 iterations, so the loop below must enqueue exactly that many for the
    // figure to be the time of one launch.
    while (state.KeepRunningBatch(kBatch)) {
        state.PauseTiming();
        drain();
        hold.emplace(*TheDevice());
        state.ResumeTiming();
        for (int i = 0; i < kBatch; ++i)
            enqueue();
    }
    // Lets the last batch run, so that the caller can release its objects and the next benchmark
    // finds an empty queue.
    drain();
}

void DefineEnqueueing()
{
    constexpr float4 kWhite = {1, 1, 1, 1};
    Time("Raw OpenCL calls", [=](benchmark::State& state) {
        const Testing::DeviceBuffer pixel(TheDevice(), sizeof(float4));
        // The program is not wrapped in Own, because the device keeps it. Only the kernel made
        // from it is released here.
        const auto program = static_cast<cl_program>(TheDevice()->FindModule("Fills"));
        const auto kernel = Own(CL().clCreateKernel(program, "FillWithColorKernel", nullptr), CL().clReleaseKernel);
        cl_command_queue queue = NativeQueue();
        TimeEnqueueing(state, [&] { LaunchBare(queue, kernel.get(), 1, 1, pixel.Get(), 1, 1, 0, 0, 1, 1, kWhite); });
    });
    Time("Enqueue an operation", [=](benchmark::State& state) {
        const Testing::DeviceBuffer pixel(TheDevice(), sizeof(float4));
        TimeEnqueueing(state,
                       [&] { FillWithColor(TheDevice(), pixel.Get(), sizeof(float4), kFloat, 0, 0, 1, 1, kWhite); });
    });
    // The library may add at most a quarter to the cost of the raw calls.
    Show({"Enqueue an operation", 1.25, "Raw OpenCL calls"});
}

// Times one allocation and its release while the pool already holds the given number of free
// buffers. Purging before and after keeps the buffers of other benchmarks out of this one, and the
// reverse.
void AllocateAndFree(benchmark::State& state, size_t pooledBuffers)
{
    const MemoryManagerPtr pool = TheDevice()->GetDeviceMemoryManager();
    pool->Purge(kPurgeEverything);
    std::vector<void*> buffers(pooledBuffers);
    // The sizes cycle from 1024 to 10240 bytes in steps of 1024, and every tenth buffer, from i =
    // 3, has the 4096 bytes requested below. All are allocated before any is freed; otherwise an
    // allocation could reuse the one just released, and the pool would hold fewer.
    for (size_t i = 0; i < pooledBuffers; ++i)
        buffers[i] = pool->Allocate(kPoolBufferBytes / 4 * (1 + i % 10), nullptr);
    for (void* buffer : buffers)
        pool->Free(buffer, {});
    for ([[maybe_unused]] auto iteration : state)
        pool->Free(pool->Allocate(kPoolBufferBytes, nullptr), {});
    pool->Purge(kPurgeEverything);
}

void DefinePooling()
{
    Time("Create and release", [](benchmark::State& state) {
        cl_context context = NativeContext();
        for ([[maybe_unused]] auto iteration : state)
            CL().clReleaseMemObject(
                CL().clCreateBuffer(context, CL_MEM_READ_WRITE, kPoolBufferBytes, nullptr, nullptr));
    });
    Time("Allocate and free, 10 pooled", [](benchmark::State& state) { AllocateAndFree(state, 10); });
    Time("Allocate and free, 1000 pooled", [](benchmark::State& state) { AllocateAndFree(state, 1000); });
    Show({"Allocate and free, 10 pooled", 1, "Create and release"});
    // A hundred times as many pooled buffers may at most double the time, which a search through
    // all of them would hardly achieve.
    Show({"Allocate and free, 1000 pooled", 2, "Allocate and free, 10 pooled"});
}

void DefineModuleLoading()
{
    Time("Compile a module", [](benchmark::State& state) {
        for ([[maybe_unused]] auto iteration : state) {
            // A new program object in each iteration, released at its end, so that every iteration
            // builds from source.
            const auto program =
                Own(CL().clCreateProgramWithSource(NativeContext(), std::size(kModuleText),
                                                   const_cast<const char**>(kModuleText), nullptr, nullptr),
                    CL().clReleaseProgram);
            if (CL().clBuildProgram(program.get(), 0, nullptr, "-cl-fast-relaxed-math -D ZV_OPENCL_SUPPORTS_16F",
                                    nullptr, nullptr) != CL_SUCCESS)
                state.SkipWithError("the module does not compile");
        }
    });
    Time("Load a module from the cache", [](benchmark::State& state) {
        // A device keeps what it has loaded, so each load needs a name of its own.
        static int loadCount = 0;
        const auto load = [&](bool isTimed) {
            // The counter is static because the library may call this function several times to
            // settle the number of iterations, and a name must not come back in a later call.
            const std::string name = "Load" + std::to_string(++loadCount);
            // The loader is local, so it exists during both lookups below and is gone once load
            // returns.
            const OpenCLModuleLoader loader([&](OpenCLModuleSources& sources) {
                sources.AddKernel(name.c_str());
                sources.AddKernelStrings(kModuleText, std::size(kModuleText));
            });
            // This lookup makes the device take note of the new loader. It happens while the clock
            // is stopped, so that only the second lookup is timed.
            TheDevice()->FindModule("Only to discover the new name");
            if (isTimed)
                state.ResumeTiming();
            return TheDevice()->FindModule(name);
        };
        // An untimed load of the same text, so that the timed ones, which differ in name alone,
        // can find it in the cache.
        load(false);
        for ([[maybe_unused]] auto iteration : state) {
            // The clock starts again inside load, just before the lookup that counts.
            state.PauseTiming();
            if (!load(true))
                state.SkipWithError("the module does not load");
        }
    });
    Show({"Load a module from the cache", 0.1, "Compile a module"});
}

const Suite kSuite(kFamily_Runtime, [] {
    IsOpenCLAvailable();
    DefinePixelWork();
    DefineEnqueueing();
    DefinePooling();
    DefineModuleLoading();
});

} // namespace
} // namespace ZV::Bench
