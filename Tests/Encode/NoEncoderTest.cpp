/*
 * Checks that asking for an encoder gives an empty pointer before, during and after a run of the
 * library, while the manager is the same one throughout a run.
 */
#include "Fixtures.h"

namespace ZV::Testing {
namespace {

using NoEncoder = LibraryTest;

TEST_F(NoEncoder, GivesEmptyPointers)
{
    const auto expectNone = [] {
        EXPECT_FALSE(EncoderManager::GetEncoder(kHwEncoderType_NV, kHwAccCodecType_H264));
        EXPECT_FALSE(EncoderManager::GetEncoder(kHwEncoderType_Msdk, kHwAccCodecType_H264));
    };
    expectNone();
    Start();
    expectNone();
    Stop();
    expectNone();
}

TEST_F(NoEncoder, StillHasOneManagerThatAHostMayKeep)
{
    for (int round = 0; round < 2; ++round) {
        Start();
        const EncoderManager::Ref manager = EncoderManager::Instance();
        EXPECT_EQ(EncoderManager::Instance(), manager);
        Stop();

        EXPECT_EQ(EncoderManager::Ref(manager->GetIdentityRef()), manager);
        // Not null at first, so a null afterwards can only come from the refused query.
        void* other = &other;
        EXPECT_EQ(manager->QueryInterface({1}, &other), ZUZ::kResult_NoInterface);
        EXPECT_EQ(other, nullptr);
    }
}

} // namespace
} // namespace ZV::Testing
