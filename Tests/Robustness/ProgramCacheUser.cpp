// Loads some OpenCL modules in step with other processes, and prints how many it had to compile.
//
//   ProgramCacheUser MEETING-FOLDER PROCESS-COUNT

#include "Drivers/OpenCL.h"
#include "Fixtures.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

namespace fs = std::filesystem;
using namespace ZV;

constexpr int kModuleCount = 2;

// Each process leaves a file with a name of its own in place and waits until there are
// processCount of them, so none goes on before the last has come.
bool Meet(const fs::path& place, int processCount)
{
    fs::create_directories(place);
    std::ofstream(place / moxcore::utility::Guid::CreateUnique().AsString()).close();
    return Testing::Eventually([&] { return std::distance(fs::directory_iterator(place), {}) >= processCount; });
}

/// Whether the module holds its own kernel, and not another's.
bool Load(Device& device, const std::string& name)
{
    const OpenCLModuleLoader loader([name](OpenCLModuleSources& sources) {
        const char* texts[] = {"__kernel void ", name.c_str(), "() {}"};
        sources.AddKernel(name.c_str());
        sources.AddKernelStrings(texts, std::size(texts));
    });
    const ExclusiveAccess access(device);
    const auto program = static_cast<cl_program>(device.FindModule(name));
    // Creating the kernel by name fails on a program that was built for another module. Own
    // releases the kernel again.
    return program && Own(CL().clCreateKernel(program, name.c_str(), nullptr), CL().clReleaseKernel);
}

} // namespace

int main(int argc, char** argv)
{
    Initialize(false, true, false, false, nullptr, nullptr);
    const DevicePtr device = GetPrimaryDevice(kDeviceFramework_OpenCL);
    bool isSound = argc == 3 && device && IsOpenCLAvailable();
    for (int index = 0; isSound && index < kModuleCount; ++index) {
        const std::string name = "Shared" + std::to_string(index);
        // A folder for each module makes the processes meet again before each one, so that they
        // ask for it at about the same moment.
        isSound = Meet(fs::path(argv[1]) / name, std::stoi(argv[2])) && Load(*device, name);
    }
    Terminate();
    // Printed on failure too; the exit code tells whether the count means anything.
    std::cout << Simulation::CallCount("clCreateProgramWithSource");
    return isSound ? 0 : 1;
}
