/*
 * Checks how the OpenCL kernel text that loaders register turns into programs that a device finds
 * by name, and how built programs are kept on disk. The tests hold loaders as locals, look a
 * module up through KernelOf() and compare the kernel name that the runtime reports with the one
 * registered, so a wrong choice of text shows up as a wrong name. The order in which loaders come
 * and go matters, as does the moment of the first lookup. The cache tests load the same module in
 * one new context after another and tell a compilation from a cache hit by counting the calls that
 * create a program from source.
 */
#include "Drivers/OpenCL.h"
#include "Fixtures.h"

#include <moxcore/Dir.h>

#include <fstream>
#include <set>

namespace ZV::Testing {
namespace {

namespace fs = std::filesystem;

/// Registers modules that each hold one empty kernel: {module, kernel}. A null kernel gives a module with no text.
class Loader
{
public:
    // The callback may run after the constructor has returned, when the array behind the
    // initializer list is gone, so it owns a copy. Only the pointers are copied: the names must
    // outlive the loader.
    Loader(std::initializer_list<std::pair<const char*, const char*>> modules)
        : mLoader([modules = std::vector(modules)](OpenCLModuleSources& sources) {
              for (const auto& [module, kernel] : modules) {
                  sources.AddKernel(module);
                  const char* texts[] = {"__kernel void ", kernel, "() {}\n"};
                  // With a null kernel the count is 0, so the module is registered but gets no
                  // text, and the null in the array is not passed on as a string.
                  sources.AddKernelStrings(texts, kernel ? 3 : 0);
              }
          })
    {}

private:
    OpenCLModuleLoader mLoader;
};

class OpenCLModules : public DeviceTest
{
protected:
    /// Empty when the device has no such module.
    std::string KernelOf(const char* module)
    {
        const ExclusiveAccess access(*mDevice);
        // Stays all zeros, and so reads as an empty string, when there is no program or the query
        // fails. With one kernel in a module, the list of names is just that name.
        char name[64] = {};
        if (void* program = mDevice->FindModule(module); program && IsOpenCLAvailable())
            CL().clGetProgramInfo(static_cast<cl_program>(program), CL_PROGRAM_KERNEL_NAMES, sizeof(name), name,
                                  nullptr);
        return name;
    }
};

TEST_F(OpenCLModules, AreFoundByNameWithTheVendorsVariantFirst)
{
    const Loader first{{"Probe", "Generic"}, {"Probe_AMD", "ForAMD"}, {"Probe_NVIDIA", "ForNVIDIA"},
                       {"Empty", nullptr},   {"Broken", "1"},         {"Only_Apple", "ForApple"}};
    // Repeats a name that is already registered. "TooLate" is expected nowhere: the earlier text
    // wins.
    const Loader second{{"Probe", "TooLate"}};
    // Indexed by mVendor. Vendors 0 and 2 have no variant here and fall back to the plain module;
    // 1 and 3 get their own, although it was registered after the plain one.
    const char* const kernelByVendor[] = {"Generic", "ForAMD", "Generic", "ForNVIDIA"};
    EXPECT_EQ(KernelOf("Probe"), kernelByVendor[mDevice->GetInfo().mVendor]);
    // Directories with either slash, everything from the first dot and a trailing "Node" are
    // dropped, so "C:/x/y\ProbeNode.cpp" asks for "Probe". Equal handles show that it is the same
    // program, not a second build.
    for (const char* path : {"Src/ImageProcessing/Probe.cpp", "C:/x/y\\ProbeNode.cpp", "Probe.cpp.in"})
        EXPECT_EQ(mDevice->FindModule(path), mDevice->FindModule("Probe")) << path;

    moxcore::debug::SetTraceLevel("GPU", 4);
    // No text, text that does not compile ("__kernel void 1() {}"), a name with just a foreign
    // variant, that variant by its full name, and a name nobody registered. Each leaves one trace,
    // hence five.
    for (const char* module : {"Empty", "Broken", "Only", "Only_Apple", "Missing"})
        EXPECT_EQ(KernelOf(module), "") << module;
    EXPECT_EQ(CountContaining(TakeTraces(), "<GPU> <4> Cannot find module: "), 5u);
    TakeAssertions(); // Some runtimes report the broken build.
}

TEST_F(OpenCLModules, OfALoaderThatIsGoneStayUntilTheNextOneComes)
{
    std::optional<Loader> loader(std::in_place, std::initializer_list<std::pair<const char*, const char*>>{
                                                    {"A", "InA"}, {"B", "InB"}, {"C", "InC"}});
    EXPECT_EQ(KernelOf("A"), "InA");
    loader.reset();
    // First looked up after its loader has gone, so the text must have been kept.
    EXPECT_EQ(KernelOf("B"), "InB");
    const Loader next{};
    // "A" was built before the new loader came and stays. "C" was never looked up, so its text
    // goes with the arrival of the next loader.
    EXPECT_EQ(KernelOf("A"), "InA");
    EXPECT_EQ(KernelOf("C"), "");
}

TEST_F(OpenCLModules, SurviveALoaderThatThrowsOrRegistersAnother)
{
    // Declared first so that it is destroyed last, after the loader whose callback fills it.
    std::optional<Loader> inner;
    const Loader first{{"First", "InFirst"}};
    const OpenCLModuleLoader throwing([](OpenCLModuleSources&) { throw std::runtime_error("No kernels today."); });
    const OpenCLModuleLoader nesting([&](OpenCLModuleSources&) {
        // However often the callback runs, it registers one inner loader. A second emplace() would
        // destroy the first.
        if (!inner)
            inner.emplace(std::initializer_list<std::pair<const char*, const char*>>{{"Inner", "InInner"}});
    });
    const Loader last{{"Last", "InLast"}};
    for (const std::string module : {"First", "Inner", "Last"})
        EXPECT_EQ(KernelOf(module.c_str()), "In" + module);
    EXPECT_EQ(CountContaining(TakeAssertions(), "No kernels today."), 1u);
}

/// Each test has a program text of its own, which no earlier run has cached, and removes its files.
class ProgramCache : public OpenCLModules
{
protected:
    // Removes what FindFiles() has recorded, so a test must call that after the builds whose files
    // it leaves behind.
    ~ProgramCache() override
    {
        // A copy, because replace_extension() changes the path in place and the elements of a set
        // are const.
        for (fs::path file : mFiles) {
            fs::remove(file);
            fs::remove(file.replace_extension(".digest"));
        }
    }

