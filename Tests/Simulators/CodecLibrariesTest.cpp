// The codec libraries as a client finds them, by name, on the profiles where they are whole, absent and incomplete.

#include "Simulation/Simulation.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

bool HasEntryPoint(const char* library, const char* name)
{
    void* module = dlopen(library, RTLD_NOW);
    if (!module)
        return false;
    const bool found = dlsym(module, name) != nullptr;
    dlclose(module);
    return found;
}

TEST(CodecLibraries, AreWhatTheProfileSays)
{
    const std::string profile = Simulation::GetText("PROFILE");
    const bool installed = profile != "cuda+nocodecs";
    const bool complete = profile == "cuda";
    EXPECT_TRUE(HasEntryPoint("libcuda.so.1", "cuInit"));
    EXPECT_EQ(dlopen("libnvidia-encode.so.1", RTLD_NOW) != nullptr, installed);
    EXPECT_EQ(HasEntryPoint("libnvidia-encode.so.1", "NvEncodeAPICreateInstance"), complete);
    EXPECT_EQ(HasEntryPoint("libnvcuvid.so.1", "cuvidCtxLock"), installed);
    EXPECT_EQ(HasEntryPoint("libnvcuvid.so.1", "cuvidCtxUnlock"), complete);
}

} // namespace
