#pragma once

#include "Codec/CUDAAccess.h"
#include "Simulation/Simulation.h"

#include <gtest/gtest.h>

extern "C" {
CUresult cuInit(unsigned int flags);
CUresult cuCtxCreate_v2(CUcontext* context, unsigned int flags, CUdevice device);
CUresult cuCtxDestroy_v2(CUcontext context);
}

/// A context that is current on no thread. A test must leave no handle, and no violation that it did not expect.
class CodecFixture : public testing::Test
{
protected:
    CodecFixture()
    {
        Simulation::Reset();
        EXPECT_EQ(cuInit(0), CUDA_SUCCESS);
        EXPECT_EQ(cuCtxCreate_v2(&mContext, 0, 0), CUDA_SUCCESS);
        EXPECT_EQ(cuCtxPopCurrent_v2(&mContext), CUDA_SUCCESS);
    }

    ~CodecFixture() override
    {
        EXPECT_EQ(cuCtxDestroy_v2(mContext), CUDA_SUCCESS);
        EXPECT_EQ(Simulation::TakeViolations(), std::vector<std::string>());
        EXPECT_EQ(Simulation::LiveHandles(), (std::map<std::string, size_t>()));
    }

    /// Whether `result` is an error, and came with one violation that mentions `text`.
    static testing::AssertionResult IsViolation(int result, const std::string& text)
    {
        const std::vector<std::string> violations = Simulation::TakeViolations();
        if (result != 0 && violations.size() == 1 && violations[0].find(text) != std::string::npos)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "result " << result << ", " << testing::PrintToString(violations);
    }

    CUcontext mContext = nullptr;
};