    /// The files that hold this test's kernel, on a runtime that keeps its name readable.
    std::set<fs::path> FindFiles()
    {
        for (const fs::path& file :
             moxcore::filesupport::Dir::PrefDir().Parent().Parent().Child("Common/PTX").Files()) {
            // If the file vanishes after it was listed, file_size() returns the largest value
            // instead of throwing, and the file is skipped as too big.
            std::error_code gone;
            if (file.extension() != ".ocl" || fs::file_size(file, gone) > 100'000)
                continue;
            std::ifstream stream(file, std::ios::binary);
            if (std::string(std::istreambuf_iterator<char>(stream), {}).find(mKernel) != std::string::npos)
                mFiles.insert(file);
        }
        return mFiles;
    }

    /// Loads the module in a new context. Whether it was compiled.
    bool LoadCompiles()
    {
        Restart();
        // A program restored from a binary does not pass through this call, so the count rises
        // only on compilation.
        const uint64_t before = Simulation::CallCount("clCreateProgramWithSource");
        EXPECT_EQ(KernelOf("Cached"), mKernel);
        return Simulation::CallCount("clCreateProgramWithSource") > before;
    }

    // Must stay above mLoader, which keeps a pointer into this string. The leading letter makes it
    // a valid identifier even if the rest starts with a digit.
    const std::string mKernel = "K" + moxcore::utility::Guid::CreateUnique().AsString().substr(24);
    const Loader mLoader{{"Cached", mKernel.c_str()}};
    std::set<fs::path> mFiles;
};

TEST_F(ProgramCache, SparesTheCompilerUntilTheDriverChanges)
{
    ZV_NEEDS_STEERING();
    EXPECT_TRUE(LoadCompiles());
    EXPECT_FALSE(LoadCompiles());
    Simulation::Set("OPENCL_DRIVER_VERSION", "2.0");
    EXPECT_TRUE(LoadCompiles());
    // The new driver version adds a file beside the old one.
    EXPECT_EQ(FindFiles().size(), 2u);
    EXPECT_EQ(TakeTraces(), std::vector<std::string>());

    // The first build is that of the cached binary. It fails once, and the load then falls back to
    // the source, which builds.
    Simulation::FailCall(1, Simulation::Failure::kOnce, "clBuildProgram");
    Simulation::Set("OPENCL_NOTIFICATION", "The binary is of no use.");
    EXPECT_TRUE(LoadCompiles());
    EXPECT_EQ(CountContaining(TakeTraces(), "Failed to build OpenCL program from binary: Cached, error: CL_"), 1u);
}

TEST_F(ProgramCache, KeepsADamagedFileFromTheRuntimeAndReplacesIt)
{
    LoadCompiles();
    ASSERT_EQ(FindFiles().size(), 1u);
    const fs::path file = *mFiles.begin();
    // Cut to half its length, overwritten in the middle at the same length, and left without its
    // digest.
    const std::function<void()> damages[] = {
        [&] { fs::resize_file(file, fs::file_size(file) / 2); },
        [&] { std::fstream(file, std::ios::in | std::ios::out | std::ios::binary).seekp(40) << "damage"; },
        [&] { fs::remove(fs::path(file).replace_extension(".digest")); },
    };
    for (const auto& damage : damages) {
        damage();
        // The first load reports the damage and writes a good file; the second must find that and
        // stay silent. Two loads therefore give one trace.
        LoadCompiles();
        LoadCompiles();
        EXPECT_EQ(
            CountContaining(
                TakeTraces(),
                "<BuildFailure> <0> Failed to build OpenCL program from binary: Cached, error: CL_INVALID_BINARY"),
            1u);
    }
}

} // namespace
} // namespace ZV::Testing
