// What the driver means to the process round it: its symbols, its threads and its end.
#include "CUDAFixture.h"

#include <dlfcn.h>

#include <filesystem>
#include <thread>

namespace {

using CUDAProcess = CUDAFixture;

ptrdiff_t ThreadCount()
{
    // The system lists a thread for a moment after it was joined.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {});
}

TEST_F(CUDAProcess, ASettingTakesSymbolsAwayFromALoadedDriver)
{
    void* library = dlopen("libcuda.so.1", RTLD_NOW);
    ASSERT_NE(library, nullptr);
    Simulation::Set("CUDA_MISSING_SYMBOLS", "cuInit,cuGLCtxCreate_v2");
    EXPECT_EQ(dlsym(library, "cuInit"), nullptr);
    EXPECT_EQ(dlsym(library, "cuGLCtxCreate_v2"), nullptr);
    EXPECT_NE(dlsym(library, "cuGLCtxCreate"), nullptr);
    Simulation::Reset();
    EXPECT_NE(dlsym(library, "cuInit"), nullptr);
    dlclose(library);
}

TEST_F(CUDAProcess, ThreadsEndWithTheirContext)
{
    const ptrdiff_t before = ThreadCount();
    CUcontext context = nullptr;
    CUstream stream = nullptr;
    EXPECT_CUDA(cuCtxCreate(&context, 0, 0));
    EXPECT_CUDA(cuStreamCreate(&stream, 0));
    EXPECT_CUDA(cuStreamDestroy(stream));
    EXPECT_CUDA(cuCtxDestroy(context));
    EXPECT_LE(ThreadCount(), before);
}

TEST_F(CUDAProcess, ExitsWithWorkInFlight)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto leave = [this] {
        Simulation::Set("CUDA_HOLD", 1);
        std::exit(Launch(Load(Text("")), 0));
    };
    EXPECT_EXIT(leave(), testing::ExitedWithCode(0), "");
}

} // namespace
