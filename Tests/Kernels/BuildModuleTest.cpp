/*
 * Looks up the module named by ZV_TEST_MODULE on the fixture's device and fails if either is
 * missing.
 */
#include "Fixtures.h"

#include <cstdlib>

namespace ZV::Testing {
namespace {

using BuildModule = DeviceTest;

TEST_F(BuildModule, TheModuleOfTheEnvironmentBuilds)
{
    const char* module = std::getenv("ZV_TEST_MODULE");
    ASSERT_NE(module, nullptr);
    EXPECT_NE(mDevice->FindModule(module), nullptr);
}

} // namespace
} // namespace ZV::Testing
