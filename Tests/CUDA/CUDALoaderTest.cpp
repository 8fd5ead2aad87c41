/*
 * Checks which missing entry points make loading the CUDA driver fail, and that OpenCL carries on
 * when it does. The cases hide symbols from a simulated driver and vary both its version and the
 * requested one, since either can excuse a missing symbol. The last test needs no driver and
 * covers only the names of result codes.
 */
#include "Drivers/CUDA.h"
#include "Drivers/OpenCL.h"
#include "Fixtures.h"

namespace ZV::Testing {
namespace {

using CUDALoader = LibraryTest;

TEST_F(CUDALoader, RequiresEachEntryPointFromItsVersionOn)
{
    // A missing cuMipmappedArrayCreate fails driver 5000 but is excused for 4020. A missing
    // cuIpcGetMemHandle fails a request for 4010, but not one for 4000.
    const struct
    {
        // One symbol, or several separated by commas.
        const char* mMissing;
        int mDriverVersion;
        int mRequestedVersion;
        CUresult mResult;
    } cases[] = {
        {"cuInit", 8000, 8000, CUDA_ERROR_UNKNOWN},
        {"cuParamSetTexRef", 1000, 0, CUDA_ERROR_UNKNOWN},
        {"cuMipmappedArrayCreate", 5000, 8000, CUDA_ERROR_UNKNOWN},
        {"cuMipmappedArrayCreate", 4020, 8000, CUDA_SUCCESS},
        {"cuDriverGetVersion,cuLaunchKernel,cuGLCtxCreate_v2", 8000, 8000, CUDA_SUCCESS},
        {"cuIpcGetMemHandle", 8000, 4010, CUDA_ERROR_UNKNOWN},
        {"cuIpcGetMemHandle,cuTexRefSetAddress2D_v3", 8000, 4000, CUDA_SUCCESS},
        {"cuTexRefSetAddress2D_v3", 8000, 8000, CUDA_ERROR_UNKNOWN},
        {"cuEventDestroy_v2", 8000, 4000, CUDA_ERROR_UNKNOWN},
        {"cuEventDestroy_v2", 8000, 3020, CUDA_SUCCESS},
        {"cuMemAlloc_v2", 8000, 3020, CUDA_ERROR_UNKNOWN},
        {"cuMemAlloc_v2,cuGLCtxCreate_v2", 8000, 0, CUDA_SUCCESS},
    };
    for (const auto& test : cases) {
        Simulation::Set("CUDA_MISSING_SYMBOLS", test.mMissing);
        Simulation::Set("CUDA_DRIVER_VERSION", test.mDriverVersion);
        // One process loads the driver once for each row, so each call has to judge it afresh.
        EXPECT_EQ(LoadCUDADriver(0, test.mRequestedVersion), test.mResult)
            << test.mMissing << " at " << test.mRequestedVersion;
    }
    // The settings of the last row still stand, and that row loads at version 0, so the error can
    // come only from initialization and must be passed on unchanged.
    Simulation::Set("CUDA_INIT_RESULT", CUDA_ERROR_NO_DEVICE);
    EXPECT_EQ(LoadCUDADriver(0, 0), CUDA_ERROR_NO_DEVICE);
}

TEST_F(CUDALoader, AnIncompleteDriverLeavesOpenCLWorking)
{
    // The message expected below is a trace, so the level must be raised before Start.
    moxcore::debug::SetTraceLevel("Zuraver", 6);
    // The first is missing only under API version 8000: the plain names would serve, with the older signatures.
    for (const char* missing : {"cuGLCtxCreate_v2", "cuStreamAddCallback"}) {
        Simulation::Set("CUDA_MISSING_SYMBOLS", missing);
        const DevicePtr device = Start();
        ASSERT_EQ(GetDeviceCount(), 1u) << missing;
        EXPECT_EQ(device, GetPrimaryDevice(kDeviceFramework_OpenCL)) << missing;
        EXPECT_EQ(device->GetInfo().mFrameworkIndex, 0u) << missing;
        EXPECT_EQ(CountContaining(TakeTraces(), "No CUDA devices: the driver cannot be loaded with the entry points of "
                                                "API version 8000 (CUDA_ERROR_UNKNOWN)"),
                  1u)
            << missing;
        // The next pass needs a new discovery with another symbol missing.
        Stop();
    }
}

TEST(ResultNames, FallBackToTheNumber)
{
    EXPECT_EQ(GetCUDAResultName(219), "CUDA_ERROR_INVALID_GRAPHICS_CONTEXT");
    EXPECT_EQ(GetCUDAResultName(801), "Unrecognized CUDA result (801)");
    EXPECT_EQ(GetOpenCLResultName(-11), "CL_BUILD_PROGRAM_FAILURE");
    EXPECT_EQ(GetOpenCLResultName(-15), "Unrecognized OpenCL result (-15)");
}

} // namespace
} // namespace ZV::Testing
