// For programs that are linked with the simulated CUDA driver.
#pragma once

#include "Drivers/CUDAEntryPoints.h"
#include "Drivers/CUDATypes.h"
#include "Simulation/Simulation.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

extern "C" {
#define DECLARE(name, gate, naming, ...) CUresult name(__VA_ARGS__);
#define SKIP(...)
ZV_CUDA_ENTRY_POINTS(DECLARE, SKIP)
#undef DECLARE
#undef SKIP
CUresult cuInit(unsigned);
}

#define EXPECT_CUDA(call) EXPECT_EQ(call, CUDA_SUCCESS)

/// A current context. What the helpers make is released after the test, which must leave no handle or violation.
class CUDAFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        Simulation::Reset();
        ASSERT_EQ(cuInit(0), CUDA_SUCCESS);
        ASSERT_EQ(cuCtxCreate(&mContext, 0, 0), CUDA_SUCCESS);
    }

    void TearDown() override
    {
        Simulation::Set("CUDA_HOLD", 0);
        for (const auto& release : std::exchange(mReleases, {}))
            EXPECT_CUDA(release());
        EXPECT_CUDA(cuCtxDestroy(mContext));
        EXPECT_EQ(Simulation::TakeViolations(), std::vector<std::string>{});
        EXPECT_EQ(Simulation::LiveHandles(), (std::map<std::string, size_t>{}));
    }

    /// For a context whose work has failed.
    void Restart()
    {
        TearDown();
        SetUp();
    }

    template <class Handle>
    Handle Keep(Handle handle, CUresult (*release)(Handle))
    {
        mReleases.emplace_back([=] { return release(handle); });
        return handle;
    }

    CUdeviceptr Allocate(size_t bytes)
    {
        CUdeviceptr address = 0;
        EXPECT_CUDA(cuMemAlloc(&address, bytes));
        return Keep(address, cuMemFree);
    }

    template <class T>
    CUdeviceptr Upload(const std::vector<T>& values)
    {
        const CUdeviceptr address = Allocate(values.size() * sizeof(T));
        EXPECT_CUDA(cuMemcpyHtoD(address, values.data(), values.size() * sizeof(T)));
        return address;
    }

    template <class T>
    static std::vector<T> Download(CUdeviceptr address, size_t count)
    {
        std::vector<T> values(count);
        EXPECT_CUDA(cuMemcpyDtoH(values.data(), address, count * sizeof(T)));
        return values;
    }

    /// A module with the kernel `k`, whose one parameter is in %out, and whose body begins on line 8.
    static std::string Text(const std::string& body, const std::string& globals = {})
    {
        return ".version 3.2\n.target sm_20\n.address_size 64\n" + globals +
               "\n.visible .entry k(.param .u64 out) {\n"
               ".reg .pred %p<4>; .reg .b16 %h<4>; .reg .b32 %r<9>, %f<9>; .reg .b64 %d<9>, %out;\n"
               "ld.param.u64 %out, [out];\n" +
               body + "\nret;\n}\n";
    }

    /// The kernel `k` of a text, whose module is then mModule.
    CUfunction Load(const std::string& text)
    {
        CUfunction function = nullptr;
        EXPECT_CUDA(cuModuleLoadData(&mModule, text.c_str()));
        EXPECT_CUDA(cuModuleGetFunction(&function, Keep(mModule, cuModuleUnload), "k"));
        return function;
    }

    static CUresult Launch(CUfunction function, CUdeviceptr out, unsigned threads = 1, unsigned blocks = 1,
                           unsigned sharedBytes = 0)
    {
        void* arguments[] = {&out};
        return cuLaunchKernel(function, blocks, 1, 1, threads, 1, 1, sharedBytes, nullptr, arguments, nullptr);
    }

    /// The call failed, with one violation that holds `text`.
    static testing::AssertionResult Rejected(int result, const std::string& text)
    {
        const auto violations = Simulation::TakeViolations();
        if (result != CUDA_SUCCESS && violations.size() == 1 && violations[0].find(text) != std::string::npos)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "result " << result << ", " << testing::PrintToString(violations);
    }

    CUcontext mContext = nullptr;
    CUmodule mModule = nullptr;

private:
    std::vector<std::function<CUresult()>> mReleases;
};
