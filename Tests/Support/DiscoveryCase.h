/*
 * Starts the library once for each changed setting of the simulated device, and compares what it
 * lists and reports with the expected outcome.
 */
#pragma once

#include "Fixtures.h"

namespace ZV::Testing {

enum class Outcome
{
    kNotListed,
    // Differs from kNeedsNewDriver only in that RequiresUpdatedDriver() has to be false; in both,
    // one device is counted but Start gives none.
    kListedOnly,
    kNeedsNewDriver,
    kWorks,
};

/// What becomes of a simulated device with one setting changed.
struct DiscoveryCase
{
    const char* mSetting;
    const char* mValue;
    Outcome mOutcome;
};

class DiscoveryTest : public LibraryTest
{
protected:
    void ExpectOutcomes(std::initializer_list<DiscoveryCase> cases)
    {
        for (const DiscoveryCase& test : cases) {
            SCOPED_TRACE(std::string(test.mSetting) + " = " + test.mValue);
            Simulation::Set(test.mSetting, test.mValue);
            // The returned pointer is a temporary that ends with this line, so the test holds no
            // device when Stop runs.
            const bool works = Start() != nullptr;
            EXPECT_EQ(GetDeviceCount(), test.mOutcome == Outcome::kNotListed ? 0u : 1u);
            EXPECT_EQ(works, test.mOutcome == Outcome::kWorks);
            EXPECT_EQ(RequiresUpdatedDriver(), test.mOutcome == Outcome::kNeedsNewDriver);
            Stop();
            EXPECT_EQ(Simulation::TakeViolations(), std::vector<std::string>());
            Simulation::Reset();
        }
    }
};

} // namespace ZV::Testing
