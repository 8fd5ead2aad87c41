// One version of a suite that the library offers its host.
#pragma once

#include "Support/Diagnostics.h"

#include <RN/Suites.h>

#include <atomic>
#include <cstdint>

namespace ZV {

/// A host may have registered a table of that name and version itself, which then stays where it is, and stays its own:
/// only a table that the library registered is withdrawn. Declare one with static storage; Initialize and Terminate
/// call it under their lock.
class SuiteOffer
{
public:
    constexpr SuiteOffer(const char* name, int32_t version, const void* table)
        : mName(name), mVersion(version), mTable(table)
    {}
    SuiteOffer(const SuiteOffer&) = delete;
    SuiteOffer& operator=(const SuiteOffer&) = delete;

    void Offer()
    {
        if (mIsOffered)
            return;
        mIsOffered = RN::RegisterSuite(mName, mVersion, mTable);
        if (!mIsOffered)
            ZV_TRACE("Zuraver", 0,
                     "The host already has version " << mVersion << " of the suite \"" << mName
                                                     << "\", so the library's is not offered");
    }

    void Withdraw()
    {
        if (mIsOffered.exchange(false))
            RN::UnregisterSuite(mName, mVersion);
    }

private:
    const char* mName;
    int32_t mVersion;
    const void* mTable;
    std::atomic<bool> mIsOffered = false;
};

} // namespace ZV
