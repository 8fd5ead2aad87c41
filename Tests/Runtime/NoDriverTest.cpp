/*
 * Starts the library with no device to find, and expects an empty list and no traces, while names
 * of pixel formats can still be looked up.
 */
#include "Fixtures.h"

namespace ZV::Testing {
namespace {

using NoDriver = LibraryTest;

TEST_F(NoDriver, TheLibraryStartsWithNoDevices)
{
    EXPECT_FALSE(Start(true));
    EXPECT_EQ(GetDeviceCount(), 0u);
    EXPECT_FALSE(RequiresUpdatedDriver());
    EXPECT_EQ(moxmediatypes::GuessNameForProperties(kPixelFormat_GPU_BGRX_4444_16f.mProperties),
              kPixelFormat_GPU_BGRX_4444_16f.mName);
    EXPECT_EQ(TakeTraces(), std::vector<std::string>());
}

} // namespace
} // namespace ZV::Testing
