// This program lies in a folder of its own, and lays out the kernel folder beside it. The library reads that once for
// each class of compute capability, so each test uses another.

#include "DeviceBuffer.h"
#include "Fixtures.h"

#include <moxcore/Dir.h>

#include <fstream>

namespace ZV::Testing {
namespace {

namespace fs = std::filesystem;

class KernelFolder : public DeviceTest
{
protected:
    // Clears what an earlier test or run left. The base version is not called, so each test lays
    // out the folder first and then calls Restart.
    void SetUp() override { fs::remove_all(mFolder); }

    Result Fill()
    {
        const DeviceBuffer buffer(mDevice, 16);
        const Result result =
            FillWithOpaqueWhite(mDevice, buffer.Get(), 16, kPixelFormat_GPU_BGRA_4444_32f, 0, 0, 1, 1);
        // Holds both ways: a failure leaves the buffer alone, and a success must have written to
        // it.
        EXPECT_EQ(buffer.IsUntouched(), Failed(result));
        return result;
    }

    const fs::path mFolder = moxcore::filesupport::commondirs::ExecutableDir().FullPath() / "PTX";
    // For a program in out/tests this is out/PTX/Fills.ptx, next to the program's folder.
    const fs::path mGoodFile = mFolder.parent_path().parent_path() / "PTX" / "Fills.ptx";
};

TEST_F(KernelFolder, AMissingOrDamagedFileFailsTheOperation)
{
    Restart();
    EXPECT_EQ(Fill(), kResult_Failure);

    fs::create_directories(mFolder / "cubin30");
    // This intact copy must not rescue the operation: the device at hand is expected to fail on
    // the damaged Fills.ptx.
    fs::copy_file(mGoodFile, mFolder / "cubin30" / "Fills.cubin");
    fs::copy_file(mGoodFile, mFolder / "Fills.ptx");
    fs::resize_file(mFolder / "Fills.ptx", fs::file_size(mGoodFile) - 100);
    std::ofstream(mFolder / "Empty.ptx").close();
    Restart();
    EXPECT_EQ(Fill(), kResult_Failure);
    // The second attempt fails as well, but the count below allows one report for both.
    EXPECT_EQ(Fill(), kResult_Failure);
    EXPECT_EQ(mDevice->FindModule("Empty"), nullptr);

    const std::vector<std::string> assertions = TakeAssertions();
    EXPECT_EQ(
        CountContaining(
            assertions,
            "ZV::LoadCUDAModule: result == CUDA_SUCCESS: Failed to load module: Fills, error: CUDA_ERROR_INVALID_"),
        1u);
    EXPECT_EQ(CountContaining(assertions, "Failed to load module: Empty"), 1u);
    Simulation::TakeViolations();
}

TEST_F(KernelFolder, AnOldDeviceTakesTheBinariesMadeForIt)
{
    fs::create_directories(mFolder / "cubin20");
    fs::create_directories(mFolder / "cubin30");
    fs::copy_file(mGoodFile, mFolder / "cubin20" / "Fills.cubin");
    // Must be set before Restart. The only kernel file lies in cubin20, so success shows that it
    // was taken from there.
    Simulation::Set("CUDA_CAPABILITY_MAJOR", 2);
    Restart();
    EXPECT_EQ(Fill(), kResult_Success);
}

} // namespace
} // namespace ZV::Testing
