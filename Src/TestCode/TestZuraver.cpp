// The self-test suite, with which a host finds out what devices its user's machine has.

#include "ModuleManager/ModuleManager.h"
#include "Support/FrameworkName.h"
#include "Zuraver/Initialize.h"
#include "Zuraver/Requirements.h"

#include <moxunittesting/Test.h>

namespace ZV::Test {
namespace {

using moxunittesting::TestContext;

// Registering and unregistering must use the same name. As a constant expression it is ready
// before the registration object below is constructed.
constexpr const char* kSuiteName = "Zuraver";

const char* GetDeviceTypeName(DeviceType type)
{
    return type == kDeviceType_GPU ? "GPU" : type == kDeviceType_CPU ? "CPU" : "Unknown";
}

void DumpDevice(const DevicePtr& device, TestContext& context)
{
    // Folds its arguments into one chain of <<, then ends the line. The flush keeps the lines
    // already written if a later query brings the process down.
    const auto line = [&](const auto&... parts) { (context.TraceOut() << ... << parts) << "\r\n" << std::flush; };
    // Everything below dereferences the device, so null gets a line of its own and ends the dump.
    if (!device) {
        line("Null device");
        return;
    }

    const DeviceInfo& info = device->GetInfo();
    std::string extensions;
    for (const std::string& extension : info.mExtensions)
        extensions += extension + ", ";

    line("Device info:");
    line("\tName:\t\t\t", info.mName);
    line("\tInitialized:\t", device->IsInitialized());
    line("\tTerminated:\t\t", device->IsTerminated());
    line("\tFramework:\t\t", GetFrameworkName(info.mFramework));
    line("\tType:\t\t\t", GetDeviceTypeName(info.mType));
    line("\tVendor:\t\t\t", GetVendorName(info.mVendor));
    line("\tPlatform Vendor:", GetVendorName(info.mPlatformVendor));
    line("\tTotal Memory:\t", info.mTotalMemory);
    line("\tCompute Capability:", info.mComputeCapability);
    line("\tDriver Version:\t", info.mDriverVersion);
    // The line break passed here comes on top of the one that the lambda adds, and leaves an empty
    // line after the list.
    line("\tExtensions:\t\t", extensions, "\r\n");
    line("\tGL Sharing:\t\t", device->SharesWithOpenGL());
    line("\t16f Support:\t", info.SupportsHalfFloats());
    line("\tInstruction width:", info.mInstructionWidth);
    line("\tCompute units:\t", info.mComputeUnits);
    line("\tMax 2D width:\t", info.mMaxImageWidth);
    line("\tMax 2D height:\t", info.mMaxImageHeight);
    line("\tIntegrated:\t\t", info.mUnifiedMemory);
    line("\tZero copy:\t\t", info.mZeroCopy);
    line("\tContext generation:", device->GetContextGeneration());
}

// Ties Initialize and Terminate to the lifetime of one object. As a base class it is constructed
// first, so the library has been started before a test method can run on the derived object.
struct StartedLibrary
{
    StartedLibrary() { Initialize(true, true, true, true, nullptr, nullptr); }
    // A copy would call Terminate a second time for a single Initialize.
    StartedLibrary(const StartedLibrary&) = delete;
    StartedLibrary& operator=(const StartedLibrary&) = delete;
    ~StartedLibrary() { Terminate(); }
};

struct TestDevice : StartedLibrary
{
    void Test_OpenCLDevice(TestContext& context)
    {
        // A missing device is only noted in the output and does not fail the test, since a machine
        // without OpenCL is a valid finding.
        if (!GetPrimaryDevice(kDeviceFramework_OpenCL))
            context.TraceOut() << "OpenCL Device not available!!!";
    }
};

struct TestZuraver : StartedLibrary
{
    void Test_General(TestContext&)
    {
        // Of the tests in this suite, this is the one with a check of its own that can fail; the
        // others report what they find. The failure carries the test's name and place, which are
        // given by hand.
        if (RequiresUpdatedDriver()) {
            moxunittesting::ThrowTestFailure("!requiresUpdateDriver : Driver needs to be updated",
                                             {"ZV::Test::TestZuraver::Test_General", __FILE__, __LINE__});
        }
    }

    void Test_DeviceIteration(TestContext& context)
    {
        for (unsigned index = 0; index < GetDeviceCount(); ++index)
            DumpDevice(GetDevice(index), context);
    }

    void Test_PrimaryDevices(TestContext& context)
    {
        for (const DeviceFramework framework :
             {kDeviceFramework_CUDA, kDeviceFramework_OpenCL, kDeviceFramework_Metal}) {
            // A framework without a primary device yields null, which takes the other branch, so
            // the dump below gets a real device.
            if (const DevicePtr device = GetPrimaryDevice(framework)) {
                context.TraceOut() << "Primary " << GetFrameworkName(framework) << " Device is available";
                DumpDevice(device, context);
            } else {
                context.TraceOut() << GetFrameworkName(framework) << " Device is NOT available";
            }
        }
    }
};

// Nests two suites in an outer one. The second has the same name as the outer suite, so the cases
// of TestZuraver lie in a "Zuraver" within "Zuraver". The registry is given this function, not a
// finished suite.
moxunittesting::Test MakeSuite()
{
    using moxunittesting::TestCase;
    using moxunittesting::TestSuite;
    const auto device = TestSuite("Device", {TestCase("OpenCLDevice", &TestDevice::Test_OpenCLDevice)});
    const auto library = TestSuite(kSuiteName, {TestCase("TestGeneral", &TestZuraver::Test_General),
                                                TestCase("TestDeviceIteration", &TestZuraver::Test_DeviceIteration),
                                                TestCase("TestDeviceIteration", &TestZuraver::Test_PrimaryDevices)});
    return TestSuite(kSuiteName, {device, library});
}

/// For as long as the library is loaded.
const struct RegisterZuraverTests
{
    RegisterZuraverTests() { moxunittesting::TestRegistry::RegisterTest(kSuiteName, MakeSuite); }
    // Without this the registry would keep a pointer to MakeSuite after the library's code is
    // unloaded.
    ~RegisterZuraverTests() { moxunittesting::TestRegistry::UnregisterTest(kSuiteName); }
} kRegistration;

} // namespace
} // namespace ZV::Test
