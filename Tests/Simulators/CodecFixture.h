#pragma once

#include "CUDAFixture.h"
#include "Codec/CUDAAccess.h"

/// During the test the context is current on no thread, so the codec libraries have to see to it themselves.
class CodecFixture : public CUDAFixture
{
protected:
    void SetUp() override
    {
        CUDAFixture::SetUp();
        EXPECT_CUDA(cuCtxPopCurrent(nullptr));
    }

    void TearDown() override
    {
        EXPECT_CUDA(cuCtxPushCurrent(mContext));
        CUDAFixture::TearDown();
    }
};
